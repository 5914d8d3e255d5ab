// What the screens tell of a file of the player's they could not read and leave as it is.

#include <gtest/gtest.h>

#include <string>

#include "core/base/Log.h"
#include "game/data/UnreadFiles.h"
#include "support/LogCapture.h"

namespace {

// The path on standard error is quoted with every byte that could end the quotes, break the
// line or reach the terminal (an escape, a newline, 0x9b which opens a control sequence, the
// bytes of UTF-8) as \xNN; the line is told once a run for each consequence, the module's log
// line each time.
TEST(UnreadFiles, ThePathIsToldQuotedEscapedOnceForEachConsequence) {
    ge2d::resetTold();
    const std::string path = std::string("/home/a \"b\\c\x1b[2J\nd\x9b") + "1m\u00e9/gamecenter.txt";
    const std::string shown = "\"/home/a \\x22b\\x5cc\\x1b[2J\\x0ad\\x9b1m\\xc3\\xa9/gamecenter.txt\"";
    const std::string why = "cannot be read (Permission denied)";
    ge2d::test::LogCapture log;
    ::testing::internal::CaptureStderr();
    TellUnreadable(path, "GAMECENTER", why, "the game centre shows none of it");
    TellUnreadable(path, "GAMECENTER", why, "the game centre shows none of it");
    TellUnreadable(path, "AGENT", why, "rewards will not be paid");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              ge2d::programHead() + shown + " " + why +
                  "; it is left as it is: the game centre shows none of it\n" + ge2d::programHead() + shown +
                  " " + why + "; it is left as it is: rewards will not be paid\n");
    EXPECT_EQ(log.countStartingWith("GAMECENTER: "), 2u);
    EXPECT_EQ(log.countStartingWith("AGENT: "), 1u);
    ge2d::resetTold();
}

}  // namespace
