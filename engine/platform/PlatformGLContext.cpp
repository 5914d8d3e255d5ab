#include "platform/PlatformGLContext.h"

#include <EGL/egl.h>

#include <cstdlib>
#include <string>

#include "core/base/Log.h"
#include "platform/FrameHeap.h"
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

class WindowContext : public PlatformGLContext {
public:
    explicit WindowContext(SDL_Window* window) : _window(window) {}
    ~WindowContext() override {
        if (!_context) return;
        if (isCurrent()) SDL_GL_MakeCurrent(_window, nullptr);
        SDL_GL_DeleteContext(_context);
    }
    bool init() {
        _context = SDL_GL_CreateContext(_window);
        if (!_context) return false;
        // The run loop paces frames itself; a blocking swap would pace them twice.
        SDL_GL_SetSwapInterval(0);
        return true;
    }
    bool makeCurrent() override { return SDL_GL_MakeCurrent(_window, _context) == 0; }
    bool isCurrent() const override { return _context && SDL_GL_GetCurrentContext() == _context; }
    void clearCurrent() override { SDL_GL_MakeCurrent(_window, nullptr); }
    bool present() override {
        SDL_GL_SwapWindow(_window);
        // A window's depth and stencil are undefined after a swap (a pbuffer's are kept).
        glStateTracker().forgetDepthStencil();
        return true;
    }
    void getDrawableSize(int* width, int* height) const override {
        SDL_GL_GetDrawableSize(_window, width, height);
    }
    void* getProcAddress(const char* name) const override { return SDL_GL_GetProcAddress(name); }

private:
    SDL_Window* _window;
    SDL_GLContext _context = nullptr;
};

}  // namespace

namespace {

// SDL's video and its GL library stay loaded for the rest of the process once started:
// unloading the GL driver would leave its lasting allocations unattributable to the leak
// checker, and a second window would only load it again.
bool startVideo(std::string* error) {
    static bool started = false;
    if (started) return true;
    // A window goes on the display the environment names. Left to itself SDL falls through
    // to drivers that show nothing (offscreen, KMS) when that display is dead, and the run
    // would go on unseen; a driver the user chose with SDL_VIDEODRIVER still wins.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    std::string drivers;
    if (wayland && *wayland) drivers = "wayland";
    if (x11 && *x11) drivers += drivers.empty() ? "x11" : ",x11";
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        *error = std::string("SDL GL library: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    started = true;
    return true;
}

}  // namespace

SDL_Window* createGLWindow(const char* title, int width, int height, const SurfaceFormat& format,
                           std::string* error) {
    if (!startVideo(error)) return nullptr;
    keepFreedMemoryForFrames();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, format.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, format.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencil);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, format.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, format.samples);
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) *error = std::string("SDL window: ") + SDL_GetError();
    return window;
}

void destroyGLWindow(SDL_Window* window) {
    if (window) SDL_DestroyWindow(window);
}

std::unique_ptr<PlatformGLContext> PlatformGLContext::create(const NativeLayer& layer,
                                                             const SurfaceFormat& format) {
    if (layer.window) {
        auto context = std::make_unique<WindowContext>(layer.window);
        if (!context->init() || !context->makeCurrent()) {
            logMessage("GL: cannot make a GLES2 context for the window (%s)", SDL_GetError());
            return nullptr;
        }
        return context;
    }
    auto context = std::make_unique<HeadlessContext>();
    if (!context->init(layer.width, layer.height, format)) return nullptr;  // logged by the EGL side
    return context;
}

}  // namespace ge2d::platform
