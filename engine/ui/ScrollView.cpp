// Index: registration, clock and creation; settings and scroll bars; content and children;
// boundaries and placing the container; jumps; dragging; touches; release velocity and
// automatic scrolls; events; cloning.

#include "ui/ScrollView.h"

#include <cmath>
#include <new>

#include "core/base/Macros.h"
#include "core/base/ObjectFactory.h"
#include "core/math/TweenFunction.h"
#include "core/services/PlatformServices.h"
#include "core/util/Utils.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "scene/events/Touch.h"
#include "ui/ScrollViewBar.h"

namespace ge2d::ui {

namespace {

// Shows a content container larger than the view and moves it by finger, by jump or by timed
// scroll. Added children go into the container, which is a protected child of the view, as are the
// scroll bars. Touches arrive directly or through interceptTouchEvent() from a child; both ways
// lead to the same press, move and release logic. A release starts either a bounce back or an
// inertia scroll, which update() then steps frame by frame. Position changes from drags, jumps and
// timed scrolls pass through placeInnerContainer(), which marks the cached overshoot stale and
// reports the move.
const ObjectFactory::TypeEntry kScrollViewType("ScrollView", []() -> Ref* { return ScrollView::create(); });

// The bars sit one z-order above the container, so they draw over the content.
constexpr int kInnerContainerZ = 1;
constexpr int kInnerContainerTag = 1;
constexpr int kScrollBarZ = 2;
// Released with less than this much time over the kept moves: the finger threw the content.
constexpr float kInertiaWindowSeconds = 0.1f;
// Distance of an inertia scroll per unit of release speed: 1000 points per second aims 700 points
// further.
constexpr float kInertiaDistanceFactor = 0.7f;
constexpr float kBounceBackSeconds = 1.0f;
// Used twice in stepAutoScroll(): time is divided by it, so it runs twenty times faster, and the
// way travelled past the edge is multiplied by it.
constexpr float kBrakingFactor = 0.05f;
// Without a platform to ask, the density of the phone the game was made for.
constexpr float kFallbackDpi = 163.0f;

// reportEdgeEvent() casts these values to EventType and placeInnerContainer() loops from TOP to
// RIGHT, so neither the order nor the numbers can change alone.
enum Edge { TOP = 0, BOTTOM = 1, LEFT = 2, RIGHT = 3 };

}  // namespace

// Shared by all scroll views; while it is empty, nowMilliseconds() reads the engine's time
// instead.
ScrollView::MillisecondClock ScrollView::s_clock;

// --- registration, clock and creation -----------------------------------------------------------------

void ScrollView::setMillisecondClock(MillisecondClock clock) {
    s_clock = std::move(clock);
}

int64_t ScrollView::nowMilliseconds() {
    // Only differences between two readings are used here, so a replacement clock may start
    // anywhere but must count milliseconds.
    return s_clock ? s_clock() : getTimeInMilliseconds();
}

ScrollView::ScrollView() {
    setTouchEnabled(true);
    _propagateTouchEvents = false;
}

// Null when the allocation or init() fails; a view that failed init() is deleted here because
// nothing else owns it yet.
ScrollView* ScrollView::create() {
    auto* view = new (std::nothrow) ScrollView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

ScrollView::~ScrollView() {
    _scrollViewEventListener = nullptr;
    _scrollViewEventSelector = nullptr;
}

// Layout::init() has to come first: the lines after it use _innerContainer, which only
// initRenderer() creates.
bool ScrollView::init() {
    if (!Layout::init()) return false;
    setClippingEnabled(true);
    _innerContainer->setTouchEnabled(false);
    if (_scrollBarEnabled) addScrollBars();
    return true;
}

// The container is added as a protected child, which keeps it apart from the ordinary children;
// getChildren() on the view answers with the container's list instead.
void ScrollView::initRenderer() {
    Layout::initRenderer();
    _innerContainer = Layout::create();
    if (!_innerContainer) return;
    _innerContainer->setColor(Color3B(255, 255, 255));
    _innerContainer->setOpacity(255);
    // With both cascades on, the container hands its displayed colour and opacity on to the
    // content, so tinting or fading the view can reach it.
    _innerContainer->setCascadeColorEnabled(true);
    _innerContainer->setCascadeOpacityEnabled(true);
    addProtectedChildWithTag(_innerContainer, kInnerContainerZ, kInnerContainerTag);
}

// Automatic scrolls advance only in update(), so the view asks for updates whenever it enters the
// scene.
void ScrollView::onEnter() {
    Layout::onEnter();
    scheduleUpdate();
}

void ScrollView::update(float dt) {
    if (_autoScrolling) stepAutoScroll(dt);
}

// --- settings and scroll bars ------------------------------------------------------------------------------

void ScrollView::setDirection(Direction direction) {
    // The bars depend on the direction and are made anew. Width, colour and other settings given
    // to the old bars go with them, so settings for the bars belong after this call.
    _direction = direction;
    if (_scrollBarEnabled) {
        removeScrollBars();
        addScrollBars();
    }
}

void ScrollView::setScrollBarEnabled(bool enabled) {
    // An unchanged value leaves the existing bars and their settings alone.
    if (_scrollBarEnabled == enabled) return;
    _scrollBarEnabled = enabled;
    if (enabled)
        addScrollBars();
    else
        removeScrollBars();
}

// A direction of BOTH gets two bars, the others one. The null checks keep a bar that already
// exists, so a second call adds nothing.
void ScrollView::addScrollBars() {
    if (_direction != Direction::HORIZONTAL && !_verticalScrollBar) {
        _verticalScrollBar = ScrollViewBar::create(this, static_cast<int>(Direction::VERTICAL));
        if (_verticalScrollBar) addProtectedChildWithZOrder(_verticalScrollBar, kScrollBarZ);
    }
    if (_direction != Direction::VERTICAL && !_horizontalScrollBar) {
        _horizontalScrollBar = ScrollViewBar::create(this, static_cast<int>(Direction::HORIZONTAL));
        if (_horizontalScrollBar) addProtectedChildWithZOrder(_horizontalScrollBar, kScrollBarZ);
    }
}

// The pointers are cleared after the removal because the rest of the class takes a non-null
// pointer to mean a live bar.
void ScrollView::removeScrollBars() {
    if (_verticalScrollBar) removeProtectedChild(_verticalScrollBar, true);
    if (_horizontalScrollBar) removeProtectedChild(_horizontalScrollBar, true);
    _verticalScrollBar = nullptr;
    _horizontalScrollBar = nullptr;
}

void ScrollView::setScrollBarWidth(float width) {
    if (_verticalScrollBar) _verticalScrollBar->setWidth(width);
    if (_horizontalScrollBar) _horizontalScrollBar->setWidth(width);
}

// The vertical bar answers first, since setScrollBarWidth() gives both the same width; 0 when
// there is no bar.
float ScrollView::getScrollBarWidth() const {
    if (_verticalScrollBar) return _verticalScrollBar->getWidth();
    if (_horizontalScrollBar) return _horizontalScrollBar->getWidth();
    return 0.0f;
}

void ScrollView::setScrollBarAutoHideEnabled(bool enabled) {
    if (_verticalScrollBar) _verticalScrollBar->setAutoHideEnabled(enabled);
    if (_horizontalScrollBar) _horizontalScrollBar->setAutoHideEnabled(enabled);
}

void ScrollView::setScrollBarColor(const Color3B& color) {
    if (_verticalScrollBar) _verticalScrollBar->setColor(color);
    if (_horizontalScrollBar) _horizontalScrollBar->setColor(color);
}

void ScrollView::setScrollBarOpacity(uint8_t opacity) {
    if (_verticalScrollBar) _verticalScrollBar->setOpacity(opacity);
    if (_horizontalScrollBar) _horizontalScrollBar->setOpacity(opacity);
}

void ScrollView::setScrollBarPositionFromCorner(const Vec2& position) {
    if (_verticalScrollBar) _verticalScrollBar->setPositionFromCorner(position);
    if (_horizontalScrollBar) _horizontalScrollBar->setPositionFromCorner(position);
}

// The amount is the overshoot as outOfBoundaryAmount() returns it; zero means the content lies
// within its bounds.
void ScrollView::tellBars(const Vec2& amount) {
    if (_verticalScrollBar) _verticalScrollBar->onScrolled(amount);
    if (_horizontalScrollBar) _horizontalScrollBar->onScrolled(amount);
}

// --- content and children
// ------------------------------------------------------------------------------------

void ScrollView::addChild(Node* child) {
    // A null child is dropped here, because its z-order and tag are read before the call is passed
    // on.
    if (child) addChildWithTag(child, child->getLocalZOrder(), child->getTag());
}

void ScrollView::addChildWithZOrder(Node* child, int localZOrder) {
    if (child) addChildWithTag(child, localZOrder, child->getTag());
}

// Children become children of the container, so moving that one node scrolls them together. Their
// positions are therefore in the container's space, not the view's.
void ScrollView::addChildWithTag(Node* child, int localZOrder, int tag) {
    _innerContainer->addChildWithTag(child, localZOrder, tag);
}

void ScrollView::addChildWithName(Node* child, int localZOrder, const std::string& name) {
    _innerContainer->addChildWithName(child, localZOrder, name);
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    _innerContainer->removeChild(child, cleanup);
}

void ScrollView::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

Vector<Node*>& ScrollView::getChildren() {
    return _innerContainer->getChildren();
}

const Vector<Node*>& ScrollView::getChildren() const {
    // The pointer's target is not const even in a const method; the cast selects the const
    // overload.
    return static_cast<const Layout*>(_innerContainer)->getChildren();
}

ssize_t ScrollView::getChildrenCount() const {
    return _innerContainer->getChildrenCount();
}

Node* ScrollView::getChildByTag(int tag) const {
    return _innerContainer->getChildByTag(tag);
}

Node* ScrollView::getChildByName(const std::string& name) const {
    return _innerContainer->getChildByName(name);
}

// The layout type belongs to the container, as that is where the children to be arranged live.
void ScrollView::setLayoutType(Type type) {
    _innerContainer->setLayoutType(type);
}

Layout::Type ScrollView::getLayoutType() const {
    return _innerContainer->getLayoutType();
}

// The view has no content of its own to arrange, so only the flag is cleared; the container does
// its own layout.
void ScrollView::doLayout() {
    _doLayoutDirty = false;
}

const Size& ScrollView::getInnerContainerSize() const {
    return _innerContainer->getContentSize();
}

const Vec2& ScrollView::getInnerContainerPosition() const {
    return _innerContainer->getPosition();
}

// Moves the top and right boundaries to the new size and grows the container where it is smaller
// than the view. The scroll position is not kept: the content returns to its top left.
void ScrollView::onSizeChanged() {
    Layout::onSizeChanged();
    _topBoundary = _contentSize.height;
    _rightBoundary = _contentSize.width;
    const Size& inner = _innerContainer->getContentSize();
    _innerContainer->setContentSize(
        Size(std::fmax(inner.width, _contentSize.width), std::fmax(inner.height, _contentSize.height)));
    // Lines up the top edges: a view 200 high with a container 500 high gives y = -300. The
    // position is set directly, so no move is reported, and the overshoot has to be marked stale
    // by hand below.
    _innerContainer->setPosition(Vec2(0.0f, _contentSize.height - _innerContainer->getContentSize().height));
    _outOfBoundaryAmountDirty = true;
}

void ScrollView::setInnerContainerSize(const Size& size) {
    // A copy, not a reference: the old size is still needed after setContentSize() has replaced
    // it.
    const Size old = _innerContainer->getContentSize();
    // The container is never made smaller than the view; a smaller request is raised to the view's
    // size on that axis.
    _innerContainer->setContentSize(
        Size(std::fmax(size.width, _contentSize.width), std::fmax(size.height, _contentSize.height)));
    const Size now = _innerContainer->getContentSize();

    // The content keeps its top edge; its left edge unless that would open a gap on the right.
    float offsetY = old.height - now.height;
    // Resizing leaves the position alone, so the shift has to make up for the change: growing from
    // 500 to 600 high gives an offset of -100 and the top edge stays where it was.
    float offsetX = 0.0f;
    // The right edge already reflects the new width. In a view 300 wide, content from -100 to 300
    // that shrinks to 350 would end at 250; the offset of 50 brings the right edge back to 300.
    if (_innerContainer->rightEdge() <= _contentSize.width) offsetX = old.width - now.width;
    if (offsetX != 0.0f || offsetY != 0.0f)
        placeInnerContainer(_innerContainer->getPosition() + Vec2(offsetX, offsetY));

    // Pulled back inside the view.
    Vec2 position = _innerContainer->getPosition();
    // The anchor turns an edge into a position. With anchor.x 0, width 400 and a view of 300, a
    // gap on the right gives x = 300 - 400 = -100. As the container is at least as wide as the
    // view, the left and right corrections cannot both apply.
    const Vec2& anchor = _innerContainer->getAnchorPoint();
    if (_innerContainer->leftEdge() > 0.0f) position.x = anchor.x * now.width;
    if (_innerContainer->rightEdge() < _contentSize.width)
        position.x = _contentSize.width - (1 - anchor.x) * now.width;
    if (position.y > 0.0f) position.y = anchor.y * now.height;
    if (_innerContainer->topEdge() < _contentSize.height)
        position.y = _contentSize.height - (1 - anchor.y) * now.height;
    placeInnerContainer(position);
    _outOfBoundaryAmountDirty = true;
    // The position now lies within the view, so the bars are told of no overshoot.
    tellBars(Vec2::ZERO);
}

// --- boundaries and placing the container
// ---------------------------------------------------------------------

Vec2 ScrollView::outOfBoundaryAmount(const Vec2& delta) {
    // Returns the correction that would bring the container back within its bounds if it were
    // first moved by delta; zero when it would already be inside. The answer for a zero delta is
    // cached until something marks it dirty, so code that moves or resizes the container must set
    // that flag.
    if (delta.isZero() && !_outOfBoundaryAmountDirty) return _outOfBoundaryAmount;
    Vec2 amount;
    const float left = _innerContainer->leftEdge() + delta.x, right = _innerContainer->rightEdge() + delta.x;
    // The sign points back inside: a left edge at 20 with the boundary at 0 gives -20, a right
    // edge at 280 with the boundary at 300 gives +20.
    if (_leftBoundary < left)
        amount.x = _leftBoundary - left;
    else if (_rightBoundary > right)
        amount.x = _rightBoundary - right;
    // The vertical axis works alike: a top edge below the top boundary gives a positive amount, a
    // bottom edge above the bottom boundary a negative one.
    const float top = _innerContainer->topEdge() + delta.y, bottom = _innerContainer->bottomEdge() + delta.y;
    if (_topBoundary > top)
        amount.y = _topBoundary - top;
    else if (_bottomBoundary < bottom)
        amount.y = _bottomBoundary - bottom;
    // Answers for a trial move are not stored, since they do not describe where the container is.
    if (delta.isZero()) {
        _outOfBoundaryAmount = amount;
        _outOfBoundaryAmountDirty = false;
    }
    return amount;
}

bool ScrollView::isPastEdge(int edge) {
    // Reads the side from the sign of the correction, which points away from the edge that was
    // passed: content pulled below the top has to go up, so y is positive there.
    const Vec2 amount = outOfBoundaryAmount(Vec2::ZERO);
    switch (edge) {
        case TOP:
            return amount.y > 0.0f;
        case BOTTOM:
            return amount.y < 0.0f;
        case LEFT:
            return amount.x < 0.0f;
        case RIGHT:
            return amount.x > 0.0f;
        default:
            return false;
    }
}

// Sets the position and reports it, but leaves the bars to the caller. An unchanged position
// returns at once and raises no event.
void ScrollView::placeInnerContainer(const Vec2& position) {
    if (position == _innerContainer->getPosition()) return;
    _innerContainer->setPosition(position);
    // Must come before the edge checks, which would otherwise read the overshoot of the old
    // position.
    _outOfBoundaryAmountDirty = true;
    if (_bounceEnabled) {
        // Reported on every move that ends past an edge, not only on the one that crosses it; at a
        // corner two edges report.
        for (int edge = TOP; edge <= RIGHT; ++edge) {
            if (isPastEdge(edge)) reportEdgeEvent(edge, true);
        }
    }
    // Holds the view across both calls, so that it outlives a first callback that drops the last
    // other reference to it.
    retain();
    if (_scrollEventCallback) _scrollEventCallback(this, EventType::CONTAINER_MOVED);
    if (_eventCallback) _eventCallback(this, static_cast<int>(EventType::CONTAINER_MOVED));
    release();
}

void ScrollView::moveInnerContainerTo(const Vec2& position) {
    // The container is placed first, so that the bars get the overshoot of the new position. They
    // are told even when the position did not change.
    placeInnerContainer(position);
    tellBars(outOfBoundaryAmount(Vec2::ZERO));
}

void ScrollView::moveInnerContainerBy(float dx, float dy) {
    moveInnerContainerTo(_innerContainer->getPosition() + Vec2(dx, dy));
}

// --- jumps
// -------------------------------------------------------------------------------------------------------

void ScrollView::jumpToDestination(const Vec2& destination) {
    // A container larger than the view may stand between view minus inner, which is negative, and
    // 0. A destination below that range is raised to its lower end: view 200, inner 500 and y =
    // -400 give -300. Only axes the view scrolls along are limited, and positive values pass as
    // they are.
    const Size& view = _contentSize;
    const Size& inner = _innerContainer->getContentSize();
    Vec2 to = destination;
    if (to.x <= 0.0f && _direction != Direction::VERTICAL && to.x < view.width - inner.width)
        to.x = view.width - inner.width;
    if (to.y <= 0.0f && _direction != Direction::HORIZONTAL && to.y < view.height - inner.height)
        to.y = view.height - inner.height;
    moveInnerContainerTo(to);
}

void ScrollView::jumpToBottom() {
    // At y = 0 the container's lower edge meets the view's; the horizontal position is kept.
    jumpToDestination(Vec2(_innerContainer->getPositionX(), 0.0f));
}

void ScrollView::jumpToTop() {
    jumpToDestination(Vec2(_innerContainer->getPositionX(),
                           _contentSize.height - _innerContainer->getContentSize().height));
}

void ScrollView::jumpToLeft() {
    jumpToDestination(Vec2(0.0f, _innerContainer->getPositionY()));
}

void ScrollView::jumpToRight() {
    jumpToDestination(
        Vec2(_contentSize.width - _innerContainer->getContentSize().width, _innerContainer->getPositionY()));
}

void ScrollView::jumpToTopLeft() {
    // The corner jumps need both axes free and do nothing in a view that scrolls along one.
    if (_direction != Direction::BOTH) return;
    jumpToDestination(Vec2(0.0f, _contentSize.height - _innerContainer->getContentSize().height));
}

void ScrollView::jumpToTopRight() {
    if (_direction != Direction::BOTH) return;
    const Size& inner = _innerContainer->getContentSize();
    jumpToDestination(Vec2(_contentSize.width - inner.width, _contentSize.height - inner.height));
}

void ScrollView::jumpToBottomLeft() {
    if (_direction != Direction::BOTH) return;
    jumpToDestination(Vec2::ZERO);
}

void ScrollView::jumpToBottomRight() {
    if (_direction != Direction::BOTH) return;
    jumpToDestination(Vec2(_contentSize.width - _innerContainer->getContentSize().width, 0.0f));
}

void ScrollView::jumpToPercentVertical(float percent) {
    // Percent counts down from the top: with view 200 and inner 500, m is -300, so 0 gives -300
    // (top), 25 gives -225 and 100 gives 0 (bottom).
    const float m = _contentSize.height - _innerContainer->getContentSize().height;
    jumpToDestination(Vec2(_innerContainer->getPositionX(), m - m * percent / 100.0f));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    // w is the width that does not fit. For a view of 300 and content of 500 it is 200, so 25
    // percent puts x at -50.
    const float w = _innerContainer->getContentSize().width - _contentSize.width;
    jumpToDestination(Vec2(-w * percent / 100.0f, _innerContainer->getPositionY()));
}

void ScrollView::jumpToPercentBothDirection(const Vec2& percent) {
    if (_direction != Direction::BOTH) return;
    const Size& inner = _innerContainer->getContentSize();
    const float m = _contentSize.height - inner.height;
    jumpToDestination(
        Vec2(-(percent.x * (inner.width - _contentSize.width) / 100.0f), m - m * percent.y / 100.0f));
}

// --- dragging
// ----------------------------------------------------------------------------------------------------

bool ScrollView::scrollChildren(float dx, float dy) {
    // Movement across the scroll direction is dropped first, so it can neither move the content
    // nor trigger an edge event.
    if (_direction == Direction::VERTICAL) dx = 0.0f;
    if (_direction == Direction::HORIZONTAL) dy = 0.0f;

    if (_bounceEnabled) {
        // Past an edge the content follows the finger at half speed.
        const Vec2 out = outOfBoundaryAmount(Vec2::ZERO);
        // The overshoot is that before the move, and the axes are judged apart: the step that
        // crosses an edge still runs at full speed, the following ones at half.
        if (out.x != 0.0f) dx *= 0.5f;
        if (out.y != 0.0f) dy *= 0.5f;
    } else {
        // Without bounce the step is cut to what is left. With the bottom edge at -10, the
        // boundary at 0 and dy = 30, the edge would land at 20; the correction of -20 leaves dy =
        // 10.
        const Vec2 out = outOfBoundaryAmount(Vec2(dx, dy));
        dx += out.x;
        dy += out.y;
    }

    // Worked out before the move, from the present edges plus the step. A step of zero reaches
    // nothing, so without bounce pushing on against an edge does not repeat its event.
    bool reachedBottom = false, reachedTop = false, reachedLeft = false, reachedRight = false;
    if (dy > 0.0f) reachedBottom = _innerContainer->bottomEdge() + dy >= _bottomBoundary;
    if (dy < 0.0f) reachedTop = _innerContainer->topEdge() + dy <= _topBoundary;
    if (dx < 0.0f && _innerContainer->rightEdge() + dx <= _rightBoundary) {
        reachedRight = true;
        if (!_bounceEnabled) dx = _rightBoundary - _innerContainer->rightEdge();
    }
    if (dx > 0.0f && _innerContainer->leftEdge() + dx >= _leftBoundary) {
        reachedLeft = true;
        if (!_bounceEnabled) dx = _leftBoundary - _innerContainer->leftEdge();
    }

    // The container moves before the events below, so listeners see the new position.
    // CONTAINER_MOVED and the bounce events are raised inside this call and thus precede
    // SCROLLING.
    moveInnerContainerBy(dx, dy);

    if (dx != 0.0f || dy != 0.0f) dispatchScrollEvent(EventType::SCROLLING);
    if (reachedBottom) dispatchScrollEvent(EventType::SCROLL_TO_BOTTOM);
    if (reachedTop) dispatchScrollEvent(EventType::SCROLL_TO_TOP);
    if (reachedLeft) dispatchScrollEvent(EventType::SCROLL_TO_LEFT);
    if (reachedRight) dispatchScrollEvent(EventType::SCROLL_TO_RIGHT);
    // False only when a vertical and a horizontal edge were reached in the same step; one edge
    // alone still returns true.
    return !((reachedBottom || reachedTop) && (reachedLeft || reachedRight));
}

// --- touches
// ---------------------------------------------------------------------------------------------------------

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    const bool claimed = Layout::onTouchBegan(touch, event);
    // While a child's touch is being passed in through interceptTouchEvent(), that path runs the
    // press logic, and doing it here too would handle the touch twice.
    if (claimed && !_isInterceptTouch) handlePressLogic(touch);
    return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    Layout::onTouchMoved(touch, event);
    if (!_isInterceptTouch) handleMoveLogic(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    Layout::onTouchEnded(touch, event);
    // The flag is cleared only after this check, so a touch already released through
    // interceptTouchEvent() is not released again, and the next touch starts afresh.
    if (!_isInterceptTouch) handleReleaseLogic(touch);
    _isInterceptTouch = false;
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    Layout::onTouchCancelled(touch, event);
    if (!_isInterceptTouch) handleReleaseLogic(touch);
    _isInterceptTouch = false;
}

// A press stops a running automatic scroll where it is and forgets the moves of the previous
// touch, which would otherwise count towards the next release speed.
void ScrollView::handlePressLogic(Touch* touch) {
    _bePressed = true;
    _autoScrolling = false;
    // The time of the first recorded move is measured from here.
    _touchMovePreviousTimestamp = nowMilliseconds();
    _touchMoveDisplacements.clear();
    _touchMoveTimeDeltas.clear();
    if (_verticalScrollBar) _verticalScrollBar->onTouchBegan();
    if (_horizontalScrollBar) _horizontalScrollBar->onTouchBegan();
}

// Both points in the view's space; false (the move is ignored) when either misses the view.
bool ScrollView::touchPointsInView(Touch* touch, Vec2* current, Vec2* previous) {
    // Without a camera from the hit test a screen point cannot be converted. The two outputs are
    // written only when both points hit, so callers must not read them after false.
    if (!_hittedByCamera) return false;
    Vec3 now, before;
    if (!hitTest(touch->getLocation(), _hittedByCamera, &now)) return false;
    if (!hitTest(touch->getPreviousLocation(), _hittedByCamera, &before)) return false;
    *current = Vec2(now.x, now.y);
    *previous = Vec2(before.x, before.y);
    return true;
}

void ScrollView::handleMoveLogic(Touch* touch) {
    Vec2 current, previous;
    if (!touchPointsInView(touch, &current, &previous)) return;
    const Vec2 delta = current - previous;
    scrollChildren(delta.x, delta.y);
    // The finger's own movement is recorded, not the halved or limited step the content made, so
    // the release speed is that of the finger.
    recordTouchMove(delta);
}

void ScrollView::recordTouchMove(const Vec2& delta) {
    // The newest move is at the front and the oldest falls off the back. Both lists are changed
    // together so that they cover the same moves, which releaseVelocity() relies on when it
    // divides their sums.
    while (_touchMoveDisplacements.size() >= static_cast<size_t>(kRecordedMoves)) {
        _touchMoveDisplacements.pop_back();
        _touchMoveTimeDeltas.pop_back();
    }
    const int64_t now = nowMilliseconds();
    _touchMoveDisplacements.push_front(delta);
    // Milliseconds to seconds: a move 16 ms after the previous one is stored as 0.016.
    _touchMoveTimeDeltas.push_front(static_cast<float>(now - _touchMovePreviousTimestamp) / 1000.0f);
    _touchMovePreviousTimestamp = now;
}

void ScrollView::handleReleaseLogic(Touch* touch) {
    Vec2 current, previous;
    // The last stretch up to the release counts too; if the point misses the view, the moves
    // recorded so far still decide.
    if (touchPointsInView(touch, &current, &previous)) recordTouchMove(current - previous);
    _bePressed = false;
    // Content past an edge goes back first; inertia starts only when no bounce back did, as both
    // use the same automatic scroll state.
    if (!startBounceBack() && _inertiaScrollEnabled) {
        const Vec2 velocity = releaseVelocity();
        if (!velocity.isZero()) startAttenuatingAutoScroll(velocity * kInertiaDistanceFactor, velocity);
    }
    if (_verticalScrollBar) _verticalScrollBar->onTouchEnded();
    if (_horizontalScrollBar) _horizontalScrollBar->onTouchEnded();
}

// Takes a touch that began on a child. A view with touch switched off does not scroll and leaves
// the call to Layout.
void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!_touchEnabled) {
        Layout::interceptTouchEvent(type, sender, touch);
        return;
    }
    switch (type) {
        case TouchEventType::BEGAN:
            // Makes the view's own touch handlers leave this touch alone.
            _isInterceptTouch = true;
            _touchBeganPosition = touch->getLocation();
            handlePressLogic(touch);
            break;
        case TouchEventType::MOVED: {
            _touchMovePosition = touch->getLocation();
            // Measured from where the child was first touched, not from the last move, and below
            // reduced to the scroll direction: a sideways slip in a vertical list does not count.
            const Vec2 moved = sender->getTouchBeganPosition() - _touchMovePosition;
            Vec2 along;
            switch (_direction) {
                case Direction::VERTICAL:
                    along = Vec2(0.0f, moved.y);
                    break;
                case Direction::HORIZONTAL:
                    along = Vec2(moved.x, 0.0f);
                    break;
                case Direction::BOTH:
                    along = moved;
                    break;
                default:
                    break;
            }
            // Up to this distance the touch still belongs to the child. Beyond it the child loses
            // its highlight and the view scrolls by the latest step only, so the content does not
            // jump by the distance already covered.
            if (pointsToInches(along) > _childFocusCancelOffsetInInch) {
                sender->setHighlighted(false);
                handleMoveLogic(touch);
            }
            break;
        }
        case TouchEventType::ENDED:
        case TouchEventType::CANCELED:
            _touchEndPosition = touch->getLocation();
            handleReleaseLogic(touch);
            // When the child lets the touch through, the flag stays set for the view's own end
            // handler, which checks it and then clears it.
            if (sender->isSwallowTouches()) _isInterceptTouch = false;
            break;
    }
}

