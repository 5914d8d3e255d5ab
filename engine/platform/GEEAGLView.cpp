/*
 * Joins a window, or a headless surface, to the engine: it owns the window and the renderer,
 * passes touches, text and keyboard notices on, and draws platform subviews over the scene.
 * Touches are offered to the subviews first; the rest go to the GLView in pixels. While the view
 * is in its superview, a run loop source drives its layout, which resizes the surface and may draw
 * a frame. Subviews are drawn through an overlay node on the director's after-visit event. Frames
 * are in points and the surface in pixels, with _contentScaleFactor between them.
 */
#include "platform/GEEAGLView.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/base/Log.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/SdlLibrary.h"
#include "renderer/GLStateTracker.h"
#include "scene/events/TextInputDispatcher.h"
#include "platform/PlatformDefaults.h"
#include "platform/PlatformScreen.h"
#include "platform/UIView.h"
#include "scene/Node.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerCustom.h"

namespace ge2d {

const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";
const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

namespace {

// The layout pass runs after input, before the display links.
constexpr int kLayoutSourceOrder = 100;

// Looks for the name as a whole word in the extension list, since strstr alone would also find it
// inside a longer name.
bool hasGLExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // glGetString gives null when no context is current.
    if (!all) return false;
    size_t len = std::strlen(name);
    for (const char* p = std::strstr(all, name); p; p = std::strstr(p + len, name)) {
        // The test against the start of the list comes first, so p[-1] is not read before it.
        bool startOk = p == all || p[-1] == ' ';
        bool endOk = p[len] == ' ' || p[len] == '\0';
        if (startOk && endOk) return true;
    }
    return false;
}

}  // namespace

// --- creation ------------------------------------------------------------------------------

GEEAGLView* GEEAGLView::viewWithFrame(const Rect& frame) {
    return viewWithFrame(frame, kEAGLColorFormatRGB565);
}

GEEAGLView* GEEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat) {
    return viewWithFrame(frame, pixelFormat, 0);
}

GEEAGLView* GEEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat) {
    // The shorter forms all end here: no kept back buffer, no share group, no multisampling.
    return viewWithFrame(frame, pixelFormat, depthFormat, false, nullptr, false, 0);
}

GEEAGLView* GEEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                                      bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                                      unsigned numberOfSamples) {
    auto* view = new (std::nothrow) GEEAGLView();
    if (!view) return nullptr;
    if (!view->initWithFrame(frame, pixelFormat, depthFormat, preserveBackbuffer, sharegroup, multiSampling,
                             numberOfSamples)) {
        // Runs the destructor on a half-built view, so the destructor must cope with a missing
        // renderer, window or root view.
        view->release();
        return nullptr;
    }
    // The caller gets no reference of its own and must retain the view, or add it to its
    // superview, to keep it.
    view->autorelease();
    return view;
}

bool GEEAGLView::initWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                               bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                               unsigned numberOfSamples) {
    _frame = frame;
    _isUseUITextField = true;
    _pixelFormat = pixelFormat;
    _depthFormat = depthFormat;
    _multiSampling = multiSampling;
    _requestedSamples = numberOfSamples;
    _preserveBackbuffer = preserveBackbuffer;
    _markedText.clear();
    // A bare pointer back to the view; the destructor takes the source off the run loop before it
    // can dangle.
    _layoutSource.view = this;
    _rootView = UIView::viewWithFrame(Rect(Vec2::ZERO, frame.size));
    _rootView->retain();
    _rootView->_eaglView = this;
    // Comes after the fields above, because the window and the renderer are made from the frame,
    // formats and sample count stored there.
    if (!setupSurfaceWithSharegroup(sharegroup)) return false;
    // The resting place from which the keyboard shift is measured.
    _originalRect = _frame;
    return true;
}

