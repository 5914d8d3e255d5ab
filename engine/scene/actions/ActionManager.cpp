/*
 * Keeps a uthash table keyed by target pointer, whose elements hold the target's list of actions,
 * and steps those lists from update(). addAction() creates the element on first use and starts the
 * action; the remove functions shorten or empty the list and drop an emptied element. While
 * update() runs, _currentTarget, currentAction and _nextElement mark where the walk stands, and
 * the removal paths consult them to postpone a deletion or move the walk along. An element must be
 * unlinked through deleteHashElement(), which keeps _nextElement valid.
 */
#include "scene/actions/ActionManager.h"

#include <new>

#include <uthash.h>

#include "scene/actions/Action.h"
#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/base/RefArray.h"
#include "scene/Node.h"

// Index: the per-target element; adding; removing; pausing; the per-frame walk.

namespace ge2d {

namespace {
constexpr int64_t kActionArrayCapacity = 4;
}  // namespace

// target doubles as the hash key, which uthash reads in place, so it must not change while the
// element is linked. currentAction is set only while this element is being stepped.
struct ActionManager::Element {
    RefArray* actions;
    Node* target;
    int actionIndex;
    Action* currentAction;
    bool currentActionSalvaged;
    bool paused;
    UT_hash_handle hh;
};

// The next element is kept in the member, not in a local, because releasing a target can remove
// further elements; deleteHashElement() then moves _nextElement past them.
ActionManager::~ActionManager() {
    for (Element* element = _targets; element;) {
        _nextElement = static_cast<Element*>(element->hh.next);
        removeAllActionsFromTarget(element->target);
        element = _nextElement;
    }
    _nextElement = nullptr;
}

ActionManager::Element* ActionManager::findElement(const Node* target) const {
    const void* key = target;
    Element* element = nullptr;
    HASH_FIND_PTR(_targets, &key, element);
    return element;
}

// ---- adding ---------------------------------------------------------------------------

bool ActionManager::ensureRoomFor(Element* element) {
    if (!element->actions) {
        element->actions = refArrayNew(kActionArrayCapacity);
        return element->actions != nullptr;
    }
    // Only a full list grows: with an initial capacity of 4, the fifth action triggers the
    // doubling.
    if (element->actions->num == element->actions->max) return refArrayDoubleCapacity(element->actions);
    return true;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    GE_ASSERT(action && target, "addAction needs an action and a target");
    if (!action || !target) return;
    Element* element = findElement(target);
    if (!element) {
        element = new (std::nothrow) Element();
        if (!element) {
            logMessage("ACTIONS: out of memory, action not started");
            return;
        }
        element->paused = paused;
        target->retain();
        // The key field has to be set before HASH_ADD_PTR, which hashes it.
        element->target = target;
        HASH_ADD_PTR(_targets, target, element);
    }
    if (element->actions && refArrayContainsObject(element->actions, action)) {
        GE_ASSERT(false, "action added twice");
        return;  // stepping it twice per frame would be worse than ignoring the add
    }
    if (!ensureRoomFor(element) || !refArrayAppendObject(element->actions, action)) {
        logMessage("ACTIONS: out of memory, action not started");
        // An element left with an empty list would keep its target retained for nothing. The
        // element being stepped is spared, because update() still reads it.
        if ((!element->actions || element->actions->num == 0) && element != _currentTarget) {
            deleteHashElement(element);
        }
        return;
    }
    action->startWithTarget(target);
}

// ---- removing -------------------------------------------------------------------------

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Element* element = findElement(action->getOriginalTarget());
    if (!element || !element->actions) return;
    int64_t index = refArrayGetIndexOfObject(element->actions, action);
    if (index != -1) removeActionAtIndex(index, element);
}

