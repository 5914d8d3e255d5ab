// Index: registration and creation; children; layout; visit; stencil clipping; scissor
// clipping; size changes; background image; background colour; focus (linear walk, passing
// focus into a layout, nearest and farthest child); cloning.

#include "renderer/GLStateTracker.h"
#include "ui/Layout.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "core/base/Macros.h"
#include "core/base/ObjectFactory.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "renderer/MatrixStack.h"
#include "renderer/Renderer.h"
#include "scene/DrawNode.h"
#include "scene/Layer.h"
#include "ui/Scale9Sprite.h"

namespace ge2d::ui {

namespace {

const ObjectFactory::TypeEntry kLayoutType("Layout", []() -> Ref* { return Layout::create(); });

// Negative orders make visitChildrenAndSelf draw both backgrounds before the layout itself and its
// ordinary children, and -2 against -1 puts the colour beneath the image. Children added with a
// negative order of their own are still drawn before either background.
constexpr int kBackGroundImageZ = -1;
constexpr int kBackGroundColorZ = -2;
constexpr int kRendererTag = -1;

}  // namespace

// --- registration and creation ----------------------------------------------------------------------

Layout* Layout::create() {
    // The nothrow new gives null when memory runs out, and delete on null does nothing, so the
    // failure path below serves a failed allocation as well as a failed init. On success the
    // caller gets an autoreleased object and must retain it to keep it.
    auto* layout = new (std::nothrow) Layout();
    if (layout && layout->init()) {
        layout->autorelease();
        return layout;
    }
    delete layout;
    return nullptr;
}

// Pairs with the retain in setClippingEnabled. The background nodes need no release here, because
// the layout holds them as protected children and takes no extra reference.
Layout::~Layout() {
    GE_SAFE_RELEASE(_clippingStencil);
}

bool Layout::init() {
    if (!Widget::init()) return false;
    ignoreContentAdaptWithSize(false);
    setContentSize(Size::ZERO);
    setAnchorPoint(Vec2::ZERO);
    onPassFocusToChild = [this](FocusDirection direction, Widget* base) {
        return findNearestChildIndex(direction, base);
    };
    // The callbacks are bound once and the command objects are reused on each visit. They capture
    // this and run when the renderer executes its queue, after visit has returned, so the layout
    // must still be alive then, and what they need, such as _drawRenderer, is kept in members.
    _beforeVisitCmdStencil.func = [this]() { _stencil.begin(false, _drawRenderer); };
    _afterDrawStencilCmd.func = [this]() { _stencil.afterStencil(); };
    _afterVisitCmdStencil.func = [this]() { _stencil.end(); };
    _beforeVisitCmdScissor.func = [this]() { beginScissor(); };
    _afterVisitCmdScissor.func = [this]() { endScissor(); };
    return true;
}

// --- children -------------------------------------------------------------------------------------------

void Layout::ensureChildLayoutParameter(Node* child) {
    // Gives a widget child a parameter object of the kind the current layout type needs. One of
    // the right kind is kept with its settings, while a missing one or one of another kind gives
    // way to a fresh default. Plain nodes are left alone, and so are widgets under any other
    // layout type.
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget) return;
    LayoutParameter* parameter = widget->getLayoutParameter();
    if (_layoutType == Type::VERTICAL || _layoutType == Type::HORIZONTAL) {
        if (!dynamic_cast<LinearLayoutParameter*>(parameter))
            widget->setLayoutParameter(LinearLayoutParameter::create());
    } else if (_layoutType == Type::RELATIVE) {
        if (!dynamic_cast<RelativeLayoutParameter*>(parameter))
            widget->setLayoutParameter(RelativeLayoutParameter::create());
    }
}

void Layout::addChild(Node* child) {
    if (!child) return;
    addChildWithTag(child, child->getLocalZOrder(), child->getTag());
}

void Layout::addChildWithZOrder(Node* child, int localZOrder) {
    if (!child) return;
    addChildWithTag(child, localZOrder, child->getTag());
}

// addChild and addChildWithZOrder both end here. The parameter is settled before the base class
// adds the child, and the dirty flag puts off the arranging until the next visit or forceDoLayout,
// so adding ten children in a row costs one layout pass.
void Layout::addChildWithTag(Node* child, int localZOrder, int tag) {
    ensureChildLayoutParameter(child);
    Widget::addChildWithTag(child, localZOrder, tag);
    _doLayoutDirty = true;
}

void Layout::addChildWithName(Node* child, int localZOrder, const std::string& name) {
    ensureChildLayoutParameter(child);
    Widget::addChildWithName(child, localZOrder, name);
    _doLayoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanup) {
    Widget::removeChild(child, cleanup);
    _doLayoutDirty = true;
}

void Layout::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
    Widget::removeAllChildrenWithCleanup(cleanup);
    _doLayoutDirty = true;
}

// --- layout ------------------------------------------------------------------------------------------------

void Layout::setLayoutType(Type type) {
    // The type is stored first because ensureChildLayoutParameter reads it while it goes over the
    // children already present.
    _layoutType = type;
    for (Node* child : _children) ensureChildLayoutParameter(child);
    _doLayoutDirty = true;
}