bool GEEAGLView::createLayer() {
    // Headless, the layer is only a size and its window stays null; a frame less than one point
    // wide or high fails.
    if (!platform::PlatformScreen::main().hasDisplay) {
        _layer.width = static_cast<int>(_frame.size.width);
        _layer.height = static_cast<int>(_frame.size.height);
        return _layer.width > 0 && _layer.height > 0;
    }
    std::string error;
    // The format is settled before the window opens, as the window is created with it. Without
    // multisampling the requested sample count is passed as 0.
    platform::SurfaceFormat format = GEES2Renderer::surfaceFormatFor(
        convertPixelFormat(_pixelFormat), _depthFormat, _multiSampling ? _requestedSamples : 0);
    _layer.window = platform::createGLWindow(platform::kWindowTitle, static_cast<int>(_frame.size.width),
                                             static_cast<int>(_frame.size.height), format, &error);
    if (!_layer.window) logMessage("PLATFORM: cannot open the window (%s)", error.c_str());
    return _layer.window != nullptr;
}

bool GEEAGLView::setupSurfaceWithSharegroup(void* sharegroup) {
    if (!createLayer()) return false;
    _renderer = GEES2Renderer::create(_depthFormat, convertPixelFormat(_pixelFormat), sharegroup,
                                      _multiSampling, _requestedSamples, _layer);
    if (!_renderer) {
        logMessage("PLATFORM: OpenGL ES 2.0 is required and could not be started");
        return false;
    }
    // Asked only once the renderer is up, because reading the extension list needs a current
    // context.
    _discardFramebufferSupported = hasGLExtension("GL_EXT_discard_framebuffer");
    if (_discardFramebufferSupported) {
        _discard =
            reinterpret_cast<DiscardFn>(_renderer->context()->getProcAddress("glDiscardFramebufferEXT"));
        // An extension that is listed but has no function address counts as unsupported.
        _discardFramebufferSupported = _discard != nullptr;
    }
    if (_layer.window) {
        // A high-density screen gives the window more pixels than points.
        int pixelsWide = 0, pixelsHigh = 0;
        _renderer->context()->getDrawableSize(&pixelsWide, &pixelsHigh);
        // A drawable 2048 pixels wide for a frame of 1024 points gives 2.
        if (pixelsWide > 0 && _frame.size.width > 0) _contentScaleFactor = pixelsWide / _frame.size.width;
    }
    _size = _renderer->backingSize();
    reportGLError("GEEAGLView::setupSurfaceWithSharegroup", __LINE__);
    return true;
}

GEEAGLView::~GEEAGLView() {
    // The source is a member of this view, so the run loop must drop it before the memory goes.
    platform::RunLoop::current()->removeSource(&_layoutSource);
    // A touch still in progress holds a reference to its subview.
    for (auto& owned : _subviewTouches) owned.second->release();
    if (_drawHook) {
        // The listener's callback captures this view, so it must not stay registered.
        if (Director::hasInstance()) Director::getInstance()->getEventDispatcher()->removeListener(_drawHook);
        _drawHook->release();
    }
    if (_rootView) {
        // Someone else may still hold the root view, which must not point back to a dead view.
        _rootView->_eaglView = nullptr;
        _rootView->release();
    }
    if (_overlay) _overlay->release();
    // The renderer goes before the window whose surface its context draws on.
    delete _renderer;
    platform::destroyGLWindow(_layer.window);
}

GLenum GEEAGLView::convertPixelFormat(const std::string& pixelFormat) {
    // Any name other than the 565 one gives RGBA8.
    return pixelFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8_OES;
}

// --- surface and geometry -----------------------------------------------------------------------

int GEEAGLView::getWidth() const {
    // The frame is cut to whole points before scaling: 100.5 points at a factor of 2 give 200
    // pixels, not 201.
    return static_cast<int>(static_cast<int>(_frame.size.width) * _contentScaleFactor);
}

int GEEAGLView::getHeight() const {
    return static_cast<int>(static_cast<int>(_frame.size.height) * _contentScaleFactor);
}

