// Index: EventListenerVector; construction; registration; removal; pausing and ordering;
// delivery (plain walk, camera walk, touches); sorting; end-of-dispatch updates.

#include "scene/events/EventDispatcher.h"

#include <algorithm>

#include "scene/events/EventCustom.h"
#include "scene/events/EventListenerAcceleration.h"
#include "scene/events/EventListenerCustom.h"
#include "scene/events/EventListenerKeyboard.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/EventTouch.h"
#include "scene/events/EventType.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneServices.h"

namespace ge2d {

namespace {
// Null both when no host is set and when the host has no running scene, so callers need only one
// check. Sorting then waits, and the camera walk is skipped.
Scene* runningScene() {
    const SceneHost* host = sceneServices().host;
    return host ? host->getRunningScene() : nullptr;
}
}  // namespace

namespace {
constexpr size_t kListenerListCapacity = 100;
constexpr size_t kPendingCapacity = 50;
// listenerIDForEvent returns a reference, so its default case needs a string that outlives the
// call.
const std::string kNoListenerID;

// Erases the first occurrence; true when there was one.
bool eraseOne(std::vector<EventListener*>* list, EventListener* listener) {
    // releasePendingRemovals passes list pointers straight from the getters, and either list may
    // not exist.
    if (!list) return false;
    auto it = std::find(list->begin(), list->end(), listener);
    if (it == list->end()) return false;
    list->erase(it);
    return true;
}

bool contains(const std::vector<EventListener*>& list, const EventListener* listener) {
    return std::find(list.begin(), list.end(), listener) != list.end();
}

// Relies on the list being in ascending priority order, because it stops at the first non-negative
// entry. For priorities -5, -1, 2 it returns 2, which is the index where the positive part begins.
ptrdiff_t countNegativePriorities(const std::vector<EventListener*>& fixed) {
    ptrdiff_t count = 0;
    while (count < static_cast<ptrdiff_t>(fixed.size()) &&
           fixed[static_cast<size_t>(count)]->getFixedPriority() < 0)
        ++count;
    return count;
}

// Keeps a scope's depth count balanced on every return path.
class DispatchGuard {
public:
    explicit DispatchGuard(int& count) : _count(count) { ++_count; }
    ~DispatchGuard() { --_count; }
    // A copy would decrement the same counter a second time when destroyed, and the depth would no
    // longer match the dispatches still running.
    DispatchGuard(const DispatchGuard&) = delete;
    DispatchGuard& operator=(const DispatchGuard&) = delete;

private:
    int& _count;
};
}  // namespace

// --- EventListenerVector ----------------------------------------------------------------

EventListenerVector::~EventListenerVector() {
    // Frees only the vectors. The references held by their entries have to be released before
    // this, as the removal methods do.
    delete _sceneGraphListeners;
    delete _fixedListeners;
}

size_t EventListenerVector::size() const {
    return (_sceneGraphListeners ? _sceneGraphListeners->size() : 0) +
           (_fixedListeners ? _fixedListeners->size() : 0);
}

bool EventListenerVector::empty() const {
    return (!_sceneGraphListeners || _sceneGraphListeners->empty()) &&
           (!_fixedListeners || _fixedListeners->empty());
}

void EventListenerVector::push_back(EventListener* listener) {
    // Priority 0 is what marks a listener as scene-graph ordered, which is why fixed registration
    // refuses 0. The reference to the member pointer lets the code below store a newly created
    // list in the right member.
    List*& list = listener->getFixedPriority() == 0 ? _sceneGraphListeners : _fixedListeners;
    if (!list) {
        list = new List();
        list->reserve(kListenerListCapacity);
    }
    list->push_back(listener);
}

void EventListenerVector::clearSceneGraphListeners() {
    delete _sceneGraphListeners;
    _sceneGraphListeners = nullptr;
}

void EventListenerVector::clearFixedListeners() {
    delete _fixedListeners;
    _fixedListeners = nullptr;
    // The index describes the list that was just deleted. Going back to 0 keeps it valid for a
    // fixed list created later.
    _gt0Index = 0;
}

// --- construction -----------------------------------------------------------------------

EventDispatcher::EventDispatcher() {
    _toAddedListeners.reserve(kPendingCapacity);
    _toRemovedListeners.reserve(kPendingCapacity);
    // Listeners under these IDs survive removeAllListeners, which skips every ID in this set.
    _internalCustomListenerIDs.insert(EVENT_COME_TO_FOREGROUND);
    _internalCustomListenerIDs.insert(EVENT_COME_TO_BACKGROUND);
    _internalCustomListenerIDs.insert(EVENT_RENDERER_RECREATED);
}

EventDispatcher::~EventDispatcher() {
    // Forget the internal IDs first so that everything goes.
    _internalCustomListenerIDs.clear();
    removeAllListeners();
    for (auto& entry : _nodeListenersMap) delete entry.second;
}

// --- registration -----------------------------------------------------------------------

void EventDispatcher::addListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    GE_ASSERT(listener && node, "scene-graph registration needs a listener and a node");
    if (!listener || !node || !listener->checkAvailable()) return;
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    addListener(listener);
}

