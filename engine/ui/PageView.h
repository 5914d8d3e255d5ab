#pragma once
// PageView: a clipping layout that shows one of several pages (layouts) at a time. The
// finger drags the pages; on release the view snaps to the previous, the same or the next
// page in 0.2 s and reports a page turn. Like the scroll view it takes over drags that begin
// on touchable widgets inside its pages, here after 5 points along its axis. The first and
// last pages never pass the view's ends.

#include <cstdint>
#include <functional>

#include "ui/Layout.h"

namespace ge2d::ui {

class PageView : public Layout {
public:
    enum class Direction : int32_t { HORIZONTAL = 0, VERTICAL = 1 };
    enum class EventType : int32_t { TURNING = 0 };
    // The way the pages move while scrolling on their own.
    enum class AutoScrollDirection : int32_t { LEFT = 0, RIGHT = 1, DOWN = 2, UP = 3 };
    // The way the finger last moved.
    enum class TouchDirection : int32_t { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };
    using PageCallback = std::function<void(Ref* sender, EventType type)>;
    using PageSelector = void (Ref::*)(Ref* sender, int eventType);

    static constexpr float kPageScrollSeconds = 0.2f;
    static constexpr float kChildFocusCancelPoints = 5.0f;

    static PageView* create();
    ~PageView() override;
    bool init() override;
    std::string getDescription() const override { return "PageView"; }

    // Ignores null and a page added already.
    void addPage(Layout* page);
    const Vector<Layout*>& getPages() const { return _pages; }
    // Nothing for an index out of range.
    void scrollToPage(ssize_t index);
    ssize_t getCurrentPageIndex() const { return _curPageIdx; }
    // Takes effect at once: the pages' ends and places follow the new axis.
    void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    // A release past this distance turns the page (default: half the view).
    void setCustomScrollThreshold(float threshold) {
        _customScrollThreshold = threshold;
        _usingCustomScrollThreshold = true;
    }
    void setUsingCustomScrollThreshold(bool use) { _usingCustomScrollThreshold = use; }
    float getCustomScrollThreshold() const { return _customScrollThreshold; }
    void addEventListener(const PageCallback& callback) { _pageViewEventCallback = callback; }
    void addEventListenerPageView(Ref* target, PageSelector selector) {
        _pageViewEventListener = target;
        _pageViewEventSelector = selector;
    }
    bool isAutoScrolling() const { return _isAutoScrolling; }

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

    void onEnter() override;
    void update(float dt) override;
    void setLayoutType(Type type) override {}
    Type getLayoutType() const override { return Type::ABSOLUTE; }
    void doLayout() override;

    // Moves the pages freely; false when an end page met the view's end instead.
    virtual bool scrollPages(const Vec2& offset);

protected:
    PageView();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    virtual void handleMoveLogic(Touch* touch);
    virtual void handleReleaseLogic(Touch* touch);
    void followAxis();
    void placePages();
    void sizePages();
    void movePages(const Vec2& offset);
    void stepPageScroll(float dt);
    void reportPageTurn();
    float pagePosition(const Layout* page) const;

    bool _isAutoScrolling = false;
    float _autoScrollDistance = 0.0f;
    float _autoScrollSpeed = 0.0f;
    AutoScrollDirection _autoScrollDirection = AutoScrollDirection::LEFT;
    Direction _direction = Direction::HORIZONTAL;
    ssize_t _curPageIdx = -1;
    Vector<Layout*> _pages;
    TouchDirection _touchMoveDirection = TouchDirection::LEFT;
    Layout* _leftBoundaryChild = nullptr;
    Layout* _rightBoundaryChild = nullptr;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    float _customScrollThreshold = 0.0f;
    bool _usingCustomScrollThreshold = false;
    float _childFocusCancelOffset = kChildFocusCancelPoints;
    Ref* _pageViewEventListener = nullptr;
    PageSelector _pageViewEventSelector = nullptr;
    PageCallback _pageViewEventCallback;
};

}  // namespace ge2d::ui
