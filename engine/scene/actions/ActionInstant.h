#pragma once
// Actions that complete in one step: the base, the call-back action and the action that
// removes its node from the scene.

#include <functional>

#include "scene/actions/Action.h"

namespace ge2d {

class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return true; }
    // Acts once, whatever dt is.
    void step(float dt) override { update(1.0f); }

    ActionInstant* clone() const override { return nullptr; }
    ActionInstant* reverse() const override { return nullptr; }

protected:
    ActionInstant() = default;
};

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& func);

    ~CallFunc() override;
    bool initWithFunction(const std::function<void()>& func);
    // Calls the member function on its target when one is set, else the callable.
    virtual void execute();

    CallFunc* clone() const override;
    CallFunc* reverse() const override { return clone(); }
    void update(float t) override { execute(); }

    // Public for the create function; build instances with create.
    CallFunc() = default;

protected:
    Ref* _selectorTarget = nullptr;
    SEL_CallFunc _callFunc = nullptr;
    std::function<void()> _function;
};

class RemoveSelf : public ActionInstant {
public:
    // With cleanup the node's actions and timers go with it.
    static RemoveSelf* create(bool cleanupOnRemove = true);

    bool init(bool cleanupOnRemove);
    RemoveSelf* clone() const override;
    RemoveSelf* reverse() const override;
    void update(float t) override;

    // Public for the create function; build instances with create.
    RemoveSelf() = default;

protected:
    bool _cleanupOnRemove = true;
};

}  // namespace ge2d