void EventDispatcher::addListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    GE_ASSERT(listener && fixedPriority != 0, "fixed registration needs a listener and a non-zero priority");
    if (!listener || fixedPriority == 0 || !listener->checkAvailable()) return;
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    // Fixed listeners have no node whose resume could clear the flag, so it has to be cleared at
    // registration.
    listener->setPaused(false);
    addListener(listener);
}

// Registers at fixed priority 1, so the callback runs after the negative fixed listeners and the
// scene-graph listeners of the same name, and is skipped if one of those stops the event.
EventListenerCustom* EventDispatcher::addCustomListener(const std::string& eventName,
                                                        const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    if (listener && listener->checkAvailable()) {
        listener->setAssociatedNode(nullptr);
        listener->setFixedPriority(1);
        listener->setRegistered(true);
        listener->setPaused(false);
        addListener(listener);
    }
    return listener;
}

void EventDispatcher::addListener(EventListener* listener) {
    // This one reference belongs to whichever list holds the listener. It moves from
    // _toAddedListeners to the ID's list without another retain, and each removal path gives it
    // back with one release.
    listener->retain();
    // The walks index the live lists, so an insertion during a dispatch waits until
    // updateListeners runs at the outermost level. A listener added from a callback therefore does
    // not see the event being delivered.
    if (_inDispatch > 0)
        _toAddedListeners.push_back(listener);
    else
        forceAddListener(listener);
}

void EventDispatcher::forceAddListener(EventListener* listener) {
    const auto& listenerID = listener->getListenerID();
    // operator[] inserts a null pointer for a new ID, and the reference lets the next line fill
    // that slot in place.
    EventListenerVector*& listeners = _listenerMap[listenerID];
    if (!listeners) listeners = new EventListenerVector();
    listeners->push_back(listener);

    if (listener->getFixedPriority() == 0) {
        setDirty(listenerID, SCENE_GRAPH_PRIORITY);
        Node* node = listener->getAssociatedNode();
        associateNodeAndListener(node, listener);
        // The node may have started running before this listener arrived, so nothing else would
        // resume it. The call covers the whole node: its other listeners are unpaused too, and the
        // node is marked for reordering.
        if (node->isRunning()) resumeListenersForNode(node);
    } else {
        setDirty(listenerID, FIXED_PRIORITY);
    }
}

EventListenerVector* EventDispatcher::getListeners(const EventListener::ListenerID& listenerID) const {
    auto it = _listenerMap.find(listenerID);
    return it == _listenerMap.end() ? nullptr : it->second;
}

bool EventDispatcher::hasEventListener(const EventListener::ListenerID& listenerID) const {
    return getListeners(listenerID) != nullptr;
}

// Flags accumulate until sortEventListeners consumes them, so many changes between two dispatches
// of an ID cost one sort.
void EventDispatcher::setDirty(const EventListener::ListenerID& listenerID, uint32_t flag) {
    _priorityDirtyFlagMap[listenerID] |= flag;
}

void EventDispatcher::associateNodeAndListener(Node* node, EventListener* listener) {
    std::vector<EventListener*>*& list = _nodeListenersMap[node];
    if (!list) list = new std::vector<EventListener*>();
    list->push_back(listener);
}

// Deletes the node's vector along with its last listener. A caller looping over that vector must
// work on a copy, as removeListenersForNode does.
void EventDispatcher::dissociateNodeAndListener(Node* node, EventListener* listener) {
    auto it = _nodeListenersMap.find(node);
    if (it == _nodeListenersMap.end()) return;
    eraseOne(it->second, listener);
    if (it->second->empty()) {
        delete it->second;
        _nodeListenersMap.erase(it);
    }
}

// --- removal ----------------------------------------------------------------------------

void EventDispatcher::queuePendingRemoval(EventListener* listener) {
    // A second removal within the same dispatch must not queue a second release.
    if (!contains(_toRemovedListeners, listener)) _toRemovedListeners.push_back(listener);
}

