#pragma once
// The GL context and drawable behind a platform view: an SDL window with a GLES2 context
// when a display exists, an EGL pbuffer without one. The view owns the window (its "layer");
// the renderer owns the context made for it.

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "platform/HeadlessGLContext.h"

namespace ge2d::platform {

using SurfaceFormat = HeadlessGLContext::Format;

// What a context draws into: a window, or (window null) an offscreen surface of this size.
struct NativeLayer {
    SDL_Window* window = nullptr;
    int width = 0;   // pixels, headless only
    int height = 0;  // pixels, headless only
};

// Opens an SDL window of (width, height) points ready for a GLES2 context of this format.
// Null and an error text when SDL or the window cannot start.
SDL_Window* createGLWindow(const char* title, int width, int height, const SurfaceFormat& format,
                           std::string* error);
void destroyGLWindow(SDL_Window* window);

class PlatformGLContext {
public:
    // Makes the context for the layer and makes it current; null (logged) on failure.
    static std::unique_ptr<PlatformGLContext> create(const NativeLayer& layer, const SurfaceFormat& format);

    virtual ~PlatformGLContext() = default;
    virtual bool makeCurrent() = 0;
    virtual bool isCurrent() const = 0;
    virtual void clearCurrent() = 0;
    // Shows the finished frame.
    virtual bool present() = 0;
    // Size of the drawable in pixels.
    virtual void getDrawableSize(int* width, int* height) const = 0;
    // An extension's entry point; check the extension string before calling it.
    virtual void* getProcAddress(const char* name) const = 0;
};

}  // namespace ge2d::platform
