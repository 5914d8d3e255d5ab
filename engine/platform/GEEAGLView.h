#pragma once
// GEEAGLView: the platform view that shows the engine. It owns the renderer (and so the GL
// context), presents finished frames, hands platform touches to the director's GL view in
// pixels (origin top left, at most 10 touches a call), and is the target of the engine's
// own keyboard text input. With a display it is an SDL window; without one it draws into an
// offscreen surface of the same size.
//
// Index: creation; surface and geometry; layout and presenting; touches; text input;
// superview; members.

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Ref.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"
#include "platform/GEES2Renderer.h"
#include "platform/RunLoop.h"

#include <map>

namespace ge2d {

// Names of the drawable's colour formats.
extern const char* const kEAGLColorFormatRGB565;
extern const char* const kEAGLColorFormatRGBA8;

class EventListenerCustom;
class Node;
class UIView;

class GEEAGLView : public Ref {
public:
    // One platform touch: its identifier and its place in the view, in points.
    struct PlatformTouch {
        intptr_t id = 0;
        float x = 0.0f;
        float y = 0.0f;
    };

    // --- creation: autoreleased views, null when the surface cannot be set up ---------------
    static GEEAGLView* viewWithFrame(const Rect& frame);
    static GEEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat);
    static GEEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat);
    static GEEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                                     bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                                     unsigned numberOfSamples);
    ~GEEAGLView() override;

    // --- surface and geometry -------------------------------------------------------------------
    // Pixels: the bounds in points times the content scale factor.
    int getWidth() const;
    int getHeight() const;
    // The drawable's size in pixels, as of the last layout.
    Size surfaceSize() const { return _size; }
    const Rect& getFrame() const { return _frame; }
    Rect getBounds() const { return Rect(Vec2::ZERO, _frame.size); }
    const std::string& pixelFormat() const { return _pixelFormat; }
    GLenum depthFormat() const { return _depthFormat; }
    // Whether each swap tells GL that depth need not be kept (GL_EXT_discard_framebuffer).
    bool discardsDepth() const { return _discardFramebufferSupported && _depthFormat != 0; }
    GEES2Renderer* getRenderer() const { return _renderer; }
    bool multiSampling() const { return _multiSampling; }
    void setMultiSampling(bool on) { _multiSampling = on; }
    float getContentScaleFactor() const { return _contentScaleFactor; }
    // Stores the factor used for touches and sizes; the drawable keeps the size the window
    // system gave it.
    void setContentScaleFactor(float factor) { _contentScaleFactor = factor; }
    Vec2 convertPointFromViewToSurface(const Vec2& point) const;
    Rect convertRectFromViewToSurface(const Rect& rect) const;
    bool makeContextCurrent();
    // The SDL window, or null offscreen.
    SDL_Window* getWindow() const { return _layer.window; }
    // The last presented frame, RGBA rows bottom first; false when it cannot be read.
    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height);
    // "EAGLColorFormat565" gives GL_RGB565, every other name GL_RGBA8_OES.
    static GLenum convertPixelFormat(const std::string& pixelFormat);

    // --- layout and presenting ---------------------------------------------------------------
    // Resizes the renderer's storage and draws one frame at once.
    void layoutSubviews();
    // Asks for a layout in the next pass of the run loop.
    void setNeedsLayout() { _needsLayout = true; }
    void layoutIfNeeded();
    void swapBuffers();

    // --- touches -------------------------------------------------------------------------
    void touchesBegan(const std::vector<PlatformTouch>& touches);
    void touchesMoved(const std::vector<PlatformTouch>& touches);
    void touchesEnded(const std::vector<PlatformTouch>& touches);
    void touchesCancelled(const std::vector<PlatformTouch>& touches);

    // --- text input (the engine's own keyboard input) --------------------------------------
    // Taps alone never make the view the text target; an explicit request does.
    bool canBecomeFirstResponder();
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return _firstResponder; }
    bool isKeyboardShown() const { return _keyboardShown; }
    // Sends the keyboard's will/did show or hide notices when the state changes, and turns
    // the window's text input on or off.
    void setKeyboardShown(bool shown);
    // Moves the view's frame up by the distance (in design points) a keyboard covers, from
    // where it was made; with a keyboard of no height it stays.
    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    // Sends the keyboard's show notices again, so a newly focused field is moved clear.
    void doAnimationWhenAnotherEditBeClicked();
    // While the keyboard is up, a touch on the GL view ends editing in the first of the
    // engine's text fields that is first responder.
    void handleTouchesAfterKeyboardShow();
    void insertText(const std::string& text);
    void deleteBackward();
    bool hasText() const { return false; }
    void setMarkedText(const std::string& text) { _markedText = text; }
    void unmarkText();

    // --- platform views over the GL view: drawn after the scene, in order; touches inside
    // them go to them -------------------------------------------------------------------------
    void addSubview(UIView* view);
    const std::vector<UIView*>& subviews() const;
    // The view that holds the subviews (the GL view's bounds, transparent).
    UIView* rootView() const { return _rootView; }
    // The first responder among the subviews, or null.
    UIView* firstResponderSubview() const;
    // Draws the subviews with engine nodes into the current frame.
    void drawSubviews();

    // --- superview: the window keeps its root view alive ---------------------------------------
    void addToSuperview();
    void removeFromSuperview();

private:
    enum class Phase { BEGAN, MOVED, ENDED, CANCELLED };

    GEEAGLView() = default;
    bool initWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                       bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                       unsigned numberOfSamples);
    bool setupSurfaceWithSharegroup(void* sharegroup);
    bool createLayer();
    void deliverTouches(Phase phase, const std::vector<PlatformTouch>& touches);
    void notifyKeyboard(bool shown);
    void ensureDrawHook();
    // Splits touches between the subviews that own them and the engine; true when the
    // touch belongs to a subview.
    bool routeToSubview(Phase phase, const PlatformTouch& touch);
    void discardDepth();

    // Runs the layout pass once a refresh while the view is in its window.
    struct LayoutSource : platform::RunLoopSource {
        GEEAGLView* view = nullptr;
        void perform(platform::RunLoop&) override { view->layoutIfNeeded(); }
    };

    GEES2Renderer* _renderer = nullptr;
    std::string _pixelFormat;
    GLenum _depthFormat = 0;
    bool _preserveBackbuffer = false;
    Size _size;
    bool _discardFramebufferSupported = false;
    unsigned _requestedSamples = 0;
    bool _isUseUITextField = true;
    bool _firstResponder = false;
    bool _keyboardShown = false;
    UIView* _rootView = nullptr;
    EventListenerCustom* _drawHook = nullptr;
    Node* _overlay = nullptr;
    std::map<intptr_t, UIView*> _subviewTouches;
    std::string _markedText;
    Rect _frame;
    Rect _originalRect;
    bool _multiSampling = false;
    float _contentScaleFactor = 1.0f;
    bool _needsLayout = true;
    bool _inSuperview = false;
    platform::NativeLayer _layer;
    LayoutSource _layoutSource;
    using DiscardFn = void (*)(GLenum, GLsizei, const GLenum*);
    DiscardFn _discard = nullptr;
};

}  // namespace ge2d
