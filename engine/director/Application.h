#pragma once
// The application object: the platform's entry into the engine and the game's delegate base.
// Its platform work (the frame driver, the language, opening a web address) goes to the
// platform's registered application host; without one (the engine's unit tests) run only
// launches, the language is English and no address is opened. The director only calls
// Application::getInstance and, through the virtual table, setAnimationInterval; it copes
// with no application (getInstance answers null).

#include <cstdint>
#include <string>

#include "core/services/PlatformServices.h"

namespace ge2d {

class ApplicationProtocol {
public:
    // Target platform codes.
    enum class Platform : int32_t { OS_IPHONE = 4, OS_IPAD = 5 };

    // Releases every object still waiting in an autorelease pool.
    virtual ~ApplicationProtocol();
    // The game starts here; false stops the launch.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // Seconds between frames, handed to the frame driver.
    virtual void setAnimationInterval(float interval) = 0;
    // Sets GLView::setGLContextAttrs before the view is made; nothing by default.
    virtual void initGLContextAttrs();
    virtual LanguageType getCurrentLanguage() = 0;
    // Two letters and a terminating zero, in a buffer each call overwrites.
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    virtual bool openURL(const std::string& url) = 0;
};

class Application : public ApplicationProtocol {
public:
    // The single application object, or null before it is built.
    static Application* getInstance();

    Application();
    ~Application() override;

    // Calls applicationDidFinishLaunching and, when it succeeds, starts the frame driver.
    // Returns 0.
    int run();

    void setAnimationInterval(float interval) override;
    LanguageType getCurrentLanguage() override;
    const char* getCurrentLanguageCode() override;
    Platform getTargetPlatform() override;
    bool openURL(const std::string& url) override;
    virtual void applicationScreenSizeChanged(int newWidth, int newHeight);

protected:
    static Application* s_sharedApplication;
};

}  // namespace ge2d