// Points times the view's scale give pixels, and pixels over the density give inches: 16.3 points
// at scale 2 and 163 dpi are 0.2 inches. Measuring in inches keeps the threshold the same finger
// distance on different screens.
float ScrollView::pointsToInches(const Vec2& distance) const {
    float scaleX = 1.0f, scaleY = 1.0f;
    // Asked first, so that measuring a distance does not create a director; without one the scale
    // stays 1.
    if (Director::hasInstance()) {
        if (GLView* view = Director::getInstance()->getGLView()) {
            scaleX = view->getScaleX();
            scaleY = view->getScaleY();
        }
    }
    float dpi = kFallbackDpi;
    if (services::DeviceFacts* device = services::platform().device)
        dpi = static_cast<float>(device->getDPI());
    // A device that reports no usable density would otherwise lead to a division by zero.
    if (dpi <= 0.0f) dpi = kFallbackDpi;
    return Vec2(distance.x * scaleX / dpi, distance.y * scaleY / dpi).length();
}

Widget* ScrollView::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    // A linear container finds the next widget among its own children; with other layout types the
    // view takes part in the search like a plain widget.
    const Type type = _innerContainer->getLayoutType();
    if (type == Type::VERTICAL || type == Type::HORIZONTAL)
        return _innerContainer->findNextFocusedWidget(direction, current);
    return Widget::findNextFocusedWidget(direction, current);
}

