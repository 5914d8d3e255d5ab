#pragma once
// Keyboard listener: onKeyPressed for a key going down, onKeyReleased for one coming up.

#include <functional>

#include "scene/events/EventKeyboard.h"
#include "scene/events/EventListener.h"

namespace ge2d {

class EventListenerKeyboard : public EventListener {
public:
    static inline const std::string LISTENER_ID = "__ge_keyboard";

    using KeyCallback = std::function<void(EventKeyboard::KeyCode, Event*)>;

    static EventListenerKeyboard* create();

    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    KeyCallback onKeyPressed;
    KeyCallback onKeyReleased;

    EventListenerKeyboard() = default;
    bool init();
};

}  // namespace ge2d
