#include "platform/HeadlessGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/Log.h"
#include "core/util/ThreadName.h"
#include "platform/FrameHeap.h"

namespace ge2d {

namespace {

EGLDisplay openDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // Surfaceless needs no X or Wayland server, so it works on CI machines.
    if (getPlatformDisplay && clientExts &&
        std::string(clientExts).find("EGL_MESA_platform_surfaceless") != std::string::npos) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The display being brought up ahead of the first context (see HeadlessDisplayStart).
std::mutex g_startLock;
std::thread g_start;

void awaitDisplayStart() {
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_start.joinable()) g_start.join();
}

}  // namespace

HeadlessDisplayStart::HeadlessDisplayStart() {
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_start.joinable()) return;
    g_start = std::thread([] {
        nameThisThread("kolva-glload");
        // The display stays initialized: init() finds it so and only counts it again. A
        // failure here is met again, and reported, by init().
        EGLDisplay display = openDisplay();
        if (display != EGL_NO_DISPLAY) eglInitialize(display, nullptr, nullptr);
        eglReleaseThread();
    });
}

HeadlessDisplayStart::~HeadlessDisplayStart() {
    awaitDisplayStart();
}

HeadlessGLContext::~HeadlessGLContext() {
    destroy();
}

bool HeadlessGLContext::fail(const char* step) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", step,
                  static_cast<unsigned>(eglGetError()));
    _error = buf;
    logMessage("GL: headless context: %s", buf);
    destroy();
    return false;
}

bool HeadlessGLContext::init(int width, int height, const Format& format) {
    destroy();
    platform::keepFreedMemoryForFrames();
    awaitDisplayStart();
    const ScopedThreadName driverThreads("kolva-gl");  // the driver's own, made with the context
    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY) return fail("eglGetDisplay");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize");
    _display = display;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("eglBindAPI");

    const EGLint configAttrs[] = {EGL_SURFACE_TYPE,   EGL_PBUFFER_BIT,    EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES2_BIT, EGL_RED_SIZE,       format.red,
                                  EGL_GREEN_SIZE,     format.green,       EGL_BLUE_SIZE,
                                  format.blue,        EGL_ALPHA_SIZE,     format.alpha,
                                  EGL_DEPTH_SIZE,     format.depth,       EGL_STENCIL_SIZE,
                                  format.stencil,     EGL_SAMPLE_BUFFERS, format.samples > 0 ? 1 : 0,
                                  EGL_SAMPLES,        format.samples,     EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttrs, &config, 1, &count) || count < 1)
        return fail("eglChooseConfig");
    _config = config;

    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttrs);
    if (context == EGL_NO_CONTEXT) return fail("eglCreateContext");
    _context = context;

    const EGLint surfaceAttrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttrs);
    if (surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface");
    _surface = surface;
    _width = width;
    _height = height;
    if (!makeCurrent()) return fail("eglMakeCurrent");
    return true;
}

bool HeadlessGLContext::makeCurrent() const {
    if (!_context) return false;
    return eglMakeCurrent(_display, _surface, _surface, _context) == EGL_TRUE;
}

bool HeadlessGLContext::isCurrent() const {
    return _context != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(_context);
}

void HeadlessGLContext::clearCurrent() const {
    if (_display) eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool HeadlessGLContext::swapBuffers() const {
    if (!_surface) return false;
    // A pbuffer swap only hands the frame to the driver, which queues frame after frame, each
    // holding its buffers, whenever drawing lags behind. Like a display's swap chain, a swap
    // first waits for the frame before: one frame is drawn while the next is built.
    waitForLastFrame();
    const bool swapped = eglSwapBuffers(_display, _surface) == EGL_TRUE;
    _frameFence = eglCreateSync(_display, EGL_SYNC_FENCE, nullptr);
    if (_frameFence == EGL_NO_SYNC) {
        _frameFence = nullptr;
        glFinish();
    }
    return swapped;
}

void HeadlessGLContext::waitForLastFrame() const {
    if (!_frameFence) return;
    eglClientWaitSync(_display, _frameFence, 0, EGL_FOREVER);
    eglDestroySync(_display, _frameFence);
    _frameFence = nullptr;
}

void HeadlessGLContext::destroy() {
    if (_display) {
        waitForLastFrame();
        // Only our own binding is undone: another context may be current on this thread.
        if (isCurrent()) eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (_surface) eglDestroySurface(_display, _surface);
        if (_context) eglDestroyContext(_display, _context);
        // The display is not terminated: every context of the process shares it, and ending
        // it would also unload the driver, whose lasting allocations the leak checker could
        // then no longer attribute.
    }
    _display = _config = _context = _surface = nullptr;
    _width = _height = 0;
}

}  // namespace ge2d
