// GLView: design resolution, viewport and scissor helpers, and the touch slots.
//
// Index: context attributes; frame and design resolution; viewport and scissor; touch
// slots; touch handlers.

#include "director/GLView.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/base/Log.h"
#include "director/Director.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/Touch.h"
#include "renderer/GLStateTracker.h"
#include "renderer/Viewport.h"
#include "scene/Camera.h"

namespace ge2d {

namespace {

// Maps a design area onto the frame and turns raw finger positions into touch events.
// updateDesignResolutionSize works out the two scales and the viewport rectangle, and the
// viewport, scissor and touch conversions all read them, so setFrameSize has to come before
// setDesignResolutionSize. A finger takes a slot and a Touch when it begins, is found again
// through its id while it moves, and gives both back on end or cancel. Slots and ids are file-wide
// state, while scales belong to one view.
GLContextAttrs s_glContextAttrs;

// The touch slots, shared by every view: a slot is in use exactly when its mask bit is set,
// its table entry holds a touch and one id-map entry names it.
Touch* s_touches[EventTouch::MAX_TOUCHES] = {};
// One bit per slot, so EventTouch::MAX_TOUCHES may not exceed 32.
uint32_t s_slotMask = 0;
std::map<intptr_t, int>& idMap() {
    static std::map<intptr_t, int> map;
    return map;
}

// Takes the lowest clear bit: with slots 0, 1 and 3 in use, the result is 2. The bit is set at
// once, so the caller must go on to fill the table entry and the id map.
int takeUnusedSlot() {
    for (int slot = 0; slot < EventTouch::MAX_TOUCHES; ++slot) {
        const uint32_t bit = 1u << slot;
        if (!(s_slotMask & bit)) {
            s_slotMask |= bit;
            return slot;
        }
    }
    return -1;
}

// Drops the pointer without releasing the Touch; a caller that still needs it must have copied it
// first.
void freeSlot(int slot) {
    s_touches[slot] = nullptr;
    s_slotMask &= ~(1u << slot);
}

// The entries of one call that are taken: at most a platform batch, none for bad arrays.
int usableCount(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    if (num <= 0 || !ids || !xs || !ys) return 0;
    if (num > GLView::kMaxTouchesPerCall) {
        logMessage("GLVIEW: a touch call carried %d touches; only the first %d are taken", num,
                   GLView::kMaxTouchesPerCall);
        return GLView::kMaxTouchesPerCall;
    }
    return num;
}

// The event lives on the stack and ends with this call, after dispatchEvent has returned.
void dispatchTouches(EventTouch::EventCode code, const std::vector<Touch*>& touches) {
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(touches);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

}  // namespace

// --- context attributes --------------------------------------------------------------------

void GLView::setGLContextAttrs(const GLContextAttrs& glContextAttrs) {
    s_glContextAttrs = glContextAttrs;
}

GLContextAttrs GLView::getGLContextAttrs() {
    return s_glContextAttrs;
}

// --- frame and design resolution --------------------------------------------------------------

GLView::GLView() = default;

GLView::~GLView() = default;

// The scales and the viewport rectangle keep their former values until setDesignResolutionSize
// follows.
void GLView::setFrameSize(float width, float height) {
    _screenSize = Size(width, height);
    _designResolutionSize = Size(width, height);
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy) {
    if (width == 0.0f || height == 0.0f) return;
    _designResolutionSize = Size(width, height);
    _resolutionPolicy = resolutionPolicy;
    updateDesignResolutionSize();
}

// Leaves everything as it was while a side of the frame or design is not positive, which also
// keeps the divisions below valid. The design size is held by reference, so the two FIXED policies
// overwrite the requested width or height.
void GLView::updateDesignResolutionSize() {
    const Size& frame = _screenSize;
    Size& design = _designResolutionSize;
    if (frame.width <= 0 || frame.height <= 0 || design.width <= 0 || design.height <= 0) return;
    _scaleX = frame.width / design.width;
    _scaleY = frame.height / design.height;
    switch (_resolutionPolicy) {
        case ResolutionPolicy::NO_BORDER:
            // A 1000x600 frame with a 400x300 design has ratios 2.5 and 2. This takes 2.5, giving
            // a 1000x750 viewport whose origin is (0, -75).
            _scaleX = _scaleY = std::max(_scaleX, _scaleY);
            break;
        case ResolutionPolicy::SHOW_ALL:
            // The same sizes give 2 here: an 800x600 viewport at (100, 0), with a border of 100
            // pixels left and right.
            _scaleX = _scaleY = std::min(_scaleX, _scaleY);
            break;
        case ResolutionPolicy::FIXED_HEIGHT:
            _scaleX = _scaleY;
            // Rounded up so that the design never falls short of the frame: 1001 pixels at scale 2
            // give 501 units, not 500.5.
            design.width = std::ceil(frame.width / _scaleX);
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            _scaleY = _scaleX;
            design.height = std::ceil(frame.height / _scaleY);
            break;
        default:
            break;
    }
    const float viewPortW = design.width * _scaleX;
    const float viewPortH = design.height * _scaleY;
    _viewPortRect.setRect((frame.width - viewPortW) / 2, (frame.height - viewPortH) / 2, viewPortW,
                          viewPortH);
    // Only the installed view drives the director's window.
    if (Director::hasInstance() && Director::getInstance()->getGLView() == this)
        Director::getInstance()->onDesignSizeChanged();
}

// Under NO_BORDER the frame is measured in design units: 1000x600 at scale 2.5 shows 400x240 of a
// 400x300 design, and getVisibleOrigin then gives (0, 30).
Size GLView::getVisibleSize() const {
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const {
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2,
                    (_designResolutionSize.height - _screenSize.height / _scaleY) / 2);
    return Vec2::ZERO;
}

Rect GLView::getVisibleRect() const {
    return Rect(getVisibleOrigin(), getVisibleSize());
}

// --- viewport and scissor ------------------------------------------------------------------------

void GLView::setViewPortInPoints(float x, float y, float w, float h) {
    Camera::setDefaultViewport(Viewport(x * _scaleX + _viewPortRect.origin.x,
                                        y * _scaleY + _viewPortRect.origin.y, w * _scaleX, h * _scaleY));
}

void GLView::setScissorInPoints(float x, float y, float w, float h) {
    // The casts drop the fraction, so the box can be up to a pixel off the exact design rectangle.
    glScissor(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
              static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
              static_cast<GLsizei>(h * _scaleY));
}

// Answers from the state tracker, without asking GL.
bool GLView::isScissorEnabled() {
    return glStateTracker().scissorTest();
}

// Inverts setScissorInPoints from the box GL holds. Because whole pixels were stored, the result
// may differ slightly from what was set: x = 1 at scale 1.5 with no offset is stored as 1 and read
// back as about 0.67.
Rect GLView::getScissorRect() const {
    GLfloat params[4] = {0, 0, 0, 0};
    glGetFloatv(GL_SCISSOR_BOX, params);
    return Rect((params[0] - _viewPortRect.origin.x) / _scaleX,
                (params[1] - _viewPortRect.origin.y) / _scaleY, params[2] / _scaleX, params[3] / _scaleY);
}

// --- touch handlers ----------------------------------------------------------------------------

Vec2 GLView::toDesign(float x, float y) const {
    // Undoes offset, then scale. With the offset (100, 0) and scale 2, pixel (500, 300) becomes
    // (200, 150); a touch in the left border at x = 50 becomes -25, since nothing is clamped.
    return Vec2((x - _viewPortRect.origin.x) / _scaleX, (y - _viewPortRect.origin.y) / _scaleY);
}

int GLView::getLiveTouchCount() {
    return static_cast<int>(idMap().size());
}

void GLView::handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    const int count = usableCount(num, ids, xs, ys);
    std::vector<Touch*> touches;
    for (int i = 0; i < count; ++i) {
        // An id that is already down keeps its slot; mapping it anew would leave the old slot
        // taken with no id leading to it.
        if (idMap().count(ids[i])) continue;
        const int slot = takeUnusedSlot();
        if (slot < 0) continue;  // all slots taken: this finger is ignored for its whole life
        // The reference made here is the one that the end or cancel path releases.
        Touch* touch = new Touch();
        s_touches[slot] = touch;
        const Vec2 p = toDesign(xs[i], ys[i]);
        touch->setTouchInfo(slot, p.x, p.y);
        idMap()[ids[i]] = slot;
        touches.push_back(touch);
    }
    if (!touches.empty()) dispatchTouches(EventTouch::EventCode::BEGAN, touches);
}

// Returns the table entry itself, so assigning to it changes neither the mask nor the id map. The
// slot is not range-checked.
Touch*& GLView::touchInSlot(int slot) {
    return s_touches[slot];
}

// A finger whose slot has lost its touch is skipped; the others of the call still count.
void GLView::handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    const int count = usableCount(num, ids, xs, ys);
    std::vector<Touch*> touches;
    for (int i = 0; i < count; ++i) {
        auto it = idMap().find(ids[i]);
        if (it == idMap().end()) continue;
        Touch* touch = s_touches[it->second];
        if (!touch) continue;
        const Vec2 p = toDesign(xs[i], ys[i]);
        touch->setTouchInfo(it->second, p.x, p.y);
        touches.push_back(touch);
    }
    if (!touches.empty()) dispatchTouches(EventTouch::EventCode::MOVED, touches);
}

