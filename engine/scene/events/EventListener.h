#pragma once
// EventListener: the base of every listener kind. A listener names the events it wants by its
// listener ID; the dispatcher keeps the registered / paused / priority / node state on it.

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "core/base/Ref.h"

namespace ge2d {

class Event;
class Node;

class EventListener : public Ref {
public:
    enum class Type : int32_t {
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        ACCELERATION = 5,
        CUSTOM = 8,
    };
    using ListenerID = std::string;

    // True when the listener has what it needs to be registered. The base form: the event
    // callback is set.
    virtual bool checkAvailable() = 0;
    // A new, unregistered listener of the same kind with copies of the callbacks; autoreleased.
    virtual EventListener* clone() = 0;

    const ListenerID& getListenerID() const { return _listenerID; }
    Type getType() const { return _type; }

    // A disabled listener stays registered and in its lists, but is skipped.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    // State the dispatcher keeps.
    void setPaused(bool paused) { _paused = paused; }
    bool isPaused() const { return _paused; }
    void setRegistered(bool registered) { _isRegistered = registered; }
    bool isRegistered() const { return _isRegistered; }
    // 0 means ordered by the scene graph.
    void setFixedPriority(int priority) { _fixedPriority = priority; }
    int getFixedPriority() const { return _fixedPriority; }
    void setAssociatedNode(Node* node) { _node = node; }
    Node* getAssociatedNode() const { return _node; }

    // The single entry through which non-touch events are delivered.
    const std::function<void(Event*)>& getOnEvent() const { return _onEvent; }

protected:
    EventListener() = default;
    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    std::function<void(Event*)> _onEvent;
    Type _type = Type::CUSTOM;
    ListenerID _listenerID;
    bool _isRegistered = false;
    int _fixedPriority = 0;
    Node* _node = nullptr;
    bool _paused = true;
    bool _isEnabled = true;
};

// Two-phase creation shared by the listener kinds: allocate, run the kind's init with args,
// and hand back an autoreleased object, or null when either step fails.
template <class T, class... Args>
T* createListener(Args&&... args) {
    T* listener = new (std::nothrow) T();
    if (listener && listener->init(std::forward<Args>(args)...)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

}  // namespace ge2d