void Layout::forceDoLayout() {
    // doLayout returns at once while the flag is clear, so the request has to come first.
    requestDoLayout();
    doLayout();
}

LayoutManager* Layout::createLayoutManager() {
    switch (_layoutType) {
        case Type::VERTICAL:
            return LinearVerticalLayoutManager::create();
        case Type::HORIZONTAL:
            return LinearHorizontalLayoutManager::create();
        case Type::RELATIVE:
            return RelativeLayoutManager::create();
        default:
            return nullptr;
    }
}

// Arranges the children once after a change, however many changes there were. They are sorted
// before the manager sees them; where createLayoutManager returns null, the pass does no more than
// sort. The flag is cleared last, so a request raised on this layout while the manager works is
// dropped instead of causing another pass on the next visit.
void Layout::doLayout() {
    if (!_doLayoutDirty) return;
    sortAllChildren();
    if (LayoutManager* manager = createLayoutManager()) manager->doLayout(this);
    _doLayoutDirty = false;
}

// --- visit -------------------------------------------------------------------------------------------------

void Layout::onEnter() {
    // The stencil node is not a child, so the base class does not reach it; onEnter, onExit and
    // setCameraMask pass their events on to it by hand. Both flags are set because the layout's
    // place in the tree, and with it the enclosing clipping layout, may have changed while it was
    // out of the scene.
    Widget::onEnter();
    if (_clippingStencil) _clippingStencil->onEnter();
    _doLayoutDirty = true;
    _clippingRectDirty = true;
}

void Layout::onExit() {
    Widget::onExit();
    if (_clippingStencil) _clippingStencil->onExit();
}

void Layout::setCameraMask(unsigned short mask, bool applyChildren) {
    Widget::setCameraMask(mask, applyChildren);
    if (_clippingStencil) _clippingStencil->setCameraMask(mask, applyChildren);
}

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    adaptRenderers();
    // This moves the children, so it has to run before any of them is visited below.
    doLayout();
    if (!_clippingEnabled) {
        ProtectedNode::visit(renderer, parentTransform, parentFlags);
    } else if (_clippingType == ClippingType::SCISSOR) {
        visitWithScissor(renderer, parentTransform, parentFlags);
    } else {
        visitWithStencil(renderer, parentTransform, parentFlags);
    }
}

// Negative children, negative protected children, the layout itself, the rest.
void Layout::visitChildrenAndSelf(Renderer* renderer, uint32_t flags) {
    // Both lists must be sorted, since the first two loops stop at the first child whose order is
    // not negative. The indices i and j carry on into the last two loops, so no child is visited
    // twice: with orders -1, 0 and 3, the first loop takes one child and the last loop the other
    // two.
    sortAllChildren();
    sortAllProtectedChildren();
    size_t i = 0, j = 0;
    for (; i < _children.size() && _children.at(i)->getLocalZOrder() < 0; ++i)
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    for (; j < _protectedChildren.size() && _protectedChildren.at(j)->getLocalZOrder() < 0; ++j)
        _protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    if (isVisitableByVisitingCamera()) draw(renderer, _modelViewTransform, flags);
    for (; j < _protectedChildren.size(); ++j)
        _protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);
}

// --- stencil clipping
// ------------------------------------------------------------------------------------------

void Layout::setClippingEnabled(bool enabled) {
    // For SCISSOR the flag is enough, but STENCIL also needs a shape node for as long as clipping
    // is on. The node has no parent to own it, so it is retained here, and in a running layout it
    // is entered by hand because onEnter has already passed. If DrawNode::create fails, the flag
    // stays on without a node and visitWithStencil draws nothing.
    if (enabled == _clippingEnabled) return;
    _clippingEnabled = enabled;
    if (_clippingType != ClippingType::STENCIL) return;
    if (_clippingEnabled) {
        _clippingStencil = DrawNode::create();
        if (!_clippingStencil) return;
        _clippingStencil->retain();
        if (_running) _clippingStencil->onEnter();
        updateStencilShape();
    } else if (_clippingStencil) {
        if (_running) _clippingStencil->onExit();
        GE_SAFE_RELEASE_NULL(_clippingStencil);
    }
}

void Layout::setClippingType(ClippingType type) {
    if (type == _clippingType) return;
    // Clipping is switched off under the old type and back on under the new one, because
    // setClippingEnabled acts on the current _clippingType. Were the field changed first, going
    // from STENCIL to SCISSOR would leave the stencil node retained and still entered.
    const bool enabled = _clippingEnabled;
    setClippingEnabled(false);
    _clippingType = type;
    setClippingEnabled(enabled);
}