Vec2 GEEAGLView::convertPointFromViewToSurface(const Vec2& point) const {
    // Maps by proportion: x 100 in bounds 400 wide becomes 200 on a surface of 800. The bounds
    // must not be empty, as their size is the divisor.
    Rect bounds = getBounds();
    return Vec2((point.x - bounds.origin.x) / bounds.size.width * _size.width,
                (point.y - bounds.origin.y) / bounds.size.height * _size.height);
}

Rect GEEAGLView::convertRectFromViewToSurface(const Rect& rect) const {
    Rect bounds = getBounds();
    Vec2 origin = convertPointFromViewToSurface(rect.origin);
    // The size is only scaled; the offset of the bounds' origin concerns the position alone.
    return Rect(origin.x, origin.y, rect.size.width * _size.width / bounds.size.width,
                rect.size.height * _size.height / bounds.size.height);
}

bool GEEAGLView::makeContextCurrent() {
    auto* context = _renderer ? _renderer->context() : nullptr;
    if (!context) return false;
    // Switches only when another context is current.
    return context->isCurrent() || context->makeCurrent();
}

// Rows come as GL gives them, bottom row first. The width and height are written only on success,
// though the pixel buffer may have been refilled by then.
bool GEEAGLView::readPixels(std::vector<uint8_t>* rgba, int* width, int* height) {
    if (!makeContextCurrent()) return false;
    int w = 0, h = 0;
    _renderer->context()->getDrawableSize(&w, &h);
    if (w <= 0 || h <= 0) return false;
    GLint previous = 0;
    // The caller's framebuffer binding is saved here and put back after the read, so a capture may
    // be taken in the middle of other drawing.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, _renderer->defaultFrameBuffer());
    rgba->assign(static_cast<size_t>(w) * h * 4, 0);
    // RGBA rows are a multiple of 4 bytes long, so this alignment adds no padding and the buffer
    // size above is exact.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (glGetError() != GL_NO_ERROR) return false;
    *width = w;
    *height = h;
    return true;
}

// --- layout and presenting ---------------------------------------------------------------------

void GEEAGLView::layoutSubviews() {
    // Cleared first, so that a layout asked for while the scene is drawn below is kept for the
    // next pass.
    _needsLayout = false;
    makeContextCurrent();
    // Resizing works on GL objects, so the context is made current just before.
    _renderer->resizeFromLayer(_layer);
    _size = _renderer->backingSize();
    // The first layout draws the first frame, before the display link has fired.
    if (!Director::hasInstance()) return;
    Director* director = Director::getInstance();
    GLView* glView = director->getOpenGLView();
    // Draws only when the director shows this very view.
    if (glView && glView->getEAGLView() == this) director->drawScene();
}

void GEEAGLView::layoutIfNeeded() {
    if (_needsLayout) layoutSubviews();
}

void GEEAGLView::discardDepth() {
    if (!discardsDepth()) return;
    // The window's own framebuffer names its attachments GL_COLOR_EXT, GL_DEPTH_EXT, ...
    const GLenum attachments[] = {GL_DEPTH_EXT};
    // Tells the driver that the depth values need not be stored, which saves memory traffic on
    // tile-based GPUs.
    _discard(GL_FRAMEBUFFER, 1, attachments);
    // Undefined from here: the next frame's clear must write them again.
    glStateTracker().forgetDepthStencil();
}

void GEEAGLView::swapBuffers() {
    if (!_renderer) return;
    // The depth is dropped after the frame's last draw and before it is presented, when nothing
    // will read it again.
    discardDepth();
    _renderer->context()->present();
}

// --- touches -------------------------------------------------------------------------------------