// Removes the listener from one ID's lists (scene graph first); true on a hit.
bool EventDispatcher::removeListenerFromEntry(EventListenerVector* listeners, EventListener* listener) {
    struct Candidate {
        EventListenerVector::List* list;
        uint32_t flag;
    };
    const Candidate candidates[] = {{listeners->getSceneGraphPriorityListeners(), SCENE_GRAPH_PRIORITY},
                                    {listeners->getFixedPriorityListeners(), FIXED_PRIORITY}};
    for (const auto& candidate : candidates) {
        if (!candidate.list) continue;
        auto it = std::find(candidate.list->begin(), candidate.list->end(), listener);
        if (it == candidate.list->end()) continue;
        // Keeps the listener alive to the end of this block. The release after the erase may drop
        // the last other reference, and getListenerID is still read after it.
        listener->retain();
        listener->setRegistered(false);
        // Breaking the link at once, even during a dispatch, means the listener holds no pointer
        // to a node that may be destroyed before the dispatch ends.
        if (Node* node = listener->getAssociatedNode()) {
            dissociateNodeAndListener(node, listener);
            listener->setAssociatedNode(nullptr);
        }
        // Outside a dispatch the entry goes now, together with the list's reference. Inside one,
        // erasing would shift the entries under a running walk, so the listener stays in place,
        // unregistered, and isEligible passes over it.
        if (_inDispatch == 0) {
            candidate.list->erase(it);
            listener->release();
        } else {
            queuePendingRemoval(listener);
        }
        // An erase leaves the order intact but can make the negative count stale. With priorities
        // -3, -1, 4 the index is 2; after -3 is removed it should be 1, and the sort before the
        // next dispatch of this ID recomputes it.
        setDirty(listener->getListenerID(), candidate.flag);
        listener->release();
        return true;
    }
    return false;
}

// The dirty flags go with the entry, so no sort is left pending for an ID without lists.
void EventDispatcher::dropEntryIfEmpty(const EventListener::ListenerID& listenerID) {
    auto it = _listenerMap.find(listenerID);
    if (it == _listenerMap.end() || !it->second->empty()) return;
    _priorityDirtyFlagMap.erase(listenerID);
    delete it->second;
    _listenerMap.erase(it);
}

void EventDispatcher::removeListener(EventListener* listener) {
    if (!listener) return;
    bool found = false;
    // The IDs are copied because dropEntryIfEmpty can erase map entries inside the loop. The
    // search covers every ID instead of trusting the listener's own, and stops at the first hit.
    std::vector<EventListener::ListenerID> ids;
    ids.reserve(_listenerMap.size());
    for (const auto& entry : _listenerMap) ids.push_back(entry.first);
    for (const auto& id : ids) {
        EventListenerVector* listeners = getListeners(id);
        if (!listeners) continue;
        found = removeListenerFromEntry(listeners, listener);
        // An entry is never dropped while its lists are being walked: a walked list is
        // not empty, since removals during a dispatch only mark.
        dropEntryIfEmpty(id);
        if (found) return;
    }
    // A listener added earlier in the same dispatch is in no ID list yet. Taking it out of the
    // queue cancels the addition, and the release returns the reference taken by addListener.
    auto it = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
    if (it != _toAddedListeners.end()) {
        listener->setRegistered(false);
        _toAddedListeners.erase(it);
        listener->release();
    }
}

void EventDispatcher::removeListenersForNode(Node* target, bool recursive) {
    // Both containers are keyed by the node's address, so the entries must go before the node
    // does. Otherwise a later sort or dirty pass could meet a stale pointer.
    _nodePriorityMap.erase(target);
    _dirtyNodes.erase(target);
    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end()) {
        // Each removeListener call edits this vector through dissociateNodeAndListener, and the
        // last one deletes it, so the loop needs its own copy.
        std::vector<EventListener*> copy = *it->second;
        for (EventListener* listener : copy) removeListener(listener);
    }
    // Queued listeners are not in _nodeListenersMap, since forceAddListener is what puts them
    // there. They are found by comparing their node instead.
    for (auto pending = _toAddedListeners.begin(); pending != _toAddedListeners.end();) {
        EventListener* listener = *pending;
        if (listener->getAssociatedNode() == target) {
            listener->setAssociatedNode(nullptr);
            listener->setRegistered(false);
            pending = _toAddedListeners.erase(pending);
            listener->release();
        } else {
            ++pending;
        }
    }
    if (recursive) {
        for (Node* child : target->getChildren()) removeListenersForNode(child, true);
    }
}

void EventDispatcher::removeListenersForListenerID(const EventListener::ListenerID& listenerID) {
    auto it = _listenerMap.find(listenerID);
    if (it != _listenerMap.end()) {
        EventListenerVector* listeners = it->second;
        for (EventListenerVector::List* list :
             {listeners->getSceneGraphPriorityListeners(), listeners->getFixedPriorityListeners()}) {
            if (!list) continue;
            // References are collected first and released only after the list is cleared, so a
            // listener destroyed by its release is no longer reachable through the list.
            std::vector<EventListener*> released;
            for (EventListener* listener : *list) {
                listener->setRegistered(false);
                if (Node* node = listener->getAssociatedNode()) {
                    dissociateNodeAndListener(node, listener);
                    listener->setAssociatedNode(nullptr);
                }
                // During a dispatch the vectors stay whole because a walk may be indexing them.
                // The listeners are only marked unregistered and cut from their nodes, which is
                // enough for isEligible to refuse them.
                if (_inDispatch == 0) released.push_back(listener);
            }
            if (_inDispatch == 0) {
                list->clear();
                for (EventListener* listener : released) listener->release();
            }
        }
        _priorityDirtyFlagMap.erase(listenerID);
        if (_inDispatch == 0) {
            delete listeners;
            _listenerMap.erase(listenerID);
        }
    }
    // Also cancels additions queued under this ID. Without this they would enter the lists when
    // the dispatch ends, after the caller had asked for the ID to be emptied.
    for (auto pending = _toAddedListeners.begin(); pending != _toAddedListeners.end();) {
        EventListener* listener = *pending;
        if (listener->getListenerID() == listenerID) {
            listener->setRegistered(false);
            pending = _toAddedListeners.erase(pending);
            listener->release();
        } else {
            ++pending;
        }
    }
}