// Example with the list A, B, C while B at index 1 is stepped: removing A lowers actionIndex to 0,
// so the loop's increment lands on C, now at 1. Removing C leaves the index alone.
void ActionManager::removeActionAtIndex(int64_t index, Element* element) {
    Action* action = static_cast<Action*>(element->actions->arr[index]);
    // The action being stepped stays alive until its step returns.
    if (action == element->currentAction && !element->currentActionSalvaged) {
        action->retain();
        element->currentActionSalvaged = true;
    }
    refArrayRemoveObjectAtIndex(element->actions, index, true);
    // Keeps the running walk from skipping or repeating an action.
    if (element->actionIndex >= index) element->actionIndex--;
    if (element->actions->num == 0) {
        // The walk still reads this element, so it is only flagged here and update() deletes it
        // afterwards.
        if (_currentTarget == element) {
            _currentTargetSalvaged = true;
        } else {
            deleteHashElement(element);
        }
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (!target) return;
    Element* element = findElement(target);
    if (!element) return;
    if (element->actions) {
        if (element->currentAction && !element->currentActionSalvaged &&
            refArrayContainsObject(element->actions, element->currentAction)) {
            element->currentAction->retain();
            element->currentActionSalvaged = true;
        }
        refArrayRemoveAllObjects(element->actions);
    }
    if (_currentTarget == element) {
        _currentTargetSalvaged = true;
    } else {
        deleteHashElement(element);
    }
}

void ActionManager::deleteHashElement(Element* element) {
    // Unlinked first: releasing the actions and the target may run destructors that
    // call back into this manager.
    if (element == _nextElement) _nextElement = static_cast<Element*>(element->hh.next);
    HASH_DEL(_targets, element);
    refArrayFree(&element->actions);
    // Copied out because the element is gone by the time the target is released.
    Node* target = element->target;
    delete element;
    target->release();
}

// ---- pausing --------------------------------------------------------------------------

void ActionManager::pauseTarget(Node* target) {
    // Without an element this does nothing, so pausing a target before its first action has no
    // effect; the paused argument of addAction() decides then.
    if (Element* element = findElement(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* element = findElement(target)) element->paused = false;
}

bool ActionManager::isTargetPaused(Node* target) const {
    Element* element = findElement(target);
    return element && element->paused;
}

int ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* element = findElement(target);
    return (element && element->actions) ? static_cast<int>(element->actions->num) : 0;
}

// ---- the per-frame walk ---------------------------------------------------------------

void ActionManager::stepActionsOf(Element* element, float dt) {
    // The count and the items are read afresh after every action: actions may add or
    // remove actions of this element.
    for (element->actionIndex = 0; element->actionIndex < element->actions->num; ++element->actionIndex) {
        element->currentAction = static_cast<Action*>(element->actions->arr[element->actionIndex]);
        if (!element->currentAction) continue;
        element->currentActionSalvaged = false;
        element->currentAction->step(dt);
        if (element->currentActionSalvaged) {
            element->currentAction->release();  // removed during its own step
        } else if (element->currentAction->isDone()) {
            // The action is stopped while still listed. currentAction is cleared before the
            // removal so that removeActionAtIndex() does not take the extra reference, which
            // nothing on this branch would release.
            element->currentAction->stop();
            Action* finished = element->currentAction;
            element->currentAction = nullptr;
            removeAction(finished);
        }
        element->currentAction = nullptr;
    }
}

void ActionManager::update(float dt) {
    for (Element* element = _targets; element;) {
        _currentTarget = element;
        _currentTargetSalvaged = false;
        // The pause flag is read once per element: an action that pauses its own target does not
        // hold back the later actions of that target in this frame.
        const bool runs = !element->paused && element->actions && element->actions->num > 0;
        if (runs) stepActionsOf(element, dt);
        // Read after the stepping, so a target added or removed by an action is taken into
        // account.
        _nextElement = static_cast<Element*>(element->hh.next);
        // The list is checked again because an action may have emptied it and then added a new
        // one, in which case the element stays.
        if (runs && _currentTargetSalvaged && element->actions->num == 0) deleteHashElement(element);
        element = _nextElement;
    }
    // With no current target, later removals delete an emptied element at once.
    _currentTarget = nullptr;
    _nextElement = nullptr;
}

}  // namespace ge2d
