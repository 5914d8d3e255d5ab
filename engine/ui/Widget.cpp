// Index: creation and destruction; touch listener and touch phases; reports and press
// states; hit tests; size and position; flips and scale; layout parameters; focus; cloning;
// lifecycle.

#include "ui/Widget.h"

#include <new>

#include "core/base/Macros.h"
#include "director/Director.h"
#include "scene/Camera.h"
#include "scene/HitTest.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventFocus.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/Touch.h"
#include "ui/Layout.h"
#include "ui/LayoutComponent.h"

namespace ge2d::ui {

// Base behaviour shared by the UI widgets: touch, press look, size and position relative to the
// parent, focus and cloning. A touch is claimed in onTouchBegan after visibility, hit and clipping
// tests; each later phase updates the highlight, and began, moved and ended phases are offered to
// the parent widget before the widget's own callbacks run. Sizes flow downward: a widget whose
// size changes has its child widgets recompute theirs through applyParentSize, which also runs on
// entering the scene. One process-wide pointer, held here, names the focused widget and is moved
// by the focus handlers.
Widget* Widget::s_focusedWidget = nullptr;

// --- creation and destruction ------------------------------------------------------------------------

Widget* Widget::create() {
    auto* widget = new (std::nothrow) Widget();
    if (widget && widget->init()) {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

Widget::~Widget() {
    // The listener's lambdas hold a bare this, so it must leave the dispatcher before the widget
    // is gone. The focus pointer below is just as bare and is cleared for the same reason.
    setTouchEnabled(false);
    if (s_focusedWidget == this) s_focusedWidget = nullptr;
    _layoutParameterDictionary.clear();
}

bool Widget::init() {
    if (!ProtectedNode::init()) return false;
    // Renderers come first, because setBright calls the press-state hooks, which subclasses use to
    // change them.
    initRenderer();
    setBright(true);
    // This default handler is what moves _focused and s_focusedWidget during changeFocus. Code
    // that assigns its own onFocusChanged takes over that bookkeeping.
    onFocusChanged = [this](Widget* lost, Widget* gained) { defaultFocusChanged(lost, gained); };
    onNextFocusedWidget = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    ignoreContentAdaptWithSize(true);
    return true;
}

// --- touch listener and touch phases -------------------------------------------------------------------

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (_touchEnabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        // Kept by a reference of our own, so the same listener can be removed later whatever the
        // dispatcher does with it.
        GE_SAFE_RETAIN(_touchListener);
        if (!_touchListener) return;
        // Each enabling builds a new listener that swallows touches, so a setSwallowTouches(false)
        // made earlier doesn't survive switching touch off and on.
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [this](Touch* touch, Event* event) {
            return onTouchBegan(touch, event);
        };
        _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) {
            onTouchCancelled(touch, event);
        };
        if (_eventDispatcher) _eventDispatcher->addListenerWithSceneGraphPriority(_touchListener, this);
    } else if (_touchListener) {
        if (_eventDispatcher) _eventDispatcher->removeListener(_touchListener);
        GE_SAFE_RELEASE_NULL(_touchListener);
    }
}

void Widget::setSwallowTouches(bool swallow) {
    // Without a listener the setting is dropped, not remembered: enable touch first, then call
    // this.
    if (_touchListener) _touchListener->setSwallowTouches(swallow);
}

bool Widget::isSwallowTouches() const {
    return _touchListener && _touchListener->isSwallowTouches();
}

// Visible, enabled up the widget chain, and under visible nodes only.
bool Widget::canClaimTouches() const {
    if (!_visible) return false;
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
        // Plain nodes in the chain can hide the widget but can't disable it; a disabled widget at
        // any height blocks all those below it.
        if (auto* widget = dynamic_cast<const Widget*>(node); widget && !widget->isEnabled()) return false;
    }
    return true;
}

