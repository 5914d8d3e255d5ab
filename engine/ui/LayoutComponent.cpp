// Index: creation; percent sizing and margins; the refresh (one axis at a time).

#include "ui/LayoutComponent.h"

#include <algorithm>
#include <new>
#include <typeinfo>

#include "scene/Node.h"
#include "ui/Layout.h"
#include "ui/PageView.h"

namespace ge2d::ui {

namespace {

// One axis of the refresh: the parent's extent, the owner's anchor, size and position, and
// the component's settings for that axis.
struct Axis {
    // Decides which of the remaining settings refreshAxis() reads. The header's two edge enums are
    // cast straight to this number.
    int edge;  // 0 none, 1 low (left / bottom), 2 high (right / top), 3 centre
    float parent, anchor;
    float lowMargin, highMargin;
    bool usePositionPercent;
    float positionPercent;
    bool stretch;
    bool usePercent;
    float percent;
};

// Works in place: size and position come in with the owner's current values, and whatever a branch
// does not write stays as it was. Where the position depends on the size, the size is written
// first. With percentOnly, an axis tied to an edge is left untouched.
void refreshAxis(const Axis& a, bool percentOnly, float* size, float* position) {
    switch (a.edge) {
        case 0:
            if (a.stretch && !percentOnly) {
                *size = a.parent * a.percent;
                *position = a.lowMargin + *size * a.anchor;
            } else {
                // Position and size are independent here, so one may follow the parent while the
                // other keeps its value.
                if (a.usePositionPercent) *position = a.parent * a.positionPercent;
                if (a.usePercent) *size = a.parent * a.percent;
            }
            break;
        case 1:
        case 2:
            if (percentOnly) break;
            // Either flag takes the size from percent. For the high edge with parent 200, size 50,
            // anchor 0.5 and highMargin 10, the position becomes 200 - (10 + 25) = 165, so the far
            // side ends at 190.
            if (a.usePercent || a.stretch) *size = a.parent * a.percent;
            *position = a.edge == 1 ? a.lowMargin + *size * a.anchor
                                    : a.parent - (a.highMargin + (1 - a.anchor) * *size);
            break;
        case 3:
            if (percentOnly) break;
            // Stretching between two margins ignores percent: parent 200 with margins 20 and 30
            // gives 150. The clamp keeps the size at zero when the margins add up to more than the
            // parent.
            if (a.stretch) {
                *size = std::max(0.0f, a.parent - a.lowMargin - a.highMargin);
                *position = a.lowMargin + *size * a.anchor;
            } else {
                // The position comes from positionPercent whatever usePositionPercent says; 0.5
                // puts the owner's anchor point on the parent's middle.
                if (a.usePercent) *size = a.parent * a.percent;
                *position = a.parent * a.positionPercent;
            }
            break;
        default:
            break;
    }
}

}  // namespace

LayoutComponent* LayoutComponent::create() {
    auto* component = new (std::nothrow) LayoutComponent();
    if (component && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

bool LayoutComponent::init() {
    if (!Component::init()) return false;
    // refreshChildLayoutComponents() finds components by this name, so a renamed one is no longer
    // refreshed through its parent.
    setName(kName);
    return true;
}

// --- percent sizing and margins ---------------------------------------------------------------------

void LayoutComponent::setPercentContentSize(const Vec2& percent) {
    setPercentWidth(percent.x);
    setPercentHeight(percent.y);
}

// Without an owner or a parent only the ratio is stored, and a later refreshLayout() picks it up
// if percent or stretch is on for this axis.
void LayoutComponent::setPercentWidth(float percent) {
    _percentWidth = percent;
    if (!_owner || !_owner->getParent()) return;
    const Size& parent = _owner->getParent()->getContentSize();
    Size size = _owner->getContentSize();
    size.width = parent.width * percent;
    _owner->setContentSize(size);
    // Has to follow the resize: the margins are measured from the new width, and an edge-bound
    // refresh would otherwise place the owner from outdated ones.
    refreshHorizontalMargin();
}

void LayoutComponent::setPercentHeight(float percent) {
    _percentHeight = percent;
    if (!_owner || !_owner->getParent()) return;
    const Size& parent = _owner->getParent()->getContentSize();
    Size size = _owner->getContentSize();
    size.height = parent.height * percent;
    _owner->setContentSize(size);
    refreshVerticalMargin();
}

// The inverse of the edge placement in refreshAxis(). With parent 200, x 100, anchor 0.5 and width
// 50, both margins come out as 75.
void LayoutComponent::refreshHorizontalMargin() {
    if (!_owner || !_owner->getParent()) return;
    const float parent = _owner->getParent()->getContentSize().width;
    const float x = _owner->getPosition().x, anchor = _owner->getAnchorPoint().x;
    const float width = _owner->getContentSize().width;
    _leftMargin = x - anchor * width;
    _rightMargin = parent - (x + (1 - anchor) * width);
}

void LayoutComponent::refreshVerticalMargin() {
    if (!_owner || !_owner->getParent()) return;
    const float parent = _owner->getParent()->getContentSize().height;
    const float y = _owner->getPosition().y, anchor = _owner->getAnchorPoint().y;
    const float height = _owner->getContentSize().height;
    _bottomMargin = y - anchor * height;
    _topMargin = parent - (y + (1 - anchor) * height);
}

// --- the refresh -----------------------------------------------------------------------------------------

void LayoutComponent::refreshLayout() {
    if (!_actived || !_owner || !_owner->getParent()) return;
    const Size& parent = _owner->getParent()->getContentSize();
    const Vec2& anchor = _owner->getAnchorPoint();
    Size size = _owner->getContentSize();
    Vec2 position = _owner->getPosition();

    // Both axes are worked out on local copies, so the owner is written once, after the two
    // results are complete.
    refreshAxis({static_cast<int>(_horizontalEdge), parent.width, anchor.x, _leftMargin, _rightMargin,
                 _usingPositionPercentX, _positionPercentX, _stretchWidth, _usingPercentWidth, _percentWidth},
                _isPercentOnly, &size.width, &position.x);
    refreshAxis(
        {static_cast<int>(_verticalEdge), parent.height, anchor.y, _bottomMargin, _topMargin,
         _usingPositionPercentY, _positionPercentY, _stretchHeight, _usingPercentHeight, _percentHeight},
        _isPercentOnly, &size.height, &position.y);

    _owner->setPosition(position);
    _owner->setContentSize(size);

    // The typeid test admits PageView itself but no class derived from it; those take the plain
    // branch below. The pages are laid out first, then the components of each page's children are
    // refreshed.
    if (auto* pageView = dynamic_cast<PageView*>(_owner); pageView && typeid(*pageView) == typeid(PageView)) {
        pageView->forceDoLayout();
        for (Layout* page : pageView->getPages()) refreshChildLayoutComponents(page);
    } else {
        // Runs after the owner has its new size, because the children measure themselves against
        // it.
        refreshChildLayoutComponents(_owner);
    }
}

// Recursion goes through refreshLayout(), so it ends at a child that has no component or an
// inactive one; nodes below that child are not reached.
void LayoutComponent::refreshChildLayoutComponents(Node* node) {
    for (Node* child : node->getChildren()) {
        auto* component = dynamic_cast<LayoutComponent*>(child->getComponent(kName));
        if (component && child->getParent()) component->refreshLayout();
    }
}

}  // namespace ge2d::ui