void EventDispatcher::removeAllListeners() {
    bool internalIDFound = false;
    // Collected up front because removeListenersForListenerID erases entries from the map being
    // read here.
    std::vector<EventListener::ListenerID> ids;
    for (const auto& entry : _listenerMap) {
        if (_internalCustomListenerIDs.count(entry.first))
            internalIDFound = true;
        else
            ids.push_back(entry.first);
    }
    for (const auto& id : ids) removeListenersForListenerID(id);
    if (_inDispatch == 0 && !internalIDFound) {
        // Only emptied entries can be left here.
        for (auto& entry : _listenerMap) delete entry.second;
        _listenerMap.clear();
    }
}

// --- pausing and ordering -----------------------------------------------------------------

void EventDispatcher::pauseListenersForNode(Node* target, bool recursive) {
    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end()) {
        for (EventListener* listener : *it->second) listener->setPaused(true);
    }
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) listener->setPaused(true);
    }
    if (recursive) {
        for (Node* child : target->getChildren()) pauseListenersForNode(child, true);
    }
}

void EventDispatcher::resumeListenersForNode(Node* target, bool recursive) {
    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end()) {
        for (EventListener* listener : *it->second) listener->setPaused(false);
    }
    // Listeners still queued for this node are not in _nodeListenersMap, so their flag is changed
    // through the queue.
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) listener->setPaused(false);
    }
    // Marks the whole subtree even when recursive is false, because the descendants' places in the
    // drawing order depend on this node's place.
    markNodeDirty(target);
    if (recursive) {
        for (Node* child : target->getChildren()) resumeListenersForNode(child, true);
    }
}

// Only records nodes, and only those with listeners. The next dispatch turns them into dirty
// flags, so repeated marking before then costs set insertions but no sorting.
void EventDispatcher::markNodeDirty(Node* node) {
    if (_nodeListenersMap.count(node)) _dirtyNodes.insert(node);
    for (Node* child : node->getChildren()) markNodeDirty(child);
}

// --- delivery ---------------------------------------------------------------------------

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData) {
    // The event lives on this stack frame, so listeners must not keep a pointer to it after their
    // callback returns. The user data is passed through as a bare pointer and stays the caller's
    // to manage.
    EventCustom event(eventName);
    event.setUserData(optionalUserData);
    dispatchEvent(&event);
}

// Touch events have no case because they serve two listener IDs and take their own path in
// dispatchEvent. For custom events the result refers into the event itself and is valid only as
// long as the event is.
const EventListener::ListenerID& EventDispatcher::listenerIDForEvent(Event* event) const {
    switch (event->getType()) {
        case Event::Type::KEYBOARD:
            return EventListenerKeyboard::LISTENER_ID;
        case Event::Type::ACCELERATION:
            return EventListenerAcceleration::LISTENER_ID;
        case Event::Type::MOUSE:
            return MOUSE_LISTENER_ID;
        case Event::Type::FOCUS:
            return FOCUS_LISTENER_ID;
        case Event::Type::GAME_CONTROLLER:
            return CONTROLLER_LISTENER_ID;
        case Event::Type::CUSTOM:
            return static_cast<EventCustom*>(event)->getEventName();
        default:
            return kNoListenerID;
    }
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!_isEnabled) return;
    // Must come before any sorting, since it turns the nodes marked since the last dispatch into
    // the per-ID flags that sortEventListeners reads.
    updateDirtyFlagForSceneGraph();
    // Counts nested dispatches, because a callback may dispatch again. While the count is above
    // zero, additions queue and removals only mark.
    DispatchGuard depth(_inDispatch);

    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }
    const EventListener::ListenerID& listenerID = listenerIDForEvent(event);
    sortEventListeners(listenerID);
    if (EventListenerVector* listeners = getListeners(listenerID)) {
        auto onEvent = [event](EventListener* listener) {
            event->setCurrentTarget(listener->getAssociatedNode());
            if (listener->getOnEvent()) listener->getOnEvent()(event);
            return event->isStopped();
        };
        // Mouse events share the camera walk with touches, so a scene-graph listener is offered
        // the event for each visible camera that sees its node, with Camera::_visitingCamera set
        // during the call.
        if (event->getType() == Event::Type::MOUSE)
            dispatchTouchEventToListeners(listeners, onEvent);
        else
            dispatchEventToListeners(listeners, onEvent);
    }
    updateListeners(event);
}

