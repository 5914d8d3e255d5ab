#pragma once
// ScrollView: a clipping layout whose content lives in an inner container that the finger
// drags. Released content coasts (inertia) and, with bounce on, springs back when pulled past
// an edge. Drags that begin on touchable widgets inside are taken over once the finger has
// moved 7/160 inch along the view's axis: the inner widget loses its pressed look and gets a
// cancel instead of a click.
//
// Index: types; creation; settings; content and children; jumps; scroll bars; touches;
// the millisecond clock; internals (dragging, release velocity, automatic scrolls); members.
//
// Clocks: automatic scrolls step with the frame time; the finger's speed is measured with a
// millisecond clock. That clock is the wall clock unless one is installed: headless runs tie
// it to their virtual frame clock, so a scripted drag coasts the same way on every run.

#include <cstdint>
#include <deque>
#include <functional>

#include "ui/Layout.h"

namespace ge2d::ui {

class ScrollViewBar;

class ScrollView : public Layout {
public:
    enum class Direction : int32_t { NONE = 0, VERTICAL = 1, HORIZONTAL = 2, BOTH = 3 };
    enum class EventType : int32_t {
        SCROLL_TO_TOP = 0,
        SCROLL_TO_BOTTOM = 1,
        SCROLL_TO_LEFT = 2,
        SCROLL_TO_RIGHT = 3,
        SCROLLING = 4,
        BOUNCE_TOP = 5,
        BOUNCE_BOTTOM = 6,
        BOUNCE_LEFT = 7,
        BOUNCE_RIGHT = 8,
        CONTAINER_MOVED = 9,
    };
    using ScrollCallback = std::function<void(Ref* sender, EventType type)>;
    using ScrollSelector = void (Ref::*)(Ref* sender, int eventType);
    using MillisecondClock = std::function<int64_t()>;

    static constexpr float kChildFocusCancelInches = 0.04375f;  // 7/160 inch
    static constexpr int kRecordedMoves = 5;

    static ScrollView* create();
    ~ScrollView() override;
    bool init() override;
    std::string getDescription() const override { return "ScrollView"; }