// --- release velocity and automatic scrolls
// --------------------------------------------------------------------------

Vec2 ScrollView::releaseVelocity() const {
    // Average speed over the kept moves, in points per second: 40 points in 0.08 s give 500. Zero
    // when the moves took 0.1 s or more, a slow drag, or no measurable time, which would divide by
    // zero.
    float total = 0.0f;
    for (float seconds : _touchMoveTimeDeltas) total += seconds;
    if (total <= 0.0f || total >= kInertiaWindowSeconds) return Vec2::ZERO;
    Vec2 distance;
    for (const Vec2& moved : _touchMoveDisplacements) distance += moved;
    return distance / total;
}

bool ScrollView::startBounceBack() {
    // True means a scroll back was started. The overshoot is already the way back, so it serves as
    // the distance.
    if (!_bounceEnabled) return false;
    const Vec2 amount = outOfBoundaryAmount(Vec2::ZERO);
    if (amount.isZero()) return false;
    startAutoScroll(amount, kBounceBackSeconds, true);
    return true;
}

void ScrollView::startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity) {
    // The duration is the fourth root of a fifth of the speed, so it grows slowly: 80 points per
    // second last 2 s, 405 last 3 s.
    const float seconds = std::pow(initialVelocity.length() / 5.0f, 0.25f);
    startAutoScroll(deltaMove, seconds, true);
}

