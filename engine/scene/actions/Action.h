#pragma once
// The action protocol: an action is started on a target node, stepped once per frame
// (or driven by a composite through update with a time fraction), asked whether it is
// done, and stopped. Actions never retain their target; the ActionManager does.
//
// Index: Clonable; Action (targets, tag, virtual protocol); FiniteTimeAction (duration).

#include <new>
#include <string>

#include "core/base/Ref.h"

namespace ge2d {

class Node;

class Clonable {
public:
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

class Action : public Ref, public Clonable {
public:
    static constexpr int INVALID_TAG = -1;

    virtual std::string getDescription() const;
    // Autoreleased copies; null for actions that cannot be copied or reversed.
    Action* clone() const override { return nullptr; }
    virtual Action* reverse() const { return nullptr; }
    virtual bool isDone() const { return true; }
    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual void step(float dt) {}
    // t is the time fraction, 0 at the start and 1 at the end.
    virtual void update(float t) {}

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    // The node the action was last started on; kept after stop.
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* target) { _originalTarget = target; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned int getFlags() const { return _flags; }
    void setFlags(unsigned int flags) { _flags = flags; }

protected:
    Action() = default;

    Node* _originalTarget = nullptr;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
    unsigned int _flags = 0;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

    FiniteTimeAction* clone() const override { return nullptr; }
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    FiniteTimeAction() = default;

    float _duration = 0.0f;
};

namespace detail {
// The create convention of every action: construct without throwing, initialise,
// autorelease; null when either step fails.
template <class T, class Init>
T* makeAutoreleased(Init init) {
    T* action = new (std::nothrow) T();
    if (!action) return nullptr;
    if (!init(action)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}
}  // namespace detail

}  // namespace ge2d
