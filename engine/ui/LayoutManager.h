#pragma once
// Layout managers: small strategies, made afresh for each layout pass, that place a layout's
// widget children from their layout parameters.
//   vertical:   children top to bottom, each below the previous one's bottom margin;
//   horizontal: children left to right;
//   relative:   each child beside its parent's edges or beside another child, in as many
//               passes as references need (children that refer in a circle stay put).

#include <cstdint>

#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "core/math/Geometry.h"

namespace ge2d {

class Node;

namespace ui {

class RelativeLayoutParameter;
class Widget;

// What a manager sees of the layout it arranges.
class LayoutProtocol {
public:
    virtual ~LayoutProtocol() = default;
    virtual Size getLayoutContentSize() const = 0;
    virtual const Vector<Node*>& getLayoutElements() const = 0;
    virtual void doLayout() = 0;
};

class LayoutManager : public Ref {
public:
    ~LayoutManager() override = default;
    virtual void doLayout(LayoutProtocol* layout) = 0;
};

class LinearVerticalLayoutManager : public LayoutManager {
public:
    static LinearVerticalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;
};

class LinearHorizontalLayoutManager : public LayoutManager {
public:
    static LinearHorizontalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;
};

class RelativeLayoutManager : public LayoutManager {
public:
    static RelativeLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;

private:
    Vector<Widget*> collectWidgets(LayoutProtocol* layout);
    Widget* findRelativeWidget(RelativeLayoutParameter* parameter, const Vector<Widget*>& widgets);
    // False while the widget's reference has not been placed yet.
    bool placeByAlign(Widget* child, LayoutProtocol* layout, const Vector<Widget*>& widgets);
    void applyMargins(Widget* child);

    int64_t _unlayoutChildCount = 0;
    Widget* _widget = nullptr;
    float _finalPositionX = 0.0f;
    float _finalPositionY = 0.0f;
    RelativeLayoutParameter* _relativeWidgetLP = nullptr;
};

}  // namespace ui
}  // namespace ge2d
