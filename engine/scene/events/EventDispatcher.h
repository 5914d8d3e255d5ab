#pragma once
// EventDispatcher: decides which listeners see an event and in which order.
//
// Listeners are filed by listener ID. Each is ordered by a fixed non-zero priority or by the
// scene graph (the reverse of its node's drawing order: what is drawn on top is asked first).
// Touches take a richer path: per-touch claiming by one-by-one listeners, swallowing, then
// the remaining touches for all-at-once listeners, walked camera by camera.
// Listeners added or removed from inside a callback are queued or marked, and the lists are
// fixed up when the outermost dispatch ends.
//
// Index: EventListenerVector; registration; removal; pausing and ordering; delivery;
// sorting; end-of-dispatch updates.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/Ref.h"
#include "scene/events/EventListener.h"

namespace ge2d {

class Event;
class EventCustom;
class EventListenerCustom;
class EventTouch;
class Node;
class Touch;

// The listeners of one listener ID: the fixed-priority list and the scene-graph list.
class EventListenerVector {
public:
    using List = std::vector<EventListener*>;

    EventListenerVector() = default;
    ~EventListenerVector();
    EventListenerVector(const EventListenerVector&) = delete;
    EventListenerVector& operator=(const EventListenerVector&) = delete;

    size_t size() const;
    bool empty() const;
    // Priority 0 goes to the scene-graph list, any other to the fixed list.
    void push_back(EventListener* listener);
    void clearSceneGraphListeners();
    void clearFixedListeners();

    List* getFixedPriorityListeners() const { return _fixedListeners; }
    List* getSceneGraphPriorityListeners() const { return _sceneGraphListeners; }
    // Count of negative priorities at the front of the sorted fixed list.
    ptrdiff_t getGt0Index() const { return _gt0Index; }
    void setGt0Index(ptrdiff_t index) { _gt0Index = index; }

private:
    List* _fixedListeners = nullptr;
    List* _sceneGraphListeners = nullptr;
    ptrdiff_t _gt0Index = 0;
};

class EventDispatcher : public Ref {
public:
    static inline const std::string MOUSE_LISTENER_ID = "__ge_mouse";
    static inline const std::string FOCUS_LISTENER_ID = "__ge_focus_event";
    static inline const std::string CONTROLLER_LISTENER_ID = "__ge_controller";

    EventDispatcher();
    ~EventDispatcher() override;

    // Registration. Unavailable listeners are silently not registered.
    void addListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Creates, registers (priority 1) and returns a custom listener; an unavailable one is
    // returned unregistered.
    EventListenerCustom* addCustomListener(const std::string& eventName,
                                           const std::function<void(EventCustom*)>& callback);

    // Removal.
    void removeListener(EventListener* listener);
    void removeListenersForNode(Node* target, bool recursive = false);
    void removeListenersForListenerID(const EventListener::ListenerID& listenerID);
    void removeAllListeners();

    // Pausing and ordering.
    void pauseListenersForNode(Node* target, bool recursive = false);
    void resumeListenersForNode(Node* target, bool recursive = false);
    // The node's (or a descendant's) z order changed: re-sort its listeners' IDs lazily.
    void markNodeDirty(Node* node);

    // Delivery.
    void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
    bool isEnabled() const { return _isEnabled; }
    void dispatchEvent(Event* event);
    // Builds an EventCustom with the name and user data and dispatches it.
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

    // Inspection, for the engine's own checks.
    bool hasEventListener(const EventListener::ListenerID& listenerID) const;
    bool isDispatching() const { return _inDispatch > 0; }

private:
    enum DirtyFlag : uint32_t { NONE = 0, FIXED_PRIORITY = 1, SCENE_GRAPH_PRIORITY = 2, ALL = 3 };
    using Step = std::function<bool(EventListener*)>;

    void addListener(EventListener* listener);
    void forceAddListener(EventListener* listener);
    EventListenerVector* getListeners(const EventListener::ListenerID& listenerID) const;
    void setDirty(const EventListener::ListenerID& listenerID, uint32_t flag);
    void associateNodeAndListener(Node* node, EventListener* listener);
    void dissociateNodeAndListener(Node* node, EventListener* listener);
    bool removeListenerFromEntry(EventListenerVector* listeners, EventListener* listener);
    void dropEntryIfEmpty(const EventListener::ListenerID& listenerID);
    void queuePendingRemoval(EventListener* listener);

    static bool isEligible(const EventListener* listener);
    void dispatchEventToListeners(EventListenerVector* listeners, const Step& onEvent);
    void dispatchTouchEventToListeners(EventListenerVector* listeners, const Step& onEvent);
    bool walkFixedPhase(EventListenerVector* listeners, bool negatives, ptrdiff_t* resumeAt,
                        const Step& onEvent);
    bool walkCameras(EventListenerVector* listeners, const Step& onEvent);
    void dispatchTouchEvent(EventTouch* event);
    void dispatchOneByOne(EventTouch* event, bool bothKinds, std::vector<Touch*>* mutableTouches);
    bool oneByOneStep(EventListener* listener, EventTouch* event, Touch* touch, bool bothKinds,
                      std::vector<Touch*>* mutableTouches, size_t cursor, bool* swallowed);
    bool allAtOnceStep(EventListener* listener, EventTouch* event, const std::vector<Touch*>& touches);
    const EventListener::ListenerID& listenerIDForEvent(Event* event) const;

    void updateDirtyFlagForSceneGraph();
    void sortEventListeners(const EventListener::ListenerID& listenerID);
    void sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID);
    void sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID, Node* rootNode);
    void visitTarget(Node* node, bool isRootNode);

    void updateListeners(Event* event);
    void purgeUnregistered(const EventListener::ListenerID& listenerID);
    void releasePendingRemovals();

    std::unordered_map<EventListener::ListenerID, EventListenerVector*> _listenerMap;
    std::unordered_map<EventListener::ListenerID, uint32_t> _priorityDirtyFlagMap;
    std::unordered_map<Node*, std::vector<EventListener*>*> _nodeListenersMap;
    std::unordered_map<Node*, int> _nodePriorityMap;
    std::unordered_map<float, std::vector<Node*>> _globalZOrderNodeMap;
    std::vector<EventListener*> _toAddedListeners;
    std::vector<EventListener*> _toRemovedListeners;
    std::set<Node*> _dirtyNodes;
    int _inDispatch = 0;
    bool _isEnabled = false;
    int _nodePriorityIndex = 0;
    std::set<std::string> _internalCustomListenerIDs;
};

}  // namespace ge2d