// The colour never shows: the shape only writes the stencil.
void Layout::updateStencilShape() {
    if (!_clippingStencil) return;
    // Polygons add up in a DrawNode, so the old shape is cleared first. Otherwise a layout shrunk
    // from 200 to 100 wide would go on letting content through across the former 200.
    _clippingStencil->clear();
    const Vec2 corners[4] = {Vec2::ZERO, Vec2(_contentSize.width, 0),
                             Vec2(_contentSize.width, _contentSize.height), Vec2(0, _contentSize.height)};
    const Color4F green(0, 1, 0, 1);
    _clippingStencil->drawPolygon(corners, 4, green, 0, green);
}

void Layout::visitWithStencil(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible || !_clippingStencil) return;
    // Comes before the uses of _modelViewTransform below: it brings that matrix up to date with
    // the parent's and returns the flags to hand down to the children.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _matrixStack->pushModelView(_modelViewTransform);
    _drawRenderer = renderer;

    // From here to popGroup the commands go into the group's own queue, which holds the stencil
    // set-up, the shape, the content and the tear-down together, apart from the commands of other
    // nodes. The group push and pop must balance, and so must the model-view push and pop around
    // them.
    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beforeVisitCmdStencil.initWithGlobalOrder(_globalZOrder);
    renderer->addCommand(&_beforeVisitCmdStencil);
    _clippingStencil->visit(renderer, _modelViewTransform, flags);
    _afterDrawStencilCmd.initWithGlobalOrder(_globalZOrder);
    renderer->addCommand(&_afterDrawStencilCmd);

    visitChildrenAndSelf(renderer, flags);

    _afterVisitCmdStencil.initWithGlobalOrder(_globalZOrder);
    renderer->addCommand(&_afterVisitCmdStencil);
    renderer->popGroup();
    _matrixStack->popModelView();
}

// --- scissor clipping
// ----------------------------------------------------------------------------------------------

void Layout::visitWithScissor(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // The layout's own move shifts its box as much as its parent's does (a resize marks it
    // in onSizeChanged).
    if ((parentFlags & FLAGS_DIRTY_MASK) || _transformUpdated) _clippingRectDirty = true;
    // The two commands bracket the content in the render queue. Scissor calls made directly here
    // would take effect before the queued drawing they are meant to limit.
    _beforeVisitCmdScissor.initWithGlobalOrder(_globalZOrder);
    renderer->addCommand(&_beforeVisitCmdScissor);
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
    _afterVisitCmdScissor.initWithGlobalOrder(_globalZOrder);
    renderer->addCommand(&_afterVisitCmdScissor);
}

