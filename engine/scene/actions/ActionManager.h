#pragma once
// ActionManager: owns every running action of the scene graph and steps them once per
// frame. It survives actions and targets being added or removed by the very actions it
// steps: the element and the action being stepped stay alive until their turn is over.
// A target is retained while it has actions.

#include "core/base/Ref.h"

namespace ge2d {

class Action;
class Node;

class ActionManager : public Ref {
public:
    ActionManager() = default;
    ~ActionManager() override;

    // Starts the action on target; paused applies only when target has no actions yet.
    void addAction(Action* action, Node* target, bool paused);
    // Drops the action from its target's list without stopping it.
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(Node* target) const;
    int getNumberOfRunningActionsInTarget(const Node* target) const;

    // One frame: steps every action of every unpaused target.
    void update(float dt);

private:
    struct Element;

    Element* findElement(const Node* target) const;
    bool ensureRoomFor(Element* element);
    void removeActionAtIndex(int64_t index, Element* element);
    void deleteHashElement(Element* element);
    void stepActionsOf(Element* element, float dt);

    Element* _targets = nullptr;
    Element* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    // The element the running walk visits next; kept valid if it is deleted meanwhile.
    Element* _nextElement = nullptr;
};

}  // namespace ge2d
