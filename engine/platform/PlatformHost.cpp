#include "platform/PlatformHost.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>

#include "core/base/Log.h"
#include "core/base/NotificationCenter.h"
#include "director/Application.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventKeyboard.h"
#include "core/files/FileWrite.h"
#include "core/files/FileUtils.h"
#include "core/files/PlatformPaths.h"
#include "core/util/Utils.h"
#include "platform/GEAccelerometerDispatcher.h"
#include "platform/GEDirectorCaller.h"
#include "platform/GEEAGLView.h"
#include "platform/GLViewImpl.h"
#include "platform/LayoutDump.h"
#include "platform/PlatformDefaults.h"
#include "platform/PlatformScreen.h"
#include "platform/PlatformServices.h"
#include "renderer/image/ImageWriter.h"
#include "platform/RunLoop.h"
#include "platform/SdlInputTranslator.h"
#include "platform/SdlLibrary.h"
#include "platform/UIAlertView.h"
#include "platform/UIView.h"
#include "platform/WindowStartWords.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "text/Label.h"
#include "text/StatsLabels.h"
#include "ui/ScrollView.h"

namespace ge2d::platform {

namespace {

// Input runs first in every pass of the run loop.
constexpr int kInputSourceOrder = 0;

// Hands the actions of one refresh to the host.
class HostInput : public RunLoopSource {
public:
    explicit HostInput(PlatformHost* host) : _host(host) {}
    void perform(RunLoop&) override {
        _actions.clear();
        collect(&_actions);
        for (const auto& action : _actions) {
            if (_host->hasQuit()) break;
            _host->perform(action);
        }
    }

protected:
    virtual void collect(std::vector<InputAction>* out) = 0;
    PlatformHost* _host;

private:
    std::vector<InputAction> _actions;
};

class WindowInput : public HostInput {
public:
    // With `timed`, `steps` play beside the window's events and the run ends with them (a
    // script, or a set number of frames); without, the window runs until it is closed.
    WindowInput(PlatformHost* host, const Size& windowPoints, bool timed, std::vector<ScriptStep> steps)
        : HostInput(host), _timed(timed), _player(std::move(steps)) {
        _translator.setWindowSize(windowPoints.width, windowPoints.height);
    }

protected:
    void collect(std::vector<InputAction>* out) override {
        GEEAGLView* view = _host->getView();
        _translator.setTextInputActive(view && (view->isFirstResponder() || view->firstResponderSubview()));
        SDL_Event event;
        const SdlLibrary* sdlLibrary = sdl();  // loaded: this input serves a window
        while (sdlLibrary && sdlLibrary->PollEvent(&event)) _translator.translate(event, out);
        if (_timed) _player.tick(out);
    }

private:
    SdlInputTranslator _translator;
    bool _timed;
    InputScriptPlayer _player;
};

class ScriptInput : public HostInput {
public:
    ScriptInput(PlatformHost* host, std::vector<ScriptStep> steps)
        : HostInput(host), _player(std::move(steps)) {}

protected:
    void collect(std::vector<InputAction>* out) override {
        _player.tick(out);
        _host->chooseFrameDrawing(_player.actsNextTick());
    }

private:
    InputScriptPlayer _player;
};

// Without a script: draw some frames, keep the last one when asked to, end.
std::vector<ScriptStep> framesThenScreenshot(int frames, const std::string& path) {
    std::vector<ScriptStep> steps(1);
    steps[0].waitFrames = frames;
    if (!path.empty()) {
        steps.emplace_back();
        steps[1].action.kind = InputAction::Kind::SCREENSHOT;
        steps[1].action.text = path;
    }
    return steps;
}

// The display a window run is on: the one whose driver SDL's video started with (Wayland's
// may have failed where X's then worked), else the one it would have tried first.
std::string displayName() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const SdlLibrary* library = sdl();
    const char* driver = library ? library->GetCurrentVideoDriver() : nullptr;
    const bool onWayland = driver ? std::string(driver) == "wayland" : wayland && *wayland;
    // Outside text, quoted so that it can neither break the line nor reach the terminal raw.
    if (onWayland) return "Wayland display " + quotedEscaped(wayland ? wayland : "");
    return "display " + quotedEscaped(x ? x : "");
}

}  // namespace

PlatformHost::PlatformHost(LaunchOptions options) : _options(std::move(options)) {
    registerPlatformServices();
}

PlatformHost::~PlatformHost() {
    if (_input) RunLoop::current()->removeSource(_input.get());
}

GEEAGLView* PlatformHost::getView() const {
    if (!Director::hasInstance()) return nullptr;
    GLView* glView = Director::getInstance()->getOpenGLView();
    return glView ? static_cast<GEEAGLView*>(glView->getEAGLView()) : nullptr;
}

