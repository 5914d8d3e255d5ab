#pragma once
// GLViewImpl: the platform's GLView. It wraps one GEEAGLView (not retained: the window
// keeps the view) and answers the GL view's platform questions.

#include <GLES2/gl2.h>

#include <string>

#include "director/GLView.h"

namespace ge2d {

class GEEAGLView;

class GLViewImpl : public GLView {
public:
    // Wraps a view; frame and design size become the view's size in pixels. Autoreleased.
    static GLViewImpl* createWithEAGLView(void* eaglView);
    // Makes a full-screen view of its own. The name is not used. Autoreleased; null on failure.
    static GLViewImpl* create(const std::string& viewName);

    // Chooses the pixel and depth formats from the GL context attributes: (8,8,8,8) RGBA8,
    // (5,6,5,0) RGB565, depth 24 with stencil 8 a packed depth-stencil buffer, (0,0) none;
    // any other combination keeps the format chosen before.
    static void convertAttrs();
    static const std::string& getPixelFormat();
    static GLenum getDepthFormat();
    // Back to the formats at program start (RGB565, no depth); for tests.
    static void resetFormats();

    bool initWithFullScreen();
    bool initWithRect(const Rect& rect);

    void end() override;
    bool isOpenGLReady() override { return _eaglview != nullptr; }
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override;
    bool setContentScaleFactor(float scaleFactor) override;
    float getContentScaleFactor() const override;
    bool isRetinaDisplay() const override { return getContentScaleFactor() == 2.0f; }
    void* getEAGLView() const override { return _eaglview; }

protected:
    GLViewImpl() = default;
    bool initWithEAGLView(void* eaglView);
    GEEAGLView* view() const { return static_cast<GEEAGLView*>(_eaglview); }

    void* _eaglview = nullptr;
};

}  // namespace ge2d
