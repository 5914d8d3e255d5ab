// The log and the user's lines stay one line each whatever outside text they carry.

#include "core/base/Log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/LogCapture.h"

namespace ge2d {
namespace {

struct LineCase {
    const char* name;
    std::string value;
    std::string logged;  // as the log line shows it
    std::string told;    // as standard error shows it
};

const LineCase kLineCases[] = {
    {"plain", "save.data", "save.data", "save.data"},
    {"newline", "a\nb", "a\\x0ab", "a\\x0ab"},
    {"escape sequence", "\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
    {"delete", "a\x7f", "a\\x7f", "a\\x7f"},
    {"carriage return", "a\rb", "a\\x0db", "a\\x0db"},
    // UTF-8 text is readable in the log; standard error quotes every byte outside ASCII.
    {"Chinese", "\xe5\x9c\xb0\xe5\x9b\xbe", "\xe5\x9c\xb0\xe5\x9b\xbe", "\\xe5\\x9c\\xb0\\xe5\\x9b\\xbe"},
    // A lone 0x9b introduces a control sequence on some terminals; U+009B is the same as UTF-8.
    {"lone C1 byte",
     "a\x9b"
     "2J",
     "a\\x9b2J", "a\\x9b2J"},
    {"C1 as UTF-8",
     "a\xc2\x9b"
     "2J",
     "a\\xc2\\x9b2J", "a\\xc2\\x9b2J"},
    {"cut sequence", "a\xe5\x9c", "a\\xe5\\x9c", "a\\xe5\\x9c"},
    {"overlong", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
    {"no-break space",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b",
     "a\\xc2\\xa0b"},
};

TEST(Log, EveryLineIsOneLineWhateverItsArgumentsHold) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        test::LogCapture capture;
        logMessage("TEST: \"%s\" read", c.value.c_str());
        ASSERT_EQ(capture.size(), 1u);
        EXPECT_EQ(capture.lines()[0], "TEST: \"" + c.logged + "\" read\n");

        ::testing::internal::CaptureStderr();
        tellUser("\"" + c.value + "\" read");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), programHead() + "\"" + c.told + "\" read\n");
    }
}

TEST(Log, TheProgramsNameHeadsEveryLineOnceSet) {
    EXPECT_EQ(programHead(), std::string(program_invocation_short_name) + ": ");
    setProgramName("kolva");
    ::testing::internal::CaptureStderr();
    tellUser("sound is off");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kolva: sound is off\n");
    setProgramName(program_invocation_short_name);
}

// A failed save is told once for each thing that will not be kept.
TEST(Log, AFailedWriteIsToldOnceForEachConsequence) {
    resetTold();
    ::testing::internal::CaptureStderr();
    tellNotKept("/saves/kolva.data", ENOSPC, "saves will not be kept");
    tellNotKept("/saves/kolva4.data", ENOSPC, "saves will not be kept");
    tellNotKept("/config/preferences", EIO, "preferences will not be kept");
    const std::string head = std::string(program_invocation_short_name) + ": ";
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        head + "cannot write \"/saves/kolva.data\" (No space left on device): saves will not be kept\n" +
            head +
            "cannot write \"/config/preferences\" (Input/output error): preferences will not be kept\n");
    resetTold();
}

}  // namespace
}  // namespace ge2d
