// The headless answer to the rating prompt is a launch option: listed in the help, and a
// value other than 0 or 1 stops the program before it starts.

#include "e2e/ProgramRun.h"

namespace ge2d::test::e2e {
namespace {

using RateAnswerRun = ProgramRun;

TEST_F(RateAnswerRun, TheOptionIsListedAndOnlyTakesZeroOrOne) {
    RunResult help = runProgram("--help", dir + "home");
    ASSERT_EQ(help.status, 0) << help.output;
    EXPECT_NE(help.output.find("--rate-answer 0|1"), std::string::npos) << help.output;
    for (const char* bad : {"--rate-answer 2", "--rate-answer=yes", "--rate-answer"}) {
        RunResult run = runProgram(std::string(bad) + " --frames 1", dir + "home");
        EXPECT_EQ(run.status, 2) << bad << ": " << run.output;
        EXPECT_NE(run.output.find("--rate-answer"), std::string::npos) << run.output;
    }
    RunResult good = runProgram("--rate-answer 1 --frames 2", dir + "home");
    EXPECT_EQ(good.status, 0) << good.output;
}

}  // namespace
}  // namespace ge2d::test::e2e
