#pragma once
// Event: what an event source hands to the dispatcher. Sources own their events (often one
// reused member); the dispatcher never retains them.

#include <cstdint>

#include "core/base/Ref.h"

namespace ge2d {

class Node;

class Event : public Ref {
public:
    enum class Type : int32_t {
        TOUCH = 0,
        KEYBOARD = 1,
        ACCELERATION = 2,
        MOUSE = 3,
        FOCUS = 4,
        GAME_CONTROLLER = 5,
        CUSTOM = 6,
    };

    explicit Event(Type type) : _type(type) {}

    Type getType() const { return _type; }
    // Ends the dispatch of this event after the current listener.
    void stopPropagation() { _isStopped = true; }
    bool isStopped() const { return _isStopped; }
    // The node of the listener being called, or null for a listener without one.
    Node* getCurrentTarget() const { return _currentTarget; }

protected:
    friend class EventDispatcher;
    void setCurrentTarget(Node* target) { _currentTarget = target; }

    Type _type;
    bool _isStopped = false;
    Node* _currentTarget = nullptr;
};

}  // namespace ge2d
