// Index: creation; vertical; horizontal; relative (collecting, references, alignments,
// margins).

#include "ui/LayoutManager.h"

#include <new>

#include "ui/LayoutParameter.h"
#include "ui/Widget.h"

namespace ge2d::ui {

namespace {

// Returns null when the allocation fails, so callers of the create() methods have to expect that.
template <typename T>
T* make() {
    auto* manager = new (std::nothrow) T();
    if (manager) manager->autorelease();
    return manager;
}

// Returns null for a node that is no widget and for a widget without a linear parameter. A
// non-null result therefore also proves that *widget is set, which is why the callers test only
// the parameter.
LinearLayoutParameter* linearParameter(Node* child, Widget** widget) {
    *widget = dynamic_cast<Widget*>(child);
    return *widget ? dynamic_cast<LinearLayoutParameter*>((*widget)->getLayoutParameter()) : nullptr;
}

}  // namespace

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create() {
    return make<LinearVerticalLayoutManager>();
}

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create() {
    return make<LinearHorizontalLayoutManager>();
}

RelativeLayoutManager* RelativeLayoutManager::create() {
    return make<RelativeLayoutManager>();
}

// --- vertical ---------------------------------------------------------------------------------------------

void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout) {
    const Size size = layout->getLayoutContentSize();
    // The upper limit for the next child. It moves down from the top of the layout, as y grows
    // upwards.
    float top = size.height;
    for (Node* node : layout->getLayoutElements()) {
        Widget* child = nullptr;
        LinearLayoutParameter* parameter = linearParameter(node, &child);
        // Skipped nodes keep their position and take up no room in the column.
        if (!parameter) continue;
        const Vec2& anchor = child->getAnchorPoint();
        const Size& childSize = child->getContentSize();
        const Margin& margin = parameter->getMargin();
        // Left alignment is the starting value and holds for any gravity without a case below.
        float x = anchor.x * childSize.width;
        switch (parameter->getGravity()) {
            case LinearLayoutParameter::LinearGravity::RIGHT:
                x = size.width - (1 - anchor.x) * childSize.width;
                break;
            case LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL:
                // Centres the child's box, not its anchor point: in a width of 200, a child 50
                // wide with anchor 0 gets 100 - 25 = 75 and covers 75 to 125.
                x = size.width * 0.5f - (0.5f - anchor.x) * childSize.width;
                break;
            default:
                break;
        }
        const float y = top - (1 - anchor.y) * childSize.height;
        child->setPosition(Vec2(x + margin.left, y - margin.top));
        // Read after setPosition(), so the top margin is already included. From top 300, a child
        // 50 high with anchor 0.5 and margins of 10 above and 5 below is placed at 265; its bottom
        // edge is 240 and the next child starts from 235.
        top = child->bottomEdge() - margin.bottom;
    }
}

// --- horizontal
// ---------------------------------------------------------------------------------------------

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout) {
    const Size size = layout->getLayoutContentSize();
    // The left limit for the next child, moving right in the order of the layout's elements.
    float left = 0.0f;
    for (Node* node : layout->getLayoutElements()) {
        Widget* child = nullptr;
        LinearLayoutParameter* parameter = linearParameter(node, &child);
        if (!parameter) continue;
        const Vec2& anchor = child->getAnchorPoint();
        const Size& childSize = child->getContentSize();
        const Margin& margin = parameter->getMargin();
        const float x = left + anchor.x * childSize.width;
        // Top alignment is the default; only BOTTOM and CENTER_VERTICAL replace it.
        float y = size.height - (1 - anchor.y) * childSize.height;
        switch (parameter->getGravity()) {
            case LinearLayoutParameter::LinearGravity::BOTTOM:
                y = anchor.y * childSize.height;
                break;
            case LinearLayoutParameter::LinearGravity::CENTER_VERTICAL:
                y = size.height * 0.5f - (0.5f - anchor.y) * childSize.height;
                break;
            default:
                break;
        }
        child->setPosition(Vec2(x + margin.left, y - margin.top));
        // Depends on the position just set. A first child 80 wide with anchor 0.5 and margins of
        // 10 left and 5 right sits at 50, ends at 90, and leaves 95 for the next one.
        left = child->rightEdge() + margin.right;
    }
}

// --- relative
// ---------------------------------------------------------------------------------------------------

