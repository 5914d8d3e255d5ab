#pragma once
// Catches the engine's assertions for the length of a scope: each failure is recorded
// instead of aborting, and the handler before it comes back at the end.

#include <string>
#include <vector>

#include "core/base/Assert.h"

namespace ge2d::test {

// Whether GE_ASSERT is compiled in: in the Debug builds, not in a release build (NDEBUG),
// where the condition is not even evaluated and only the code after it runs.
#ifdef NDEBUG
constexpr bool kAssertionsCompiledIn = false;
#else
constexpr bool kAssertionsCompiledIn = true;
#endif

class AssertCatcher {
public:
    AssertCatcher() : _previous(ge2d::setAssertHandler(&AssertCatcher::record)) { active() = this; }
    ~AssertCatcher() {
        active() = nullptr;
        ge2d::setAssertHandler(_previous);
    }
    AssertCatcher(const AssertCatcher&) = delete;
    AssertCatcher& operator=(const AssertCatcher&) = delete;

    // The messages of the assertions that failed, in order.
    const std::vector<std::string>& messages() const { return _messages; }

private:
    static AssertCatcher*& active() {
        static AssertCatcher* catcher = nullptr;
        return catcher;
    }
    static void record(const char*, const char* message, const char*, int) {
        if (active()) active()->_messages.emplace_back(message);
    }

    ge2d::AssertHandler _previous;
    std::vector<std::string> _messages;
};

}  // namespace ge2d::test