bool EventDispatcher::isEligible(const EventListener* listener) {
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

// Fixed list, negatives (positions before the first non-negative index) or the rest.
// resumeAt receives where the negative phase ended. True when a step stopped the walk.
bool EventDispatcher::walkFixedPhase(EventListenerVector* listeners, bool negatives, ptrdiff_t* resumeAt,
                                     const Step& onEvent) {
    EventListenerVector::List* fixed = listeners->getFixedPriorityListeners();
    if (!fixed) return false;
    size_t i = negatives ? 0 : static_cast<size_t>(*resumeAt);
    // The end is fixed before the walk starts, and the loop also checks the current size. For
    // priorities -2, -1, 3 the index is 2: the negative phase covers positions 0 and 1, stores 2
    // in resumeAt, and the later phase starts there.
    const size_t end =
        negatives ? std::min(static_cast<size_t>(listeners->getGt0Index()), fixed->size()) : fixed->size();
    for (; i < end && i < fixed->size(); ++i) {
        EventListener* listener = (*fixed)[i];
        // Eligibility is tested just before each call, so a listener paused, disabled or removed
        // by an earlier callback in this walk is skipped.
        if (isEligible(listener) && onEvent(listener)) return true;
    }
    if (negatives) *resumeAt = static_cast<ptrdiff_t>(i);
    return false;
}

// Runs three phases: negative fixed priorities, the scene-graph list, then the positive ones. With
// fixed listeners at -2 and 5, the one at -2 comes before all node listeners and the one at 5
// after them. A step returning true ends the remaining phases too.
void EventDispatcher::dispatchEventToListeners(EventListenerVector* listeners, const Step& onEvent) {
    ptrdiff_t resumeAt = 0;
    if (walkFixedPhase(listeners, true, &resumeAt, onEvent)) return;
    if (EventListenerVector::List* sceneGraph = listeners->getSceneGraphPriorityListeners()) {
        for (size_t i = 0; i < sceneGraph->size(); ++i) {
            EventListener* listener = (*sceneGraph)[i];
            if (isEligible(listener) && onEvent(listener)) return;
        }
    }
    walkFixedPhase(listeners, false, &resumeAt, onEvent);
}

// Differs from dispatchEventToListeners in the middle phase, which goes camera by camera. Without
// a running scene that phase is skipped, while both fixed phases still run.
void EventDispatcher::dispatchTouchEventToListeners(EventListenerVector* listeners, const Step& onEvent) {
    ptrdiff_t resumeAt = 0;
    if (walkFixedPhase(listeners, true, &resumeAt, onEvent)) return;
    if (walkCameras(listeners, onEvent)) return;
    walkFixedPhase(listeners, false, &resumeAt, onEvent);
}

// The scene-graph phase of the camera walk: the cameras from last to first, each offered to
// the listeners whose node it can see. True when a step stopped the walk.
bool EventDispatcher::walkCameras(EventListenerVector* listeners, const Step& onEvent) {
    EventListenerVector::List* sceneGraph = listeners->getSceneGraphPriorityListeners();
    Scene* scene = runningScene();
    if (!sceneGraph || !scene) return false;

    // Enabled and paused states are read once, before the first camera. Inside the walk only the
    // registration and the node are checked again.
    std::vector<EventListener*> eligible;
    eligible.reserve(sceneGraph->size());
    for (EventListener* listener : *sceneGraph) {
        if (isEligible(listener)) eligible.push_back(listener);
    }
    // Retained for the walk: a callback may remove a camera from the tree.
    Vector<Camera*> cameras;
    for (Camera* camera : scene->getCameras()) cameras.pushBack(camera);

    bool stopped = false;
    for (auto it = cameras.rbegin(); it != cameras.rend() && !stopped; ++it) {
        Camera* camera = *it;
        if (!camera->isVisible()) continue;
        Camera::_visitingCamera = camera;
        const uint16_t cameraFlag = static_cast<uint16_t>(camera->getCameraFlag());
        for (EventListener* listener : eligible) {
            // A listener removed earlier in this walk has lost its node (and the node may be
            // gone): it is skipped, never read through.
            Node* node = listener->getAssociatedNode();
            if (!listener->isRegistered() || !node) continue;
            // The mask test decides which cameras offer this listener the event. A node whose mask
            // matches two visible cameras gets two calls, unless a step stops the walk in between.
            if ((node->getCameraMask() & cameraFlag) == 0) continue;
            if (onEvent(listener)) {
                stopped = true;
                break;
            }
        }
    }
    // The loops are left by break and by condition, not by return, so this reset also runs when a
    // step stops the walk.
    Camera::_visitingCamera = nullptr;
    return stopped;
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    const auto& oneByOneID = EventListenerTouchOneByOne::LISTENER_ID;
    const auto& allAtOnceID = EventListenerTouchAllAtOnce::LISTENER_ID;
    sortEventListeners(oneByOneID);
    sortEventListeners(allAtOnceID);
    const bool hasOneByOne = getListeners(oneByOneID) != nullptr;
    const bool hasAllAtOnce = getListeners(allAtOnceID) != nullptr;
    if (!hasOneByOne && !hasAllAtOnce) return;

    const bool bothKinds = hasOneByOne && hasAllAtOnce;
    // The working list for the second stage. The one-by-one stage takes swallowed touches out of
    // it, and the all-at-once listeners get what remains, or no call at all if nothing does.
    std::vector<Touch*> mutableTouches = event->getTouches();

    if (hasOneByOne) {
        dispatchOneByOne(event, bothKinds, &mutableTouches);
        if (event->isStopped()) return;
    }
    // Looked up again: a callback above may have dropped an emptied entry.
    EventListenerVector* allAtOnce = getListeners(allAtOnceID);
    if (allAtOnce && !mutableTouches.empty()) {
        const std::vector<Touch*> touches = mutableTouches;
        dispatchTouchEventToListeners(
            allAtOnce, [&](EventListener* listener) { return allAtOnceStep(listener, event, touches); });
        // allAtOnceStep has already run updateListeners for a stopped event, so the call below is
        // for the normal end only.
        if (event->isStopped()) return;
    }
    updateListeners(event);
}

void EventDispatcher::dispatchOneByOne(EventTouch* event, bool bothKinds,
                                       std::vector<Touch*>* mutableTouches) {
    const std::vector<Touch*> originalTouches = event->getTouches();
    // Index of the current touch within mutableTouches. With touches A, B, C and A swallowed, the
    // list becomes B, C and the cursor stays at 0, which is now B. If B is not swallowed the
    // cursor moves to 1, where C is.
    size_t cursor = 0;
    for (Touch* touch : originalTouches) {
        EventListenerVector* oneByOne = getListeners(EventListenerTouchOneByOne::LISTENER_ID);
        if (!oneByOne) return;
        bool swallowed = false;
        dispatchTouchEventToListeners(oneByOne, [&](EventListener* listener) {
            return oneByOneStep(listener, event, touch, bothKinds, mutableTouches, cursor, &swallowed);
        });
        if (event->isStopped()) return;
        if (!swallowed) ++cursor;
    }
}

bool EventDispatcher::oneByOneStep(EventListener* base, EventTouch* event, Touch* touch, bool bothKinds,
                                   std::vector<Touch*>* mutableTouches, size_t cursor, bool* swallowed) {
    // The cast relies on the list for this ID holding only one-by-one listeners. allAtOnceStep
    // makes the same assumption for its own ID.
    auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
    if (!listener->isRegistered()) return false;
    event->setCurrentTarget(listener->getAssociatedNode());

    bool claimed = false;
    auto& claimedTouches = listener->_claimedTouches;
    const auto code = event->getEventCode();
    if (code == EventTouch::EventCode::BEGAN) {
        // A listener without onTouchBegan can never claim a touch, and so never gets its later
        // phases either.
        if (listener->onTouchBegan) {
            claimed = listener->onTouchBegan(touch, event);
            // The callback may have removed this listener, in which case no claim is recorded.
            if (claimed && listener->isRegistered()) claimedTouches.push_back(touch);
        }
    } else if (std::find(claimedTouches.begin(), claimedTouches.end(), touch) != claimedTouches.end()) {
        claimed = true;
        const auto& callback = code == EventTouch::EventCode::MOVED   ? listener->onTouchMoved
                               : code == EventTouch::EventCode::ENDED ? listener->onTouchEnded
                                                                      : listener->onTouchCancelled;
        if (callback) callback(touch, event);
        // A claim lasts through any number of moves and ends with ended or cancelled. The touch is
        // searched for again because the callback may have changed the vector.
        if (code != EventTouch::EventCode::MOVED && listener->isRegistered()) {
            auto it = std::find(claimedTouches.begin(), claimedTouches.end(), touch);
            if (it != claimedTouches.end()) claimedTouches.erase(it);
        }
    }

    if (event->isStopped()) {
        // The caller returns without updating once the event is stopped, so the deferred work is
        // done here. Returning true right after matters, because the update may erase from the
        // list being walked.
        updateListeners(event);
        return true;
    }
    if (claimed && listener->isRegistered() && listener->isSwallowTouches()) {
        // Taking the touch out matters only when all-at-once listeners exist to receive it.
        // Returning true below ends this touch's walk in either case, so later one-by-one
        // listeners do not see a swallowed touch.
        if (bothKinds && cursor < mutableTouches->size()) {
            mutableTouches->erase(mutableTouches->begin() + static_cast<ptrdiff_t>(cursor));
            *swallowed = true;
        }
        return true;
    }
    return false;
}

bool EventDispatcher::allAtOnceStep(EventListener* base, EventTouch* event,
                                    const std::vector<Touch*>& touches) {
    auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
    if (!listener->isRegistered()) return false;
    event->setCurrentTarget(listener->getAssociatedNode());
    const EventListenerTouchAllAtOnce::TouchesCallback* callback = nullptr;
    switch (event->getEventCode()) {
        case EventTouch::EventCode::BEGAN:
            callback = &listener->onTouchesBegan;
            break;
        case EventTouch::EventCode::MOVED:
            callback = &listener->onTouchesMoved;
            break;
        case EventTouch::EventCode::ENDED:
            callback = &listener->onTouchesEnded;
            break;
        case EventTouch::EventCode::CANCELLED:
            callback = &listener->onTouchesCancelled;
            break;
    }
    // The first test covers an event code outside the four cases, the second a callback the
    // listener never set.
    if (callback && *callback) (*callback)(touches, event);
    if (event->isStopped()) {
        updateListeners(event);
        return true;
    }
    return false;
}

// --- sorting ------------------------------------------------------------------------------

void EventDispatcher::updateDirtyFlagForSceneGraph() {
    for (Node* node : _dirtyNodes) {
        auto it = _nodeListenersMap.find(node);
        // The node may have lost its last listener after it was marked.
        if (it == _nodeListenersMap.end()) continue;
        for (EventListener* listener : *it->second) setDirty(listener->getListenerID(), SCENE_GRAPH_PRIORITY);
    }
    _dirtyNodes.clear();
}

void EventDispatcher::sortEventListeners(const EventListener::ListenerID& listenerID) {
    auto it = _priorityDirtyFlagMap.find(listenerID);
    if (it == _priorityDirtyFlagMap.end() || it->second == NONE) return;
    const uint32_t flags = it->second;
    // Cleared before sorting so that the branch without a scene can set its flag again and have it
    // last until a later dispatch.
    it->second = NONE;
    if (flags & FIXED_PRIORITY) sortEventListenersOfFixedPriority(listenerID);
    if (flags & SCENE_GRAPH_PRIORITY) {
        if (Scene* scene = runningScene())
            sortEventListenersOfSceneGraphPriority(listenerID, scene);
        else
            _priorityDirtyFlagMap[listenerID] = SCENE_GRAPH_PRIORITY;  // sort once a scene runs
    }
}

void EventDispatcher::sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID) {
    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners || !listeners->getFixedPriorityListeners()) return;
    auto* fixed = listeners->getFixedPriorityListeners();
    // Stable, so listeners of equal priority keep the order in which they were added.
    std::stable_sort(fixed->begin(), fixed->end(), [](const EventListener* a, const EventListener* b) {
        return a->getFixedPriority() < b->getFixedPriority();
    });
    // walkFixedPhase splits the list at this index, so it must be renewed whenever the list is
    // reordered.
    listeners->setGt0Index(countNegativePriorities(*fixed));
}

