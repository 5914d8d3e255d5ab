/*
 * Connects the engine's GL view to a GEEAGLView. Full-screen creation turns the context attributes
 * into formats, builds a view with them, puts it in its superview and takes its size as the frame
 * size; an existing view skips straight to that last step. The chosen formats are shared by the
 * whole process, so they outlive each GLViewImpl.
 */
#include "platform/GLViewImpl.h"

#include <GLES2/gl2ext.h>

#include <new>

#include "platform/GEDirectorCaller.h"
#include "platform/GEEAGLView.h"
#include "platform/PlatformScreen.h"

namespace ge2d {

namespace {

// Built on first use, so it is ready even for a caller running during static initialization.
std::string& pixelFormatStore() {
    static std::string format = kEAGLColorFormatRGB565;
    return format;
}

GLenum s_depthFormat = 0;

}  // namespace

void GLViewImpl::convertAttrs() {
    GLContextAttrs a = GLView::getGLContextAttrs();
    // Colour and depth are matched separately: (8,8,8,0) with depth 24 and stencil 8 leaves the
    // pixel format alone but still sets the packed depth format.
    if (a.redBits == 8 && a.greenBits == 8 && a.blueBits == 8 && a.alphaBits == 8) {
        pixelFormatStore() = kEAGLColorFormatRGBA8;
    } else if (a.redBits == 5 && a.greenBits == 6 && a.blueBits == 5 && a.alphaBits == 0) {
        pixelFormatStore() = kEAGLColorFormatRGB565;
    }
    if (a.depthBits == 24 && a.stencilBits == 8) {
        s_depthFormat = GL_DEPTH24_STENCIL8_OES;
    } else if (a.depthBits == 0 && a.stencilBits == 0) {
        s_depthFormat = 0;
    }
}

// Refers to the shared string itself, so a later convertAttrs or resetFormats changes what the
// caller sees.
const std::string& GLViewImpl::getPixelFormat() {
    return pixelFormatStore();
}
GLenum GLViewImpl::getDepthFormat() {
    return s_depthFormat;
}

void GLViewImpl::resetFormats() {
    pixelFormatStore() = kEAGLColorFormatRGB565;
    s_depthFormat = 0;
}

GLViewImpl* GLViewImpl::createWithEAGLView(void* eaglView) {
    auto* glView = new (std::nothrow) GLViewImpl();
    if (!glView) return nullptr;
    glView->initWithEAGLView(eaglView);
    glView->autorelease();
    return glView;
}

GLViewImpl* GLViewImpl::create(const std::string&) {
    auto* glView = new (std::nothrow) GLViewImpl();
    if (!glView) return nullptr;
    if (!glView->initWithFullScreen()) {
        // Not yet autoreleased, so the reference from new is dropped here.
        glView->release();
        return nullptr;
    }
    glView->autorelease();
    return glView;
}

// Needs a non-null GEEAGLView, since its size is read at once.
bool GLViewImpl::initWithEAGLView(void* eaglView) {
    _eaglview = eaglView;
    auto* v = view();
    auto w = static_cast<float>(v->getWidth()), h = static_cast<float>(v->getHeight());
    setFrameSize(w, h);
    return true;
}

bool GLViewImpl::initWithFullScreen() {
    return initWithRect(Rect(Vec2::ZERO, platform::PlatformScreen::main().bounds));
}

bool GLViewImpl::initWithRect(const Rect& rect) {
    // Must precede viewWithFrame, which is given the formats chosen here.
    convertAttrs();
    GEEAGLView* v =
        GEEAGLView::viewWithFrame(rect, getPixelFormat(), getDepthFormat(), false, nullptr, false, 0);
    if (!v) return false;
    v->addToSuperview();
    return initWithEAGLView(v);
}

void GLViewImpl::end() {
    GEDirectorCaller::destroy();
    if (auto* v = view()) {
        // Cleared before the view leaves its superview, which may free it, so view() can't return
        // a dangling pointer.
        _eaglview = nullptr;
        v->removeFromSuperview();
    }
    // Comes last because it may delete this object.
    release();
}

void GLViewImpl::swapBuffers() {
    if (auto* v = view()) v->swapBuffers();
}

void GLViewImpl::setIMEKeyboardState(bool open) {
    auto* v = view();
    if (!v) return;
    if (open) {
        v->becomeFirstResponder();
    } else {
        v->resignFirstResponder();
    }
}

bool GLViewImpl::setContentScaleFactor(float scaleFactor) {
    _scaleX = _scaleY = scaleFactor;
    if (auto* v = view()) {
        v->setContentScaleFactor(scaleFactor);
        v->setNeedsLayout();
    }
    return true;
}

float GLViewImpl::getContentScaleFactor() const {
    auto* v = view();
    // Without a view the scale is 1, so isRetinaDisplay is false.
    return v ? v->getContentScaleFactor() : 1.0f;
}

}  // namespace ge2d
