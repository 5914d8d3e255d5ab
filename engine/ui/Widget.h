#pragma once
// Widget: the base of the UI widgets (layouts, scroll and page views, loading bars). A
// protected node that can be touched, enabled and disabled, highlighted while pressed,
// sized and placed in points or in percent of its parent, flipped, cloned, given layout
// parameters, and moved between by directional focus. Its renderers are protected children,
// so the ordinary children stay the user's.
//
// Index: types; creation; touch and press states; size and position; flips and scale;
// layout parameters; focus; cloning; hooks for subclasses; members.
//
// Touches: a touch-enabled widget owns a one-by-one listener that swallows what it claims.
// A claimed touch is reported to the widget's callbacks and, unless propagation is off,
// offered to every enclosing widget through interceptTouchEvent (with the touched widget as
// sender): that is how a scroll view takes over a drag that began on a button inside it.
// Reports retain the widget while the callbacks run, so a callback may remove it.

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/Map.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"
#include "scene/ProtectedNode.h"
#include "ui/LayoutParameter.h"

namespace ge2d {

class Camera;
class Event;
class EventListenerTouchOneByOne;
class Touch;

namespace ui {

class LayoutComponent;

// What a layout manager sees of a widget.
class LayoutParameterProtocol {
public:
    virtual ~LayoutParameterProtocol() = default;
    virtual LayoutParameter* getLayoutParameter() const = 0;
};

class Widget : public ProtectedNode, public LayoutParameterProtocol {
public:
    // --- types ---------------------------------------------------------------------------------
    enum class TouchEventType : int32_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3 };
    enum class FocusDirection : int32_t { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };
    enum class BrightStyle : int32_t { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };
    enum class SizeType : int32_t { ABSOLUTE = 0, PERCENT = 1 };
    enum class PositionType : int32_t { ABSOLUTE = 0, PERCENT = 1 };
    // Where a widget finds its image: a file, or a frame of the sprite-frame cache.
    enum class TextureResType : int32_t { LOCAL = 0, PLIST = 1 };

    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ClickCallback = std::function<void(Ref* sender)>;
    // Subclasses' own events (scroll and page views); the base never calls it.
    using EventCallback = std::function<void(Ref* sender, int eventType)>;
    // The older callback form: a member function called on a target object.
    using TouchSelector = void (Ref::*)(Ref* sender, TouchEventType type);
    using FocusChangedCallback = std::function<void(Widget* lost, Widget* gained)>;
    using NextFocusCallback = std::function<Widget*(FocusDirection direction)>;

    // --- creation ------------------------------------------------------------------------------
    static Widget* create();
    ~Widget() override;
    bool init() override;
    std::string getDescription() const override { return "Widget"; }

    // --- touch and press states -----------------------------------------------------------------
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlight; }
    BrightStyle getBrightStyle() const { return _brightStyle; }
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;

    void addTouchEventListener(const TouchCallback& callback) { _touchEventCallback = callback; }
    void addTouchEventListener(Ref* target, TouchSelector selector) {
        _touchEventListener = target;
        _touchEventSelector = selector;
    }
    void addClickEventListener(const ClickCallback& callback) { _clickEventListener = callback; }
    virtual void setEventCallback(const EventCallback& callback) { _eventCallback = callback; }

