/*
 * Turns frame times into a fraction from 0 to 1 for update, and builds composites on that. A
 * sequence splits its own fraction between two actions; longer lists become nested pairs. It
 * drives its children through update alone, so their own elapsed time does not advance, whereas
 * the repeating action steps its inner action and reads that action's elapsed time to find the end
 * of a loop.
 */
#include "scene/actions/ActionInterval.h"

#include <cfloat>
#include <cmath>

#include "core/base/Log.h"
#include "core/base/Macros.h"

namespace ge2d {

using detail::makeAutoreleased;

// ---- ActionInterval -------------------------------------------------------------------

bool ActionInterval::initWithDuration(float d) {
    // Zero is replaced by a tiny positive length, so a sequence can divide by its duration.
    _duration = (d == 0.0f) ? FLT_EPSILON : d;
    _elapsed = 0.0f;
    _firstTick = true;
    return true;
}

bool ActionInterval::isDone() const {
    return _elapsed >= _duration;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
}

void ActionInterval::step(float dt) {
    // The first step after a start shows t = 0 and discards dt: with a duration of 2 and steps of
    // 0.5, update gets 0, 0.25, 0.5, 0.75, 1.
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.0f;
    } else {
        _elapsed += dt;
    }
    const float ratio = _elapsed / std::fmax(_duration, FLT_EPSILON);
    // Written so that a ratio that is not a number gives 1.
    float t = 1.0f;
    if (ratio < 1.0f) t = ratio > 0.0f ? ratio : 0.0f;
    update(t);
}

// ---- ExtraAction ----------------------------------------------------------------------

ExtraAction* ExtraAction::create() {
    return makeAutoreleased<ExtraAction>([](ExtraAction*) { return true; });
}

ExtraAction* ExtraAction::clone() const {
    return create();
}

ExtraAction* ExtraAction::reverse() const {
    return create();
}

// ---- Sequence -------------------------------------------------------------------------

Sequence* Sequence::create(FiniteTimeAction* action1, ...) {
    va_list args;
    va_start(args, action1);
    Sequence* result = createWithVariableList(action1, args);
    va_end(args);
    return result;
}

// The list must end in a null pointer, which stops the loop. Each intermediate pair is
// autoreleased and retained by the pair around it.
Sequence* Sequence::createWithVariableList(FiniteTimeAction* action1, va_list args) {
    if (!action1) return nullptr;
    FiniteTimeAction* result = action1;
    bool paired = false;
    // Folds from the left: (((a, b), c), d).
    while (FiniteTimeAction* next = va_arg(args, FiniteTimeAction*)) {
        result = createWithTwoActions(result, next);
        paired = true;
        if (!result) return nullptr;
    }
    // A lone action is paired with a filler, since the result has to be a Sequence.
    if (!paired) return createWithTwoActions(action1, ExtraAction::create());
    return static_cast<Sequence*>(result);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    return makeAutoreleased<Sequence>([one, two](Sequence* s) { return s->initWithTwoActions(one, two); });
}

bool Sequence::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    if (!one || !two) {
        logMessage("ACTIONS: Sequence of a null action refused");
        return false;
    }
    initWithDuration(one->getDuration() + two->getDuration());
    _actions[0] = one;
    one->retain();
    _actions[1] = two;
    two->retain();
    return true;
}

Sequence::~Sequence() {
    GE_SAFE_RELEASE(_actions[0]);
    GE_SAFE_RELEASE(_actions[1]);
}

Sequence* Sequence::clone() const {
    FiniteTimeAction* a = _actions[0]->clone();
    FiniteTimeAction* b = _actions[1]->clone();
    return (a && b) ? createWithTwoActions(a, b) : nullptr;
}

Sequence* Sequence::reverse() const {
    FiniteTimeAction* b = _actions[1]->reverse();
    FiniteTimeAction* a = _actions[0]->reverse();
    return (a && b) ? createWithTwoActions(b, a) : nullptr;
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The first half's share of the total: durations 1 and 3 give 0.25.
    _split = _actions[0]->getDuration() / _duration;
    _last = -1;
}

void Sequence::stop() {
    if (_last != -1) _actions[_last]->stop();
    ActionInterval::stop();
}

void Sequence::update(float t) {
    int found = 0;
    float newT = 0.0f;
    if (t < _split) {
        newT = (_split != 0.0f) ? t / _split : 1.0f;
        if (_last == 1) {
            // Time moved back into the first half.
            _actions[1]->update(0.0f);
            _actions[1]->stop();
        }
    } else {
        found = 1;
        // With a split of 0.25, t = 0.5 puts the second half at 0.25 / 0.75, one third. A split of
        // 1 leaves the second half no length, so it goes straight to its end and avoids dividing
        // by zero.
        newT = (_split == 1.0f) ? 1.0f : (t - _split) / (1.0f - _split);
        if (_last == -1) {
            // The first half was never run (it had no duration): run it whole.
            _actions[0]->startWithTarget(_target);
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        } else if (_last == 0) {
            // A frame can jump over the split, so the first half may have stopped short; it is
            // taken to its end before the second starts.
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        }
    }
    // An instant action reports done, so this keeps a callback from firing again on later updates.
    // An interval child's elapsed time stays 0 here, so it keeps getting updates.
    if (found == _last && _actions[found]->isDone()) return;
    if (found != _last) _actions[found]->startWithTarget(_target);
    _actions[found]->update(newT);
    _last = found;
}

// ---- RepeatForever --------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* action) {
    return makeAutoreleased<RepeatForever>([action](RepeatForever* r) { return r->initWithAction(action); });
}

bool RepeatForever::initWithAction(ActionInterval* action) {
    if (!action) {
        logMessage("ACTIONS: RepeatForever of a null action refused");
        return false;
    }
    action->retain();
    _innerAction = action;
    return true;
}

RepeatForever::~RepeatForever() {
    GE_SAFE_RELEASE(_innerAction);
}

RepeatForever* RepeatForever::clone() const {
    ActionInterval* inner = _innerAction->clone();
    return inner ? create(inner) : nullptr;
}

RepeatForever* RepeatForever::reverse() const {
    ActionInterval* inner = _innerAction->reverse();
    return inner ? create(inner) : nullptr;
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void RepeatForever::step(float dt) {
    _innerAction->step(dt);
    if (!_innerAction->isDone()) return;
    const float duration = _innerAction->getDuration();
    float overshoot = _innerAction->getElapsed() - duration;
    // A long frame can span several loops, and whole ones are dropped: duration 1 and elapsed 2.5
    // leave 1.5, which becomes 0.5.
    if (overshoot > duration) overshoot = std::fmod(overshoot, duration);
    _innerAction->startWithTarget(_target);
    _innerAction->step(0.0f);  // consumes the first tick: the action shows t = 0
    // Carrying the surplus over keeps the loops in time; without the zero step before it, the
    // first tick would discard it.
    _innerAction->step(overshoot);
}

// ---- DelayTime ------------------------------------------------------------------------

DelayTime* DelayTime::create(float d) {
    return makeAutoreleased<DelayTime>([d](DelayTime* a) { return a->initWithDuration(d); });
}

DelayTime* DelayTime::clone() const {
    return create(_duration);
}

// Waiting is the same in both directions, so the reverse is a plain copy.
DelayTime* DelayTime::reverse() const {
    return create(_duration);
}

}  // namespace ge2d
