#include "platform/PlatformGLContext.h"

#include <EGL/egl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "core/util/ThreadName.h"
#include "platform/FrameHeap.h"
#include "platform/SdlLibrary.h"
#include "platform/WindowStartWords.h"
#include "renderer/GLStateTracker.h"

namespace ge2d::platform {

namespace {

class HeadlessContext : public PlatformGLContext {
public:
    bool init(int width, int height, const SurfaceFormat& format) { return _egl.init(width, height, format); }
    bool makeCurrent() override { return _egl.makeCurrent(); }
    bool isCurrent() const override { return _egl.isCurrent(); }
    void clearCurrent() override { _egl.clearCurrent(); }
    bool present() override { return _egl.swapBuffers(); }
    void getDrawableSize(int* width, int* height) const override {
        *width = _egl.getWidth();
        *height = _egl.getHeight();
    }
    void* getProcAddress(const char* name) const override {
        return reinterpret_cast<void*>(eglGetProcAddress(name));
    }

private:
    HeadlessGLContext _egl;
};

// Made only for a window, so SDL is loaded.
class WindowContext : public PlatformGLContext {
public:
    explicit WindowContext(SDL_Window* window) : _sdl(*sdl()), _window(window) {}
    ~WindowContext() override {
        if (!_context) return;
        if (isCurrent()) _sdl.GL_MakeCurrent(_window, nullptr);
        _sdl.GL_DeleteContext(_context);
    }
    bool init() {
        _context = _sdl.GL_CreateContext(_window);
        if (!_context) return false;
        // The run loop paces frames itself; a blocking swap would pace them twice.
        _sdl.GL_SetSwapInterval(0);
        return true;
    }
    bool makeCurrent() override { return _sdl.GL_MakeCurrent(_window, _context) == 0; }
    bool isCurrent() const override { return _context && _sdl.GL_GetCurrentContext() == _context; }
    void clearCurrent() override { _sdl.GL_MakeCurrent(_window, nullptr); }
    bool present() override {
        _sdl.GL_SwapWindow(_window);
        // A window's depth and stencil are undefined after a swap (a pbuffer's are kept).
        glStateTracker().forgetDepthStencil();
        return true;
    }
    void getDrawableSize(int* width, int* height) const override {
        _sdl.GL_GetDrawableSize(_window, width, height);
    }
    void* getProcAddress(const char* name) const override { return _sdl.GL_GetProcAddress(name); }

private:
    const SdlLibrary& _sdl;
    SDL_Window* _window;
    SDL_GLContext _context = nullptr;
};

}  // namespace

namespace {

// The tries a window start makes: the driver the user chose with SDL_VIDEODRIVER, or else each
// display the environment names, Wayland's first. A try names one driver, so what fails is
// said of its own display. Left to itself SDL would fall through to drivers that show nothing
// (offscreen, KMS) when those displays are dead, and the run would go on unseen.
std::vector<WindowSystemTry> windowSystemsToTry() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) return {{WindowSystemTry::Kind::CHOSEN, chosen, "", ""}};
    std::vector<WindowSystemTry> tries;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (wayland && *wayland) tries.push_back({WindowSystemTry::Kind::WAYLAND, wayland, "", ""});
    if (x11 && *x11) tries.push_back({WindowSystemTry::Kind::X11, x11, "", ""});
    if (tries.empty()) tries.push_back({WindowSystemTry::Kind::CHOSEN, "", "", ""});
    return tries;
}

// SDL's video on the try's driver. Whatever it tries, Wayland's connection says its failures
// in the program's log, and the X library's go to standard error: both are the try's cause.
bool tryVideo(const SdlLibrary& s, WindowSystemTry* t) {
    if (t->kind != WindowSystemTry::Kind::CHOSEN)
        s.SetHint(SDL_HINT_VIDEODRIVER, t->kind == WindowSystemTry::Kind::WAYLAND ? "wayland" : "x11");
    takeWaylandLines();
    StandardErrorCatch caught;
    const bool started = s.InitSubSystem(SDL_INIT_VIDEO) == 0;
    t->said = caught.release() + takeWaylandLines();
    if (!started) t->sdlError = s.GetError();
    return started;
}

// SDL's video and its GL library stay loaded for the rest of the process once started:
// unloading the GL driver would leave its lasting allocations unattributable to the leak
// checker, and a second window would only load it again.
bool startVideo(std::string* error) {
    static bool started = false;
    if (started) return true;
    const SdlLibrary* sdlLibrary = sdl();
    if (!sdlLibrary) {
        *error = sdlError();
        return false;
    }
    const SdlLibrary& s = *sdlLibrary;
    routeWaylandLog();
    std::vector<WindowSystemTry> tried = windowSystemsToTry();
    size_t at = 0;
    for (; at < tried.size() && !tryVideo(s, &tried[at]); ++at) {
        if (at + 1 < tried.size())
            logMessage("PLATFORM: no window: %s; trying the next display",
                       unopenedWindowWords({tried[at]}).c_str());
    }
    if (at == tried.size()) {
        const std::string why = unopenedWindowWords(tried);
        setWindowStartFailure(why);
        *error = "SDL video: " + why;
        return false;
    }
    if (!tried[at].said.empty())
        logMessage("PLATFORM: %s", withWindowSystemWords("the window system said", tried[at].said).c_str());
    if (s.GL_LoadLibrary(nullptr) != 0) {
        *error = std::string("SDL GL library: ") + s.GetError();
        s.QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    started = true;
    return true;
}

}  // namespace

SDL_Window* createGLWindow(const char* title, int width, int height, const SurfaceFormat& format,
                           std::string* error) {
    const ScopedThreadName windowThreads("kolva-gl");  // the window system's and the driver's own
    setWindowStartFailure("");
    if (!startVideo(error)) return nullptr;
    const SdlLibrary& s = *sdl();
    keepFreedMemoryForFrames();
    s.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    s.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    s.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    s.GL_SetAttribute(SDL_GL_RED_SIZE, format.red);
    s.GL_SetAttribute(SDL_GL_GREEN_SIZE, format.green);
    s.GL_SetAttribute(SDL_GL_BLUE_SIZE, format.blue);
    s.GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alpha);
    s.GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depth);
    s.GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencil);
    s.GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, format.samples > 0 ? 1 : 0);
    s.GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, format.samples);
    SDL_Window* window = s.CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) *error = std::string("SDL window: ") + s.GetError();
    return window;
}

// A window was made, so SDL is loaded.
void destroyGLWindow(SDL_Window* window) {
    if (window) sdl()->DestroyWindow(window);
}

std::unique_ptr<PlatformGLContext> PlatformGLContext::create(const NativeLayer& layer,
                                                             const SurfaceFormat& format) {
    if (layer.window) {
        const ScopedThreadName driverThreads("kolva-gl");  // the driver's own, made with the context
        auto context = std::make_unique<WindowContext>(layer.window);
        if (!context->init() || !context->makeCurrent()) {
            logMessage("GL: cannot make a GLES2 context for the window (%s)", sdlError().c_str());
            return nullptr;
        }
        return context;
    }
    auto context = std::make_unique<HeadlessContext>();
    if (!context->init(layer.width, layer.height, format)) return nullptr;  // logged by the EGL side
    return context;
}

}  // namespace ge2d::platform