// Runs when the renderer reaches the queued command. The state it finds is kept in
// _scissorOldState and _clippingOldRect for endScissor. The new box has already been cut to that
// of the enclosing clipping layout, so it can simply replace the one in force.
void Layout::beginScissor() {
    GLView* view = Director::hasInstance() ? Director::getInstance()->getGLView() : nullptr;
    if (!view) return;
    _scissorOldState = view->isScissorEnabled();
    if (!_scissorOldState) glStateTracker().setScissorTest(true);
    const Rect& clip = getClippingRect();
    _clippingOldRect = view->getScissorRect();
    if (!clip.equals(_clippingOldRect))
        view->setScissorInPoints(clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
}

// Undoes beginScissor in one of two ways. If the test was off before, switching it off is enough.
// If it was on, an enclosing clip is in force and its box is put back: with an outer box of 200 x
// 200 and an inner one of 100 x 100, whatever the outer layout draws after the inner one gets 200
// x 200 again. _clippingRect is read directly because it holds the box that beginScissor worked
// out.
void Layout::endScissor() {
    GLView* view = Director::hasInstance() ? Director::getInstance()->getGLView() : nullptr;
    if (!view) return;
    if (!_scissorOldState) {
        glStateTracker().setScissorTest(false);
    } else if (!_clippingOldRect.equals(_clippingRect)) {
        view->setScissorInPoints(_clippingOldRect.origin.x, _clippingOldRect.origin.y,
                                 _clippingOldRect.size.width, _clippingOldRect.size.height);
    }
}

// The node-space origin is the box's lower-left corner whatever the anchor: the anchor is
// already inside the node-to-world transform.
const Rect& Layout::getClippingRect() {
    if (!_clippingRectDirty) return _clippingRect;
    const Vec2 world = convertToWorldSpace(Vec2::ZERO);
    const AffineTransform t = getNodeToWorldAffineTransform();
    // The matrix terms a and d bring the size into world units: 100 wide at a scale of 1.5 becomes
    // 150. The result is an upright rectangle, as a scissor box has to be.
    const float w = _contentSize.width * t.a, h = _contentSize.height * t.d;

    _clippingParent = nullptr;
    // The nearest clipping layout is enough, because its own getClippingRect has already been cut
    // to the one around it. A layout that clips by stencil counts here too.
    for (Node* parent = _parent; parent; parent = parent->getParent()) {
        auto* layout = dynamic_cast<Layout*>(parent);
        if (layout && layout->isClippingEnabled()) {
            _clippingParent = layout;
            break;
        }
    }
    if (!_clippingParent) {
        _clippingRect = Rect(world.x, world.y, w, h);
    } else {
        const Rect parentRect = _clippingParent->getClippingRect();
        float x, y, width = w, height = h;
        if (world.x >= parentRect.origin.x) {
            x = world.x;
        } else {
            x = parentRect.origin.x;
            width = w + (world.x - parentRect.origin.x);
        }
        // The overhang on the right comes off a width that may already be trimmed on the left. For
        // a box 100 wide at world x -10 in a parent spanning 0 to 80, the left side leaves 90, the
        // right edge at 90 sticks out by 10, and the result is x 0 and width 80. Height is handled
        // the same way.
        const float overRight = (w + world.x) - parentRect.getMaxX();
        if (overRight > 0.0f) width -= overRight;
        const float overTop = (h + world.y) - parentRect.getMaxY();
        if (overTop > 0.0f) height -= overTop;
        if (world.y >= parentRect.origin.y) {
            y = world.y;
        } else {
            y = parentRect.origin.y;
            height -= parentRect.origin.y - world.y;
        }
        // A box wholly outside the parent comes out negative: 50 wide at x 300 against a right
        // edge of 200 gives 50 - 150 = -100. Clamping to zero makes it an empty box.
        _clippingRect = Rect(x, y, std::max(0.0f, width), std::max(0.0f, height));
    }
    _clippingRectDirty = false;
    return _clippingRect;
}

// --- size changes
// -----------------------------------------------------------------------------------------------------

void Layout::onSizeChanged() {
    // Brings whatever depends on the content size back in line. A plain background image is
    // recentred and keeps its own size, while a scale-9 one and the colour layers are stretched to
    // the new size. Any of these nodes may be missing, and updateStencilShape checks for its own.
    Widget::onSizeChanged();
    updateStencilShape();
    _doLayoutDirty = true;
    _clippingRectDirty = true;
    if (_backGroundImage) {
        _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
        if (_backGroundScale9Enabled) _backGroundImage->setPreferredSize(_contentSize);
    }
    if (_colorRender) _colorRender->setContentSize(_contentSize);
    if (_gradientRender) _gradientRender->setContentSize(_contentSize);
}

// --- background image
// ---------------------------------------------------------------------------------------------

void Layout::addBackGroundImage() {
    // Creates an empty image node in plain mode, whatever _backGroundScale9Enabled says; both
    // callers set the mode afterwards. On failure _backGroundImage stays null, which both of them
    // check.
    _backGroundImage = Scale9Sprite::create();
    if (!_backGroundImage) return;
    _backGroundImage->setScale9Enabled(false);
    addProtectedChildWithTag(_backGroundImage, kBackGroundImageZ, kRendererTag);
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
}

void Layout::setBackGroundImage(const std::string& fileName, TextureResType type) {
    if (fileName.empty()) return;
    if (!_backGroundImage) {
        addBackGroundImage();
        if (!_backGroundImage) return;
        _backGroundImage->setScale9Enabled(_backGroundScale9Enabled);
    }
    // Name and type are remembered so that setBackGroundImageScale9Enabled and cloning can load
    // the image again.
    _backGroundImageFileName = fileName;
    _bgImageTexType = type;
    if (type == TextureResType::PLIST)
        _backGroundImage->initWithSpriteFrameNameOnly(fileName);
    else
        _backGroundImage->initWithFileOnly(fileName);
    if (_backGroundScale9Enabled) _backGroundImage->setPreferredSize(_contentSize);
    _backGroundImageTextureSize = _backGroundImage->getContentSize();
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    // Colour and opacity come from the layout's own fields, so values set before any image existed
    // take effect now.
    _backGroundImage->setColor(_backGroundImageColor);
    _backGroundImage->setOpacity(_backGroundImageOpacity);
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
    if (enabled == _backGroundScale9Enabled) return;
    // Stored before the reload below, so that setBackGroundImage already sees the new mode. If no
    // file name has been set, that call returns at once and the new node stays empty.
    _backGroundScale9Enabled = enabled;
    if (!_backGroundImage) {
        addBackGroundImage();
        if (!_backGroundImage) return;
        setBackGroundImage(_backGroundImageFileName, _bgImageTexType);
    }
    _backGroundImage->setScale9Enabled(enabled);
    if (enabled) _backGroundImage->setPreferredSize(_contentSize);
    // The setter passes insets on only in scale-9 mode, so insets stored while it was off come
    // into force here.
    setBackGroundImageCapInsets(_backGroundImageCapInsets);
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets) {
    _backGroundImageCapInsets = capInsets;
    if (_backGroundScale9Enabled && _backGroundImage) _backGroundImage->setCapInsets(capInsets);
}

void Layout::setBackGroundImageColor(const Color3B& color) {
    _backGroundImageColor = color;
    if (_backGroundImage) _backGroundImage->setColor(color);
}

void Layout::setBackGroundImageOpacity(uint8_t opacity) {
    _backGroundImageOpacity = opacity;
    if (_backGroundImage) _backGroundImage->setOpacity(opacity);
}

// --- background colour
// ----------------------------------------------------------------------------------------

void Layout::removeBackGroundLayers() {
    // The layout has no reference of its own on these layers, so removal may free them and the
    // pointers are cleared along with it.
    if (_colorRender) removeProtectedChild(_colorRender, true);
    if (_gradientRender) removeProtectedChild(_gradientRender, true);
    _colorRender = nullptr;
    _gradientRender = nullptr;
}

void Layout::setBackGroundColorType(BackGroundColorType type) {
    if (type == _colorType) return;
    // The switch looks at the old type: its layer goes first, then addBackGroundLayer builds the
    // one for the new type. A change to NONE therefore ends with no layer at all.
    switch (_colorType) {
        case BackGroundColorType::NONE:
            removeBackGroundLayers();
            break;
        case BackGroundColorType::SOLID:
            if (_colorRender) removeProtectedChild(_colorRender, true);
            _colorRender = nullptr;
            break;
        case BackGroundColorType::GRADIENT:
            if (_gradientRender) removeProtectedChild(_gradientRender, true);
            _gradientRender = nullptr;
            break;
    }
    _colorType = type;
    addBackGroundLayer();
}

void Layout::addBackGroundLayer() {
    // A new layer starts from the stored opacity, colours and vector, so settings made under
    // another type are not lost: a gradient described while the type is SOLID shows once it
    // becomes GRADIENT. If creation fails, the type stays set and the setters go on storing values
    // without a layer to apply them to.
    if (_colorType == BackGroundColorType::GRADIENT) {
        _gradientRender = LayerGradient::create();
        if (!_gradientRender) return;
        _gradientRender->setContentSize(_contentSize);
        _gradientRender->setOpacity(_cOpacity);
        _gradientRender->setStartColor(_gStartColor);
        _gradientRender->setEndColor(_gEndColor);
        _gradientRender->setVector(_alongVector);
        addProtectedChildWithTag(_gradientRender, kBackGroundColorZ, kRendererTag);
    } else if (_colorType == BackGroundColorType::SOLID) {
        _colorRender = LayerColor::create();
        if (!_colorRender) return;
        _colorRender->setContentSize(_contentSize);
        _colorRender->setOpacity(_cOpacity);
        _colorRender->setColor(_cColor);
        addProtectedChildWithTag(_colorRender, kBackGroundColorZ, kRendererTag);
    }
}

void Layout::setBackGroundColor(const Color3B& color) {
    // This overload serves the solid layer and the two-colour one the gradient. Each stores its
    // values even while its layer does not exist.
    _cColor = color;
    if (_colorRender) _colorRender->setColor(color);
}

void Layout::setBackGroundColor(const Color3B& startColor, const Color3B& endColor) {
    _gStartColor = startColor;
    _gEndColor = endColor;
    if (_gradientRender) {
        _gradientRender->setStartColor(startColor);
        _gradientRender->setEndColor(endColor);
    }
}

void Layout::setBackGroundColorOpacity(uint8_t opacity) {
    // One value serves both kinds of layer, so the opacity carries over when the type changes.
    _cOpacity = opacity;
    if (_colorType == BackGroundColorType::SOLID && _colorRender) _colorRender->setOpacity(opacity);
    if (_colorType == BackGroundColorType::GRADIENT && _gradientRender) _gradientRender->setOpacity(opacity);
}

void Layout::setBackGroundColorVector(const Vec2& vector) {
    _alongVector = vector;
    if (_gradientRender) _gradientRender->setVector(vector);
}

// --- focus: the linear walk
// -----------------------------------------------------------------------------------

Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    // Works in one of two roles. When focus is passing through this layout, or the layout holds
    // it, focus is handed down to a child or up to the parent. Otherwise current is a child
    // looking for its neighbour, and the layout walks its children along its own axis.
    // _isFocusPassing selects the first role for a single call.
    auto* parent = dynamic_cast<Layout*>(_parent);
    if (_isFocusPassing || isFocused()) {
        // Cleared at once; left set, the next question from a child would be taken for focus
        // passing through.
        _isFocusPassing = false;
        if (_passFocusToChild) {
            Widget* next = passFocusToChild(direction, current);
            if (!next) return nullptr;
            // A layout as the answer means that nothing inside took the focus, for instance this
            // layout itself when no child is focus-enabled. The parent is then asked in its turn;
            // without a parent layout, that answer is returned as it stands.
            if (parent && dynamic_cast<Layout*>(next)) {
                parent->_isFocusPassing = true;
                return parent->findNextFocusedWidget(direction, this);
            }
            return next;
        }
        if (!parent) return this;
        parent->_isFocusPassing = true;
        return parent->findNextFocusedWidget(direction, this);
    }
    if (!current) return nullptr;
    // A plain widget that does not hold the focus has nothing to move away from, so it is returned
    // unchanged.
    if (!current->isFocused() && !dynamic_cast<Layout*>(current)) return current;

    const bool vertical = _layoutType == Type::VERTICAL, horizontal = _layoutType == Type::HORIZONTAL;
    if (!vertical && !horizontal) return current;
    if ((vertical && direction == FocusDirection::UP) || (horizontal && direction == FocusDirection::LEFT))
        return focusPrevious(direction, current);
    if ((vertical && direction == FocusDirection::DOWN) || (horizontal && direction == FocusDirection::RIGHT))
        return focusNext(direction, current);
    // Across the layout's axis: the enclosing layouts decide.
    if (isLastInContainer(this, direction) && !ancestorLoopsFocus(current, direction)) return current;
    return Widget::findNextFocusedWidget(direction, this);
}