bool Widget::onTouchBegan(Touch* touch, Event* event) {
    // Cleared first, so an early return doesn't leave a hit from the previous touch.
    _hitted = false;
    if (!canClaimTouches()) return false;
    _touchBeganPosition = touch->getLocation();
    const Camera* camera = Camera::getVisitingCamera();
    if (hitTest(_touchBeganPosition, camera, nullptr) && isInsideClippingAncestors(_touchBeganPosition)) {
        // Remembered for the later phases, whose hit tests must use the camera that saw the touch
        // begin.
        _hittedByCamera = camera;
        _hitted = true;
    }
    // Refusing here leaves the touch to other listeners, and this widget gets none of its later
    // phases.
    if (!_hitted) return false;
    setHighlighted(true);
    // Callbacks below may remove this widget: keep it until the phase is done.
    retain();
    if (_propagateTouchEvents) passTouchToParent(TouchEventType::BEGAN, this, touch);
    reportTouchBegan();
    release();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* event) {
    _touchMovePosition = touch->getLocation();
    retain();
    // The pressed look follows the finger: sliding off clears it and sliding back restores it. The
    // value left by the last move decides between click and cancel in onTouchEnded.
    setHighlighted(hitTest(_touchMovePosition, _hittedByCamera, nullptr));
    if (_propagateTouchEvents) passTouchToParent(TouchEventType::MOVED, this, touch);
    reportTouchMoved();
    release();
}

void Widget::onTouchEnded(Touch* touch, Event* event) {
    _touchEndPosition = touch->getLocation();
    retain();
    if (_propagateTouchEvents) passTouchToParent(TouchEventType::ENDED, this, touch);
    // Read only after the parent has seen the phase, since a parent that took the touch over for a
    // drag may have cleared the highlight; the release then ends as a cancel and no click fires.
    const bool highlighted = _highlight;
    setHighlighted(false);
    if (highlighted)
        releaseUpEvent();
    else
        cancelUpEvent();
    release();
}

void Widget::onTouchCancelled(Touch* touch, Event* event) {
    retain();
    setHighlighted(false);
    cancelUpEvent();
    release();
}

void Widget::passTouchToParent(TouchEventType type, Widget* sender, Touch* touch) {
    Widget* parent = getParentWidget();
    if (!parent) return;
    // The parent did not claim this touch itself and has no camera for it, so it borrows the
    // sender's for the length of the call.
    parent->_hittedByCamera = _hittedByCamera;
    parent->interceptTouchEvent(type, sender, touch);
    parent->_hittedByCamera = nullptr;
}

void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    // By default a touch climbs on, widget by widget, with the first sender unchanged. An override
    // that wants its own ancestors to hear of it has to pass it on as well.
    passTouchToParent(type, sender, touch);
}

// --- reports and press states -----------------------------------------------------------------------------

void Widget::reportTouch(TouchEventType type) {
    // A callback may drop the last outside reference to the widget, and the calls after it still
    // use its members.
    retain();
    if (_touchEventCallback) _touchEventCallback(this, type);
    if (_touchEventListener && _touchEventSelector) (_touchEventListener->*_touchEventSelector)(this, type);
    // Clicks come from ENDED alone, so a touch that finishes through cancelUpEvent reports
    // CANCELED and never clicks.
    if (type == TouchEventType::ENDED && _clickEventListener) _clickEventListener(this);
    release();
}

void Widget::reportTouchBegan() {
    reportTouch(TouchEventType::BEGAN);
}

void Widget::reportTouchMoved() {
    reportTouch(TouchEventType::MOVED);
}

void Widget::releaseUpEvent() {
    reportTouch(TouchEventType::ENDED);
}

void Widget::cancelUpEvent() {
    reportTouch(TouchEventType::CANCELED);
}

void Widget::setEnabled(bool enabled) {
    _enabled = enabled;
    // Enabling or disabling also sets the look, so a different brightness must be set after this
    // call.
    setBright(enabled);
}

