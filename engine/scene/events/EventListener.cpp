/*
 * Gives each listener kind its common starting state: init stores the callback, type and ID, and
 * checkAvailable tests whether that callback is set.
 */
#include "scene/events/EventListener.h"

namespace ge2d {

bool EventListener::checkAvailable() {
    return static_cast<bool>(_onEvent);
}

bool EventListener::init(Type type, const ListenerID& listenerID,
                         const std::function<void(Event*)>& callback) {
    _onEvent = callback;
    _type = type;
    _listenerID = listenerID;
    _isRegistered = false;
    _paused = true;
    _isEnabled = true;
    return true;
}

}  // namespace ge2d