    // point in GL coordinates; the rectangle (0, 0, content size) through the camera.
    virtual bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const;
    // Every enclosing clipping layout must contain the point.
    bool isInsideClippingAncestors(const Vec2& point);
    bool isClippingParentContainsPoint(const Vec2& point) { return isInsideClippingAncestors(point); }
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // Seen from the enclosing widget: a touch of `sender` (a descendant) in phase `type`.
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
    void passTouchToParent(TouchEventType type, Widget* sender, Touch* touch);

    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }
    bool isAffectedByClipping() const { return _affectByClipping; }

    // --- size and position ------------------------------------------------------------------------
    void setContentSize(const Size& size) override;
    virtual void setSize(const Size& size) { setContentSize(size); }
    virtual const Size& getSize() const { return _contentSize; }
    const Size& getCustomSize() const { return _customSize; }
    virtual void setSizePercent(const Vec2& percent);
    const Vec2& getSizePercent() const { return _sizePercent; }
    void setSizeType(SizeType type) { _sizeType = type; }
    SizeType getSizeType() const { return _sizeType; }
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent() const { return _positionPercent; }
    void setPositionType(PositionType type) { _positionType = type; }
    PositionType getPositionType() const { return _positionType; }
    // On: the content size follows the renderer, the asked-for size is kept as custom size.
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    void setUnifySizeEnabled(bool enable) { _unifySize = enable; }
    bool isUnifySizeEnabled() const { return _unifySize; }
    void setLayoutComponentEnabled(bool enable) { _usingLayoutComponent = enable; }
    bool isLayoutComponentEnabled() const { return _usingLayoutComponent; }
    virtual Node* getVirtualRenderer() { return this; }
    virtual Size getVirtualRendererSize() const { return _contentSize; }
    void applyParentSize(const Size& parentSize);
    void updateContentSizeForRenderer(const Size& rendererSize);
    void setPosition(const Vec2& position) override;

    // Edges of the unscaled content rectangle in the parent's space.
    float leftEdge() const { return _position.x - _anchorPoint.x * _contentSize.width; }
    float bottomEdge() const { return _position.y - _anchorPoint.y * _contentSize.height; }
    float rightEdge() const { return leftEdge() + _contentSize.width; }
    float topEdge() const { return bottomEdge() + _contentSize.height; }

    // The parent when it is a widget.
    Widget* getParentWidget() const;
    static Widget* nearestAncestorWidget(Node* node);
    void reapplyColorAndOpacity();

    // --- flips and scale: the node's scale carries the flip's sign ---------------------------------
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    float getScaleX() const override;
    float getScaleY() const override;
    void setScale(float scale) override;
    void setScaleXY(float scaleX, float scaleY) override;
    float getScale() const override { return getScaleX(); }

    // --- layout parameters ---------------------------------------------------------------------------
    // Replaces the one of the same kind and makes that kind current; null is ignored.
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter() const override;
    static LayoutComponent* getOrCreateLayoutComponent(Node* node);

    // --- focus ---------------------------------------------------------------------------------------------
    bool isFocused() const { return _focused; }
    void setFocused(bool focused);
    bool isFocusEnabled() const { return _focusEnabled; }
    void setFocusEnabled(bool enabled) { _focusEnabled = enabled; }
    virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
    // Tells both widgets and the dispatcher; nothing when gaining is the losing side.
    void changeFocus(Widget* losing, Widget* gaining);
    void defaultFocusChanged(Widget* lost, Widget* gained);
    static Widget* getFocusedWidget() { return s_focusedWidget; }
    FocusChangedCallback onFocusChanged;
    NextFocusCallback onNextFocusedWidget;

    // --- cloning
    // ---------------------------------------------------------------------------------------------
    Widget* clone();
    void copyProperties(Widget* model);
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    void setCallbackName(const std::string& name) { _callbackName = name; }
    const std::string& getCallbackName() const { return _callbackName; }
    void setCallbackType(const std::string& type) { _callbackType = type; }
    const std::string& getCallbackType() const { return _callbackType; }

    // --- node overrides ------------------------------------------------------------------------------
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    Widget() = default;

    // Hooks the subclasses refine; the base does nothing here.
    virtual void onSizeChanged();
    virtual void initRenderer() {}
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    virtual void adaptRenderers() {}
    virtual Widget* createCloneInstance();
    virtual void copySpecialProperties(Widget* model) {}
    virtual void copyClonedWidgetChildren(Widget* model);

    void reportTouchBegan();
    void reportTouchMoved();
    void reportTouch(TouchEventType type);
    bool canClaimTouches() const;
    const Size& parentSize() const;
    // Sets the node's content size and tells onSizeChanged when it changed.
    void resizeContent(const Size& size);

    bool _usingLayoutComponent = false;
    bool _unifySize = false;
    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlight = false;
    bool _affectByClipping = false;
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;
    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    int _actionTag = 0;
    Size _customSize;
    Vec2 _sizePercent;
    Vec2 _positionPercent;
    bool _hitted = false;
    const Camera* _hittedByCamera = nullptr;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    Map<int, LayoutParameter*> _layoutParameterDictionary;
    LayoutParameter::Type _layoutParameterType = LayoutParameter::Type::NONE;
    bool _focused = false;
    bool _focusEnabled = true;
    Ref* _touchEventListener = nullptr;
    TouchSelector _touchEventSelector = nullptr;
    TouchCallback _touchEventCallback;
    ClickCallback _clickEventListener;
    EventCallback _eventCallback;
    std::string _callbackType;
    std::string _callbackName;

    static Widget* s_focusedWidget;
};

}  // namespace ui
}  // namespace ge2d