// Slots and ids are given back before the event goes out, so a listener that calls
// cancelAllTouches cannot reach these touches and release them a second time. The local list keeps
// the pointers for the dispatch.
void GLView::handleTouchesOfEndOrCancel(EventTouch::EventCode code, int num, const intptr_t ids[],
                                        const float xs[], const float ys[]) {
    const int count = usableCount(num, ids, xs, ys);
    std::vector<Touch*> touches;
    for (int i = 0; i < count; ++i) {
        auto it = idMap().find(ids[i]);
        if (it == idMap().end()) continue;
        const int slot = it->second;
        Touch* touch = s_touches[slot];
        if (!touch) {
            // Nothing to report for it, but its slot and id are given back all the same.
            freeSlot(slot);
            idMap().erase(it);
            continue;
        }
        const Vec2 p = toDesign(xs[i], ys[i]);
        touch->setTouchInfo(slot, p.x, p.y);
        touches.push_back(touch);
        freeSlot(slot);
        // Invalidates the iterator, which is why the slot was copied out of it earlier.
        idMap().erase(it);
    }
    if (touches.empty()) return;
    // Every touch freed above is dispatched and then released.
    dispatchTouches(code, touches);
    // Comes after the dispatch because listeners receive these same pointers.
    for (Touch* touch : touches) touch->release();
}

void GLView::handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    handleTouchesOfEndOrCancel(EventTouch::EventCode::ENDED, num, ids, xs, ys);
}

void GLView::handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    handleTouchesOfEndOrCancel(EventTouch::EventCode::CANCELLED, num, ids, xs, ys);
}

// Walks the slot table rather than the ids, so a slot whose touch is gone is freed too. As in the
// end path, all bookkeeping is cleared before listeners run.
void GLView::cancelAllTouches() {
    std::vector<Touch*> touches;
    for (int slot = 0; slot < EventTouch::MAX_TOUCHES; ++slot) {
        if (s_touches[slot]) touches.push_back(s_touches[slot]);
        freeSlot(slot);
    }
    idMap().clear();
    if (touches.empty()) return;
    dispatchTouches(EventTouch::EventCode::CANCELLED, touches);
    for (Touch* touch : touches) touch->release();
}

}  // namespace ge2d
