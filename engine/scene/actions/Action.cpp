#include "scene/actions/Action.h"

#include "core/util/Utils.h"

namespace ge2d {

// No closing bracket: subclasses may append to it.
std::string Action::getDescription() const {
    return formatString("<Action | Tag = %d", _tag);
}

void Action::startWithTarget(Node* target) {
    _originalTarget = target;
    _target = target;
}

void Action::stop() {
    _target = nullptr;
}

}  // namespace ge2d
