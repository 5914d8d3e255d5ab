/*
 * Routes one generic key event to the pressed or released callback, whichever matches the key's
 * state.
 */
#include "scene/events/EventListenerKeyboard.h"

namespace ge2d {

EventListenerKeyboard* EventListenerKeyboard::create() {
    return createListener<EventListenerKeyboard>();
}

bool EventListenerKeyboard::init() {
    auto onEvent = [this](Event* event) {
        auto* keyEvent = static_cast<EventKeyboard*>(event);
        // Chosen at delivery, since both members are assigned after create. With only
        // onKeyReleased set, a press selects the empty onKeyPressed and is ignored.
        const KeyCallback& callback = keyEvent->isPressed() ? onKeyPressed : onKeyReleased;
        if (callback) callback(keyEvent->getKeyCode(), event);
    };
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, onEvent);
}

bool EventListenerKeyboard::checkAvailable() {
    return onKeyPressed || onKeyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone() {
    auto* copy = create();
    if (!copy) return nullptr;
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

}  // namespace ge2d
