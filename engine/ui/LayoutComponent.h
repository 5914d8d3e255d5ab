/*
 * Holds one node's placement settings, separately for each axis, and turns them into a position
 * and a size when refreshLayout() runs. The inline setters only store values, which take effect at
 * the next refresh. The percent size setters also resize the owner at once and measure that axis's
 * margins again. A refresh writes the owner first and then moves on to its children's components,
 * so one call on a parent can update a whole tree.
 */
#pragma once
// LayoutComponent: a component named "__ui_layout" that places and sizes its owner inside
// the owner's parent by edges, margins and percentages. Widgets switched to it size
// themselves in percent through it.

#include <cstdint>

#include "core/math/Geometry.h"
#include "core/math/Vec2.h"
#include "scene/Component.h"

namespace ge2d::ui {

class LayoutComponent : public Component {
public:
    static constexpr const char* kName = "__ui_layout";

    // LEFT and BOTTOM must both stay 1, RIGHT and TOP both 2, since one routine handles either
    // axis by number.
    enum class HorizontalEdge : int32_t { NONE = 0, LEFT = 1, RIGHT = 2, CENTER = 3 };
    enum class VerticalEdge : int32_t { NONE = 0, BOTTOM = 1, TOP = 2, CENTER = 3 };

    static LayoutComponent* create();
    bool init() override;

    void setHorizontalEdge(HorizontalEdge edge) { _horizontalEdge = edge; }
    HorizontalEdge getHorizontalEdge() const { return _horizontalEdge; }
    void setVerticalEdge(VerticalEdge edge) { _verticalEdge = edge; }
    VerticalEdge getVerticalEdge() const { return _verticalEdge; }
    void setLeftMargin(float margin) { _leftMargin = margin; }
    float getLeftMargin() const { return _leftMargin; }
    void setRightMargin(float margin) { _rightMargin = margin; }
    float getRightMargin() const { return _rightMargin; }
    void setBottomMargin(float margin) { _bottomMargin = margin; }
    float getBottomMargin() const { return _bottomMargin; }
    void setTopMargin(float margin) { _topMargin = margin; }
    float getTopMargin() const { return _topMargin; }
    // The flag matters with edge NONE; CENTER reads the percentage without it, and LEFT and RIGHT
    // use the margin instead.
    void setPositionPercentX(float percent) {
        _positionPercentX = percent;
        _usingPositionPercentX = true;
    }
    void setPositionPercentY(float percent) {
        _positionPercentY = percent;
        _usingPositionPercentY = true;
    }
    // With CENTER the width fills the space between the margins; with the other edges it is the
    // percent width.
    void setStretchWidthEnabled(bool enabled) { _stretchWidth = enabled; }
    void setStretchHeightEnabled(bool enabled) { _stretchHeight = enabled; }
    // Both percent flags.
    void setUsingPercentContentSize(bool enabled) { _usingPercentWidth = _usingPercentHeight = enabled; }
    void setPercentContentSize(const Vec2& percent);
    // Sizes the owner at once when it has a parent; the margins follow.
    void setPercentWidth(float percent);
    float getPercentWidth() const { return _percentWidth; }
    void setPercentHeight(float percent);
    float getPercentHeight() const { return _percentHeight; }
    // Switching this off also stops a refresh from passing through this owner to its children.
    void setActiveEnabled(bool enabled) { _actived = enabled; }
    // Leaves edges, margins and stretch out of the refresh; percentages then apply only on an axis
    // whose edge is NONE.
    void setPercentOnlyEnabled(bool enabled) { _isPercentOnly = enabled; }
    void refreshLayout();

protected:
    LayoutComponent() = default;

    void refreshHorizontalMargin();
    void refreshVerticalMargin();
    void refreshChildLayoutComponents(Node* node);

    HorizontalEdge _horizontalEdge = HorizontalEdge::NONE;
    VerticalEdge _verticalEdge = VerticalEdge::NONE;
    float _leftMargin = 0.0f;
    float _rightMargin = 0.0f;
    float _bottomMargin = 0.0f;
    float _topMargin = 0.0f;
    bool _usingPositionPercentX = false;
    float _positionPercentX = 0.0f;
    bool _usingPositionPercentY = false;
    float _positionPercentY = 0.0f;
    bool _stretchWidth = false;
    bool _stretchHeight = false;
    // A fraction of the parent's width: 0.5 means half.
    float _percentWidth = 0.0f;
    bool _usingPercentWidth = false;
    float _percentHeight = 0.0f;
    bool _usingPercentHeight = false;
    bool _actived = true;
    bool _isPercentOnly = false;
};

}  // namespace ge2d::ui