// --- start and end ---------------------------------------------------------------------------

int PlatformHost::run(Application& app) {
    if (!launch(app)) {
        finish();
        return _startStatus;
    }
    if (!_options.headless) {
        const Size& size = PlatformScreen::main().bounds;
        tellUser("window " + std::to_string(static_cast<int>(size.width)) + "x" +
                 std::to_string(static_cast<int>(size.height)) + " on " + displayName());
    }
    RunLoop::current()->run();
    finish();
    return _failed ? 1 : 0;
}

bool PlatformHost::launch(Application& app) {
    _app = &app;
    files::setResourceRoot(resolveResourceRoot(_options.resourceRoot, files::executableFolder()));
    // Every application finds its resources alike: the pack and the loose files beside it.
    FileUtils::getInstance()->mountResources();
    RunLoop* loop = RunLoop::current();
    loop->setClock(_options.headless ? RunLoop::Clock::VIRTUAL : RunLoop::Clock::REAL);
    loop->restartClock();
    setUpScreen();
    text::registerTextServices();
    // The input first: a bad script stops the run before any window opens.
    if (!makeInputSource() || !createView(app)) return false;
    if (_options.headless || _options.seedGiven) {
        std::srand(_options.seedGiven ? _options.seed : kDefaultHeadlessSeed);
    }
    if (_options.headless) {
        // Every frame is exactly one refresh later than the one before, whatever the machine.
        Director::getInstance()->setFrameClock([loop](double* seconds) {
            *seconds = loop->now();
            return true;
        });
        // Scroll views time the finger on the same clock, so a scripted drag coasts alike.
        ui::ScrollView::setMillisecondClock(
            [loop]() { return static_cast<int64_t>(std::llround(loop->now() * 1000.0)); });
    }
    app.run();
    return true;
}

void PlatformHost::setUpScreen() {
    PlatformScreen& screen = PlatformScreen::main();
    screen.hasDisplay = !_options.headless;
    int w = _options.width, h = _options.height;
    if (w <= 0 || h <= 0) {
        w = _options.headless ? kHeadlessWidth : kWindowWidth;
        h = _options.headless ? kHeadlessHeight : kWindowHeight;
    }
    screen.bounds = Size(static_cast<float>(w), static_cast<float>(h));
}

bool PlatformHost::createView(Application& app) {
    const PlatformScreen& screen = PlatformScreen::main();
    // The director needs no GL to be made (its renderer's arrays, its caches): made first, it
    // is ready while a headless display is still being brought up on its own thread.
    Director::getInstance();
    app.initGLContextAttrs();
    GLViewImpl::convertAttrs();
    GEEAGLView* view =
        GEEAGLView::viewWithFrame(Rect(Vec2::ZERO, screen.bounds), GLViewImpl::getPixelFormat(),
                                  GLViewImpl::getDepthFormat(), false, nullptr, false, 0);
    if (!view) {
        logMessage("PLATFORM: cannot make the GL view; nothing to draw into");
        if (!_options.headless) {
            // A display that is named but not there (or refuses GL) ends the run at once.
            // No display answered (each tried named), or one did and the window or its GL failed.
            const std::string why = windowStartFailure();
            tellUser("cannot open a window" +
                     (why.empty() ? " on " + displayName() + " (" + escapeUnprintable(sdlError()) + ")"
                                  : ": " + why) +
                     "; run with --headless to draw without one");
        } else {
            tellUser("cannot start headless drawing (EGL on Mesa); see the PLATFORM and GL lines");
        }
        return false;
    }
    view->addToSuperview();
    Director::getInstance()->setGLView(GLViewImpl::createWithEAGLView(view));
    return true;
}

bool PlatformHost::makeInputSource() {
    // A script plays the same in a window as headless (touches, keys, screenshots), beside
    // the window's own events, and its end ends the run: how a window session is recorded.
    std::vector<ScriptStep> scripted;
    if (!_options.scriptPath.empty()) {
        InputScript script;
        std::string error;
        bool badContent = false;
        if (!script.load(_options.scriptPath, &error, &badContent)) {
            tellUser("--script: " + error);
            _startStatus = badContent ? kUsageStatus : kFailedStatus;
            return false;
        }
        scripted = script.getSteps();
    }
    // A screenshot the run could not keep is refused before the run, as a script's are.
    std::string refused;
    if (!checkOutputNames(_options, &refused)) {
        tellUser(refused);
        _startStatus = kFailedStatus;
        return false;
    }
    if (!_options.headless) {
        const bool counted = _options.frames >= 0 || !_options.screenshot.empty();
        if (_options.scriptPath.empty() && counted) {
            scripted = framesThenScreenshot(_options.frames >= 0 ? _options.frames : kDefaultHeadlessFrames,
                                            _options.screenshot);
        }
        _input = std::make_unique<WindowInput>(this, PlatformScreen::main().bounds,
                                               counted || !_options.scriptPath.empty(), std::move(scripted));
    } else if (!_options.scriptPath.empty()) {
        _input = std::make_unique<ScriptInput>(this, std::move(scripted));
    } else {
        int frames = _options.frames >= 0 ? _options.frames : kDefaultHeadlessFrames;
        if (_options.noDisplay)
            tellUser(noDisplayLine(frames, _options.frames >= 0 || !_options.screenshot.empty()));
        _input = std::make_unique<ScriptInput>(this, framesThenScreenshot(frames, _options.screenshot));
    }
    RunLoop::current()->addSource(_input.get(), kInputSourceOrder);
    return true;
}

