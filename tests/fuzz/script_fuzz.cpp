// Fuzz target for the input script: parse, check every bound the parser promises on what it
// accepts, then play the steps frame by frame the way the host does (waits are skipped over
// rather than ticked through, so one input stays fast).
//
// The bounds are written here as platform/InputScript.h states them, not taken from the
// parser's own constants: a bound loosened there must be found here.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/InputScript.h"

namespace {

using Kind = ge2d::platform::InputAction::Kind;

constexpr size_t kMaxSteps = 1000000;
constexpr int kMaxWaitFrames = 216000;
constexpr float kMaxPoint = 16384.0f;
constexpr float kMaxAcceleration = 16.0f;
constexpr int kMaxDragFrames = 3600;
constexpr size_t kMaxPlayedSteps = 100000;
constexpr size_t kMaxPathBytes = 4096;

bool within(float v, float limit) {
    return std::isfinite(v) && std::fabs(v) <= limit;
}

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

void checkRefusal(const ge2d::platform::InputScript& script, const std::string& error) {
    if (error.empty()) fuzz::broken("a refused script without a reason");
    if (script.getSteps().capacity() != 0) fuzz::broken("a refused script kept steps or their memory");
    for (unsigned char c : error) {
        if (c < 0x20 || c == 0x7f) fuzz::broken("a raw control byte in an error message");
    }
    // A refusal for a bound names the bound as promised (the value it quotes may hold any
    // text, so only the end of the line is read).
    const auto endsWith = [&error](const std::string& tail) {
        return error.size() >= tail.size() &&
               error.compare(error.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (has(error, ": bad coordinate ") && !endsWith("(a number from -16384 to 16384)"))
        fuzz::broken("a coordinate refused under another bound");
    if (has(error, ": bad acceleration ") && !endsWith("(a number from -16 to 16)"))
        fuzz::broken("an acceleration refused under another bound");
    if (has(error, ": bad frame count ") && !endsWith("(a whole number from 0 to 216000)") &&
        !endsWith("(a whole number from 1 to 3600)"))
        fuzz::broken("a frame count refused under another bound");
    if (endsWith(" steps") && !endsWith(" beyond 1000000 steps"))
        fuzz::broken("steps refused under another bound");
    if (has(error, " file \"") && endsWith(" bytes") && !endsWith(" is longer than 4096 bytes"))
        fuzz::broken("a file refused under another bound");
}

// "key return" types the one line break and typed text may hold a tab; no other control
// byte reaches an action.
void checkText(const std::string& text) {
    if (text == "\n") return;
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) fuzz::broken("a control byte in an accepted action");
    }
}

// One finger at a time: it goes down only when up, and moves, lifts or is cancelled only
// when down.
void checkFinger(Kind kind, bool* down) {
    if (kind == Kind::TOUCH_BEGIN) {
        if (*down) fuzz::broken("a second finger down");
        *down = true;
    } else if (kind == Kind::TOUCH_MOVE || kind == Kind::TOUCH_END || kind == Kind::TOUCH_CANCEL) {
        if (!*down) fuzz::broken("a touch without a finger down");
        *down = kind == Kind::TOUCH_MOVE;
    }
}

void checkAction(const ge2d::platform::InputAction& a, bool* fingerDown) {
    checkText(a.text);
    checkFinger(a.kind, fingerDown);
    if (a.kind == Kind::TOUCH_BEGIN || a.kind == Kind::TOUCH_MOVE || a.kind == Kind::TOUCH_END) {
        if (!within(a.x, kMaxPoint) || !within(a.y, kMaxPoint)) fuzz::broken("a touch beyond 16384 points");
    }
    if (a.kind == Kind::ACCELERATION) {
        if (!within(a.x, kMaxAcceleration) || !within(a.y, kMaxAcceleration) ||
            !within(a.z, kMaxAcceleration))
            fuzz::broken("an acceleration beyond 16 g");
    }
    if ((a.kind == Kind::SCREENSHOT || a.kind == Kind::LAYOUT) && a.text.size() > kMaxPathBytes)
        fuzz::broken("a file named by more than 4096 bytes");
}

void checkAccepted(const std::vector<ge2d::platform::ScriptStep>& steps) {
    if (steps.size() > kMaxSteps) fuzz::broken("a script of more than a million steps");
    bool fingerDown = false;
    // The moves of one line follow each other: one for "move", one a frame for a drag.
    int moveLine = 0, moves = 0;
    for (const auto& step : steps) {
        if (step.waitFrames < 0 || step.waitFrames > kMaxWaitFrames)
            fuzz::broken("a wait beyond an hour of frames");
        if (step.waitFrames > 0) continue;
        checkAction(step.action, &fingerDown);
        if (step.action.kind != Kind::TOUCH_MOVE) continue;
        moves = step.line == moveLine ? moves + 1 : 1;
        moveLine = step.line;
        if (moves > kMaxDragFrames) fuzz::broken("a drag of more than 3600 frames");
    }
}

// Lines that expand to `steps` steps and leave no finger down: long drags, one shorter, and
// waits of a frame for what is left.
std::string ballast(size_t steps) {
    std::string text;
    const size_t longest = 2 * kMaxDragFrames + 2;
    for (; steps > longest; steps -= longest) text += "drag 0 0 1 1 " + std::to_string(kMaxDragFrames) + "\n";
    if (steps >= 4) {
        const size_t frames = (steps - 2) / 2;
        text += "drag 0 0 1 1 " + std::to_string(frames) + "\n";
        steps -= 2 * frames + 2;
    }
    for (; steps > 0; --steps) text += "wait 1\n";
    return text;
}

// An accepted script after lines that bring it one step past the bound is refused: the step
// bound is checked on every script, not only on the few near it that the fuzzer may build.
void checkOneStepOver(const std::string& text, size_t steps) {
    if (steps == 0) return;  // nothing of it counts
    ge2d::platform::InputScript over;
    std::string error;
    if (over.parse(ballast(kMaxSteps + 1 - steps) + text + "\n", &error))
        fuzz::broken("a script of more than a million steps");
    if (!has(error, " beyond 1000000 steps"))
        fuzz::broken("a script one step over refused for another reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ge2d::platform::InputScript script;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!script.parse(text, &error)) {
        checkRefusal(script, error);
        return 0;
    }
    checkAccepted(script.getSteps());
    checkOneStepOver(text, script.getSteps().size());
    // The player's loop is the same for any length: played over a long script it would only
    // double the cost of the inputs near the step bound, which keep the bound checked.
    if (script.getSteps().size() > kMaxPlayedSteps) return 0;
    std::vector<ge2d::platform::ScriptStep> steps = script.getSteps();
    for (auto& step : steps) step.waitFrames = step.waitFrames > 0 ? 1 : 0;
    ge2d::platform::InputScriptPlayer player(std::move(steps));
    std::vector<ge2d::platform::InputAction> actions;
    size_t frames = 0;
    while (!player.isFinished()) {
        actions.clear();
        player.tick(&actions);
        if (++frames > 4 * script.getSteps().size() + 4) fuzz::broken("the player does not finish");
    }
    return 0;
}
