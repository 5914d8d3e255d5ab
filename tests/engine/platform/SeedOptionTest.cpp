// The --seed launch option: the value of rand()'s seed, or a clear refusal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LaunchOptions.h"

namespace ge2d::platform {
namespace {

TEST(LaunchOptionsSeed, ReadsAWholeNumberOrRefusesWithAReason) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        bool given;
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
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(error, c.error);
        if (!ok) continue;
        EXPECT_EQ(options.seedGiven, c.given);
        EXPECT_EQ(options.seed, c.seed);
        EXPECT_TRUE(options.extra.empty());
    }
}

}  // namespace
}  // namespace ge2d::platform