// Past either end without wrapping: the enclosing layouts decide, unless nothing encloses
// this end and no ancestor wraps.
Widget* Layout::focusAtEnd(FocusDirection direction, Widget* current) {
    // The walk may have stepped over children that are not focus-enabled, so current need not be
    // the widget holding the focus. That is why a non-layout current is answered with
    // s_focusedWidget, which leaves the focus where it is.
    if (isLastInContainer(current, direction) && !ancestorLoopsFocus(this, direction)) {
        return dynamic_cast<Layout*>(current) ? current : s_focusedWidget;
    }
    return Widget::findNextFocusedWidget(direction, this);
}

// Judges one candidate of the walk. With done false, the candidate is not focus-enabled and comes
// back as the new starting point. With done true, the return value is final: current when there
// was no widget to try, the result of the inner search for a layout, or the candidate once the
// focus has moved to it.
Widget* Layout::takeCandidate(FocusDirection direction, Widget* current, Widget* candidate, bool* done) {
    *done = true;
    if (!candidate) return current;
    if (!candidate->isFocusEnabled()) {
        *done = false;
        return candidate;
    }
    if (auto* layout = dynamic_cast<Layout*>(candidate)) {
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    changeFocus(current, candidate);
    return candidate;
}

Widget* Layout::focusPrevious(FocusDirection direction, Widget* current) {
    // Each step moves one child on; a full round and more finds nothing new.
    for (size_t guard = 0; guard <= 2 * _children.size() + 1; ++guard) {
        const int index = static_cast<int>(_children.getIndex(current));
        Widget* candidate = nullptr;
        if (index > 0) {
            candidate = widgetAtOrAfterIndex(index - 1);
        } else {
            // Wrapping to the other end needs a focus-enabled child as well as _loopFocus. Without
            // that second test, a layout of disabled children would be circled until the guard ran
            // out.
            if (!_loopFocus || !hasFocusEnabledChild()) return focusAtEnd(direction, current);
            candidate = widgetAtOrAfterIndex(static_cast<int>(_children.size()) - 1);
        }
        bool done = false;
        Widget* answer = takeCandidate(direction, current, candidate, &done);
        if (done) return answer;
        current = answer;
    }
    return current;
}

Widget* Layout::focusNext(FocusDirection direction, Widget* current) {
    // With children A, B and C, where B is not focus-enabled, the step from A yields B.
    // takeCandidate turns it down, B becomes current, and the next step reaches C. Three children
    // allow eight steps, guard 0 to 7, which bounds the loop when wrapping finds no taker.
    for (size_t guard = 0; guard <= 2 * _children.size() + 1; ++guard) {
        const int index = static_cast<int>(_children.getIndex(current)) + 1;
        Widget* candidate = nullptr;
        if (index < static_cast<int>(_children.size())) {
            candidate = widgetAtOrAfterIndex(index);
        } else {
            if (!_loopFocus || !hasFocusEnabledChild()) return focusAtEnd(direction, current);
            candidate = widgetAtOrAfterIndex(0);
        }
        bool done = false;
        Widget* answer = takeCandidate(direction, current, candidate, &done);
        if (done) return answer;
        current = answer;
    }
    return current;
}

// Searches from index to the end and then from the front up to index, so with five children and
// index 3 the order is 3, 4, 0, 1, 2. Plain nodes are skipped, but widgets that are not
// focus-enabled are returned and left to the caller. A negative index searches once from 0, and
// one past the end leaves the whole search to the second loop. Null means that no child is a
// widget.
Widget* Layout::widgetAtOrAfterIndex(int index) const {
    const int count = static_cast<int>(_children.size());
    for (int i = std::max(index, 0); i < count; ++i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) return widget;
    }
    for (int i = 0; i < std::min(index, count); ++i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) return widget;
    }
    return nullptr;
}