void ScrollView::startAutoScroll(const Vec2& delta, float seconds, bool attenuated) {
    // Replaces any automatic scroll still running. The target is a distance from the present
    // position, without the part across the scroll direction.
    Vec2 move = delta;
    if (_direction == Direction::VERTICAL) move.x = 0.0f;
    if (_direction == Direction::HORIZONTAL) move.y = 0.0f;
    _autoScrolling = true;
    _autoScrollTargetDelta = move;
    _autoScrollAttenuate = attenuated;
    _autoScrollStartPosition = _innerContainer->getPosition();
    _autoScrollTotalTime = seconds;
    _autoScrollAccumulatedTime = 0.0f;
    _autoScrollBraking = false;
    _autoScrollBrakingStartPosition = Vec2::ZERO;

    const Vec2 now = outOfBoundaryAmount(Vec2::ZERO);
    if (!now.isZero()) {
        // Marked as already outside, so that needsAutoScrollBrake() does not take a bounce back
        // for content that has just left its bounds.
        _autoScrollCurrentlyOutOfBoundary = true;
        const Vec2 after = outOfBoundaryAmount(move);
        // A positive product means still past the same edge after the whole move, as with 30
        // before and 10 after; such a scroll brakes from the start. A move that ends exactly on
        // the boundary gives 0 and runs unbraked.
        if (now.x * after.x > 0.0f || now.y * after.y > 0.0f) _autoScrollBraking = true;
    }
}

