// Index: registration and creation; pages and layout; moving the pages; page scrolls;
// touches; cloning.

#include "ui/PageView.h"

#include <cmath>
#include <new>

#include "core/base/ObjectFactory.h"
#include "scene/events/Touch.h"

namespace ge2d::ui {

namespace {

// Ties the name "PageView" to create(), so the factory gets an autoreleased view, or null when
// creation fails.
const ObjectFactory::TypeEntry kPageViewType("PageView", []() -> Ref* { return PageView::create(); });

}  // namespace

// --- registration and creation ------------------------------------------------------------------------

PageView::PageView() {
    // Pages are dragged through the view's own touches; with touch off, interceptTouchEvent() also
    // hands children's touches on to Layout.
    setTouchEnabled(true);
}

PageView* PageView::create() {
    auto* view = new (std::nothrow) PageView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

PageView::~PageView() {
    _pageViewEventListener = nullptr;
    _pageViewEventSelector = nullptr;
}

bool PageView::init() {
    if (!Layout::init()) return false;
    // Pages other than the current one rest outside the view's bounds and would be drawn there
    // without clipping.
    setClippingEnabled(true);
    return true;
}

void PageView::onEnter() {
    Layout::onEnter();
    // Page scrolls advance only in update(), which has to be scheduled for them to run.
    scheduleUpdate();
}

void PageView::update(float dt) {
    if (_isAutoScrolling) stepPageScroll(dt);
}

// --- pages and layout ------------------------------------------------------------------------------------

void PageView::addPage(Layout* page) {
    // A null page or one already held is ignored, so a page has one place in _pages. That list,
    // not the general child list, gives the page order. The first page added becomes the current
    // one.
    if (!page || _pages.contains(page)) return;
    Layout::addChild(page);
    _pages.pushBack(page);
    if (_curPageIdx == -1) _curPageIdx = 0;
    _doLayoutDirty = true;
}

void PageView::onSizeChanged() {
    Layout::onSizeChanged();
    followAxis();
}

// A switch after sizing needs the high boundary afresh, or the first drag snaps the pages
// to the other axis's extent.
void PageView::setDirection(Direction direction) {
    _direction = direction;
    followAxis();
}

// The high boundary is the view's extent along its axis; the pages are placed along it.
void PageView::followAxis() {
    _rightBoundary = _direction == Direction::HORIZONTAL ? _contentSize.width : _contentSize.height;
    _doLayoutDirty = true;
}

// Works only when marked dirty by a new page, a new size or a new direction. The first and last
// pages are remembered for the edge tests in scrollPages(); with no pages both are null and
// scrolling is refused.
void PageView::doLayout() {
    if (!_doLayoutDirty) return;
    placePages();
    sizePages();
    _leftBoundaryChild = _pages.empty() ? nullptr : _pages.front();
    _rightBoundaryChild = _pages.empty() ? nullptr : _pages.back();
    _doLayoutDirty = false;
}

// Lines the pages up around the current one, which rests at 0. With a width of 300, three pages
// and index 1, they stand at x = -300, 0 and 300. In a vertical view later pages go downward,
// hence the minus sign. An index past the end is pulled back to the last page, and -1 means there
// are no pages.
void PageView::placePages() {
    if (_pages.empty()) {
        _curPageIdx = -1;
        return;
    }
    const ssize_t count = static_cast<ssize_t>(_pages.size());
    if (_curPageIdx >= count) _curPageIdx = count - 1;
    // Pages are about to be put at their resting places, so a scroll's remaining distance would no
    // longer match.
    _isAutoScrolling = false;
    for (ssize_t i = 0; i < count; ++i) {
        const float steps = static_cast<float>(i - _curPageIdx);
        Layout* page = _pages.at(static_cast<size_t>(i));
        if (_direction == Direction::HORIZONTAL)
            page->setPosition(Vec2(_contentSize.width * steps, 0.0f));
        else
            page->setPosition(Vec2(0.0f, -_contentSize.height * steps));
    }
}

void PageView::sizePages() {
    for (Layout* page : _pages) page->setContentSize(_contentSize);
}

float PageView::pagePosition(const Layout* page) const {
    return _direction == Direction::HORIZONTAL ? page->getPositionX() : page->getPositionY();
}

// --- moving the pages
// ---------------------------------------------------------------------------------------

void PageView::movePages(const Vec2& offset) {
    for (Layout* page : _pages) page->setPosition(page->getPosition() + offset);
}

// Moves all pages by the offset unless that would pull the first or last page inside the view's
// edge; then it moves them just up to the edge and returns false. Width 300, last page's right
// edge at 310, offset -20: 290 would fall short of 300, so the pages move by -10. The edge tested
// follows _touchMoveDirection, which drags set and page scrolls leave unchanged.
bool PageView::scrollPages(const Vec2& offset) {
    if (_pages.empty() || !_leftBoundaryChild || !_rightBoundaryChild) return false;
    switch (_touchMoveDirection) {
        case TouchDirection::LEFT:
            if (_rightBoundaryChild->rightEdge() + offset.x <= _rightBoundary) {
                movePages(Vec2(_rightBoundary - _rightBoundaryChild->rightEdge(), 0.0f));
                return false;
            }
            break;
        case TouchDirection::RIGHT:
            if (_leftBoundaryChild->leftEdge() + offset.x >= _leftBoundary) {
                movePages(Vec2(_leftBoundary - _leftBoundaryChild->leftEdge(), 0.0f));
                return false;
            }
            break;
        case TouchDirection::UP:
            // In a vertical view the last page is the lowest, so moving up ends when its bottom
            // reaches the low boundary.
            if (_rightBoundaryChild->bottomEdge() + offset.y >= _leftBoundary) {
                movePages(Vec2(0.0f, _leftBoundary - _rightBoundaryChild->bottomEdge()));
                return false;
            }
            break;
        case TouchDirection::DOWN:
            // Moving down ends when the first page's top reaches the high boundary, which
            // followAxis() sets to the view's height.
            if (_leftBoundaryChild->topEdge() + offset.y <= _rightBoundary) {
                movePages(Vec2(0.0f, _rightBoundary - _leftBoundaryChild->topEdge()));
                return false;
            }
            break;
    }
    movePages(offset);
    return true;
}

// --- page scrolls
// ----------------------------------------------------------------------------------------------

void PageView::scrollToPage(ssize_t index) {
    if (index < 0 || index >= static_cast<ssize_t>(_pages.size())) return;
    _curPageIdx = index;
    const float position = pagePosition(_pages.at(static_cast<size_t>(index)));
    _autoScrollDistance = -position;
    if (_direction == Direction::HORIZONTAL)
        _autoScrollDirection = position < 0.0f ? AutoScrollDirection::RIGHT : AutoScrollDirection::LEFT;
    else
        _autoScrollDirection = position < 0.0f ? AutoScrollDirection::UP : AutoScrollDirection::DOWN;
    // Speed grows with distance, so each scroll is planned to last kPageScrollSeconds. A page
    // already in place gives speed 0, and the next step ends the scroll and still reports a turn.
    _autoScrollSpeed = std::fabs(_autoScrollDistance) / kPageScrollSeconds;
    _isAutoScrolling = true;
}

// _autoScrollDistance runs toward 0, from below for LEFT and DOWN, from above for RIGHT and UP.
// From -300 with steps of 200, the first call moves the pages by -200 and leaves -100; the second
// would pass 0, so it is cut to the remaining 100 and ends the scroll.
void PageView::stepPageScroll(float dt) {
    float step = _autoScrollSpeed * dt;
    float move = 0.0f;
    if (_autoScrollDirection == AutoScrollDirection::LEFT ||
        _autoScrollDirection == AutoScrollDirection::DOWN) {
        const float remaining = _autoScrollDistance;
        _autoScrollDistance += step;
        if (_autoScrollDistance >= 0.0f) {
            step = -remaining;
            _autoScrollDistance = 0.0f;
            _isAutoScrolling = false;
        }
        move = -step;
    } else {
        const float remaining = _autoScrollDistance;
        _autoScrollDistance -= step;
        if (_autoScrollDistance <= 0.0f) {
            step = remaining;
            _autoScrollDistance = 0.0f;
            _isAutoScrolling = false;
        }
        move = step;
    }
    scrollPages(_direction == Direction::HORIZONTAL ? Vec2(move, 0.0f) : Vec2(0.0f, move));
    // Reported after the last move, so handlers see the pages where that move left them, and a
    // handler that starts another scroll does not have its state overwritten here.
    if (!_isAutoScrolling) reportPageTurn();
}

void PageView::reportPageTurn() {
    // A handler may drop the last outside reference to the view; holding one keeps it alive
    // through the remaining handlers. After release() the view may be gone, so neither this method
    // nor its callers touch members afterwards.
    retain();
    if (_pageViewEventListener && _pageViewEventSelector)
        (_pageViewEventListener->*_pageViewEventSelector)(this, static_cast<int>(EventType::TURNING));
    if (_pageViewEventCallback) _pageViewEventCallback(this, EventType::TURNING);
    if (_eventCallback) _eventCallback(this, static_cast<int>(EventType::TURNING));
    release();
}

// --- touches
// ------------------------------------------------------------------------------------------------------

bool PageView::onTouchBegan(Touch* touch, Event* event) {
    return Layout::onTouchBegan(touch, event);
}

void PageView::onTouchMoved(Touch* touch, Event* event) {
    Layout::onTouchMoved(touch, event);
    // While the flag is set, interceptTouchEvent() is moving the pages for a touch that began on a
    // child; moving them here too would count the drag twice.
    if (!_isInterceptTouch) handleMoveLogic(touch);
}

void PageView::onTouchEnded(Touch* touch, Event* event) {
    Layout::onTouchEnded(touch, event);
    if (!_isInterceptTouch) handleReleaseLogic(touch);
    // Cleared only after the test above, so a release already handled through a child is not
    // handled again, and the next touch starts fresh.
    _isInterceptTouch = false;
}

void PageView::onTouchCancelled(Touch* touch, Event* event) {
    Layout::onTouchCancelled(touch, event);
    if (!_isInterceptTouch) handleReleaseLogic(touch);
    _isInterceptTouch = false;
}

// Only the movement along the view's axis counts. With no movement on that axis, the last
// direction is kept.
void PageView::handleMoveLogic(Touch* touch) {
    const Vec2 delta = touch->getLocation() - touch->getPreviousLocation();
    Vec2 offset;
    if (_direction == Direction::HORIZONTAL) {
        if (delta.x < 0.0f) _touchMoveDirection = TouchDirection::LEFT;
        if (delta.x > 0.0f) _touchMoveDirection = TouchDirection::RIGHT;
        offset = Vec2(delta.x, 0.0f);
    } else {
        if (delta.y > 0.0f) _touchMoveDirection = TouchDirection::UP;
        if (delta.y < 0.0f) _touchMoveDirection = TouchDirection::DOWN;
        offset = Vec2(0.0f, delta.y);
    }
    scrollPages(offset);
}

// Decides from how far the current page has been dragged from its resting place at 0. With a width
// of 300 and the default threshold of 150, a horizontal page at -160 turns to the next one, at 160
// to the previous one, and at -100 it scrolls back.
void PageView::handleReleaseLogic(Touch* touch) {
    if (_pages.empty() || _curPageIdx < 0 || _curPageIdx >= static_cast<ssize_t>(_pages.size())) return;
    Layout* page = _pages.at(static_cast<size_t>(_curPageIdx));
    const float position = pagePosition(page);
    if (!_usingCustomScrollThreshold) {
        // Recomputed at each release, so the default follows later changes of size or direction.
        _customScrollThreshold =
            (_direction == Direction::HORIZONTAL ? _contentSize.width : _contentSize.height) / 2.0f;
    }
    const float threshold = _customScrollThreshold;
    const ssize_t count = static_cast<ssize_t>(_pages.size());
    const bool horizontal = _direction == Direction::HORIZONTAL;
    const Vec2 stay = horizontal ? Vec2(position, 0.0f) : Vec2(0.0f, position);
    // Horizontal: a page pulled left shows the next one; vertical: a page pushed up does.
    const bool towardNext = horizontal ? position <= -threshold : position >= threshold;
    const bool towardPrevious = horizontal ? position >= threshold : position <= -threshold;
    if (towardNext) {
        if (_curPageIdx < count - 1)
            scrollToPage(_curPageIdx + 1);
        else
            scrollPages(stay);
    } else if (towardPrevious) {
        if (_curPageIdx >= 1)
            scrollToPage(_curPageIdx - 1);
        else
            scrollPages(stay);
    } else {
        scrollToPage(_curPageIdx);
    }
}

// Receives touches that belong to a child, so that a drag begun on a button inside a page can
// still turn pages.
void PageView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!_touchEnabled) {
        Layout::interceptTouchEvent(type, sender, touch);
        return;
    }
    switch (type) {
        case TouchEventType::BEGAN:
            _touchBeganPosition = touch->getLocation();
            _isInterceptTouch = true;
            break;
        case TouchEventType::MOVED: {
            _touchMovePosition = touch->getLocation();
            const Vec2& began = sender->getTouchBeganPosition();
            const float moved = _direction == Direction::HORIZONTAL
                                    ? std::fabs(began.x - _touchMovePosition.x)
                                    : std::fabs(began.y - _touchMovePosition.y);
            // Small movements stay with the child as a press. Past the offset, measured along the
            // view's axis from where the touch began, the child loses its highlight and the pages
            // follow the finger.
            if (moved > _childFocusCancelOffset) {
                sender->setHighlighted(false);
                handleMoveLogic(touch);
            }
            break;
        }
        case TouchEventType::ENDED:
        case TouchEventType::CANCELED:
            _touchEndPosition = touch->getLocation();
            handleReleaseLogic(touch);
            // If the child does not swallow touches, the view may get the end of this touch
            // itself; the flag stays set so that onTouchEnded() or onTouchCancelled() skips a
            // second release and then clears it.
            if (sender->isSwallowTouches()) _isInterceptTouch = false;
            break;
    }
}