void EventDispatcher::sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID,
                                                             Node* rootNode) {
    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners || !listeners->getSceneGraphPriorityListeners()) return;
    // Numbers are rebuilt from scratch on each sort, because any node may have moved since the
    // last one.
    _nodePriorityIndex = 0;
    _nodePriorityMap.clear();
    visitTarget(rootNode, true);
    auto priorityOf = [this](const EventListener* listener) {
        auto it = _nodePriorityMap.find(listener->getAssociatedNode());
        // Numbering starts at 1, so a listener whose node is outside the running scene gets 0 and
        // sorts behind all those inside it.
        return it == _nodePriorityMap.end() ? 0 : it->second;
    };
    auto* sceneGraph = listeners->getSceneGraphPriorityListeners();
    // Descending, so the node drawn last, on top of the others, is asked first. Listeners on the
    // same node have equal numbers and keep their order of addition.
    std::stable_sort(
        sceneGraph->begin(), sceneGraph->end(),
        [&](const EventListener* a, const EventListener* b) { return priorityOf(a) > priorityOf(b); });
}

// Numbers the nodes that have listeners in drawing order (lower global z first).
void EventDispatcher::visitTarget(Node* node, bool isRootNode) {
    // The loops below need children in ascending local z: the first stops at the first
    // non-negative child and the second takes the rest. A parent with children at -1 and 2 and one
    // global z is numbered child -1 as 1, parent as 2, child 2 as 3.
    node->sortAllChildren();
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i)
        visitTarget(children.at(i), false);
    if (_nodeListenersMap.count(node)) _globalZOrderNodeMap[node->getGlobalZOrder()].push_back(node);
    for (; i < children.size(); ++i) visitTarget(children.at(i), false);

    // Only the outermost call assigns numbers, since the buckets are complete only once the whole
    // tree has been visited. A node with a higher global z comes after every node with a lower
    // one, wherever it sits in the tree.
    if (!isRootNode) return;
    std::vector<float> globalZOrders;
    globalZOrders.reserve(_globalZOrderNodeMap.size());
    for (const auto& bucket : _globalZOrderNodeMap) globalZOrders.push_back(bucket.first);
    std::sort(globalZOrders.begin(), globalZOrders.end());
    for (float globalZ : globalZOrders) {
        for (Node* n : _globalZOrderNodeMap[globalZ]) _nodePriorityMap[n] = ++_nodePriorityIndex;
    }
    _globalZOrderNodeMap.clear();
}