bool Layout::hasFocusEnabledChild() const {
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) return true;
    }
    return false;
}

// The answer is also 0 when no child qualifies, so it does not prove that child 0 can take the
// focus. passFocusToChild asks hasFocusEnabledChild beforehand.
int Layout::firstFocusEnabledChildIndex() const {
    for (size_t i = 0; i < _children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(_children.at(i));
        if (widget && widget->isFocusEnabled()) return static_cast<int>(i);
    }
    return 0;
}

// Climbs from widget through its enclosing layouts and tells whether nothing lies further on in
// the direction. In a column of three, DOWN from index 1 is false at once, while index 2 goes on
// to test the column's own place in its parent. A layout across the direction has no say and is
// climbed past; one that is neither row nor column gives false. A parent that is not a layout ends
// the climb with true.
bool Layout::isLastInContainer(Widget* widget, FocusDirection direction) {
    for (Widget* w = widget; w;) {
        auto* parent = dynamic_cast<Layout*>(w->getParent());
        if (!parent) return true;
        const ptrdiff_t index = parent->getChildren().getIndex(w);
        const ptrdiff_t last = static_cast<ptrdiff_t>(parent->getChildren().size()) - 1;
        if (parent->_layoutType == Type::HORIZONTAL) {
            if (direction == FocusDirection::LEFT && index != 0) return false;
            if (direction == FocusDirection::RIGHT && index != last) return false;
        } else if (parent->_layoutType == Type::VERTICAL) {
            if (direction == FocusDirection::UP && index != 0) return false;
            if (direction == FocusDirection::DOWN && index != last) return false;
        } else {
            return false;
        }
        w = parent;
    }
    return true;
}

