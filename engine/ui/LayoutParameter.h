#pragma once
// Placement data a widget carries for the layout that holds it: margins, plus a gravity (in
// a linear layout) or an alignment and names (in a relative layout). A widget keeps at most
// one parameter of each kind; the layout's managers read the current one.

#include <cstdint>
#include <string>

#include "core/base/Ref.h"

namespace ge2d::ui {

struct Margin {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    Margin() = default;
    Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    bool operator==(const Margin& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Margin& o) const { return !(*this == o); }

    static const Margin ZERO;
};

inline const Margin Margin::ZERO;

class LayoutParameter : public Ref {
public:
    enum class Type : int32_t { NONE = 0, LINEAR = 1, RELATIVE = 2 };

    ~LayoutParameter() override = default;

    // A new parameter of the same kind with this one's properties (autoreleased).
    LayoutParameter* clone();
    virtual LayoutParameter* createCloneInstance() = 0;
    // Margins from any parameter; the kind's own fields only from the same kind.
    virtual void copyProperties(LayoutParameter* model);

    void setMargin(const Margin& margin) { _margin = margin; }
    const Margin& getMargin() const { return _margin; }
    Type getLayoutType() const { return _layoutParameterType; }

protected:
    explicit LayoutParameter(Type type) : _layoutParameterType(type) {}

    Margin _margin;
    Type _layoutParameterType;
};

class LinearLayoutParameter : public LayoutParameter {
public:
    // Gravity values the managers tell apart: RIGHT and CENTER_HORIZONTAL in a vertical
    // layout, BOTTOM and CENTER_VERTICAL in a horizontal one. Any other value puts the child
    // at the left of a vertical layout and at the top of a horizontal one.
    enum class LinearGravity : int32_t {
        NONE = 0,
        LEFT = 1,
        TOP = 2,
        RIGHT = 3,
        BOTTOM = 4,
        CENTER_VERTICAL = 5,
        CENTER_HORIZONTAL = 6,
    };

    static LinearLayoutParameter* create();

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

    void setGravity(LinearGravity gravity) { _linearGravity = gravity; }
    LinearGravity getGravity() const { return _linearGravity; }

protected:
    LinearLayoutParameter() : LayoutParameter(Type::LINEAR) {}

    LinearGravity _linearGravity = LinearGravity::NONE;
};

class RelativeLayoutParameter : public LayoutParameter {
public:
    // Where the widget goes: inside its parent (1..9), or beside the widget whose relative
    // name equals this one's relative-to name (10..21).
    enum class RelativeAlign : int32_t {
        NONE = 0,
        PARENT_TOP_LEFT = 1,
        PARENT_TOP_CENTER_HORIZONTAL = 2,
        PARENT_TOP_RIGHT = 3,
        PARENT_LEFT_CENTER_VERTICAL = 4,
        CENTER_IN_PARENT = 5,
        PARENT_RIGHT_CENTER_VERTICAL = 6,
        PARENT_LEFT_BOTTOM = 7,
        PARENT_BOTTOM_CENTER_HORIZONTAL = 8,
        PARENT_RIGHT_BOTTOM = 9,
        LOCATION_ABOVE_LEFTALIGN = 10,
        LOCATION_ABOVE_CENTER = 11,
        LOCATION_ABOVE_RIGHTALIGN = 12,
        LOCATION_LEFT_OF_TOPALIGN = 13,
        LOCATION_LEFT_OF_CENTER = 14,
        LOCATION_LEFT_OF_BOTTOMALIGN = 15,
        LOCATION_RIGHT_OF_TOPALIGN = 16,
        LOCATION_RIGHT_OF_CENTER = 17,
        LOCATION_RIGHT_OF_BOTTOMALIGN = 18,
        LOCATION_BELOW_LEFTALIGN = 19,
        LOCATION_BELOW_CENTER = 20,
        LOCATION_BELOW_RIGHTALIGN = 21,
    };

    static RelativeLayoutParameter* create();

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

    void setAlign(RelativeAlign align) { _relativeAlign = align; }
    RelativeAlign getAlign() const { return _relativeAlign; }
    void setRelativeToWidgetName(const std::string& name) { _relativeWidgetName = name; }
    const std::string& getRelativeToWidgetName() const { return _relativeWidgetName; }
    void setRelativeName(const std::string& name) { _relativeLayoutName = name; }
    const std::string& getRelativeName() const { return _relativeLayoutName; }
    // The relative manager's working mark.
    void setPlaced(bool placed) { _put = placed; }
    bool isPlaced() const { return _put; }

protected:
    RelativeLayoutParameter() : LayoutParameter(Type::RELATIVE) {}

    RelativeAlign _relativeAlign = RelativeAlign::NONE;
    std::string _relativeWidgetName;
    std::string _relativeLayoutName;
    bool _put = false;
};

}  // namespace ge2d::ui
