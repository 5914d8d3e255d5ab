/*
 * Creates autoreleased layout parameters and copies them: clone() asks the concrete kind for an
 * empty instance, then lets that kind's copyProperties() fill it, so a new kind needs only those
 * two overrides.
 */
#include "ui/LayoutParameter.h"

#include <new>

namespace ge2d::ui {

namespace {

template <typename T>
T* make() {
    auto* parameter = new (std::nothrow) T();
    if (parameter) parameter->autorelease();
    return parameter;
}

}  // namespace

LayoutParameter* LayoutParameter::clone() {
    LayoutParameter* copy = createCloneInstance();
    if (copy) copy->copyProperties(this);
    return copy;
}

void LayoutParameter::copyProperties(LayoutParameter* model) {
    if (model) _margin = model->_margin;
}

LinearLayoutParameter* LinearLayoutParameter::create() {
    // The constructor is protected, so make() cannot construct the class itself; this local
    // subclass adds nothing but a constructor that make() can reach.
    struct Made : LinearLayoutParameter {};
    return make<Made>();
}

LayoutParameter* LinearLayoutParameter::createCloneInstance() {
    return create();
}

void LinearLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model)) _linearGravity = linear->_linearGravity;
}

RelativeLayoutParameter* RelativeLayoutParameter::create() {
    struct Made : RelativeLayoutParameter {};
    return make<Made>();
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance() {
    return create();
}

// The placed mark _put is left out: it belongs to a layout pass, not to the widget's settings, so
// a fresh clone starts unplaced.
void RelativeLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model)) {
        _relativeAlign = relative->_relativeAlign;
        _relativeWidgetName = relative->_relativeWidgetName;
        _relativeLayoutName = relative->_relativeLayoutName;
    }
}

}  // namespace ge2d::ui