bool ScrollView::needsAutoScrollBrake() {
    // Once on, braking lasts until the next startAutoScroll().
    if (_autoScrollBraking) return true;
    if (outOfBoundaryAmount(Vec2::ZERO).isZero()) {
        _autoScrollCurrentlyOutOfBoundary = false;
        return false;
    }
    // Was outside at the previous check as well, as during a bounce back: no brake.
    if (_autoScrollCurrentlyOutOfBoundary) return false;
    // The content has just crossed an edge. Its position is kept as the point from which
    // stepAutoScroll() shortens the rest of the way.
    _autoScrollCurrentlyOutOfBoundary = true;
    _autoScrollBraking = true;
    _autoScrollBrakingStartPosition = _innerContainer->getPosition();
    return true;
}

void ScrollView::stepAutoScroll(float dt) {
    // Braking makes the rest of the scroll pass quickly: a frame of 0.016 s then counts as 0.32 s.
    const float brake = needsAutoScrollBrake() ? kBrakingFactor : 1.0f;
    _autoScrollAccumulatedTime += dt / brake;
    // A scroll without duration counts as finished at once, which also avoids dividing by zero.
    float progress = _autoScrollTotalTime > 0.0f
                         ? std::fmin(1.0f, _autoScrollAccumulatedTime / _autoScrollTotalTime)
                         : 1.0f;
    // Fast at first, slow at the end: half the time gives about 97 percent of the distance.
    if (_autoScrollAttenuate) progress = quintEaseOut(progress);
    Vec2 position = _autoScrollStartPosition + _autoScrollTargetDelta * progress;
    // The exact comparison works because fmin() caps the progress at 1 and the easing maps 1 to 1.
    bool reachedEnd = progress == 1.0f;

    // With a brake of 1 the formula leaves the position as it is. Braking from y = 5 with 105 as
    // the computed position gives 5 + 100 * 0.05 = 10.
    if (_bounceEnabled) {
        // While braking the content goes a twentieth of the way past where it left its bounds.
        position = _autoScrollBrakingStartPosition + (position - _autoScrollBrakingStartPosition) * brake;
    } else {
        // Without bounce the scroll is held at the boundary and ends there, even if time is left.
        const Vec2 out = outOfBoundaryAmount(position - _innerContainer->getPosition());
        if (!out.isZero()) {
            position += out;
            reachedEnd = true;
        }
    }
    moveInnerContainerTo(position);
    if (reachedEnd) {
        // Cleared before startBounceBack(), which sets it again when the content ended outside;
        // the other order would cancel that bounce.
        _autoScrolling = false;
        startBounceBack();
    }
}

