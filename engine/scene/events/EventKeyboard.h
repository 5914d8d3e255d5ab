#pragma once
// A key going down or coming up. The engine does not interpret key codes; the game reacts to
// the device's back key (KEY_BACK, 6), which the platform also sends for Escape.

#include "scene/events/Event.h"

namespace ge2d {

class EventKeyboard : public Event {
public:
    enum class KeyCode : int32_t {
        KEY_NONE = 0,
        KEY_PAUSE = 1,
        KEY_SCROLL_LOCK = 2,
        KEY_PRINT = 3,
        KEY_SYSREQ = 4,
        KEY_BREAK = 5,
        KEY_BACK = 6,
        KEY_ESCAPE = KEY_BACK,
    };

    EventKeyboard(KeyCode keyCode, bool isPressed)
        : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed) {}

    KeyCode getKeyCode() const { return _keyCode; }
    bool isPressed() const { return _isPressed; }

private:
    KeyCode _keyCode;
    bool _isPressed;
};

}  // namespace ge2d
