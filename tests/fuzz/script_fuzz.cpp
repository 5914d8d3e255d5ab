// Fuzz target for the input script: parse, then play the steps frame by frame the way the
// host does (waits are skipped over rather than ticked through, so one input stays fast).

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ge2d::platform::InputScript script;
    std::string error;
    if (!script.parse(std::string(reinterpret_cast<const char*>(data), size), &error)) {
        if (error.empty()) fuzz::broken("a refused script without a reason");
        if (script.getSteps().capacity() != 0) fuzz::broken("a refused script kept steps or their memory");
        for (unsigned char c : error) {
            if (c < 0x20 || c == 0x7f) fuzz::broken("a raw control byte in an error message");
        }
        return 0;
    }
    std::vector<ge2d::platform::ScriptStep> steps = script.getSteps();
    for (const auto& step : steps) {
        if (step.waitFrames > 216000) fuzz::broken("a wait beyond an hour of frames");
        // "key return" types the one line break and typed text may hold a tab; no other
        // control byte reaches an action.
        if (step.action.text == "\n") continue;
        for (unsigned char c : step.action.text) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) fuzz::broken("a control byte in an accepted action");
        }
    }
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
