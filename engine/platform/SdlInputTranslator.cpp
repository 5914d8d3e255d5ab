/*
 * Maps each SDL event to zero or more input actions, appended to the caller's list in the order
 * they must be handled. translate picks a handler by event type, and the mouse and finger handlers
 * share one touch slot, _source: a press claims it when it is free, moves and releases count only
 * from the pointer that holds it, and the release frees it. Text events and editing keys pass only
 * while text input is active. Finger positions depend on the size given to setWindowSize, which
 * must be kept current.
 */
#include "platform/SdlInputTranslator.h"

namespace ge2d::platform {

namespace {

// For kinds that need no more than their name; the other fields keep their defaults.
InputAction simple(InputAction::Kind kind) {
    InputAction a;
    a.kind = kind;
    return a;
}

}  // namespace

void SdlInputTranslator::translate(const SDL_Event& event, std::vector<InputAction>* out) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            translateMouseButton(event.button, out);
            break;
        case SDL_MOUSEMOTION:
            translateMouseMotion(event.motion, out);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            translateFinger(event.tfinger, out);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            translateKey(event.key, out);
            break;
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            translateText(event, out);
            break;
        case SDL_WINDOWEVENT:
            translateWindow(event.window, out);
            break;
        // The mobile counterparts of minimise and restore, giving the same actions as
        // translateWindow does.
        case SDL_APP_WILLENTERBACKGROUND:
            out->push_back(simple(InputAction::Kind::ENTER_BACKGROUND));
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            out->push_back(simple(InputAction::Kind::ENTER_FOREGROUND));
            break;
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            out->push_back(simple(InputAction::Kind::QUIT));
            break;
        default:
            break;
    }
}

void SdlInputTranslator::emitTouch(InputAction::Kind kind, float x, float y, std::vector<InputAction>* out) {
    InputAction a;
    a.kind = kind;
    // Taken from the slot, so a press must set _touchId before it calls this; moves and the end
    // then carry the same id.
    a.touchId = _touchId;
    a.x = x;
    a.y = y;
    out->push_back(a);
}

void SdlInputTranslator::translateMouseButton(const SDL_MouseButtonEvent& e, std::vector<InputAction>* out) {
    // Touch screens also report synthetic mouse events; the finger events already cover them.
    if (e.which == SDL_TOUCH_MOUSEID || e.button != SDL_BUTTON_LEFT) return;
    auto x = static_cast<float>(e.x), y = static_cast<float>(e.y);
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (_source != Source::NONE) return;  // single touch: a second pointer is ignored
        _source = Source::MOUSE;
        _touchId = kMouseTouchId;
        emitTouch(InputAction::Kind::TOUCH_BEGIN, x, y, out);
    } else if (_source == Source::MOUSE) {
        emitTouch(InputAction::Kind::TOUCH_END, x, y, out);
        _source = Source::NONE;
    }
}

void SdlInputTranslator::translateMouseMotion(const SDL_MouseMotionEvent& e, std::vector<InputAction>* out) {
    // Without a held left button this is mere hovering, which makes no touch.
    if (e.which == SDL_TOUCH_MOUSEID || _source != Source::MOUSE) return;
    emitTouch(InputAction::Kind::TOUCH_MOVE, static_cast<float>(e.x), static_cast<float>(e.y), out);
}

void SdlInputTranslator::translateFinger(const SDL_TouchFingerEvent& e, std::vector<InputAction>* out) {
    // SDL gives fractions of the window: 0.5 across a width of 320 becomes 160. Until
    // setWindowSize is called both sizes are 0, and every finger lands at the origin.
    float x = e.x * _windowWidth, y = e.y * _windowHeight;
    if (e.type == SDL_FINGERDOWN) {
        if (_source != Source::NONE) return;
        _source = Source::FINGER;
        // Kept in SDL's own type for matching later events; the touch id is a cast that may be
        // narrower.
        _finger = e.fingerId;
        _touchId = static_cast<intptr_t>(e.fingerId);
        emitTouch(InputAction::Kind::TOUCH_BEGIN, x, y, out);
        return;
    }
    // Drops the moves and the lift of a second finger, whose press was ignored, and of a finger
    // whose touch was cancelled by a focus loss.
    if (_source != Source::FINGER || e.fingerId != _finger) return;
    if (e.type == SDL_FINGERMOTION) {
        emitTouch(InputAction::Kind::TOUCH_MOVE, x, y, out);
    } else {
        emitTouch(InputAction::Kind::TOUCH_END, x, y, out);
        _source = Source::NONE;
    }
}

void SdlInputTranslator::translateKey(const SDL_KeyboardEvent& e, std::vector<InputAction>* out) {
    SDL_Keycode sym = e.keysym.sym;
    bool down = e.type == SDL_KEYDOWN;
    // Handled ahead of the text input check, so the back key works whether or not text is being
    // typed. Press and release each give an action, told apart by pressed.
    if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) {
        if (e.repeat) return;  // a held key is one press
        InputAction a = simple(InputAction::Kind::KEY_BACK);
        a.pressed = down;
        out->push_back(a);
        return;
    }
    // Editing keys act on the press alone. Repeats are let through here, so holding Backspace
    // keeps deleting.
    if (!_textInputActive || !down) return;
    if (sym == SDLK_BACKSPACE) {
        out->push_back(simple(InputAction::Kind::DELETE_BACKWARD));
    } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
        InputAction a = simple(InputAction::Kind::TEXT_INSERT);
        a.text = "\n";
        out->push_back(a);
    }
}

void SdlInputTranslator::translateText(const SDL_Event& e, std::vector<InputAction>* out) {
    if (!_textInputActive) return;
    InputAction a;
    // The event is a union: its type decides whether text or edit may be read. The first is
    // committed text, the second a composition still in progress.
    if (e.type == SDL_TEXTINPUT) {
        a.kind = InputAction::Kind::TEXT_INSERT;
        a.text = e.text.text;
    } else {
        a.kind = InputAction::Kind::TEXT_MARK;
        a.text = e.edit.text;
    }
    out->push_back(a);
}

void SdlInputTranslator::translateWindow(const SDL_WindowEvent& e, std::vector<InputAction>* out) {
    switch (e.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // No end will arrive for a finger or button that is down now; free its slot.
            _source = Source::NONE;
            // Touches are cancelled before the interruption begins. With the slot free, a late
            // release of the old pointer gives no second ending, and the next press can start a
            // touch.
            out->push_back(simple(InputAction::Kind::CANCEL_ALL_TOUCHES));
            out->push_back(simple(InputAction::Kind::INTERRUPT_BEGIN));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out->push_back(simple(InputAction::Kind::INTERRUPT_END));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            out->push_back(simple(InputAction::Kind::ENTER_BACKGROUND));
            break;
        case SDL_WINDOWEVENT_RESTORED:
            out->push_back(simple(InputAction::Kind::ENTER_FOREGROUND));
            break;
        default:
            break;
    }
}

}  // namespace ge2d::platform
