/*
 * Wraps a typed custom-event callback in the generic event callback, using the event name as
 * listener ID so that only events under that name need the cast.
 */
#include "scene/events/EventListenerCustom.h"

#include "scene/events/EventCustom.h"

namespace ge2d {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const CustomCallback& callback) {
    return createListener<EventListenerCustom>(eventName, callback);
}

bool EventListenerCustom::init(const ListenerID& listenerId, const CustomCallback& callback) {
    _onCustomEvent = callback;
    auto onEvent = [this](Event* event) {
        if (_onCustomEvent) _onCustomEvent(static_cast<EventCustom*>(event));
    };
    return EventListener::init(Type::CUSTOM, listenerId, onEvent);
}

bool EventListenerCustom::checkAvailable() {
    // After init the wrapper is set even for an empty callback, so _onCustomEvent decides.
    return EventListener::checkAvailable() && _onCustomEvent;
}

EventListenerCustom* EventListenerCustom::clone() {
    return create(_listenerID, _onCustomEvent);
}

}  // namespace ge2d