Vector<Widget*> RelativeLayoutManager::collectWidgets(LayoutProtocol* layout) {
    // Keeps only widgets with a relative parameter. The static_casts in the other methods of this
    // manager rely on that filter.
    Vector<Widget*> widgets;
    for (Node* node : layout->getLayoutElements()) {
        auto* widget = dynamic_cast<Widget*>(node);
        if (!widget) continue;
        auto* parameter = dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
        if (!parameter) continue;
        // Clears the mark left by an earlier run; otherwise doLayout() would skip the widget and
        // others would align to its old place.
        parameter->setPlaced(false);
        widgets.pushBack(widget);
    }
    _unlayoutChildCount = static_cast<int64_t>(widgets.size());
    return widgets;
}

// Searches the collected widgets only, and the first match wins when two share a name. An empty
// name means no reference.
Widget* RelativeLayoutManager::findRelativeWidget(RelativeLayoutParameter* parameter,
                                                  const Vector<Widget*>& widgets) {
    const std::string& name = parameter->getRelativeToWidgetName();
    if (name.empty()) return nullptr;
    for (Widget* widget : widgets) {
        auto* other = static_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
        if (other->getRelativeName() == name) return widget;
    }
    return nullptr;
}

// Places widgets over several passes, because a widget can be placed only after the one it refers
// to. If C refers to B and B to A, and they are listed as C, B, A, each pass settles one and three
// passes are needed. The pass limit equals the widget count, so widgets that refer to each other
// in a circle end the loop unplaced and keep their old positions.
void RelativeLayoutManager::doLayout(LayoutProtocol* layout) {
    Vector<Widget*> widgets = collectWidgets(layout);
    const int64_t passes = _unlayoutChildCount;
    for (int64_t pass = 0; pass < passes && _unlayoutChildCount > 0; ++pass) {
        for (Widget* child : widgets) {
            auto* parameter = static_cast<RelativeLayoutParameter*>(child->getLayoutParameter());
            if (parameter->isPlaced()) continue;
            _widget = child;
            // False means the reference is still waiting for its own place, so this child is tried
            // again in the next pass.
            if (!placeByAlign(child, layout, widgets)) continue;
            applyMargins(child);
            child->setPosition(Vec2(_finalPositionX, _finalPositionY));
            // Set only after setPosition(), since widgets that refer to this one read its edges as
            // soon as the mark is on.
            parameter->setPlaced(true);
            --_unlayoutChildCount;
        }
    }
    _widget = nullptr;
    _relativeWidgetLP = nullptr;
}

