#pragma once
// The application object: the platform's entry into the engine and the game's delegate base.
//
// Split of the work between the engine core and the platform layer:
// - defined in the core (engine/director/Application.cpp): ~ApplicationProtocol (it
//   destroys the autorelease pool manager), ApplicationProtocol::initGLContextAttrs (does
//   nothing), Application::getInstance and the instance pointer s_sharedApplication;
// - defined by the platform layer (engine/platform/Application.cpp): the Application
//   constructor (sets s_sharedApplication = this), its destructor (clears it) and every
//   other Application operation declared below.
// The director only calls Application::getInstance and, through the virtual table,
// setAnimationInterval; it copes with no application (getInstance answers null), as in the
// engine's unit tests.

#include <cstdint>
#include <string>

namespace ge2d {

enum class LanguageType : int32_t {
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    DUTCH = 6,
    RUSSIAN = 7,
    KOREAN = 8,
    JAPANESE = 9,
    HUNGARIAN = 10,
    PORTUGUESE = 11,
    ARABIC = 12,
    NORWEGIAN = 13,
    POLISH = 14,
    TURKISH = 15,
    UKRAINIAN = 16,
    ROMANIAN = 17,
    BULGARIAN = 18,
    CHINESE_TRADITIONAL = 19,
};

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
