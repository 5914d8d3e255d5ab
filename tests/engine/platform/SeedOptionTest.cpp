// The --seed launch option: the value of rand()'s seed, or a clear refusal; the test option
// that leaves unread frames undrawn.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LaunchOptions.h"

namespace ge2d::platform {
namespace {

// Runs the parser on each argument list and checks the result, the exact error text and, for
// accepted lists, the options it filled in.
TEST(LaunchOptionsSeed, ReadsAWholeNumberOrRefusesWithAReason) {
    struct Case {
        // The arguments after the program name, which the loop puts in front.
        std::vector<const char*> args;
        bool ok;
        // Tells an explicit seed of 0 from no seed at all, as both leave seed at 0.
        bool given;
        // The largest accepted value is 4294967295, the top of a 32-bit unsigned number; one more
        // must be refused, not wrapped round to 0.
        unsigned int seed;
        const char* error;
    } cases[] = {
        {{}, true, false, 0, ""},
        {{"--seed", "7"}, true, true, 7, ""},
        {{"--seed", "0"}, true, true, 0, ""},
        {{"--seed", "4294967295"}, true, true, 4294967295u, ""},
        {{"--seed", "4294967296"},
         false,
         false,
         0,
         "--seed needs a whole number from 0 to 4294967295, got \"4294967296\""},
        {{"--seed", "-1"}, false, false, 0, "--seed needs a whole number from 0 to 4294967295, got \"-1\""},
        {{"--seed", "+3"}, false, false, 0, "--seed needs a whole number from 0 to 4294967295, got \"+3\""},
        {{"--seed", "12x"}, false, false, 0, "--seed needs a whole number from 0 to 4294967295, got \"12x\""},
        {{"--seed", ""}, false, false, 0, "--seed needs a whole number from 0 to 4294967295, got \"\""},
        {{"--seed"}, false, false, 0, "--seed needs a value (N)"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"kolva"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        LaunchOptions options;
        std::string error;
        const bool ok = parseLaunchOptions(static_cast<int>(argv.size()), argv.data(), &options, &error);
        // The first list is empty and the last has no value, so the value is read only when a
        // second argument exists.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(error, c.error);
        // After a refusal only the error counts; the options are not looked at.
        if (!ok) continue;
        EXPECT_EQ(options.seedGiven, c.given);
        EXPECT_EQ(options.seed, c.seed);
        // The number must be taken as the value of --seed, not left over as an extra argument.
        EXPECT_TRUE(options.extra.empty());
    }
}

// The test option that leaves unread frames undrawn: a flag of headless runs only.
TEST(LaunchOptionsSkipUnreadFrames, AHeadlessFlagRefusedInAWindow) {
    // The flag is accepted before or after --headless, so whether it is allowed can be decided
    // only once the whole list has been read.
    struct Case {
        std::vector<const char*> args;
        bool ok;
        bool skip;
        const char* error;
    } cases[] = {
        {{"--headless"}, true, false, ""},
        {{"--headless", "--test-skip-unread-frames"}, true, true, ""},
        {{"--test-skip-unread-frames", "--headless"}, true, true, ""},
        {{"--headless", "--test-skip-unread-frames=1"},
         false,
         false,
         "--test-skip-unread-frames takes no value"},
        {{"--test-skip-unread-frames"},
         false,
         false,
         "--test-skip-unread-frames is a test option for headless runs (give --headless)"},
    };
    setenv("DISPLAY", ":99", 1);  // a window unless --headless
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"kolva"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        LaunchOptions options;
        std::string error;
        // Unlike the seed table, no list here is empty, so back() has an element to return.
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(parseLaunchOptions(static_cast<int>(argv.size()), argv.data(), &options, &error), c.ok);
        EXPECT_EQ(error, c.error);
        // skip is compared only for accepted lists; in the refused rows it is a filler.
        if (c.ok) {
            EXPECT_EQ(options.skipUnreadFrames, c.skip);
        }
    }
    unsetenv("DISPLAY");
    // The usage text must name the option too.
    EXPECT_NE(launchUsage("kolva").find("--test-skip-unread-frames"), std::string::npos);
}

}  // namespace
}  // namespace ge2d::platform
