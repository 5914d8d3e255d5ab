/*
 * Runs a callback, or takes the target node out of its parent, in a single update. A callback is
 * held either as a callable or as a member function with a retained object, and copying carries
 * over the form in use.
 */
#include "scene/actions/ActionInstant.h"

#include "core/base/Macros.h"
#include "scene/Node.h"

namespace ge2d {

using detail::makeAutoreleased;

// ---- CallFunc -------------------------------------------------------------------------

CallFunc* CallFunc::create(const std::function<void()>& func) {
    return makeAutoreleased<CallFunc>([&func](CallFunc* c) { return c->initWithFunction(func); });
}

bool CallFunc::initWithFunction(const std::function<void()>& func) {
    _function = func;
    return true;
}

CallFunc::~CallFunc() {
    GE_SAFE_RELEASE(_selectorTarget);
}

void CallFunc::execute() {
    // The member function wins when both forms are set; with neither, the call does nothing.
    if (_callFunc && _selectorTarget) {
        (_selectorTarget->*_callFunc)();
    } else if (_function) {
        _function();
    }
}

CallFunc* CallFunc::clone() const {
    return makeAutoreleased<CallFunc>([this](CallFunc* c) {
        if (_selectorTarget) {
            // The copy's destructor releases this object too, so each copy needs its own
            // reference.
            _selectorTarget->retain();
            c->_selectorTarget = _selectorTarget;
            c->_callFunc = _callFunc;
        } else if (_function) {
            c->_function = _function;
        }
        return true;
    });
}

// ---- RemoveSelf -----------------------------------------------------------------------

RemoveSelf* RemoveSelf::create(bool cleanupOnRemove) {
    return makeAutoreleased<RemoveSelf>(
        [cleanupOnRemove](RemoveSelf* r) { return r->init(cleanupOnRemove); });
}

bool RemoveSelf::init(bool cleanupOnRemove) {
    _cleanupOnRemove = cleanupOnRemove;
    return true;
}

RemoveSelf* RemoveSelf::clone() const {
    return create(_cleanupOnRemove);
}

// Removal has no inverse here, so the reversed action removes the node as well.
RemoveSelf* RemoveSelf::reverse() const {
    return create(_cleanupOnRemove);
}

void RemoveSelf::update(float t) {
    if (_target) _target->removeFromParentAndCleanup(_cleanupOnRemove);
}

}  // namespace ge2d
