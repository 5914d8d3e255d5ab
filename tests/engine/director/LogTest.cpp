// The engine log: one line per call to standard output, cut at its limit, a fixed line when
// the text cannot be formatted, the caller's argument list left untouched, and no director
// made by logging.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <functional>
#include <string>

#include "core/base/AutoreleasePool.h"
#include "core/base/Log.h"
#include "director/Director.h"

namespace ge2d {
namespace {

std::string logged(const std::function<void()>& write) {
    ::testing::internal::CaptureStdout();
    write();
    return ::testing::internal::GetCapturedStdout();
}

// Logs the same argument list twice, as a caller that reuses it would.
void logTwice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logMessageV(format, args);
    logMessageV(format, args);
    va_end(args);
}

TEST(Log, WritesOneLinePerCall) {
    EXPECT_EQ(logged([] { logMessage("TEXTURE: cannot decode \"%s\" (%s)", "x.png", "bad PNG header"); }),
              "TEXTURE: cannot decode \"x.png\" (bad PNG header)\n");
}

TEST(Log, LongTextIsCutAtTheLimit) {
    const std::string text(20000, 'a');
    const std::string out = logged([&] { logMessage("%s", text.c_str()); });
    EXPECT_EQ(out, std::string(16380, 'a') + "\n");
    EXPECT_EQ(logged([] { logMessage("%s", std::string(16380, 'b').c_str()); }).size(), 16381u);
}

TEST(Log, UnformattableTextGivesAFixedLine) {
    // A wide character the C locale cannot encode makes the formatter fail.
    std::setlocale(LC_ALL, "C");
    const wchar_t wide[] = {static_cast<wchar_t>(0x4e2d), 0};
    EXPECT_EQ(logged([&] { logMessage("%ls", wide); }), "LOG: message could not be formatted\n");
}

TEST(Log, LeavesTheCallersArgumentListUntouched) {
    EXPECT_EQ(logged([] { logTwice("%d %s %.1f", 7, "seven", 7.5); }), "7 seven 7.5\n7 seven 7.5\n");
}

TEST(Log, NeverCreatesTheDirector) {
    if (Director::hasInstance()) {
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_FALSE(Director::hasInstance());
    logged([] { logMessage("nobody listens"); });
    EXPECT_FALSE(Director::hasInstance());
}

}  // namespace
}  // namespace ge2d