void Widget::setBright(bool bright) {
    _bright = bright;
    if (_bright) {
        // Resetting the style together with the look keeps setHighlighted's comparison right: the
        // next press counts as a change and is drawn.
        _brightStyle = BrightStyle::NORMAL;
        onPressStateChangedToNormal();
    } else {
        onPressStateChangedToDisabled();
    }
}

void Widget::setHighlighted(bool highlighted) {
    // Recorded even when the widget isn't bright, because onTouchEnded reads it: a dimmed but
    // enabled widget keeps its disabled look and can still be clicked.
    _highlight = highlighted;
    if (!_bright) {
        onPressStateChangedToDisabled();
        return;
    }
    const BrightStyle style = highlighted ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL;
    // Moves arrive many times during one touch; the hooks run only when the style really changes.
    if (_brightStyle == style) return;
    _brightStyle = style;
    if (highlighted)
        onPressStateChangedToPressed();
    else
        onPressStateChangedToNormal();
}

// --- hit tests
// --------------------------------------------------------------------------------------------------

bool Widget::hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const {
    const Rect rect(0, 0, _contentSize.width, _contentSize.height);
    // The rectangle is in the widget's own space, so the inverse world transform accounts for
    // scale, rotation and parents.
    return isScreenPointInRect(point, camera, getWorldToNodeTransform(), rect, hitPoint);
}

bool Widget::isInsideClippingAncestors(const Vec2& point) {
    Widget* widget = this;
    while (widget) {
        widget->_affectByClipping = false;
        Layout* clipping = nullptr;
        // Climbs from one clipping layout to the next. For a button in clipping layout A inside
        // clipping layout B, the point is tested against A, then A takes the button's place and is
        // tested against B. Layouts that don't clip are passed over, and the walk succeeds when no
        // clipping ancestor is left.
        for (Widget* parent = widget->getParentWidget(); parent; parent = parent->getParentWidget()) {
            auto* layout = dynamic_cast<Layout*>(parent);
            if (layout && layout->isClippingEnabled()) {
                clipping = layout;
                break;
            }
        }
        if (!clipping) return true;
        widget->_affectByClipping = true;
        const Camera* camera = Camera::getVisitingCamera();
        // Between camera visits there is no visiting camera, so the one stored for the touch
        // stands in.
        if (!camera) camera = _hittedByCamera;
        if (!clipping->hitTest(point, camera, nullptr)) return false;
        widget = clipping;
    }
    return true;
}

// --- size and position
// -------------------------------------------------------------------------------------------

const Size& Widget::parentSize() const {
    if (Widget* parent = getParentWidget()) return parent->getContentSize();
    if (_parent) return _parent->getContentSize();
    return Size::ZERO;
}

void Widget::resizeContent(const Size& size) {
    if (size == _contentSize) return;
    // Changes the shown size only. _customSize and _sizePercent stay as they were, which lets
    // callers switch between renderer size and requested size without losing the request.
    ProtectedNode::setContentSize(size);
    onSizeChanged();
}

void Widget::setContentSize(const Size& size) {
    if (size == _contentSize) return;
    ProtectedNode::setContentSize(size);
    // The requested size is kept even when the next line overrides it with the renderer's, so it
    // can return once ignoring is turned off.
    _customSize = size;
    if (!_unifySize && _ignoreSize) ProtectedNode::setContentSize(getVirtualRendererSize());
    if (!_usingLayoutComponent && _running) {
        const Size& parent = parentSize();
        // Keeps the percentage in step for later parent resizes: a width of 200 in a parent 800
        // wide gives 0.25. A parent without extent gives 0 instead of dividing by zero.
        _sizePercent.x = parent.width > 0.0f ? _customSize.width / parent.width : 0.0f;
        _sizePercent.y = parent.height > 0.0f ? _customSize.height / parent.height : 0.0f;
    }
    onSizeChanged();
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    if (_unifySize) {
        // In unified mode the requested size is applied at once and _ignoreSize is left untouched.
        resizeContent(_customSize);
        return;
    }
    if (_ignoreSize == ignore) return;
    _ignoreSize = ignore;
    resizeContent(_ignoreSize ? getVirtualRendererSize() : _customSize);
}

