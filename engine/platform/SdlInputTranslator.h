#pragma once
// Turns SDL events into the platform's input actions: the mouse and fingers as one single
// touch at a time (view points, origin top left), Escape and the Android back key as the
// back key, window minimise and restore as background and foreground, quit as quit, focus
// loss as the cancel of every live touch and the start of an audio interruption (focus gain
// ends it), and typed text while the engine's text input is
// open. Pure: it touches no window and no engine object, so it is tested with made-up events.

#include <SDL2/SDL.h>

#include <vector>

#include "platform/InputAction.h"

namespace ge2d::platform {

class SdlInputTranslator {
public:
    // Identifier of the mouse's touch; fingers use their SDL finger id.
    static constexpr intptr_t kMouseTouchId = -1;

    // Window size in points: finger positions arrive as fractions of it.
    void setWindowSize(float width, float height) {
        _windowWidth = width;
        _windowHeight = height;
    }
    // While open, text, Backspace and Enter go to the engine's text input.
    void setTextInputActive(bool active) { _textInputActive = active; }
    bool isTextInputActive() const { return _textInputActive; }
    bool hasLiveTouch() const { return _source != Source::NONE; }

    // Appends the actions one event asks for (often none).
    void translate(const SDL_Event& event, std::vector<InputAction>* out);

private:
    enum class Source { NONE, MOUSE, FINGER };

    void translateMouseButton(const SDL_MouseButtonEvent& e, std::vector<InputAction>* out);
    void translateMouseMotion(const SDL_MouseMotionEvent& e, std::vector<InputAction>* out);
    void translateFinger(const SDL_TouchFingerEvent& e, std::vector<InputAction>* out);
    void translateKey(const SDL_KeyboardEvent& e, std::vector<InputAction>* out);
    void translateWindow(const SDL_WindowEvent& e, std::vector<InputAction>* out);
    void translateText(const SDL_Event& e, std::vector<InputAction>* out);
    void emitTouch(InputAction::Kind kind, float x, float y, std::vector<InputAction>* out);

    Source _source = Source::NONE;
    SDL_FingerID _finger = 0;
    intptr_t _touchId = 0;
    float _windowWidth = 0.0f;
    float _windowHeight = 0.0f;
    bool _textInputActive = false;
};

}  // namespace ge2d::platform