// Tells whether an enclosing layout wraps focus along the direction. Layouts that do not loop, and
// looping ones on the other axis, are climbed past: a looping row does not help UP or DOWN. A
// looping layout that is neither row nor column ends the search with false.
bool Layout::ancestorLoopsFocus(Widget* widget, FocusDirection direction) {
    for (Widget* w = widget; w;) {
        auto* parent = dynamic_cast<Layout*>(w->getParent());
        if (!parent) return false;
        if (parent->_loopFocus) {
            const bool upDown = direction == FocusDirection::UP || direction == FocusDirection::DOWN;
            if (parent->_layoutType == Type::VERTICAL) {
                if (upDown) return true;
            } else if (parent->_layoutType == Type::HORIZONTAL) {
                if (!upDown) return true;
            } else {
                return false;
            }
        }
        w = parent;
    }
    return false;
}

// --- focus: passing it into a layout
// -------------------------------------------------------------------------

Widget* Layout::passFocusToChild(FocusDirection direction, Widget* current) {
    // Returning this tells findNextFocusedWidget that no child here can take the focus, so that it
    // turns to the parent.
    if (!hasFocusEnabledChild()) return this;
    // Distances are measured from the widget that holds the focus now, not from current, which may
    // be a layout that focus is passing through.
    Widget* base = s_focusedWidget;
    chooseSearchFunctor(direction, base);
    // The functor has just been chosen for this direction, unless nothing holds the focus. In that
    // case the one already set is used, and the built-in searches answer a null base with the
    // first focus-enabled child.
    const int index = onPassFocusToChild ? onPassFocusToChild(direction, base) : 0;
    Widget* candidate = widgetAtOrAfterIndex(index);
    if (!candidate) return nullptr;
    if (auto* layout = dynamic_cast<Layout*>(candidate)) {
        // The flag makes the inner layout pass the focus on instead of walking its children, and
        // the same happens at each nested layout below it.
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    changeFocus(current, candidate);
    return candidate;
}

// Decides whether focus enters by the near side or has come round from the far one, judged by the
// first non-layout widget inside. Moving RIGHT from x 50 towards a first widget at 200 picks the
// nearest child. From x 500 the same move has wrapped round, so the farthest child, at the left
// end, is wanted. If there is no such widget, nearest is used.
void Layout::chooseSearchFunctor(FocusDirection direction, Widget* base) {
    if (!base) return;
    const Vec2 b = worldCenterOf(base);
    Widget* first = firstNonLayoutWidget();
    bool nearest = true;
    if (first) {
        const Vec2 w = worldCenterOf(first);
        nearest = (direction == FocusDirection::LEFT && b.x > w.x) ||
                  (direction == FocusDirection::RIGHT && b.x <= w.x) ||
                  (direction == FocusDirection::UP && b.y < w.y) ||
                  (direction == FocusDirection::DOWN && b.y > w.y);
    }
    if (nearest)
        onPassFocusToChild = [this](FocusDirection d, Widget* w) { return findNearestChildIndex(d, w); };
    else
        onPassFocusToChild = [this](FocusDirection d, Widget* w) { return findFarthestChildIndex(d, w); };
}

int Layout::findNearestChildIndex(FocusDirection direction, Widget* base) {
    return findChildIndex(direction, base, true);
}

int Layout::findFarthestChildIndex(FocusDirection direction, Widget* base) {
    return findChildIndex(direction, base, false);
}

// Returns the index of the focus-enabled child whose centre is nearest to, or farthest from, that
// of base. A nested layout is scored by the best widget inside it. With two children 40 and 90
// away, nearest gives the first and farthest the second.
int Layout::findChildIndex(FocusDirection direction, Widget* base, bool nearest) {
    if (!base || base == this) return firstFocusEnabledChildIndex();
    if (static_cast<int>(direction) >= 4) return 0;
    const Vec2 from = worldCenterOf(base);
    int found = 0;
    float best = nearest ? FLT_MAX : -FLT_MAX;
    // Lets the first candidate in whatever its score. A layout without a usable widget scores
    // FLT_MAX in a nearest search, which is not below the starting best.
    bool any = false;
    for (size_t i = 0; i < _children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(_children.at(i));
        if (!widget || !widget->isFocusEnabled()) continue;
        float score;
        if (auto* layout = dynamic_cast<Layout*>(widget))
            score = distanceInLayout(layout, base, nearest);
        else
            score = worldCenterOf(widget).distance(from);
        // Strictly better only: on a tie the earlier child stays.
        if (!any || (nearest ? score < best : score > best)) {
            best = score;
            found = static_cast<int>(i);
            any = true;
        }
    }
    return found;
}

float Layout::distanceInLayout(Layout* layout, Widget* base, bool nearest) {
    // Searches nested layouts at any depth. Distances are truncated before they are compared, so
    // 12.9 and 12.1 tie at 12 and the earlier one stays. If nothing qualifies, the starting value
    // comes back, which is the worst score in either mode.
    const Vec2 from = worldCenterOf(base);
    float best = nearest ? FLT_MAX : -FLT_MAX;
    for (Node* child : layout->getChildren()) {
        float distance;
        if (auto* inner = dynamic_cast<Layout*>(child)) {
            distance = distanceInLayout(inner, base, nearest);
        } else {
            auto* widget = dynamic_cast<Widget*>(child);
            if (!widget || !widget->isFocusEnabled()) continue;
            distance = worldCenterOf(widget).distance(from);
        }
        distance = std::trunc(distance);
        if (nearest ? distance < best : distance > best) best = distance;
    }
    return best;
}

Vec2 Layout::worldCenterOf(Widget* widget) {
    // A layout is measured by the accumulated size of its children, which can differ from its
    // content size. The centre is converted to world space so that widgets under different parents
    // can be compared.
    auto* layout = dynamic_cast<Layout*>(widget);
    const Size size = layout ? accumulatedLayoutSize(layout) : widget->getContentSize();
    return widget->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

// Estimates how much room the children take: sizes add up along the layout's axis and are averaged
// across it. Two widgets of 100 x 40 without margins sum to 200 x 80; a vertical layout halves the
// width to give 100 x 80, a horizontal one the height to give 200 x 40. Other types keep both
// sums.
Size Layout::accumulatedLayoutSize(Layout* layout) {
    Size sum;
    int widgets = 0;
    for (Node* child : layout->getChildren()) {
        if (auto* inner = dynamic_cast<Layout*>(child)) {
            sum = sum + accumulatedLayoutSize(inner);
            ++widgets;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            Size size = widget->getContentSize();
            if (LayoutParameter* parameter = widget->getLayoutParameter()) {
                // Margins count by half: 10 on the left and 20 on the right add 15 to the width.
                const Margin& m = parameter->getMargin();
                size = size + Size((m.left + m.right) / 2, (m.top + m.bottom) / 2);
            }
            sum = sum + size;
            ++widgets;
        }
    }
    // Keeps a layout without widgets from dividing by zero.
    if (widgets > 0) {
        if (layout->_layoutType == Type::VERTICAL) sum.width /= static_cast<float>(widgets);
        if (layout->_layoutType == Type::HORIZONTAL) sum.height /= static_cast<float>(widgets);
    }
    return sum;
}

// Goes depth first in child order, so a nested layout without widgets is passed over. Whether the
// widget is focus-enabled is not asked, since chooseSearchFunctor needs it just as a reference
// position.
Widget* Layout::firstNonLayoutWidget() const {
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            if (Widget* found = layout->firstNonLayoutWidget()) return found;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            return widget;
        }
    }
    return nullptr;
}

