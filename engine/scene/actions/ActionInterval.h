#pragma once
// Actions that run over a duration, and the composites that build timelines from them.
//
// Index: ActionInterval (stepping rule); ExtraAction (empty filler); Sequence (two
// actions one after the other; lists become nested pairs); RepeatForever; DelayTime.

#include <cstdarg>

#include "scene/actions/Action.h"

namespace ge2d {

class ActionInterval : public FiniteTimeAction {
public:
    // A duration of 0 is stored as FLT_EPSILON, so no stepping divides by zero.
    bool initWithDuration(float d);

    float getElapsed() const { return _elapsed; }
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    // The first step after a start discards its dt and shows t = 0.
    void step(float dt) override;

    ActionInterval* clone() const override { return nullptr; }
    ActionInterval* reverse() const override { return nullptr; }

protected:
    ActionInterval() = default;

    float _elapsed = 0.0f;
    bool _firstTick = true;
};

// Does nothing; stands in for the missing second half of a one-action Sequence.
class ExtraAction : public FiniteTimeAction {
public:
    static ExtraAction* create();
    ExtraAction* clone() const override;
    ExtraAction* reverse() const override;
    void step(float dt) override {}
    void update(float t) override {}
};

class Sequence : public ActionInterval {
public:
    // The list of further actions ends with nullptr.
    static Sequence* create(FiniteTimeAction* action1, ...) __attribute__((sentinel));
    static Sequence* createWithVariableList(FiniteTimeAction* action1, va_list args);
    static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    ~Sequence() override;
    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    Sequence* clone() const override;
    // Null when either member cannot be reversed.
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    FiniteTimeAction* getAction(int index) const { return _actions[index]; }

    // Public for the create functions; build instances with create.
    Sequence() = default;

protected:
    FiniteTimeAction* _actions[2] = {nullptr, nullptr};
    float _split = 0.0f;
    int _last = -1;
};

class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);

    ~RepeatForever() override;
    bool initWithAction(ActionInterval* action);

    // Null when the inner action cannot be copied or reversed.
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    // Restarts the inner action when it finishes, carrying the overshoot over.
    void step(float dt) override;
    void update(float t) override {}

    ActionInterval* getInnerAction() const { return _innerAction; }

    // Public for the create functions; build instances with create.
    RepeatForever() = default;

protected:
    ActionInterval* _innerAction = nullptr;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float d);

    DelayTime* clone() const override;
    DelayTime* reverse() const override;
    void update(float t) override {}

    // Public for the create functions; build instances with create.
    DelayTime() = default;
};

}  // namespace ge2d
