// The assertion handler: a test's handler sees each failed GE_ASSERT and the code goes on;
// without one, a failure logs its reason and aborts. A release build compiles GE_ASSERT out:
// there the handler hears nothing of it and the condition is not even evaluated.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Macros.h"
#include "support/AssertCatcher.h"

namespace ge2d {
namespace {

using test::kAssertionsCompiledIn;

int checkedHalf(int value) {
    GE_ASSERT(value % 2 == 0, "checkedHalf of an odd number");
    return value / 2;
}

TEST(AssertHandler, InstalledHandlerSeesEachFailureAndTheOldOneComesBack) {
    {
        test::AssertCatcher catcher;
        EXPECT_EQ(checkedHalf(4), 2);
        EXPECT_TRUE(catcher.messages().empty()) << "a holding condition reached the handler";
        EXPECT_EQ(checkedHalf(7), 3) << "the code after a caught assertion did not go on";
        checkedHalf(9);
        const std::vector<std::string> twice = {"checkedHalf of an odd number",
                                                "checkedHalf of an odd number"};
        EXPECT_EQ(catcher.messages(), kAssertionsCompiledIn ? twice : std::vector<std::string>{});
    }
    if (kAssertionsCompiledIn) {
        EXPECT_DEATH(checkedHalf(5), "Assert failed: checkedHalf of an odd number")
            << "the default handler did not come back after the catcher";
    } else {
        EXPECT_DEATH(assertFailed("x", "checkedHalf of an odd number", "here.cpp", 1),
                     "Assert failed: checkedHalf of an odd number")
            << "the default handler did not come back after the catcher";
    }
}

TEST(AssertHandler, HandlerGetsTheConditionAndPlaceAndNullRestoresTheDefault) {
    static std::string seen;
    const AssertHandler previous =
        setAssertHandler([](const char* expression, const char* message, const char* file, int line) {
            seen = std::string(expression) + "|" + message + "|" + file + ":" + std::to_string(line);
        });
    int evaluated = 0;
    const int line = __LINE__ + 1;
    GE_ASSERT(++evaluated == 3, "arithmetic");
    EXPECT_EQ(seen, kAssertionsCompiledIn
                        ? "++evaluated == 3|arithmetic|" + std::string(__FILE__) + ":" + std::to_string(line)
                        : "");
    EXPECT_EQ(evaluated, kAssertionsCompiledIn ? 1 : 0);
    EXPECT_NE(setAssertHandler(nullptr), previous) << "setAssertHandler did not return the test's handler";
    EXPECT_DEATH(assertFailed("x", "after the reset", "here.cpp", 1), "Assert failed: after the reset");
    setAssertHandler(previous);
}

}  // namespace
}  // namespace ge2d