bool GEEAGLView::routeToSubview(Phase phase, const PlatformTouch& touch) {
    Vec2 point(touch.x, touch.y);
    // The view hit at the start owns the touch until it ends or is cancelled, even when the finger
    // leaves its area. Returning true keeps the touch from the engine.
    if (phase == Phase::BEGAN) {
        UIView* hit = _rootView->hitTest(point);
        // The root only holds the subviews, so a hit on the root itself belongs to the engine.
        if (!hit || hit == _rootView) return false;
        // Retained before the older entry is released, as both may be the same view.
        hit->retain();
        auto old = _subviewTouches.find(touch.id);
        // An id that begins twice without ending would otherwise leak the first view's reference.
        if (old != _subviewTouches.end()) old->second->release();
        _subviewTouches[touch.id] = hit;
        hit->touchBegan(hit->convertFromRoot(point));
        return true;
    }
    auto it = _subviewTouches.find(touch.id);
    // A touch that did not begin on a subview is the engine's to the end.
    if (it == _subviewTouches.end()) return false;
    UIView* view = it->second;
    if (phase == Phase::MOVED) {
        view->touchMoved(view->convertFromRoot(point));
        return true;
    }
    // Erased before the callback, so a handler that starts or ends touches finds the map in order.
    // The entry's reference passes to `view` and is released after the call.
    _subviewTouches.erase(it);
    if (phase == Phase::ENDED) {
        view->touchEnded(view->convertFromRoot(point));
    } else {
        view->touchCancelled();
    }
    view->release();
    return true;
}

void GEEAGLView::deliverTouches(Phase phase, const std::vector<PlatformTouch>& all) {
    std::vector<PlatformTouch> touches;
    for (const PlatformTouch& t : all) {
        if (!routeToSubview(phase, t)) touches.push_back(t);
    }
    if (touches.empty()) return;
    // A new touch outside the subviews takes the focus from an engine text field before the engine
    // sees the touch.
    if (phase == Phase::BEGAN && _keyboardShown) handleTouchesAfterKeyboardShow();
    if (!Director::hasInstance()) return;
    GLView* glView = Director::getInstance()->getOpenGLView();
    if (!glView) return;
    intptr_t ids[platform::kTouchBatchSize];
    float xs[platform::kTouchBatchSize];
    float ys[platform::kTouchBatchSize];
    // A batch holds 10; more touches go in further calls, so no end or cancel is lost and
    // no slot stays taken by a finger that has gone.
    for (size_t start = 0; start < touches.size(); start += platform::kTouchBatchSize) {
        // 23 touches go out as 10, 10 and 3.
        int n = static_cast<int>(std::min<size_t>(platform::kTouchBatchSize, touches.size() - start));
        for (int i = 0; i < n; ++i) {
            const PlatformTouch& t = touches[start + i];
            ids[i] = t.id;
            // Touches arrive in points and the GLView gets pixels: at a factor of 2, (100, 50)
            // becomes (200, 100).
            xs[i] = t.x * _contentScaleFactor;
            ys[i] = t.y * _contentScaleFactor;
        }
        switch (phase) {
            case Phase::BEGAN:
                glView->handleTouchesBegin(n, ids, xs, ys);
                break;
            case Phase::MOVED:
                glView->handleTouchesMove(n, ids, xs, ys);
                break;
            case Phase::ENDED:
                glView->handleTouchesEnd(n, ids, xs, ys);
                break;
            case Phase::CANCELLED:
                glView->handleTouchesCancel(n, ids, xs, ys);
                break;
        }
    }
}

void GEEAGLView::touchesBegan(const std::vector<PlatformTouch>& touches) {
    deliverTouches(Phase::BEGAN, touches);
}
void GEEAGLView::touchesMoved(const std::vector<PlatformTouch>& touches) {
    deliverTouches(Phase::MOVED, touches);
}
void GEEAGLView::touchesEnded(const std::vector<PlatformTouch>& touches) {
    deliverTouches(Phase::ENDED, touches);
}
void GEEAGLView::touchesCancelled(const std::vector<PlatformTouch>& touches) {
    deliverTouches(Phase::CANCELLED, touches);
}

// --- text input ------------------------------------------------------------------------------------

bool GEEAGLView::canBecomeFirstResponder() {
    // Asking has a side effect: any marked text is dropped.
    _markedText.clear();
    return !_isUseUITextField;
}

