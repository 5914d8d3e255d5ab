// The data files' splitters, the safe number substitution and the atomic write.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>

#include "game/data/DataUtils.h"
#include "support/TestEnv.h"

namespace {

// Calls the free functions of the data utilities directly, with no GameData. The splitters and the
// number substitution are mostly checked by tables of cases, where a failure prints the case's
// name or input. The write tests work on real files in the scratch folder and read them back, to
// see both the result and what is left lying around.
struct CsvCase {
    const char* name;
    std::string text;
    char separator;
    CsvRows rows;
};

TEST(SplitCsv, TableOfCases) {
    // The line end decides about a trailing separator: "a,,b," with a line end gives four fields,
    // the last one empty, while an unended "c,d," loses its whole row.
    const CsvCase cases[] = {
        {"two rows", "a,b\nc,d\n", ',', {{"a", "b"}, {"c", "d"}}},
        {"crlf is lf", "a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}},
        {"last line kept", "a,b\nc,d", ',', {{"a", "b"}, {"c", "d"}}},
        {"last line ending in separator dropped", "a,b\nc,d,", ',', {{"a", "b"}}},
        {"empty line in the middle", "a\n\nb\n", ',', {{"a"}, {""}, {"b"}}},
        {"hash is a line break", "k|one#two\n", '|', {{"k", "one\ntwo"}}},
        {"spaces kept, commas plain under bar", " a , b|c\n", '|', {{" a , b", "c"}}},
        {"empty fields kept", "a,,b,\n", ',', {{"a", "", "b", ""}}},
        {"empty input", "", ',', {}},
        {"quotes are plain bytes", "\"a,b\"\n", ',', {{"\"a", "b\""}}},
    };
    for (const CsvCase& c : cases) {
        EXPECT_EQ(splitCsv(c.text, c.separator), c.rows) << c.name;
    }
}

TEST(SplitCsv, AppendsToExistingRows) {
    CsvRows rows = {{"old"}};
    const std::string text = "new\n";
    // This overload takes a pointer and a length and adds to the rows it is given.
    splitCsv(rows, text.data(), text.size(), ',');
    EXPECT_EQ(rows, (CsvRows{{"old"}, {"new"}}));
}

TEST(SplitIntList, TableOfCases) {
    // A field gives its leading number, or 0 if it has none, and a value out of range stops at the
    // int limit. A separator at the end adds no value.
    const struct {
        const char* text;
        std::vector<int> values;
    } cases[] = {
        {"1||3", {1, 0, 3}},
        {"1|2|", {1, 2}},
        {"", {}},
        {"7|x|-2", {7, 0, -2}},
        {"1\r\n|2\n", {1, 2}},
        {"12abc|+4", {12, 4}},
        {"99999999999|-99999999999", {INT_MAX, INT_MIN}},
    };
    for (const auto& c : cases) {
        // The 42 must be gone afterwards, even for empty text: the list is replaced, not extended.
        std::vector<int> out = {42};
        splitIntList(c.text, '|', out);
        EXPECT_EQ(out, c.values) << c.text;
    }
}

TEST(FormatTextInt, OnlyOneNumberConversionIsFormatted) {
    // A format without exactly one number conversion is kept as it is, followed by a space and the
    // number; an empty one gives the number alone.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"Wave %d", "Wave 7"},
        {"%d%% done", "7% done"},
        {"Level %d of the tier", "Level 7 of the tier"},
        {"%s", "%s 7"},  // would read the stack as printf
        {"%d and %d", "%d and %d 7"},
        {"%n%d", "%n%d 7"},
        {"no number", "no number 7"},
        {"", "7"},
        {"50%", "50% 7"},  // a lone percent at the end is a broken conversion
    };
    for (const auto& c : cases) EXPECT_EQ(formatTextInt(c.format, 7), c.expected) << c.format;
}

TEST(DataUtils, FloatEqualityUsesMachineEpsilon) {
    EXPECT_TRUE(isFloatEqual(1.0f, 1.0f + 1e-8f));
    EXPECT_TRUE(isFloatEqual(39.0f, 39.0f));
    // Float epsilon is about 1.19e-7, so 1.2e-7 lies just beyond it.
    EXPECT_FALSE(isFloatEqual(0.0f, 1.2e-7f));
    EXPECT_FALSE(isFloatEqual(39.0f, 39.01f));
}

TEST(DataUtils, DayOfMonthIsTheCalendarDayOfTheSeconds) {
    // Noon of a mid-month day (UTC): a day later in any time zone is the next day.
    constexpr int64_t noon = 1700049600;
    const int day = getDayOfMonth(noon);
    // The day depends on the local time zone, so it is only bounded here; the later days are
    // compared with the measured one.
    EXPECT_GE(day, 14);
    EXPECT_LE(day, 16);
    EXPECT_EQ(getDayOfMonth(noon + 86400), day + 1);
    EXPECT_EQ(getDayOfMonth(noon + 7 * 86400), day + 7);
    EXPECT_GT(getCurrentSeconds(), 1600000000);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

TEST(WriteFileAtomic, WritesAndReplacesWithoutLeavingTheTemporaryFile) {
    const std::string path = ge2d::test::scratchDir() + "save.data";
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    const std::string first("one\0two", 7);
    ASSERT_TRUE(writeFileAtomic(path, first.data(), first.size()));
    EXPECT_EQ(ge2d::test::readText(path), first);
    // One byte over seven shows that nothing of the longer content stays behind.
    ASSERT_TRUE(writeFileAtomic(path, "2", 1));
    EXPECT_EQ(ge2d::test::readText(path), "2");
    EXPECT_FALSE(exists(path + ".temp"));
    ASSERT_TRUE(writeFileAtomic(path, "", 0));
    EXPECT_EQ(ge2d::test::readText(path), "");
}

TEST(WriteFileAtomic, FailureKeepsTheOldFileAndReportsFalse) {
    const std::string dir = ge2d::test::scratchDir();
    // A target that cannot be replaced: a folder with something in it.
    const std::string blocked = dir + "blocked";
    ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
    ASSERT_TRUE(writeFileAtomic(blocked + "/keep", "old", 3));
    EXPECT_FALSE(writeFileAtomic(blocked, "new", 3));
    EXPECT_EQ(ge2d::test::readText(blocked + "/keep"), "old");
    // The temporary file must go after a failed replacement too.
    EXPECT_FALSE(exists(blocked + ".temp"));
    // A folder that does not exist: the temporary file cannot even be made.
    EXPECT_FALSE(writeFileAtomic(dir + "missing/save.data", "x", 1));
}

}  // namespace
