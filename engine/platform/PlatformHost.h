#pragma once
// PlatformHost: what the phone's application loop and application controller do for the
// engine. It sets the screen and the resource root, makes the GEEAGLView and its GLViewImpl
// for the director, runs the application, and drives the run loop until the run ends. Input
// reaches it as InputActions: from SDL events in a window, from an input script headless.
//
// Life cycle: minimise (or the script's "background") calls the application's
// applicationDidEnterBackground once; restore ("foreground") applicationWillEnterForeground;
// quit enters the background when not there yet, then purges the director and ends the loop.
// Each step is also posted on the notification centre (will resign active, did become
// active, will terminate), and focus loss and gain (the script's "interrupt begin|end") post
// an audio interruption, for the sound stack.

#include <memory>
#include <vector>

#include "core/math/Vec2.h"
#include "platform/InputAction.h"
#include "platform/InputScript.h"
#include "platform/LaunchOptions.h"

namespace ge2d {

class Application;
class GEEAGLView;

namespace platform {

class RunLoopSource;

class PlatformHost {
public:
    // Exit statuses of run, as the program's usage text gives them.
    static constexpr int kFailedStatus = 1;
    static constexpr int kUsageStatus = 2;

    explicit PlatformHost(LaunchOptions options);
    ~PlatformHost();
    PlatformHost(const PlatformHost&) = delete;
    PlatformHost& operator=(const PlatformHost&) = delete;

    // Starts the application and runs until it quits. Returns the process exit status:
    // 0; 1 when the view cannot be made, the script cannot be read or a screenshot could not
    // be written; 2 (a usage error) when the script is refused.
    int run(Application& app);

    // The steps of run, for tests that drive frames themselves: launch makes the view and
    // calls Application::run (false when no view); finish purges the director.
    bool launch(Application& app);
    void finish();

    // Carries out one action now.
    void perform(const InputAction& action);
    // Design point (origin bottom left) to view points (origin top left) under the current
    // design resolution.
    Vec2 designToViewPoints(float x, float y) const;

    // With the test option that skips unread frames: whether the frame about to run is drawn
    // (the next one acts: a screenshot reads it, a touch lands on it). Without it, every frame is.
    void chooseFrameDrawing(bool nextFrameActs);

    bool isInBackground() const { return _inBackground; }
    bool hasQuit() const { return _quit; }
    // The director's platform view, or null once the director has let it go.
    GEEAGLView* getView() const;

private:
    void setUpScreen();
    bool createView(Application& app);
    bool makeInputSource();
    void performTouch(const InputAction& action);
    void performKey(const InputAction& action);
    void performText(const InputAction& action);
    void performScreenshot(const std::string& path);
    void performLayout(const std::string& base);
    void redrawFrame();
    void enterBackground();
    void enterForeground();
    void quit();
    void postInterruption(bool began);

    LaunchOptions _options;
    Application* _app = nullptr;
    std::unique_ptr<RunLoopSource> _input;
    bool _inBackground = false;
    bool _quit = false;
    bool _failed = false;
    // What run answers when launch fails.
    int _startStatus = kFailedStatus;
    bool _backKeyTaken = false;
};

}  // namespace platform
}  // namespace ge2d