void GEEAGLView::setKeyboardShown(bool shown) {
    // Only a change sends notices, so a repeated call does not tell the listeners twice.
    if (shown == _keyboardShown) return;
    _keyboardShown = shown;
    if (_layer.window) {  // a window: SDL is loaded
        if (shown) {
            platform::sdl()->StartTextInput();
        } else {
            platform::sdl()->StopTextInput();
        }
    }
    notifyKeyboard(shown);
}

void GEEAGLView::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance) {
    (void)duration;  // a desktop window does not animate its frame
    // A negative distance counts as 0. Design units become pixels through the GLView's scale, then
    // points: 120 at a scale of 1.5 and a content factor of 2 gives 90.
    float d = std::max(distance, 0.0f);
    if (Director::hasInstance()) {
        if (GLView* glView = Director::getInstance()->getOpenGLView()) d *= glView->getScaleY();
    }
    if (_contentScaleFactor > 0.0f) d /= _contentScaleFactor;
    // Measured from the resting frame, so repeated calls do not add up and a distance of 0 moves
    // the view back.
    _frame.origin = Vec2(_originalRect.origin.x, _originalRect.origin.y - d);
}

void GEEAGLView::doAnimationWhenAnotherEditBeClicked() {
    // The shown notices are sent again although the state has not changed, so the newly chosen
    // field gets them too.
    if (_keyboardShown) notifyKeyboard(true);
}

void GEEAGLView::handleTouchesAfterKeyboardShow() {
    // Matched by class name; subviews of other classes keep their focus when the player touches
    // elsewhere.
    static const char* const kEngineFields[] = {"GECustomUITextField", "GEUISingleLineTextField",
                                                "GEUIMultilineTextField"};
    for (UIView* view : _rootView->subviews()) {
        std::string name = view->className();
        bool engineField =
            std::find(std::begin(kEngineFields), std::end(kEngineFields), name) != std::end(kEngineFields);
        if (engineField && view->isFirstResponder()) {
            view->resignFirstResponder();
            // One field at most holds the focus, so the search ends at the first.
            return;
        }
    }
}

// A desktop has no on-screen keyboard: the notices still come in their usual order, with a
// keyboard of no height along the bottom edge, so nothing has to move out of its way.
void GEEAGLView::notifyKeyboard(bool shown) {
    KeyboardNotificationInfo info;
    if (Director::hasInstance()) {
        if (GLView* glView = Director::getInstance()->getOpenGLView()) {
            // Begin and end are the same, so listeners see no movement. With no GLView the info
            // keeps its initial values.
            info.begin = info.end = Rect(0, 0, glView->getDesignResolutionSize().width, 0);
        }
    }
    TextInputDispatcher* dispatcher = TextInputDispatcher::getInstance();
    if (shown) {
        dispatcher->dispatchKeyboardWillShow(info);
        dispatcher->dispatchKeyboardDidShow(info);
    } else {
        dispatcher->dispatchKeyboardWillHide(info);
        dispatcher->dispatchKeyboardDidHide(info);
    }
}

bool GEEAGLView::becomeFirstResponder() {
    // Cleared before the question below, which answers no while this flag is set.
    _isUseUITextField = false;
    if (!canBecomeFirstResponder()) return false;
    if (_firstResponder) return true;
    if (UIView* field = firstResponderSubview()) {
        // A subview that will not give up the focus keeps it, and the keyboard notices are not
        // sent.
        if (!field->resignFirstResponder()) return false;
    }
    _firstResponder = true;
    setKeyboardShown(true);
    return true;
}

bool GEEAGLView::resignFirstResponder() {
    // Set even when the view has no focus, so canBecomeFirstResponder answers no again.
    _isUseUITextField = true;
    if (!_firstResponder) return true;
    // Changed before the notices go out, so a listener that resigns again returns at once.
    _firstResponder = false;
    setKeyboardShown(false);
    return true;
}

void GEEAGLView::insertText(const std::string& text) {
    // The final text takes the place of any text still being composed.
    _markedText.clear();
    // The length is in bytes, not characters.
    TextInputDispatcher::getInstance()->dispatchInsertText(text.data(), text.size());
}