// --- end-of-dispatch updates ---------------------------------------------------------------

void EventDispatcher::updateListeners(Event* event) {
    // The dispatch that calls this counts as 1. A higher depth means an outer walk may still be
    // indexing the lists, so the changes wait for the outermost dispatch.
    if (_inDispatch > 1) return;
    if (event->getType() == Event::Type::TOUCH) {
        purgeUnregistered(EventListenerTouchOneByOne::LISTENER_ID);
        purgeUnregistered(EventListenerTouchAllAtOnce::LISTENER_ID);
    } else {
        purgeUnregistered(listenerIDForEvent(event));
    }
    // Entries emptied by the purge go before the queued additions arrive. An addition under the
    // same ID simply creates a new entry.
    for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
        if (it->second->empty()) {
            _priorityDirtyFlagMap.erase(it->first);
            delete it->second;
            it = _listenerMap.erase(it);
        } else {
            ++it;
        }
    }
    if (!_toAddedListeners.empty()) {
        std::vector<EventListener*> added;
        // Swapped out first, because forceAddListener can call resumeListenersForNode, which loops
        // over _toAddedListeners.
        added.swap(_toAddedListeners);
        for (EventListener* listener : added) forceAddListener(listener);
    }
    if (!_toRemovedListeners.empty()) releasePendingRemovals();
}

