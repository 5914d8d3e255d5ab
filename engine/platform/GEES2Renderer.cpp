/*
 * Turns GL pixel and depth formats into a surface format, makes a GL context for a native layer
 * with it, and tracks the drawable's pixel size. Creation goes through create, which hands back a
 * renderer only once init has a context that is current. The backing size stays 0 by 0 until
 * resizeFromLayer is first called.
 */
#include "platform/GEES2Renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/base/Log.h"

namespace ge2d {

namespace {
// Most samples asked of a surface; llvmpipe and most desktop drivers offer 4.
constexpr unsigned kMaxSamples = 4;
}  // namespace

// glGetError also clears the flag it returns, so an error logged here may stem from any earlier GL
// call, not just the one before.
void reportGLError(const char* where, int line) {
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) logMessage("OpenGL error 0x%04X in %s %d", error, where, line);
}

// Any colour format but GL_RGB565 gets 8 bits a channel, and an unlisted depth format gets neither
// depth nor stencil.
platform::SurfaceFormat GEES2Renderer::surfaceFormatFor(GLenum pixelFormat, GLenum depthFormat,
                                                        unsigned samples) {
    platform::SurfaceFormat f;
    if (pixelFormat == GL_RGB565) {
        f.red = 5, f.green = 6, f.blue = 5, f.alpha = 0;
    } else {
        f.red = f.green = f.blue = f.alpha = 8;
    }
    switch (depthFormat) {
        case GL_DEPTH24_STENCIL8_OES:
            f.depth = 24, f.stencil = 8;
            break;
        case GL_DEPTH_COMPONENT24_OES:
            f.depth = 24, f.stencil = 0;
            break;
        case GL_DEPTH_COMPONENT16:
            f.depth = 16, f.stencil = 0;
            break;
        default:
            f.depth = 0, f.stencil = 0;
            break;
    }
    f.samples = static_cast<int>(samples);
    return f;
}

GEES2Renderer* GEES2Renderer::create(GLenum depthFormat, GLenum pixelFormat, void* sharegroup,
                                     bool multiSampling, unsigned requestedSamples,
                                     const platform::NativeLayer& layer) {
    if (sharegroup) {
        logMessage("GL: shared GL contexts are not supported");
        return nullptr;
    }
    auto* renderer = new GEES2Renderer();
    if (!renderer->init(depthFormat, pixelFormat, multiSampling, requestedSamples, layer)) {
        delete renderer;
        return nullptr;
    }
    return renderer;
}

bool GEES2Renderer::init(GLenum depthFormat, GLenum pixelFormat, bool multiSampling,
                         unsigned requestedSamples, const platform::NativeLayer& layer) {
    _depthFormat = depthFormat;
    _pixelFormat = pixelFormat;
    _multiSampling = multiSampling;
    // A request for 8 samples becomes 4; with multisampling off it is 0 whatever was asked.
    _samplesToUse = multiSampling ? std::min(requestedSamples, kMaxSamples) : 0;
    _context =
        platform::PlatformGLContext::create(layer, surfaceFormatFor(pixelFormat, depthFormat, _samplesToUse));
    // A second try without samples trades smooth edges for a working view; samplesToUse() then
    // returns 0, while _multiSampling keeps the requested value.
    if (!_context && _samplesToUse > 0) {
        logMessage("GL: no surface with %u samples; drawing without multisampling", _samplesToUse);
        _samplesToUse = 0;
        _context = platform::PlatformGLContext::create(layer, surfaceFormatFor(pixelFormat, depthFormat, 0));
    }
    if (!_context || !_context->makeCurrent()) return false;
    reportGLError("GEES2Renderer::init", __LINE__);
    return true;
}

GEES2Renderer::~GEES2Renderer() {
    // This body runs before the _context member is destroyed, so the context is released while it
    // still exists. Another renderer's current context is left alone.
    if (_context && _context->isCurrent()) _context->clearCurrent();
}

bool GEES2Renderer::resizeFromLayer(const platform::NativeLayer&) {
    if (!_context) return false;
    _context->getDrawableSize(&_backingWidth, &_backingHeight);
    // The bind and status check below act on whichever context is current, so this one must be
    // current first.
    if (!_context->isCurrent()) _context->makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    reportGLError("GEES2Renderer::resizeFromLayer", __LINE__);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

std::string GEES2Renderer::description() const {
    char text[96];
    // The cast keeps only the low 32 bits of the address, so on 64-bit builds it identifies the
    // object only loosely.
    std::snprintf(text, sizeof text, "<GEES2Renderer = %08X | size = %ix%i>",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), _backingWidth, _backingHeight);
    return text;
}

}  // namespace ge2d