// --- cloning
// ----------------------------------------------------------------------------------------------------------

Widget* PageView::createCloneInstance() {
    return PageView::create();
}

// Copies go through addPage() so that they enter _pages in the model's order, not just the child
// list. The clone starts at its first page, as the model's current index is not carried over.
void PageView::copyClonedWidgetChildren(Widget* widget) {
    auto* model = dynamic_cast<PageView*>(widget);
    if (!model) return;
    for (Layout* page : model->getPages()) {
        if (auto* copy = dynamic_cast<Layout*>(page->clone())) addPage(copy);
    }
}

// The clone reports to the same callbacks and listener as the model; the listener pointer is
// copied without a retain here.
void PageView::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<PageView*>(widget);
    if (!model) return;
    Layout::copySpecialProperties(widget);
    _pageViewEventCallback = model->_pageViewEventCallback;
    _eventCallback = model->_eventCallback;
    _pageViewEventListener = model->_pageViewEventListener;
    _pageViewEventSelector = model->_pageViewEventSelector;
    _usingCustomScrollThreshold = model->_usingCustomScrollThreshold;
    _customScrollThreshold = model->_customScrollThreshold;
    // Goes through the setter so that the high boundary and the layout mark follow the copied
    // direction.
    setDirection(model->_direction);
}

}  // namespace ge2d::ui