void Widget::updateContentSizeForRenderer(const Size& rendererSize) {
    resizeContent(_unifySize || _ignoreSize ? rendererSize : _customSize);
}

void Widget::setSizePercent(const Vec2& percent) {
    if (_usingLayoutComponent) {
        // With layout components in use, the component owns the percentage and lays the node out;
        // the widget's own fields aren't touched.
        LayoutComponent* component = getOrCreateLayoutComponent(this);
        if (!component) return;
        component->setUsingPercentContentSize(true);
        component->setPercentContentSize(percent);
        component->refreshLayout();
        return;
    }
    _sizePercent = percent;
    Size size = _customSize;
    // Before the widget runs, the parent's size may not be final. The percentage is stored, and
    // onEnter applies it through applyParentSize if the size type is PERCENT.
    if (_running) {
        const Size& parent = parentSize();
        size = Size(parent.width * percent.x, parent.height * percent.y);
    }
    resizeContent(_ignoreSize ? getVirtualRendererSize() : size);
    _customSize = size;
}

void Widget::setPositionPercent(const Vec2& percent) {
    _positionPercent = percent;
    // Percentages are fractions: 0.5 in a parent 800 wide gives x = 400. Off stage the value just
    // waits for onEnter, which uses it when the position type is PERCENT.
    if (_running) {
        const Size& parent = parentSize();
        setPosition(Vec2(parent.width * percent.x, parent.height * percent.y));
    }
}

void Widget::applyParentSize(const Size& parent) {
    // Each type keeps one value and derives the other. With PERCENT (0.5, 0.25) in a parent of 800
    // x 600, the size becomes 400 x 150; otherwise the size stays and the percentage is worked out
    // from the new parent. Position below follows the same rule. A changed size reaches
    // onSizeChanged through resizeContent, so the update continues down the tree.
    if (_sizeType == SizeType::PERCENT) {
        const Size size(parent.width * _sizePercent.x, parent.height * _sizePercent.y);
        resizeContent(_ignoreSize ? getVirtualRendererSize() : size);
        _customSize = size;
    } else {
        resizeContent(_ignoreSize ? getVirtualRendererSize() : _customSize);
        _sizePercent.x = parent.width > 0.0f ? _customSize.width / parent.width : 0.0f;
        _sizePercent.y = parent.height > 0.0f ? _customSize.height / parent.height : 0.0f;
    }
    Vec2 position = _position;
    if (_positionType == PositionType::PERCENT) {
        position = Vec2(parent.width * _positionPercent.x, parent.height * _positionPercent.y);
    } else if (parent.width > 0.0f && parent.height > 0.0f) {
        _positionPercent = Vec2(_position.x / parent.width, _position.y / parent.height);
    } else {
        _positionPercent = Vec2::ZERO;
    }
    setPosition(position);
}

void Widget::setPosition(const Vec2& position) {
    if (!_usingLayoutComponent && _running && getParentWidget()) {
        const Size& parent = getParentWidget()->getContentSize();
        // Both sides must be positive before either is divided; if one is zero, both percentages
        // become zero.
        if (parent.width > 0.0f && parent.height > 0.0f)
            _positionPercent = Vec2(position.x / parent.width, position.y / parent.height);
        else
            _positionPercent = Vec2::ZERO;
    }
    ProtectedNode::setPosition(position);
}

void Widget::onSizeChanged() {
    // With layout components in use, child sizes aren't driven from here.
    if (_usingLayoutComponent) return;
    for (Node* child : getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) widget->applyParentSize(_contentSize);
    }
}

Widget* Widget::getParentWidget() const {
    // Looks at the direct parent only. A plain node in between ends the widget chain, so touches
    // aren't passed across it; nearestAncestorWidget is the lookup that skips such nodes.
    return dynamic_cast<Widget*>(_parent);
}

