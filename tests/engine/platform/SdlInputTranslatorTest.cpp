/*
 * Checks which engine input actions come out of given SDL events, and in what order. Small
 * builders make zeroed SDL events and the actions expected from them. A table of cases feeds each
 * event list through a fresh translator in a 400 by 800 window and compares the whole output. A
 * second test sends events through SDL's own queue first. The translator keeps state between
 * events, such as the live touch, so the order inside a list matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/SdlInputTranslator.h"

namespace ge2d::platform {
namespace {

using Kind = InputAction::Kind;

// The defaults stand for the left button of a real mouse. Passing SDL_TOUCH_MOUSEID as which makes
// the event one that SDL synthesized from a touch.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// x and y are fractions of the window, as SDL reports fingers, not points: in a 400 by 800 window,
// 0.5 and 0.25 mean the point 200, 200.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// A nonzero repeat marks a key-down that comes from holding the key, not from a new press.
SDL_Event key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

SDL_Event window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

// Copies at most the buffer's size less one byte; the event starts zeroed, so the text stays
// terminated even when it is cut.
SDL_Event text(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, s, sizeof e.text.text - 1);
    return e;
}

SDL_Event plain(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

InputAction touch(Kind kind, intptr_t id, float x, float y) {
    InputAction a;
    a.kind = kind;
    a.touchId = id;
    a.x = x;
    a.y = y;
    return a;
}

InputAction only(Kind kind) {
    InputAction a;
    a.kind = kind;
    return a;
}

// Press and release share one kind, and only the pressed flag tells them apart.
InputAction backKey(bool pressed) {
    InputAction a = only(Kind::KEY_BACK);
    a.pressed = pressed;
    return a;
}

InputAction typed(const char* s) {
    InputAction a = only(Kind::TEXT_INSERT);
    a.text = s;
    return a;
}

// One row of the table: events go in from first to last, and expected is the complete output, so
// an empty list demands that nothing comes out.
struct TranslationCase {
    const char* name;
    bool textInput;
    std::vector<SDL_Event> events;
    std::vector<InputAction> expected;
};

constexpr intptr_t kMouse = SdlInputTranslator::kMouseTouchId;

TEST(SdlInputTranslation, EventSequencesBecomeActions) {
    // In the single-touch case finger 2 goes down and up while finger 1 is live, and the mouse is
    // pressed too; none of it gives an action. Once finger 1 lifts, a new press of finger 2 at
    // 0.25, 0.25 begins a touch at 0.25 * 400 = 100, 0.25 * 800 = 200.
    const TranslationCase cases[] = {
        {"a left click and drag is one touch in window points",
         false,
         {mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20), mouseMotion(15, 25),
          mouseButton(SDL_MOUSEBUTTONUP, 18, 30)},
         {touch(Kind::TOUCH_BEGIN, kMouse, 10, 20), touch(Kind::TOUCH_MOVE, kMouse, 15, 25),
          touch(Kind::TOUCH_END, kMouse, 18, 30)}},
        {"moving without a button and other buttons are not touches",
         false,
         {mouseMotion(5, 5), mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_RIGHT),
          mouseButton(SDL_MOUSEBUTTONUP, 1, 1, SDL_BUTTON_RIGHT)},
         {}},
        {"mouse events a touch screen makes up are dropped",
         false,
         {mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)},
         {}},
        {"a finger is scaled from window fractions to points",
         false,
         {finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), finger(SDL_FINGERMOTION, 7, 0.75f, 0.5f),
          finger(SDL_FINGERUP, 7, 1.0f, 1.0f)},
         {touch(Kind::TOUCH_BEGIN, 7, 200, 200), touch(Kind::TOUCH_MOVE, 7, 300, 400),
          touch(Kind::TOUCH_END, 7, 400, 800)}},
        {"single touch: a second finger and the mouse wait until the first lifts",
         false,
         {finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f),
          finger(SDL_FINGERUP, 2, 0.1f, 0.1f), mouseButton(SDL_MOUSEBUTTONDOWN, 3, 3),
          finger(SDL_FINGERUP, 1, 0.5f, 0.5f), finger(SDL_FINGERDOWN, 2, 0.25f, 0.25f)},
         {touch(Kind::TOUCH_BEGIN, 1, 200, 400), touch(Kind::TOUCH_END, 1, 200, 400),
          touch(Kind::TOUCH_BEGIN, 2, 100, 200)}},
        {"losing focus cancels the live touch and interrupts the sound; its later end is ignored",
         false,
         {mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20), window(SDL_WINDOWEVENT_FOCUS_LOST),
          mouseButton(SDL_MOUSEBUTTONUP, 10, 20), window(SDL_WINDOWEVENT_FOCUS_GAINED),
          mouseButton(SDL_MOUSEBUTTONDOWN, 4, 4)},
         {touch(Kind::TOUCH_BEGIN, kMouse, 10, 20), only(Kind::CANCEL_ALL_TOUCHES),
          only(Kind::INTERRUPT_BEGIN), only(Kind::INTERRUPT_END), touch(Kind::TOUCH_BEGIN, kMouse, 4, 4)}},
        {"Escape and the Android back key are the back key; a held key presses once",
         false,
         {key(SDL_KEYDOWN, SDLK_ESCAPE), key(SDL_KEYDOWN, SDLK_ESCAPE, 1), key(SDL_KEYUP, SDLK_ESCAPE),
          key(SDL_KEYDOWN, SDLK_AC_BACK), key(SDL_KEYDOWN, SDLK_a)},
         {backKey(true), backKey(false), backKey(true)}},
        {"life cycle from the window and the system",
         false,
         {window(SDL_WINDOWEVENT_MINIMIZED), window(SDL_WINDOWEVENT_RESTORED),
          plain(SDL_APP_WILLENTERBACKGROUND), plain(SDL_APP_DIDENTERFOREGROUND), plain(SDL_QUIT),
          window(SDL_WINDOWEVENT_MOVED)},
         {only(Kind::ENTER_BACKGROUND), only(Kind::ENTER_FOREGROUND), only(Kind::ENTER_BACKGROUND),
          only(Kind::ENTER_FOREGROUND), only(Kind::QUIT)}},
        {"text reaches the engine only while its text input is open",
         false,
         {text("abc"), key(SDL_KEYDOWN, SDLK_BACKSPACE)},
         {}},
        {"open text input: text, Backspace (repeating) and Enter",
         true,
         {text("\xe4\xbd\xa0"), key(SDL_KEYDOWN, SDLK_BACKSPACE), key(SDL_KEYDOWN, SDLK_BACKSPACE, 1),
          key(SDL_KEYUP, SDLK_BACKSPACE), key(SDL_KEYDOWN, SDLK_RETURN)},
         {typed("\xe4\xbd\xa0"), only(Kind::DELETE_BACKWARD), only(Kind::DELETE_BACKWARD), typed("\n")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new translator for each case, because some lists end with a touch still live, which
        // would block the first touch of the next case.
        SdlInputTranslator translator;
        // The sides differ so that swapped axes would show: 0.75, 0.5 must give 300, 400, not 600,
        // 200.
        translator.setWindowSize(400, 800);
        translator.setTextInputActive(c.textInput);
        std::vector<InputAction> actions;
        for (const auto& e : c.events) translator.translate(e, &actions);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(actions.size(), c.expected.size());
        for (size_t i = 0; i < actions.size(); ++i) {
            SCOPED_TRACE(i);
            // Compared apart from the whole action so that a failure shows whether the kind or
            // another field differs.
            EXPECT_EQ(actions[i].kind, c.expected[i].kind);
            EXPECT_TRUE(actions[i] == c.expected[i]);
        }
    }
}

// The translation of events that really went through SDL's queue, as the window sees them.
TEST(SdlInputTranslation, EventsFromTheSdlQueue) {
    // Set before SDL starts, since SDL reads the variable when it chooses a video driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Empties the queue of whatever is already waiting; a leftover event could add actions and
    // upset the count below.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event pushed[] = {mouseButton(SDL_MOUSEBUTTONDOWN, 3, 4), window(SDL_WINDOWEVENT_FOCUS_LOST),
                          key(SDL_KEYDOWN, SDLK_AC_BACK)};
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on error, so only 1 will do.
    for (auto& e : pushed) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    // No window size is set here: mouse positions are already in window points, and only fingers
    // need scaling.
    SdlInputTranslator translator;
    std::vector<InputAction> actions;
    SDL_Event e;
    while (SDL_PollEvent(&e)) translator.translate(e, &actions);
    // Comes before the count assertion, which leaves the test at once on failure and would
    // otherwise skip the shutdown.
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // Three events give four actions, because losing the focus both cancels the touch and begins
    // an interruption.
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_TRUE(actions[0] == touch(Kind::TOUCH_BEGIN, kMouse, 3, 4));
    EXPECT_EQ(actions[1].kind, Kind::CANCEL_ALL_TOUCHES);
    EXPECT_EQ(actions[2].kind, Kind::INTERRUPT_BEGIN);
    EXPECT_TRUE(actions[3] == backKey(true));
    // No button-up was sent, so it is the focus loss alone that ended the touch.
    EXPECT_FALSE(translator.hasLiveTouch());
}

}  // namespace
}  // namespace ge2d::platform