// --- cloning
// -------------------------------------------------------------------------------------------------------

Widget* Layout::createCloneInstance() {
    return Layout::create();
}

void Layout::copyClonedWidgetChildren(Widget* model) {
    Widget::copyClonedWidgetChildren(model);
}

// Goes through the setters for most properties instead of copying fields, so that the clone builds
// background nodes and a stencil of its own. A model that is not a layout is ignored.
void Layout::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<Layout*>(widget);
    if (!model) return;
    // The mode is set before the image is loaded, so that setBackGroundImage already stretches it
    // to the content size when scale-9 is on. If the model has no file name, that next call does
    // nothing.
    setBackGroundImageScale9Enabled(model->_backGroundScale9Enabled);
    setBackGroundImage(model->_backGroundImageFileName, model->_bgImageTexType);
    setBackGroundImageCapInsets(model->_backGroundImageCapInsets);
    setBackGroundColorType(model->_colorType);
    setBackGroundColor(model->_cColor);
    setBackGroundColor(model->_gStartColor, model->_gEndColor);
    setBackGroundColorOpacity(model->_cOpacity);
    setBackGroundColorVector(model->_alongVector);
    setLayoutType(model->_layoutType);
    setClippingEnabled(model->_clippingEnabled);
    // May follow setClippingEnabled, because a change of type takes clipping down and sets it up
    // again under the new type.
    setClippingType(model->_clippingType);
    _loopFocus = model->_loopFocus;
    _passFocusToChild = model->_passFocusToChild;
    _isInterceptTouch = model->_isInterceptTouch;
}

}  // namespace ge2d::ui
