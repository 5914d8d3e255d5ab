/*
 * Bends the time of a wrapped interval action: the wrapper keeps its own clock, and update passes
 * a curved fraction to the inner action's update. Start and stop go to both, so the inner action
 * has a target while it is driven, but it is never stepped here. Copies and reversals need a new
 * inner action and come back null when the inner one gives none.
 */
#include "scene/actions/ActionEase.h"

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/math/TweenFunction.h"

namespace ge2d {

using detail::makeAutoreleased;

// ---- ActionEase -----------------------------------------------------------------------

bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) {
        logMessage("ACTIONS: ease of a null action refused");
        return false;
    }
    initWithDuration(action->getDuration());
    action->retain();
    _inner = action;
    return true;
}

// The inner pointer is still null when initialisation was refused, because the creation helper
// then deletes the object.
ActionEase::~ActionEase() {
    GE_SAFE_RELEASE(_inner);
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(_target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    _inner->update(t);
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate) {
    if (!ActionEase::initWithAction(action)) return false;
    _rate = rate;
    return true;
}

// ---- EaseOut --------------------------------------------------------------------------

EaseOut* EaseOut::create(ActionInterval* action, float rate) {
    return makeAutoreleased<EaseOut>([action, rate](EaseOut* e) { return e->initWithAction(action, rate); });
}

EaseOut* EaseOut::clone() const {
    ActionInterval* inner = _inner->clone();
    return inner ? create(inner, _rate) : nullptr;
}

// The inverse of t^(1/rate) is t^rate, hence the reciprocal: rate 2 turns 0.25 into 0.5, and the
// reversed ease, at rate 0.5, turns 0.5 into 0.25.
EaseOut* EaseOut::reverse() const {
    ActionInterval* inner = _inner->reverse();
    return inner ? create(inner, 1.0f / _rate) : nullptr;
}

void EaseOut::update(float t) {
    _inner->update(tweenfunc::easeOutByRate(t, _rate));
}

// ---- EaseSineIn / EaseSineOut ---------------------------------------------------------

EaseSineIn* EaseSineIn::create(ActionInterval* action) {
    return makeAutoreleased<EaseSineIn>([action](EaseSineIn* e) { return e->initWithAction(action); });
}

EaseSineIn* EaseSineIn::clone() const {
    ActionInterval* inner = _inner->clone();
    return inner ? create(inner) : nullptr;
}

// Played backwards, a slow start becomes a slow end, so the opposite curve retraces the same path.
ActionEase* EaseSineIn::reverse() const {
    ActionInterval* inner = _inner->reverse();
    return inner ? EaseSineOut::create(inner) : nullptr;
}

void EaseSineIn::update(float t) {
    _inner->update(tweenfunc::sineEaseIn(t));
}

EaseSineOut* EaseSineOut::create(ActionInterval* action) {
    return makeAutoreleased<EaseSineOut>([action](EaseSineOut* e) { return e->initWithAction(action); });
}

EaseSineOut* EaseSineOut::clone() const {
    ActionInterval* inner = _inner->clone();
    return inner ? create(inner) : nullptr;
}

ActionEase* EaseSineOut::reverse() const {
    ActionInterval* inner = _inner->reverse();
    return inner ? EaseSineIn::create(inner) : nullptr;
}

void EaseSineOut::update(float t) {
    _inner->update(tweenfunc::sineEaseOut(t));
}

}  // namespace ge2d