Widget* Widget::nearestAncestorWidget(Node* node) {
    for (Node* parent = node ? node->getParent() : nullptr; parent; parent = parent->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(parent)) return widget;
    }
    return nullptr;
}

void Widget::reapplyColorAndOpacity() {
    setColor(getColor());
    setOpacity(getOpacity());
}

// --- flips and scale
// -------------------------------------------------------------------------------------------------

void Widget::setFlippedX(bool flippedX) {
    // The scale is read before the flag changes and written after, so callers keep seeing the same
    // value while the node's sign turns. At scale 2, flipping stores -2 in the node and getScaleX
    // still returns 2.
    const float scale = getScaleX();
    _flippedX = flippedX;
    setScaleX(scale);
}

void Widget::setFlippedY(bool flippedY) {
    const float scale = getScaleY();
    _flippedY = flippedY;
    setScaleY(scale);
}

void Widget::setScaleX(float scaleX) {
    ProtectedNode::setScaleX(_flippedX ? -scaleX : scaleX);
}

void Widget::setScaleY(float scaleY) {
    ProtectedNode::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Widget::getScaleX() const {
    return _flippedX ? -ProtectedNode::getScaleX() : ProtectedNode::getScaleX();
}

float Widget::getScaleY() const {
    return _flippedY ? -ProtectedNode::getScaleY() : ProtectedNode::getScaleY();
}

void Widget::setScale(float scale) {
    // Goes through the per-axis setters so that a flipped axis keeps its negative sign.
    setScaleX(scale);
    setScaleY(scale);
    setScaleZ(scale);
}

void Widget::setScaleXY(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

// --- layout parameters
// ----------------------------------------------------------------------------------------------

void Widget::setLayoutParameter(LayoutParameter* parameter) {
    if (!parameter) return;
    // Parameters are filed by kind, and the one set last decides which kind getLayoutParameter
    // returns.
    _layoutParameterDictionary.insert(static_cast<int>(parameter->getLayoutType()), parameter);
    _layoutParameterType = parameter->getLayoutType();
}

LayoutParameter* Widget::getLayoutParameter() const {
    return _layoutParameterDictionary.at(static_cast<int>(_layoutParameterType));
}

LayoutComponent* Widget::getOrCreateLayoutComponent(Node* node) {
    if (!node) return nullptr;
    if (auto* found = dynamic_cast<LayoutComponent*>(node->getComponent(LayoutComponent::kName)))
        return found;
    LayoutComponent* component = LayoutComponent::create();
    if (component) node->addComponent(component);
    return component;
}

// --- focus
// ------------------------------------------------------------------------------------------------------------

void Widget::setFocused(bool focused) {
    // Sets the state quietly: no handler runs and no event is sent, unlike changeFocus.
    _focused = focused;
    if (focused) s_focusedWidget = this;
}

Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    // The widget's own hook outranks the layout search; if it returns null, the normal search goes
    // on.
    if (onNextFocusedWidget) {
        if (Widget* next = onNextFocusedWidget(direction)) {
            changeFocus(this, next);
            return next;
        }
    }
    if (!_focused) {
        if (!current) return nullptr;
        // An unfocused widget handed a plain widget has nothing more to search, so that widget is
        // the answer. A layout still has to be searched for a widget inside it.
        if (!dynamic_cast<Layout*>(current)) return current;
    }
    if (auto* parent = dynamic_cast<Layout*>(_parent))
        return parent->findNextFocusedWidget(direction, current);
    if (!current) return nullptr;
    if (dynamic_cast<Layout*>(current)) return current->findNextFocusedWidget(direction, current);
    return current;
}

void Widget::changeFocus(Widget* losing, Widget* gaining) {
    // If the named loser doesn't hold the focus, the widget that really does is told instead. With
    // no loser named, nobody is told of a loss.
    Widget* lost = losing ? (losing->isFocused() ? losing : s_focusedWidget) : nullptr;
    if (gaining == lost) return;
    // Both handlers receive the same pair, so the default one may run twice; it sets fixed values,
    // and the second run changes nothing.
    if (gaining && gaining->onFocusChanged) gaining->onFocusChanged(lost, gaining);
    if (lost && lost->onFocusChanged) lost->onFocusChanged(lost, gaining);
    // Checked first, so that a focus change doesn't bring a director into being just to send an
    // event.
    if (Director::hasInstance()) {
        EventFocus event(lost, gaining);
        Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    }
}

void Widget::defaultFocusChanged(Widget* lost, Widget* gained) {
    if (lost) lost->_focused = false;
    if (gained) {
        gained->_focused = true;
        s_focusedWidget = gained;
    }
}

// --- cloning
// --------------------------------------------------------------------------------------------------------

Widget* Widget::createCloneInstance() {
    return Widget::create();
}

Widget* Widget::clone() {
    // The virtual factory makes the copy the same kind as the original; its properties are set
    // before its children are added.
    Widget* copy = createCloneInstance();
    if (!copy) return nullptr;
    copy->copyProperties(this);
    copy->copyClonedWidgetChildren(this);
    return copy;
}

void Widget::copyClonedWidgetChildren(Widget* model) {
    for (Node* child : model->getChildren()) {
        auto* widget = dynamic_cast<Widget*>(child);
        // Plain nodes among the children are not cloned, so decorations added as such are missing
        // from the copy.
        if (!widget) continue;
        Widget* copy = widget->createCloneInstance();
        if (!copy) continue;
        copy->copyProperties(widget);
        copy->copyClonedWidgetChildren(widget);
        addChild(copy);
    }
}

void Widget::copyProperties(Widget* model) {
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    // setEnabled above has set brightness from the enabled flag; the model's own value is put back
    // here, as the two can differ.
    _bright = model->_bright;
    if (_bright) {
        _brightStyle = BrightStyle::NORMAL;
        onPressStateChangedToNormal();
    } else {
        onPressStateChangedToDisabled();
    }
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    _actionTag = model->_actionTag;
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->_contentSize);
    // setContentSize has just recorded the shown size as the requested one. For a model that shows
    // 64 x 64 from its renderer but was asked for 100 x 50, this line brings 100 x 50 back. The
    // percentages follow for the same reason: setContentSize may rewrite them.
    _customSize = model->_customSize;
    _sizeType = model->_sizeType;
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    // Flips come after the scales: the getters return unflipped values, and setFlippedX then turns
    // the sign in the node without changing what getScaleX reports.
    setFlippedX(model->_flippedX);
    setFlippedY(model->_flippedY);
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    _touchEventCallback = model->_touchEventCallback;
    _touchEventListener = model->_touchEventListener;
    _touchEventSelector = model->_touchEventSelector;
    _clickEventListener = model->_clickEventListener;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;
    // The hook for subclass fields runs once the shared ones are in place, so it may rely on them
    // or override them.
    copySpecialProperties(model);

    // The model's current kind last, so it stays current here too.
    LayoutParameter* current = model->getLayoutParameter();
    for (auto& entry : model->_layoutParameterDictionary) {
        if (entry.second != current) setLayoutParameter(entry.second->clone());
    }
    if (current) setLayoutParameter(current->clone());
}

// --- lifecycle
// -------------------------------------------------------------------------------------------------------

void Widget::onEnter() {
    // Settles size and position against the parent before the base class marks the widget as
    // running, so percentages stored off stage take effect here.
    if (!_usingLayoutComponent && _parent) applyParentSize(_parent->getContentSize());
    ProtectedNode::onEnter();
}

void Widget::onExit() {
    // The per-frame update ends with each exit, so a subclass that needs it must schedule it again
    // in its onEnter.
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    // Renderers are fitted just before drawing, so several size changes within a frame cost one
    // adaptation, and a hidden widget puts it off until it is shown.
    adaptRenderers();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

}  // namespace ge2d::ui
