/*
 * Adapts the generic event callback to an accelerometer callback: init installs a lambda that
 * downcasts the event and forwards its reading.
 */
#include "scene/events/EventListenerAcceleration.h"

namespace ge2d {

EventListenerAcceleration* EventListenerAcceleration::create(const AccelerationCallback& callback) {
    return createListener<EventListenerAcceleration>(callback);
}

bool EventListenerAcceleration::init(const AccelerationCallback& callback) {
    auto onEvent = [this](Event* event) {
        auto* accEvent = static_cast<EventAcceleration*>(event);
        // The member is read through this at delivery, so reassigning it takes effect at once.
        if (onAccelerationEvent) onAccelerationEvent(&accEvent->_acc, event);
    };
    if (!EventListener::init(Type::ACCELERATION, LISTENER_ID, onEvent)) return false;
    onAccelerationEvent = callback;
    return true;
}

bool EventListenerAcceleration::checkAvailable() {
    return static_cast<bool>(onAccelerationEvent);
}

EventListenerAcceleration* EventListenerAcceleration::clone() {
    // Going through create binds the new lambda to the copy.
    return create(onAccelerationEvent);
}

}  // namespace ge2d
