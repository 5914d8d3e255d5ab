// The assertion handler: a test's handler sees each failed GE_ASSERT and the code goes on;
// without one, a failure logs its reason and aborts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Macros.h"
#include "support/AssertCatcher.h"

namespace ge2d {
namespace {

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
        EXPECT_EQ(catcher.messages(),
                  (std::vector<std::string>{"checkedHalf of an odd number", "checkedHalf of an odd number"}));
    }
    EXPECT_DEATH(checkedHalf(5), "Assert failed: checkedHalf of an odd number")
        << "the default handler did not come back after the catcher";
}

TEST(AssertHandler, HandlerGetsTheConditionAndPlaceAndNullRestoresTheDefault) {
    static std::string seen;
    const AssertHandler previous =
        setAssertHandler([](const char* expression, const char* message, const char* file, int line) {
            seen = std::string(expression) + "|" + message + "|" + file + ":" + std::to_string(line);
        });
    const int line = __LINE__ + 1;
    GE_ASSERT(1 + 1 == 3, "arithmetic");
    EXPECT_EQ(seen, "1 + 1 == 3|arithmetic|" + std::string(__FILE__) + ":" + std::to_string(line));
    EXPECT_NE(setAssertHandler(nullptr), previous) << "setAssertHandler did not return the test's handler";
    EXPECT_DEATH(assertFailed("x", "after the reset", "here.cpp", 1), "Assert failed: after the reset");
    setAssertHandler(previous);
}

}  // namespace
}  // namespace ge2d
