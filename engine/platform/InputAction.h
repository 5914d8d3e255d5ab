#pragma once
// One thing the platform asks of the engine: a touch phase, a key, a life-cycle step, typed
// text, an accelerometer sample, a screenshot. Window events and input scripts both become
// these, so one executor (PlatformHost) serves the window and the headless runs.

#include <cstdint>
#include <string>

namespace ge2d::platform {

struct InputAction {
    enum class Kind {
        TOUCH_BEGIN,
        TOUCH_MOVE,
        TOUCH_END,
        TOUCH_CANCEL,
        CANCEL_ALL_TOUCHES,  // the window lost focus: no end will come for live touches
        KEY_BACK,            // the device's back key; `pressed` tells down or up
        TEXT_INSERT,         // committed text (UTF-8)
        TEXT_MARK,           // uncommitted text of an input method
        DELETE_BACKWARD,
        ENTER_BACKGROUND,
        ENTER_FOREGROUND,
        QUIT,             // background, then terminate
        ACCELERATION,     // x, y, z in `x`, `y`, `z`
        SCREENSHOT,       // write the last frame to `text`
        LAYOUT,           // write the layout record of the frame under the base name `text`
        INTERRUPT_BEGIN,  // the audio session is interrupted (the window lost focus)
        INTERRUPT_END,    // the interruption is over
    };

    Kind kind = Kind::QUIT;
    intptr_t touchId = 0;
    // Touches: view points, origin top left. Design-coordinate input is converted by the
    // executor when it runs, since the mapping depends on the design resolution then.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool inDesignUnits = false;
    bool pressed = false;
    std::string text;

    bool operator==(const InputAction& o) const {
        return kind == o.kind && touchId == o.touchId && x == o.x && y == o.y && z == o.z &&
               inDesignUnits == o.inDesignUnits && pressed == o.pressed && text == o.text;
    }
};

}  // namespace ge2d::platform
