#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#if defined(__SANITIZE_ADDRESS__)
#define GE_HAVE_LSAN_INTERFACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GE_HAVE_LSAN_INTERFACE 1
#endif
#endif
#ifdef GE_HAVE_LSAN_INTERFACE
#include <sanitizer/lsan_interface.h>
#endif

#include "core/util/Utils.h"
#include "core/util/Value.h"
#include "support/TestEnv.h"

extern char** environ;

namespace ge2d {
namespace {

TEST(EngineUtils, VersionText) {
    EXPECT_STREQ(engineVersion(), "ge2d-3.9");
}

TEST(EngineUtils, NextPowerOfTwoTable) {
    const std::pair<int, int> cases[] = {{0, 0},
                                         {1, 1},
                                         {2, 2},
                                         {3, 4},
                                         {513, 1024},
                                         {1000, 1024},
                                         {1024, 1024},
                                         {1025, 2048},
                                         {(1 << 29) + 1, 1 << 30},
                                         {1 << 30, 1 << 30}};
    for (const auto& c : cases) EXPECT_EQ(nextPowerOfTwo(c.first), c.second) << c.first;
}

TEST(EngineUtils, AtofKeepsSevenFractionDigits) {
    const std::string longNumber = "1" + std::string(299, '0');
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {nullptr, 0.0},
        {"", 0.0},
        {"abc", 0.0},
        {"12", 12.0},
        {"3.14159265358979", 3.1415926},
        {"0.123456789", 0.1234567},
        {"-0.5", -0.5},
        {"  +2.25xyz", 2.25},
        {"1.5e3", 1500.0},
        {"1.12345678e3", 1.1234567},  // the cut falls before the exponent
        {"7.", 7.0},
        {longNumber.c_str(), 1e254},  // only the first 255 characters are read
    };
    for (const Case& c : cases) EXPECT_EQ(engineAtof(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(EngineUtils, TimeInMillisecondsIsTheWallClock) {
    using namespace std::chrono;
    auto now = [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); };
    int64_t before = now();
    int64_t t = getTimeInMilliseconds();
    int64_t after = now();
    EXPECT_LE(before, t);
    EXPECT_LE(t, after);
}

TEST(EngineUtils, FormatStringFormatsAndCuts) {
    EXPECT_EQ(formatString("%d-%s-%.2f", 42, "x", 1.005f), "42-x-1.00");
    EXPECT_EQ(formatString("%s", ""), "");
    const std::string huge(200000, 'q');
    std::string out = formatString("%s", huge.c_str());
    EXPECT_EQ(out.size(), kFormatStringLimit - 1);
    EXPECT_EQ(out, huge.substr(0, 102399));
}

// Outside text quoted in a message: a newline would end the line early, an escape sequence would
// reach the terminal; a quote or backslash would blur where the value ends.
TEST(EngineUtils, EscapeUnprintableKeepsOnlyPrintableAsciiRaw) {
    struct Case {
        std::string locale, shown;
    } cases[] = {
        {"zh-Hant_TW.UTF-8@latin", "zh-Hant_TW.UTF-8@latin"},
        {"xx\nyy", "xx\\x0ayy"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"de\"DE\\", "de\\x22DE\\x5c"},
        {"fr\x7f\xc3\xa9", "fr\\x7f\\xc3\\xa9"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ge2d::escapeUnprintable(c.locale), c.shown) << c.shown;
}

TEST(EngineUtils, RandomEngineIsSharedAndSeeded) {
    std::mt19937& engine = RandomHelper::getEngine();
    EXPECT_EQ(&engine, &RandomHelper::getEngine());
    // An unseeded engine would match the library's default state.
    EXPECT_NE(engine, std::mt19937());
}

// glibc keeps a small block for each locale found through LOCPATH and never frees it;
// that is the C library's, not ours, so the leak checker looks away while locales load.
class IgnoreLibcLeaks {
public:
#ifdef GE_HAVE_LSAN_INTERFACE
    IgnoreLibcLeaks() {
        __lsan_disable();
    }
    ~IgnoreLibcLeaks() {
        __lsan_enable();
    }
#endif
};

// Generates a comma-decimal locale into a scratch folder and makes it the process's C
// and C++ locale for the test (localedef and the locale sources come with the locales
// package).
class EngineUtilsCommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = test::scratchDir();
        std::string target = dir + "de_DE.UTF-8";
        const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
        pid_t pid = 0;
        int status = -1;
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
            waitpid(pid, &status, 0);
        }
        setenv("LOCPATH", dir.c_str(), 1);
        [[maybe_unused]] IgnoreLibcLeaks ignore;
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "localedef could not make the de_DE.UTF-8 locale ("
            << (status == -1 ? std::string("not run") : "exit status " + std::to_string(WEXITSTATUS(status)))
            << "): the locales package (scripts/setup installs it) holds localedef and its sources";
        std::locale::global(std::locale("de_DE.UTF-8"));
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override {
        [[maybe_unused]] IgnoreLibcLeaks ignore;
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
};

TEST_F(EngineUtilsCommaLocale, NumbersIgnoreTheUserLocale) {
    EXPECT_EQ(engineAtof("3.14"), 3.14);
    EXPECT_EQ(Value("3.14").asFloat(), 3.14f);
    EXPECT_EQ(Value("2.5").asDouble(), 2.5);
    EXPECT_EQ(Value(2.5).asString(), "2.5");
    EXPECT_EQ(Value(0.25f).asString(), "0.25");
    EXPECT_EQ(Value(1234567).asString(), "1234567");
    EXPECT_EQ(formatString("%.2f|%d", 3.14159, 1000), "3.14|1000");
}

}  // namespace
}  // namespace ge2d