void PlatformHost::finish() {
    if (_input) {
        RunLoop::current()->removeSource(_input.get());
        _input.reset();
    }
    // Message boxes are panels over this host's view: they go with it, as does the display
    // the host set up. A later host in the same process (tests run several) starts from no
    // display and no boxes, instead of showing the old boxes or queueing new ones for a
    // window that is gone.
    UIAlertView::dismissAll();
    if (Director::hasInstance()) {
        Director* director = Director::getInstance();
        if (GEEAGLView* view = getView()) view->makeContextCurrent();
        director->end();
        director->mainLoop();  // the purge: the GL view ends, the frame driver goes
    } else {
        // A start refused before the director was made: the file lookup the launch made (its
        // root, its search paths and what they missed) goes as the director's purge takes it.
        FileUtils::destroyInstance();
    }
    PlatformScreen::main() = PlatformScreen{};
    GEDirectorCaller::destroy();
    ui::ScrollView::setMillisecondClock(nullptr);
    RunLoop::current()->stop();
}

void PlatformHost::chooseFrameDrawing(bool nextFrameActs) {
    if (!_options.skipUnreadFrames || !Director::hasInstance()) return;
    Director::getInstance()->setDrawSkipped(!nextFrameActs);
}

// --- actions --------------------------------------------------------------------------------------

void PlatformHost::perform(const InputAction& action) {
    using Kind = InputAction::Kind;
    switch (action.kind) {
        case Kind::TOUCH_BEGIN:
        case Kind::TOUCH_MOVE:
        case Kind::TOUCH_END:
        case Kind::TOUCH_CANCEL:
            performTouch(action);
            break;
        case Kind::CANCEL_ALL_TOUCHES:
            if (Director::hasInstance()) {
                if (GLView* glView = Director::getInstance()->getOpenGLView()) glView->cancelAllTouches();
            }
            break;
        case Kind::KEY_BACK:
            performKey(action);
            break;
        case Kind::TEXT_INSERT:
        case Kind::TEXT_MARK:
        case Kind::DELETE_BACKWARD:
            performText(action);
            break;
        case Kind::ENTER_BACKGROUND:
            enterBackground();
            break;
        case Kind::ENTER_FOREGROUND:
            enterForeground();
            break;
        case Kind::QUIT:
            quit();
            break;
        case Kind::ACCELERATION: {
            auto* accel = GEAccelerometerDispatcher::sharedAccelerometerDispatcher();
            if (accel->isAccelerometerEnabled())
                accel->accelerometer(action.x, action.y, action.z, RunLoop::current()->now());
            break;
        }
        case Kind::SCREENSHOT:
            performScreenshot(action.text);
            break;
        case Kind::LAYOUT:
            performLayout(action.text);
            break;
        case Kind::INTERRUPT_BEGIN:
        case Kind::INTERRUPT_END:
            postInterruption(action.kind == Kind::INTERRUPT_BEGIN);
            break;
    }
}

Vec2 PlatformHost::designToViewPoints(float x, float y) const {
    GEEAGLView* view = getView();
    GLView* glView = Director::hasInstance() ? Director::getInstance()->getOpenGLView() : nullptr;
    if (!view || !glView) return Vec2(x, y);
    const Rect& viewport = glView->getViewPortRect();
    float viewY = glView->getDesignResolutionSize().height - y;
    float px = x * glView->getScaleX() + viewport.origin.x;
    float py = viewY * glView->getScaleY() + viewport.origin.y;
    float scale = view->getContentScaleFactor();
    return Vec2(px / scale, py / scale);
}

void PlatformHost::performTouch(const InputAction& action) {
    GEEAGLView* view = getView();
    if (!view) return;
    Vec2 p = action.inDesignUnits ? designToViewPoints(action.x, action.y) : Vec2(action.x, action.y);
    std::vector<GEEAGLView::PlatformTouch> touches{{action.touchId, p.x, p.y}};
    switch (action.kind) {
        case InputAction::Kind::TOUCH_BEGIN:
            view->touchesBegan(touches);
            break;
        case InputAction::Kind::TOUCH_MOVE:
            view->touchesMoved(touches);
            break;
        case InputAction::Kind::TOUCH_END:
            view->touchesEnded(touches);
            break;
        default:
            view->touchesCancelled(touches);
            break;
    }
}