    // --- settings ---------------------------------------------------------------------------------
    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
    bool isBounceEnabled() const { return _bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { _inertiaScrollEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return _inertiaScrollEnabled; }
    void setScrollBarEnabled(bool enabled);
    bool isScrollBarEnabled() const { return _scrollBarEnabled; }
    void setScrollBarWidth(float width);
    float getScrollBarWidth() const;
    void setScrollBarAutoHideEnabled(bool enabled);
    void setScrollBarColor(const Color3B& color);
    void setScrollBarOpacity(uint8_t opacity);
    void setScrollBarPositionFromCorner(const Vec2& position);
    ScrollViewBar* getVerticalScrollBar() const { return _verticalScrollBar; }
    ScrollViewBar* getHorizontalScrollBar() const { return _horizontalScrollBar; }
    virtual void addEventListener(const ScrollCallback& callback) { _scrollEventCallback = callback; }
    void addEventListenerScrollView(Ref* target, ScrollSelector selector) {
        _scrollViewEventListener = target;
        _scrollViewEventSelector = selector;
    }

    // --- content and children: all on the inner container ------------------------------------------
    // Raised to the view's size on each axis; the content keeps its top edge.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    void setInnerContainerPosition(const Vec2& position) { moveInnerContainerTo(position); }
    const Vec2& getInnerContainerPosition() const;
    Layout* getInnerContainer() const { return _innerContainer; }
    void addChild(Node* child) override;
    void addChildWithZOrder(Node* child, int localZOrder) override;
    void addChildWithTag(Node* child, int localZOrder, int tag) override;
    void addChildWithName(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    Vector<Node*>& getChildren() override;
    const Vector<Node*>& getChildren() const override;
    ssize_t getChildrenCount() const override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(const std::string& name) const override;
    void setLayoutType(Type type) override;
    Type getLayoutType() const override;
    void doLayout() override;

    // --- jumps: percent 0 is the top (or left) end, 100 the bottom (or right) -----------------------
    virtual void jumpToBottom();
    virtual void jumpToTop();
    virtual void jumpToLeft();
    virtual void jumpToRight();
    // The corner jumps and the two-axis percentage only act on a view of direction BOTH.
    virtual void jumpToTopLeft();
    virtual void jumpToTopRight();
    virtual void jumpToBottomLeft();
    virtual void jumpToBottomRight();
    virtual void jumpToPercentVertical(float percent);
    virtual void jumpToPercentHorizontal(float percent);
    virtual void jumpToPercentBothDirection(const Vec2& percent);

    // --- scroll bars ----------------------------------------------------------------------------------
    virtual void addScrollBars();
    virtual void removeScrollBars();

    // --- touches -------------------------------------------------------------------------------------
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    bool isAutoScrolling() const { return _autoScrolling; }

    // --- the millisecond clock (process-wide; empty restores the wall clock) ------------------------
    static void setMillisecondClock(MillisecondClock clock);
    static int64_t nowMilliseconds();

    // --- node overrides ------------------------------------------------------------------------------
    void onEnter() override;
    void update(float dt) override;

    // How far the container, moved by `delta`, would lie past the view's edges.
    virtual Vec2 outOfBoundaryAmount(const Vec2& delta);
    // Drags the content; false only when an edge was reached on both axes.
    virtual bool scrollChildren(float dx, float dy);

protected:
    ScrollView();

    void initRenderer() override;
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    virtual void startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity);
    virtual void handlePressLogic(Touch* touch);
    virtual void handleMoveLogic(Touch* touch);
    virtual void handleReleaseLogic(Touch* touch);

    void placeInnerContainer(const Vec2& position);
    void moveInnerContainerTo(const Vec2& position);
    void moveInnerContainerBy(float dx, float dy);
    void jumpToDestination(const Vec2& destination);
    bool isPastEdge(int edge);
    void reportEdgeEvent(int edge, bool bounce);
    void dispatchScrollEvent(EventType type);
    bool touchPointsInView(Touch* touch, Vec2* current, Vec2* previous);
    void recordTouchMove(const Vec2& delta);
    Vec2 releaseVelocity() const;
    bool startBounceBack();
    void startAutoScroll(const Vec2& delta, float seconds, bool attenuated);
    bool needsAutoScrollBrake();
    void stepAutoScroll(float dt);
    float pointsToInches(const Vec2& distance) const;
    void tellBars(const Vec2& amount);

    Layout* _innerContainer = nullptr;
    Direction _direction = Direction::VERTICAL;
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    bool _bePressed = false;
    float _childFocusCancelOffsetInInch = kChildFocusCancelInches;
    std::deque<Vec2> _touchMoveDisplacements;
    std::deque<float> _touchMoveTimeDeltas;
    int64_t _touchMovePreviousTimestamp = 0;
    bool _autoScrolling = false;
    bool _autoScrollAttenuate = true;
    Vec2 _autoScrollStartPosition;
    Vec2 _autoScrollTargetDelta;
    float _autoScrollTotalTime = 0.0f;
    float _autoScrollAccumulatedTime = 0.0f;
    bool _autoScrollCurrentlyOutOfBoundary = false;
    bool _autoScrollBraking = false;
    Vec2 _autoScrollBrakingStartPosition;
    bool _inertiaScrollEnabled = true;
    bool _bounceEnabled = false;
    Vec2 _outOfBoundaryAmount;
    bool _outOfBoundaryAmountDirty = true;
    bool _scrollBarEnabled = true;
    ScrollViewBar* _verticalScrollBar = nullptr;
    ScrollViewBar* _horizontalScrollBar = nullptr;
    Ref* _scrollViewEventListener = nullptr;
    ScrollSelector _scrollViewEventSelector = nullptr;
    ScrollCallback _scrollEventCallback;

    static MillisecondClock s_clock;
};

}  // namespace ge2d::ui
