/*
 * Keeps a tree of retained views and mirrors it into engine nodes. syncDrawing() runs from parent
 * to child: it makes missing nodes, lays out, turns top-left coordinates into bottom-left ones and
 * multiplies alpha on the way down, with drawContent() as the hook for a view's own picture.
 * hitTest() walks the same tree from front to back, and the order of the subview list decides
 * both. Alpha animations need no update per frame, since alpha() works out the value from the
 * clock when asked.
 */
#include "platform/UIView.h"

#include <algorithm>
#include <new>

#include "core/base/Macros.h"
#include "platform/GEEAGLView.h"
#include "platform/RunLoop.h"
#include "scene/DrawNode.h"
#include "scene/Node.h"
#include "text/Label.h"

namespace ge2d {

namespace {

// One clock shared by all views; while the function is empty, animationTime() uses the run loop.
std::function<double()>& animationClock() {
    static std::function<double()> clock;
    return clock;
}

Color4B toColor4B(const Color4F& c, float alpha) {
    // Adding 0.5 before the cut rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. Values
    // outside 0 to 1 are clamped first, so the cast cannot overflow.
    auto channel = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return Color4B(channel(c.r), channel(c.g), channel(c.b), channel(c.a * alpha));
}

}  // namespace

// --- creation ----------------------------------------------------------------------------------

UIView* UIView::viewWithFrame(const Rect& frame) {
    auto* view = new (std::nothrow) UIView();
    if (!view) return nullptr;
    view->initWithFrame(frame);
    view->autorelease();
    return view;
}

bool UIView::initWithFrame(const Rect& frame) {
    _frame = frame;
    return true;
}

UIView::~UIView() {
    for (UIView* view : _subviews) {
        // A subview retained elsewhere outlives this view, so its back pointer must not be left
        // dangling.
        view->_superview = nullptr;
        view->release();
    }
    if (_node) {
        _node->removeFromParent();
        _node->release();
    }
}

void UIView::setFrame(const Rect& frame) {
    // An equal frame asks for no layout; a changed one makes the next syncDrawing() call
    // layoutSubviews().
    if (frame.equals(_frame)) return;
    _frame = frame;
    _needsLayout = true;
}

// --- alpha -----------------------------------------------------------------------------------------

void UIView::setAnimationClock(std::function<double()> clock) {
    animationClock() = std::move(clock);
}

double UIView::animationTime() {
    if (animationClock()) return animationClock()();
    return platform::RunLoop::current()->now();
}

float UIView::alpha() const {
    if (_alphaDuration <= 0.0) return _alpha;
    // Fading from 1 to 0 over 2 seconds, 0.5 seconds in: t = 0.25 and the result is 1 + 0.25 * (0
    // - 1) = 0.75. Past the end the target is returned exactly, so nothing has to close the
    // animation.
    double t = (animationTime() - _alphaStart) / _alphaDuration;
    if (t >= 1.0) return _alpha;
    if (t <= 0.0) return _alphaFrom;
    return _alphaFrom + static_cast<float>(t) * (_alpha - _alphaFrom);
}

bool UIView::isAnimatingAlpha() const {
    return _alphaDuration > 0.0 && animationTime() - _alphaStart < _alphaDuration;
}

void UIView::setAlpha(float alpha) {
    _alpha = alpha;
    _alphaDuration = 0.0;
}

void UIView::animateAlpha(float alpha, double seconds) {
    // Read before the fields below are overwritten, so an animation cut short goes on from the
    // value now showing instead of jumping.
    _alphaFrom = this->alpha();
    _alpha = alpha;
    _alphaStart = animationTime();
    _alphaDuration = seconds;
}

// --- hierarchy ---------------------------------------------------------------------------------------

void UIView::addSubview(UIView* view) {
    GE_ASSERT(view && view != this, "a view cannot be its own subview");
    // Retained first, because leaving the old superview releases the view and could destroy it.
    // Adding a view again to the same parent moves it to the front.
    view->retain();
    view->removeFromSuperview();
    view->_superview = this;
    _subviews.push_back(view);
}

void UIView::detach(UIView* view) {
    auto it = std::find(_subviews.begin(), _subviews.end(), view);
    if (it == _subviews.end()) return;
    _subviews.erase(it);
    // Only the node's place in the scene is given up; the view keeps its node and syncDrawing()
    // attaches it again under a new parent.
    if (view->_node) view->_node->removeFromParent();
    view->_superview = nullptr;
    view->release();  // may be the last reference
}

void UIView::removeFromSuperview() {
    if (!_superview) return;
    // A view that leaves the screen stops taking input.
    if (UIView* responder = findFirstResponder()) responder->resignFirstResponder();
    // Must stay the last step, since detach() may destroy this view.
    _superview->detach(this);
}

void UIView::sendSubviewToBack(UIView* view) {
    auto it = std::find(_subviews.begin(), _subviews.end(), view);
    if (it == _subviews.end()) return;
    // The pointer moves within the list without a retain or release, so the reference count is
    // unchanged. The node order set below lasts until the next drawing, which renumbers the
    // subviews from 0.
    _subviews.erase(it);
    _subviews.insert(_subviews.begin(), view);
    if (view->_node) view->_node->setLocalZOrder(-1);
}

GEEAGLView* UIView::eaglView() const {
    const UIView* view = this;
    while (view->_superview) view = view->_superview;
    return view->_eaglView;
}

// --- responder -----------------------------------------------------------------------------------------

bool UIView::becomeFirstResponder() {
    if (_firstResponder) return true;
    GEEAGLView* gl = eaglView();
    // Both refusals come before anyone is asked to resign, so the present responder keeps its
    // place when this view cannot take over.
    if (!canBecomeFirstResponder() || !gl) return false;
    if (UIView* current = gl->firstResponderSubview()) {
        if (!current->resignFirstResponder()) return false;
    }
    if (gl->isFirstResponder()) gl->resignFirstResponder();
    _firstResponder = true;
    return true;
}

bool UIView::resignFirstResponder() {
    _firstResponder = false;
    return true;
}

UIView* UIView::findFirstResponder() {
    if (_firstResponder) return this;
    for (UIView* view : _subviews) {
        if (UIView* found = view->findFirstResponder()) return found;
    }
    return nullptr;
}

// --- touches ---------------------------------------------------------------------------------------------

UIView* UIView::hitTest(const Vec2& pointInSuperview) {
    // A view that fails here hides its whole subtree from touches, as does a point outside its
    // frame, even where a subview reaches beyond it.
    if (_hidden || !_userInteraction || alpha() < 0.01f) return nullptr;
    if (!_frame.containsPoint(pointInSuperview)) return nullptr;
    // With the frame's origin at (10, 20), the point (15, 50) becomes (5, 30) for the subviews.
    Vec2 local = pointInSuperview - _frame.origin;
    // Backwards, because the last subview is drawn on top and should get the touch first.
    for (auto it = _subviews.rbegin(); it != _subviews.rend(); ++it) {
        if (UIView* hit = (*it)->hitTest(local)) return hit;
    }
    return this;
}

Vec2 UIView::convertFromRoot(const Vec2& pointInRoot) const {
    Vec2 p = pointInRoot;
    // Takes off each origin up to, but not including, the root's. For a view at (5, 5) in a panel
    // at (100, 40), the root point (110, 50) becomes (5, 5).
    for (const UIView* view = this; view && view->_superview; view = view->_superview)
        p = p - view->_frame.origin;
    return p;
}

// --- drawing -----------------------------------------------------------------------------------------------

Rect UIView::toNodeSpace(const Rect& rect) const {
    // In a view 100 high, a rectangle at y 10 with height 30 gets y = 100 - 10 - 30 = 60.
    return Rect(rect.origin.x, _frame.size.height - rect.origin.y - rect.size.height, rect.size.width,
                rect.size.height);
}

DrawNode* UIView::fillNode() {
    // Needs _node, so it can be called only once syncDrawing() has made it. Order -1 puts the fill
    // behind the subviews, which are numbered from 0.
    if (!_fill) {
        _fill = DrawNode::create();
        _node->addChildWithZOrder(_fill, -1);
    }
    return _fill;
}

void UIView::drawContent(float alpha) {
    // A view that never had a background gets no fill node. One that had it must go on to clear(),
    // or the old colour would stay on screen.
    if (_backgroundColor.a <= 0.0f && !_fill) return;
    DrawNode* fill = fillNode();
    fill->clear();
    if (_backgroundColor.a <= 0.0f) return;
    const Vec2 corners[] = {Vec2(0, 0), Vec2(_frame.size.width, 0),
                            Vec2(_frame.size.width, _frame.size.height), Vec2(0, _frame.size.height)};
    Color4F colour = _backgroundColor;
    colour.a *= alpha;
    fill->drawPolygon(corners, 4, colour, 0, Color4F(0, 0, 0, 0));
}

void UIView::syncDrawing(Node* parent, float parentHeight, float parentAlpha) {
    if (!_node) {
        _node = Node::create();
        _node->retain();
        // With the anchor at zero, the position set below is the node's bottom left corner.
        _node->setAnchorPoint(Vec2::ZERO);
    }
    if (_node->getParent() != parent) {
        _node->removeFromParent();
        parent->addChild(_node);
    }
    _node->setVisible(!_hidden);
    // The subtree is skipped too, and a pending layout waits until the view is shown.
    if (_hidden) return;
    if (_needsLayout) {
        // Cleared before the call, so a layout asked for from within layoutSubviews() is kept for
        // the next drawing.
        _needsLayout = false;
        layoutSubviews();
    }
    // In a parent 480 high, a view at y 20 with height 100 is placed at 480 - 20 - 100 = 360.
    _node->setPositionXY(_frame.origin.x, parentHeight - _frame.origin.y - _frame.size.height);
    _node->setContentSize(_frame.size);
    float a = parentAlpha * alpha();
    drawContent(a);
    for (UIView* view : _subviews) view->syncDrawing(_node, _frame.size.height, a);
    // Subviews draw in the order of the list.
    int order = 0;
    // The nodes exist by now even for hidden subviews, since syncDrawing() makes the node before
    // it looks at _hidden.
    for (UIView* view : _subviews) view->_node->setLocalZOrder(order++);
}

// --- UILabel
// ------------------------------------------------------------------------------------------------

UILabel* UILabel::labelWithFrame(const Rect& frame) {
    auto* label = new (std::nothrow) UILabel();
    if (!label) return nullptr;
    label->initWithFrame(frame);
    label->autorelease();
    return label;
}

UILabel::~UILabel() {
    GE_SAFE_RELEASE(_label);
}

void UILabel::sizeToFit() {
    // Counts newlines: "a\nb\nc" has 3 lines; with a limit of 2 and a 10 point font the height is
    // 2 * 10 * 1.2 = 24. A limit of 0 does not cap the count, and empty text gets height 0.
    int lines = 1 + static_cast<int>(std::count(_text.begin(), _text.end(), '\n'));
    if (_lines > 0) lines = std::min(lines, _lines);
    Rect f = frame();
    f.size.height = _text.empty() ? 0.0f : lines * _font.pointSize * 1.2f;
    setFrame(f);
}

void UILabel::drawContent(float alpha) {
    UIView::drawContent(alpha);
    drawViewText(node(), &_label, _text, _font, _textColor, alpha, bounds(), false, _wordWrap);
}

void drawViewText(Node* parent, Label** label, const std::string& text, const UIFont& font,
                  const Color4F& colour, float alpha, const Rect& box, bool centreVertically, bool wrap) {
    // The label is retained for the caller, who has to release it, as ~UILabel() does. If it
    // cannot be made, the pointer stays null and the next drawing tries again.
    if (!*label) {
        *label = Label::createWithSystemFont("", font.fontName, font.pointSize);
        if (!*label) return;
        (*label)->retain();
        (*label)->setAnchorPoint(Vec2(0, 1));
        parent->addChild(*label);
    }
    Label* l = *label;
    l->setVisible(!text.empty());
    if (text.empty()) return;
    if (l->getSystemFontName() != font.fontName) l->setSystemFontName(font.fontName);
    if (l->getSystemFontSize() != font.pointSize) l->setSystemFontSize(font.pointSize);
    if (l->getString() != text) l->setString(text);
    l->setDimensions(wrap ? box.size.width : 0.0f, 0.0f);
    Color4B c = toColor4B(colour, alpha);
    // The colour goes in opaque and the alpha only through the opacity, so that it is not applied
    // twice.
    l->setTextColor(Color4B(c.r, c.g, c.b, 255));
    l->setOpacity(c.a);
    float top = box.origin.y + box.size.height;
    if (centreVertically) {
        // Measured after font, text and width are set. The anchor is the top left corner, so a
        // label 20 high in a box 40 high at y 0 gets top = (40 + 20) / 2 = 30 and covers 10 to 30.
        float height = l->getContentSize().height;
        top = box.origin.y + (box.size.height + height) / 2.0f;
    }
    l->setPositionXY(box.origin.x, top);
}

}  // namespace ge2d