void EventDispatcher::purgeUnregistered(const EventListener::ListenerID& listenerID) {
    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners) return;
    auto purge = [this](EventListenerVector::List* list) {
        // Releases wait until the loop over the list is done, so nothing a final release sets off
        // can disturb the iterator.
        std::vector<EventListener*> dropped;
        for (auto it = list->begin(); it != list->end();) {
            if ((*it)->isRegistered()) {
                ++it;
                continue;
            }
            dropped.push_back(*it);
            it = list->erase(it);
        }
        for (EventListener* listener : dropped) {
            // The same listener may also be queued as a pending removal. Taking it off that queue
            // keeps the list's single reference from being released twice.
            auto pending = std::find(_toRemovedListeners.begin(), _toRemovedListeners.end(), listener);
            if (pending != _toRemovedListeners.end()) _toRemovedListeners.erase(pending);
            listener->release();
        }
    };
    if (auto* sceneGraph = listeners->getSceneGraphPriorityListeners()) {
        purge(sceneGraph);
        if (sceneGraph->empty()) listeners->clearSceneGraphListeners();
    }
    if (auto* fixed = listeners->getFixedPriorityListeners()) {
        purge(fixed);
        // Erasing keeps the remaining order, so a recount is enough and no sort is needed.
        listeners->setGt0Index(countNegativePriorities(*fixed));
        if (fixed->empty()) listeners->clearFixedListeners();
    }
}

// Covers removals under other IDs than the one just dispatched, which purgeUnregistered does not
// visit. For example, a touch callback may remove a keyboard listener: it was only marked then,
// and it leaves its list here.
void EventDispatcher::releasePendingRemovals() {
    std::vector<EventListener*> pending;
    pending.swap(_toRemovedListeners);
    for (EventListener* listener : pending) {
        EventListenerVector* listeners = getListeners(listener->getListenerID());
        // Each list entry holds one reference. A pending removal is always still in its list
        // here (entries are dropped only outside a dispatch), so nothing else is released.
        if (!listeners) continue;
        if (eraseOne(listeners->getSceneGraphPriorityListeners(), listener)) {
            listener->release();
            if (listeners->getSceneGraphPriorityListeners()->empty()) listeners->clearSceneGraphListeners();
        }
        if (eraseOne(listeners->getFixedPriorityListeners(), listener)) {
            listener->release();
            auto* fixed = listeners->getFixedPriorityListeners();
            // Listeners just added from the queue may sit unsorted at the end of this list, so the
            // count can be provisional. Their dirty flag makes the next dispatch of this ID sort
            // and count again before walking.
            listeners->setGt0Index(countNegativePriorities(*fixed));
            if (fixed->empty()) listeners->clearFixedListeners();
        }
    }
}

}  // namespace ge2d
