#pragma once
// GEES2Renderer: owns the OpenGL ES 2.0 context of a platform view and knows the size of
// what it draws into. On this platform the drawable is the window's (or the pbuffer's) own
// framebuffer, so the framebuffer and renderbuffer names are all 0 and depth, stencil and
// multisampling come with the surface's format instead of extra renderbuffers.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <memory>
#include <string>

#include "core/math/Geometry.h"
#include "platform/PlatformGLContext.h"

namespace ge2d {

class GEES2Renderer {
public:
    // Makes the context for the layer (current afterwards). Null when it cannot be made.
    // The sharegroup is not supported here and must be null.
    static GEES2Renderer* create(GLenum depthFormat, GLenum pixelFormat, void* sharegroup, bool multiSampling,
                                 unsigned requestedSamples, const platform::NativeLayer& layer);
    ~GEES2Renderer();
    GEES2Renderer(const GEES2Renderer&) = delete;
    GEES2Renderer& operator=(const GEES2Renderer&) = delete;

    // Reads the drawable's size again; true when the framebuffer is complete.
    bool resizeFromLayer(const platform::NativeLayer& layer);

    platform::PlatformGLContext* context() const { return _context.get(); }
    // Pixels.
    Size backingSize() const {
        return Size(static_cast<float>(_backingWidth), static_cast<float>(_backingHeight));
    }
    GLuint defaultFrameBuffer() const { return _defaultFramebuffer; }
    GLuint colorRenderBuffer() const { return _colorRenderbuffer; }
    GLuint msaaFrameBuffer() const { return _msaaFramebuffer; }
    GLuint msaaColorBuffer() const { return _msaaColorbuffer; }
    GLenum depthFormat() const { return _depthFormat; }
    GLenum pixelFormat() const { return _pixelFormat; }
    unsigned samplesToUse() const { return _samplesToUse; }
    std::string description() const;

    // The surface format for a GL pixel format (GL_RGB565 or GL_RGBA8_OES), a depth format
    // (0, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24_OES, GL_DEPTH24_STENCIL8_OES) and samples.
    static platform::SurfaceFormat surfaceFormatFor(GLenum pixelFormat, GLenum depthFormat, unsigned samples);

private:
    GEES2Renderer() = default;
    bool init(GLenum depthFormat, GLenum pixelFormat, bool multiSampling, unsigned requestedSamples,
              const platform::NativeLayer& layer);

    int _backingWidth = 0;
    int _backingHeight = 0;
    unsigned _samplesToUse = 0;
    bool _multiSampling = false;
    GLenum _depthFormat = 0;
    GLenum _pixelFormat = 0;
    GLuint _defaultFramebuffer = 0;
    GLuint _colorRenderbuffer = 0;
    GLuint _msaaFramebuffer = 0;
    GLuint _msaaColorbuffer = 0;
    std::unique_ptr<platform::PlatformGLContext> _context;
};

// Prints "OpenGL error 0x%04X in <where> <line>" when GL has an error to report.
void reportGLError(const char* where, int line);

}  // namespace ge2d