// --- events
// ---------------------------------------------------------------------------------------------------------

void ScrollView::dispatchScrollEvent(EventType type) {
    // A listener may drop the last other reference to the view, and the calls after it still need
    // the object.
    retain();
    if (_scrollViewEventListener && _scrollViewEventSelector)
        (_scrollViewEventListener->*_scrollViewEventSelector)(this, static_cast<int>(type));
    if (_scrollEventCallback) _scrollEventCallback(this, type);
    if (_eventCallback) _eventCallback(this, static_cast<int>(type));
    release();
}

void ScrollView::reportEdgeEvent(int edge, bool bounce) {
    // The bounce events start at 5 in EventType, in the same order as the edges: LEFT, 2, becomes
    // 7.
    dispatchScrollEvent(static_cast<EventType>(bounce ? 5 + edge : edge));
}

// --- cloning
// -----------------------------------------------------------------------------------------------------------

Widget* ScrollView::createCloneInstance() {
    // Gives cloning an empty view of the right type, which copySpecialProperties() then fills.
    return ScrollView::create();
}

void ScrollView::copyClonedWidgetChildren(Widget* model) {
    Layout::copyClonedWidgetChildren(model);
}

void ScrollView::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<ScrollView*>(widget);
    // A model of another type is left without copying anything.
    if (!model) return;
    Layout::copySpecialProperties(widget);
    // Comes before the bar settings further down, because it may replace the bars.
    setDirection(model->_direction);
    placeInnerContainer(model->getInnerContainerPosition());
    setInnerContainerSize(model->getInnerContainerSize());
    _topBoundary = model->_topBoundary;
    _bottomBoundary = model->_bottomBoundary;
    _leftBoundary = model->_leftBoundary;
    _rightBoundary = model->_rightBoundary;
    _bePressed = model->_bePressed;
    _childFocusCancelOffsetInInch = model->_childFocusCancelOffsetInInch;
    _touchMoveDisplacements = model->_touchMoveDisplacements;
    _touchMoveTimeDeltas = model->_touchMoveTimeDeltas;
    _touchMovePreviousTimestamp = model->_touchMovePreviousTimestamp;
    // The state of a running scroll is copied whole, so a clone of a moving view carries on from
    // the same point in time.
    _autoScrolling = model->_autoScrolling;
    _autoScrollAttenuate = model->_autoScrollAttenuate;
    _autoScrollStartPosition = model->_autoScrollStartPosition;
    _autoScrollTargetDelta = model->_autoScrollTargetDelta;
    _autoScrollTotalTime = model->_autoScrollTotalTime;
    _autoScrollAccumulatedTime = model->_autoScrollAccumulatedTime;
    _autoScrollCurrentlyOutOfBoundary = model->_autoScrollCurrentlyOutOfBoundary;
    _autoScrollBraking = model->_autoScrollBraking;
    _autoScrollBrakingStartPosition = model->_autoScrollBrakingStartPosition;
    _inertiaScrollEnabled = model->_inertiaScrollEnabled;
    _bounceEnabled = model->_bounceEnabled;
    // Copied after the placing above, so the clone's setup does not reach the model's scroll
    // listeners.
    _scrollViewEventListener = model->_scrollViewEventListener;
    _scrollViewEventSelector = model->_scrollViewEventSelector;
    _scrollEventCallback = model->_scrollEventCallback;
    _eventCallback = model->_eventCallback;

    // Adds or removes bars where the clone differs from the model; without bars there is nothing
    // left to copy.
    setScrollBarEnabled(model->_scrollBarEnabled);
    if (!_scrollBarEnabled) return;
    ScrollViewBar* modelBars[2] = {model->_verticalScrollBar, model->_horizontalScrollBar};
    ScrollViewBar* bars[2] = {_verticalScrollBar, _horizontalScrollBar};
    // Copied bar by bar, since the two bars may have different positions and
    // setScrollBarPositionFromCorner() would give both the same.
    for (int i = 0; i < 2; ++i) {
        if (bars[i] && modelBars[i]) bars[i]->setPositionFromCorner(modelBars[i]->getPositionFromCorner());
    }
    setScrollBarWidth(model->getScrollBarWidth());
    // One bar stands for both: the vertical one if the model has it, else the horizontal one.
    // Without either, the bars become white and do not hide by themselves.
    ScrollViewBar* colourModel = modelBars[0] ? modelBars[0] : modelBars[1];
    setScrollBarColor(colourModel ? colourModel->getColor() : Color3B::WHITE);
    const bool autoHide = colourModel ? colourModel->isAutoHideEnabled() : false;
    const float autoHideTime = colourModel ? colourModel->getAutoHideTime() : 0.0f;
    setScrollBarAutoHideEnabled(autoHide);
    for (ScrollViewBar* bar : bars) {
        if (bar) bar->setAutoHideTime(autoHideTime);
    }
}

}  // namespace ge2d::ui