// Leaves the result, without margins, in _finalPositionX and _finalPositionY. It returns false
// only while the reference is unplaced; a missing reference counts as done.
bool RelativeLayoutManager::placeByAlign(Widget* child, LayoutProtocol* layout,
                                         const Vector<Widget*>& widgets) {
    using Align = RelativeLayoutParameter::RelativeAlign;
    auto* parameter = static_cast<RelativeLayoutParameter*>(child->getLayoutParameter());
    const Size size = layout->getLayoutContentSize();
    const Vec2& anchor = child->getAnchorPoint();
    const float w = child->getContentSize().width, h = child->getContentSize().height;
    const int align = static_cast<int>(parameter->getAlign());
    // This origin remains the result when the alignment is beyond the known range or no reference
    // is found; margins may still be added to it.
    _finalPositionX = 0.0f;
    _finalPositionY = 0.0f;

    // Values 1 to 9 number a three by three grid inside the layout, row by row from the top left,
    // and 0 acts like 1. Value 6 gives column 5 % 3 = 2 and row 5 / 3 = 1: right side, middle
    // height.
    if (align >= 0 && align <= 9) {
        const int column = align == 0 ? 0 : (align - 1) % 3;  // left, centre, right
        const int row = align == 0 ? 0 : (align - 1) / 3;     // top, middle, bottom
        const float xs[3] = {anchor.x * w, size.width * 0.5f - (0.5f - anchor.x) * w,
                             size.width - (1 - anchor.x) * w};
        const float ys[3] = {size.height - (1 - anchor.y) * h, size.height * 0.5f - (0.5f - anchor.y) * h,
                             anchor.y * h};
        _finalPositionX = xs[column];
        _finalPositionY = ys[row];
        return true;
    }
    if (align > static_cast<int>(Align::LOCATION_BELOW_RIGHTALIGN)) return true;

    Widget* reference = findRelativeWidget(parameter, widgets);
    if (!reference) return true;
    _relativeWidgetLP = static_cast<RelativeLayoutParameter*>(reference->getLayoutParameter());
    if (!_relativeWidgetLP->isPlaced()) return false;

    // The reference's edges already contain its own margins, as it was placed before this point.
    const float l = reference->leftEdge(), r = reference->rightEdge();
    const float b = reference->bottomEdge(), t = reference->topEdge();
    const float rw = reference->getContentSize().width, rh = reference->getContentSize().height;
    // Each value is an anchor position, hence the anchor terms. With a reference from 100 to 160
    // and a child 40 wide with anchor 0.5, left alignment gives 120, centre 130 and right
    // alignment 140; beside it the child gets 80 on the left or 180 on the right.
    const float alignLeftX = l + anchor.x * w, centreX = l + rw * 0.5f + anchor.x * w - w * 0.5f;
    const float alignRightX = r - (1 - anchor.x) * w;
    const float besideLeftX = l - (1 - anchor.x) * w, besideRightX = r + anchor.x * w;
    // Above rests the child's bottom on the reference's top; below hangs the child's top from the
    // reference's bottom.
    const float aboveY = t + anchor.y * h, belowY = b - (1 - anchor.y) * h;
    const float alignTopY = t - (1 - anchor.y) * h, centreY = b + rh * 0.5f + anchor.y * h - h * 0.5f;
    const float alignBottomY = b + anchor.y * h;
    switch (static_cast<Align>(align)) {
        case Align::LOCATION_ABOVE_LEFTALIGN:
            _finalPositionX = alignLeftX, _finalPositionY = aboveY;
            break;
        case Align::LOCATION_ABOVE_CENTER:
            _finalPositionX = centreX, _finalPositionY = aboveY;
            break;
        case Align::LOCATION_ABOVE_RIGHTALIGN:
            _finalPositionX = alignRightX, _finalPositionY = aboveY;
            break;
        case Align::LOCATION_LEFT_OF_TOPALIGN:
            _finalPositionX = besideLeftX, _finalPositionY = alignTopY;
            break;
        case Align::LOCATION_LEFT_OF_CENTER:
            _finalPositionX = besideLeftX, _finalPositionY = centreY;
            break;
        case Align::LOCATION_LEFT_OF_BOTTOMALIGN:
            _finalPositionX = besideLeftX, _finalPositionY = alignBottomY;
            break;
        case Align::LOCATION_RIGHT_OF_TOPALIGN:
            _finalPositionX = besideRightX, _finalPositionY = alignTopY;
            break;
        case Align::LOCATION_RIGHT_OF_CENTER:
            _finalPositionX = besideRightX, _finalPositionY = centreY;
            break;
        case Align::LOCATION_RIGHT_OF_BOTTOMALIGN:
            _finalPositionX = besideRightX, _finalPositionY = alignBottomY;
            break;
        case Align::LOCATION_BELOW_LEFTALIGN:
            _finalPositionX = alignLeftX, _finalPositionY = belowY;
            break;
        case Align::LOCATION_BELOW_CENTER:
            _finalPositionX = centreX, _finalPositionY = belowY;
            break;
        case Align::LOCATION_BELOW_RIGHTALIGN:
            _finalPositionX = alignRightX, _finalPositionY = belowY;
            break;
        default:
            break;
    }
    return true;
}

// Shifts the position that placeByAlign() has just stored, so it must run once after it and before
// setPosition(). Margins push the child away from the side it is aligned to: grid value 3, top
// right, moves left by the right margin and down by the top margin.
void RelativeLayoutManager::applyMargins(Widget* child) {
    const Margin& m = child->getLayoutParameter()->getMargin();
    switch (
        static_cast<int>(static_cast<RelativeLayoutParameter*>(child->getLayoutParameter())->getAlign())) {
        case 0:
        case 1:
        case 16:
        case 19:
            _finalPositionX += m.left;
            _finalPositionY -= m.top;
            break;
        case 2:
        case 20:
            _finalPositionY -= m.top;
            break;
        case 3:
        case 13:
        case 21:
            _finalPositionX -= m.right;
            _finalPositionY -= m.top;
            break;
        case 4:
        case 17:
            _finalPositionX += m.left;
            break;
        case 6:
        case 14:
            _finalPositionX -= m.right;
            break;
        case 7:
        case 10:
        case 18:
            _finalPositionX += m.left;
            _finalPositionY += m.bottom;
            break;
        case 8:
        case 11:
            _finalPositionY += m.bottom;
            break;
        case 9:
        case 12:
        case 15:
            _finalPositionX -= m.right;
            _finalPositionY += m.bottom;
            break;
        // Grid value 5, the centre cell, ends here and ignores its margins.
        default:
            break;
    }
}

}  // namespace ge2d::ui