void GEEAGLView::deleteBackward() {
    _markedText.clear();
    TextInputDispatcher::getInstance()->dispatchDeleteBackward();
}

void GEEAGLView::unmarkText() {
    if (_markedText.empty()) return;
    // A copy, since the member is emptied before the text is handed on.
    std::string text = _markedText;
    _markedText.clear();
    insertText(text);
}

// --- platform views -------------------------------------------------------------------------------

void GEEAGLView::addSubview(UIView* view) {
    _rootView->addSubview(view);
    // Tried at each addition, because there may have been no director at the earlier ones.
    ensureDrawHook();
}

const std::vector<UIView*>& GEEAGLView::subviews() const {
    return _rootView->subviews();
}

UIView* GEEAGLView::firstResponderSubview() const {
    for (UIView* view : _rootView->subviews()) {
        // Each subview is searched by its own findFirstResponder, and the first one found wins.
        if (UIView* found = view->findFirstResponder()) return found;
    }
    return nullptr;
}

void GEEAGLView::ensureDrawHook() {
    if (_drawHook || !Director::hasInstance()) return;
    _drawHook = Director::getInstance()->getEventDispatcher()->addCustomListener(
        Director::EVENT_AFTER_VISIT, [this](EventCustom*) { drawSubviews(); });
    // The view keeps its own reference, so the destructor can still remove and release the
    // listener.
    _drawHook->retain();
}

void GEEAGLView::drawSubviews() {
    if (_rootView->subviews().empty() || !Director::hasInstance()) return;
    Director* director = Director::getInstance();
    GLView* glView = director->getOpenGLView();
    // The event is the director's, so a view it does not show must draw nothing.
    if (!glView || glView->getEAGLView() != this) return;
    // The root's node maps view points (origin bottom left) to design points.
    float scaleX = glView->getScaleX(), scaleY = glView->getScaleY();
    // Both scales are divisors below.
    if (scaleX <= 0.0f || scaleY <= 0.0f) return;
    const Rect& viewport = glView->getViewPortRect();
    float heightPoints = _frame.size.height;
    // Refreshed at each draw, as the frame may have changed since; the root always starts at the
    // view's own origin.
    _rootView->setFrame(Rect(Vec2::ZERO, _frame.size));
    // Made at the first draw and reused. It belongs to no scene, so a change of scene leaves it
    // alone.
    if (!_overlay) {
        _overlay = Node::create();
        _overlay->retain();
    }
    _rootView->syncDrawing(_overlay, heightPoints, 1.0f);
    Node* root = _rootView->node();
    // Points to pixels to design units: a content factor of 2 and a view scale of 4 make one point
    // half a design unit.
    root->setScaleX(_contentScaleFactor / scaleX);
    root->setScaleY(_contentScaleFactor / scaleY);
    // Places the root's corner at the window's, outside the design area when there are borders.
    // For a window 600 high at a factor of 1, a viewport 50 up, a scale of 1.25 and a design
    // height of 400, y is 400 - 550 / 1.25 = -40.
    root->setPositionXY(-viewport.origin.x / scaleX,
                        glView->getDesignResolutionSize().height -
                            (heightPoints * _contentScaleFactor - viewport.origin.y) / scaleY);
    // Visited by hand with an identity parent, since no scene would visit it.
    _overlay->visit(director->getRenderer(), Mat4::IDENTITY, 0);
}

// --- superview ---------------------------------------------------------------------------------------

void GEEAGLView::addToSuperview() {
    // A second call must not retain again, as removal releases only once.
    if (_inSuperview) return;
    _inSuperview = true;
    // Keeps the view alive for as long as the run loop may call its layout source.
    retain();
    platform::RunLoop::current()->addSource(&_layoutSource, kLayoutSourceOrder);
}

void GEEAGLView::removeFromSuperview() {
    if (!_inSuperview) return;
    _inSuperview = false;
    // Taken off the run loop before the release, after which this object may be gone and must not
    // be touched.
    platform::RunLoop::current()->removeSource(&_layoutSource);
    release();  // may be the last reference
}

}  // namespace ge2d
