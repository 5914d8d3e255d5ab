#pragma once
// Ease actions: wrap one interval action and feed it a curved time fraction. They step
// themselves and drive the inner action only through update.

#include "scene/actions/ActionInterval.h"

namespace ge2d {

class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    // Takes the inner action's duration and retains it; false for a null action.
    bool initWithAction(ActionInterval* action);
    virtual ActionInterval* getInnerAction() const { return _inner; }

    ActionEase* clone() const override { return nullptr; }
    ActionEase* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    ActionEase() = default;

    ActionInterval* _inner = nullptr;
};

class EaseRateAction : public ActionEase {
public:
    using ActionEase::initWithAction;
    bool initWithAction(ActionInterval* action, float rate);
    float getRate() const { return _rate; }
    void setRate(float rate) { _rate = rate; }

protected:
    EaseRateAction() = default;

    float _rate = 0.0f;
};

// Decelerates: t^(1/rate).
class EaseOut : public EaseRateAction {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    // Null when the inner action cannot be copied or reversed.
    EaseOut* clone() const override;
    EaseOut* reverse() const override;
    void update(float t) override;

    // Public for the create function; build instances with create.
    EaseOut() = default;
};

class EaseSineIn : public ActionEase {
public:
    static EaseSineIn* create(ActionInterval* action);
    EaseSineIn* clone() const override;
    ActionEase* reverse() const override;  // an EaseSineOut
    void update(float t) override;

    // Public for the create function; build instances with create.
    EaseSineIn() = default;
};

class EaseSineOut : public ActionEase {
public:
    static EaseSineOut* create(ActionInterval* action);
    EaseSineOut* clone() const override;
    ActionEase* reverse() const override;  // an EaseSineIn
    void update(float t) override;

    // Public for the create function; build instances with create.
    EaseSineOut() = default;
};

}  // namespace ge2d