void PlatformHost::performKey(const InputAction& action) {
    // An open message box takes the back key: the press closes it, its release goes with it.
    if (action.pressed && UIAlertView::dismissCurrent()) {
        _backKeyTaken = true;
        return;
    }
    if (!action.pressed && _backKeyTaken) {
        _backKeyTaken = false;
        return;
    }
    if (!Director::hasInstance()) return;
    EventKeyboard event(EventKeyboard::KeyCode::KEY_BACK, action.pressed);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void PlatformHost::performText(const InputAction& action) {
    GEEAGLView* view = getView();
    // A platform text field that is first responder takes the typing before the engine.
    if (UIView* field = view ? view->firstResponderSubview() : nullptr) {
        if (action.kind == InputAction::Kind::TEXT_INSERT) {
            field->insertText(action.text);
        } else if (action.kind == InputAction::Kind::DELETE_BACKWARD) {
            field->deleteBackward();
        }
        return;
    }
    if (!view || !view->isFirstResponder()) {
        logMessage("INPUT: typed text ignored: no text field is open");
        return;
    }
    if (action.kind == InputAction::Kind::TEXT_INSERT) {
        view->insertText(action.text);
    } else if (action.kind == InputAction::Kind::TEXT_MARK) {
        view->setMarkedText(action.text);
    } else {
        view->deleteBackward();
    }
}

void PlatformHost::performScreenshot(const std::string& path) {
    GEEAGLView* view = getView();
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!view || !view->readPixels(&pixels, &w, &h)) {
        tellUser("screenshot: cannot read the frame for " + quotedEscaped(path));
        _failed = true;
        return;
    }
    std::string why;
    if (!writeRGBAToPNG(path, pixels.data(), w, h, true, &why)) {
        tellUser("screenshot: cannot write " + quotedEscaped(path) + " (" + why + ")");
        _failed = true;
        return;
    }
    logMessage("screenshot: %s", path.c_str());
}

// Draws the running scene again without stepping anything, into the view's frame buffer.
void PlatformHost::redrawFrame() {
    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    renderer->clearFrame();
    renderer->submitToGL();
    director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    director->getRunningScene()->render(renderer);
    renderer->render();
    director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void PlatformHost::performLayout(const std::string& base) {
    Scene* scene = Director::hasInstance() ? Director::getInstance()->getRunningScene() : nullptr;
    GEEAGLView* view = getView();
    if (!scene || !view || !view->makeContextCurrent()) {
        tellUser("layout: no scene drawn for " + quotedEscaped(base));
        _failed = true;
        return;
    }
    const Size design = Director::getInstance()->getWinSize();
    const std::string nodes = describeLayout(scene, design.width, design.height);
    std::string why;
    if (!files::writeFileAtomically(base + ".txt", nodes, "PLATFORM", 0644, &why)) {
        tellUser("layout: cannot write " + quotedEscaped(base + ".txt") + " (" + why + ")");
        _failed = true;
        return;
    }
    performScreenshot(base + ".png");
    // The same frame without its texts shows what lies behind each of them.
    std::vector<Label*> labels = visibleLabels(scene);
    for (Label* label : labels) label->setVisible(false);
    redrawFrame();
    performScreenshot(base + ".bare.png");
    for (Label* label : labels) label->setVisible(true);
    redrawFrame();
}

// --- life cycle ----------------------------------------------------------------------------------------

void PlatformHost::enterBackground() {
    if (_inBackground || !_app) return;
    _inBackground = true;
    NotificationCenter::defaultCenter()->postNotification(kApplicationWillResignActiveNotification);
    _app->applicationDidEnterBackground();
}

void PlatformHost::enterForeground() {
    if (!_inBackground || !_app) return;
    _inBackground = false;
    _app->applicationWillEnterForeground();
    NotificationCenter::defaultCenter()->postNotification(kApplicationDidBecomeActiveNotification);
}

void PlatformHost::quit() {
    if (_quit) return;
    enterBackground();
    _quit = true;
    NotificationCenter::defaultCenter()->postNotification(kApplicationWillTerminateNotification);
    RunLoop::current()->stop();
}

void PlatformHost::postInterruption(bool began) {
    Notification n;
    n.name = kAudioSessionInterruptionNotification;
    n.userInfo["type"] = Value(began ? kAudioInterruptionBegan : kAudioInterruptionEnded);
    NotificationCenter::defaultCenter()->postNotification(n);
}

}  // namespace ge2d::platform
