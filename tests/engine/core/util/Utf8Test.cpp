/*
 * Checks the UTF-8 helpers from the single sequence upwards: legality of one sequence and of a
 * whole string, conversion to UTF-16 and UTF-32, cutting at a byte limit, and classes of UTF-16
 * units. The tests mostly walk a local table of inputs with their expected answers, and a failure
 * prints the input so that its row can be found. The string check and the converters report
 * progress through cursors passed to them, so a test compares the result and also the place where
 * the cursor stopped. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/Utf8.h"

namespace ge2d {
namespace {

// The pointer is borrowed from `s` and stays valid only while that string lives unchanged. This
// holds for the table rows, and for a temporary up to the end of the full expression that uses it.
// The cast to unsigned bytes matters because a lead byte such as 0xC3 is negative where char is
// signed.
const uint8_t* bytesOf(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(Utf8, LegalSequenceTable) {
    struct Case {
        std::string bytes;
        bool legal;
    };
    // A hex escape takes in every hex digit that follows it, so the letter A after \xC2 has to be
    // written \x41: "\xC2A" would be read as one oversized escape.
    const Case cases[] = {
        {"A", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF, the last code point
        {"\xED\x9F\xBF", true},           // just below the surrogates
        {"\x80", false},                  // a lone continuation byte
        {"\xC0\x80", false},              // overlong NUL
        {"\xC1\xBF", false},              // overlong
        {"\xE0\x9F\xBF", false},          // overlong three-byte form
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF0\x8F\xBF\xBF", false},      // overlong four-byte form
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"\xF5\x80\x80\x80", false},      // lead byte out of range
        {"\xC2\x41", false},              // second byte not a continuation
        {"\xE2\x82\x41", false},          // third byte not a continuation
        {"\xF0\x9F\x98\x41", false},      // fourth byte not a continuation
        {"\xF8\x88\x80\x80\x80", false},  // five-byte forms are never legal
    };
    for (const Case& c : cases) {
        // The row's whole size is passed as the sequence length, so a row has to hold exactly one
        // candidate sequence. The last row therefore asks about a length of five.
        EXPECT_EQ(isLegalUtf8Sequence(bytesOf(c.bytes), static_cast<int>(c.bytes.size())), c.legal)
            << testing::PrintToString(c.bytes);
    }
    // A length of zero is no sequence at all, even with a legal byte behind the pointer.
    EXPECT_FALSE(isLegalUtf8Sequence(bytesOf("A"), 0));
}

TEST(Utf8, LegalStringStopsOnTheOffendingSequence) {
    struct Case {
        std::string text;
        bool legal;
        // Byte offset of the cursor after the call: the text's size when it is legal, otherwise
        // the first byte of the sequence that failed, not the byte inside it that broke the rule.
        size_t stop;
    };
    // In the second row the characters take 1 + 2 + 3 + 1 + 3 bytes, hence 10. In the last row the
    // four-byte character and the x are accepted, so the cursor rests on 0xFF at offset 5.
    const Case cases[] = {
        {"", true, 0},
        {"h\xC3\xA9llo \xE2\x82\xAC", true, 10},
        {"ab\xC0\x80", false, 2},
        {"ab\xE2\x82", false, 2},  // ends inside a sequence
        {"\xF0\x9F\x98\x80x\xFF", false, 5},
    };
    for (const Case& c : cases) {
        const uint8_t* cursor = bytesOf(c.text);
        // The end pointer is computed before the call moves the cursor, so it still counts from
        // the start of the text.
        EXPECT_EQ(isLegalUtf8String(&cursor, cursor + c.text.size()), c.legal)
            << testing::PrintToString(c.text);
        EXPECT_EQ(static_cast<size_t>(cursor - bytesOf(c.text)), c.stop) << testing::PrintToString(c.text);
    }
}

TEST(Utf8, ToUtf16Table) {
    struct Case {
        std::string in;
        bool ok;
        std::u16string out;
    };
    const Case cases[] = {
        {"", true, u""},
        {"plain", true, u"plain"},
        {"\xC3\xA9\xE2\x82\xAC", true, u"\u00E9\u20AC"},
        {"\xE4\xB8\xAD\xE6\x96\x87", true, u"\u4E2D\u6587"},
        {"\xF0\x9F\x98\x80!", true, std::u16string{0xD83D, 0xDE00, u'!'}},
        {"\xF4\x8F\xBF\xBF", true, std::u16string{0xDBFF, 0xDFFF}},
        {std::string("a\0b", 3), true, u"a"},  // a zero byte ends the text
        {"\xC0\x80", false, u"keep"},
        {"\xED\xA0\x80", false, u"keep"},
        {"abc\xE2\x82", false, u"keep"},
        {"\xFF", false, u"keep"},
    };
    for (const Case& c : cases) {
        // The old content shows what the call does to its output: a failure leaves "keep" in place
        // even when a legal prefix such as "abc" came first, while a success replaces it, with
        // nothing if the input is empty.
        std::u16string out = u"keep";
        EXPECT_EQ(utf8ToUtf16(c.in, out), c.ok) << testing::PrintToString(c.in);
        EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
    }
}

// Result code, where the source cursor stops and what was written, for small targets.
TEST(Utf8, ConversionResultsAndCursors) {
    struct Case {
        std::string in;
        // Counted in target units, not bytes, so the same number serves for both the char16_t and
        // the char32_t buffer.
        size_t capacity;
        ConversionMode mode;
        ConversionResult result16;
        size_t stop16;
        std::u16string out16;
        ConversionResult result32;
        size_t stop32;
        std::u32string out32;
    };
    using R = ConversionResult;
    const auto strict = ConversionMode::STRICT;
    // The two halves of a row can differ: with room for two units, "a" and a four-byte character
    // fill the UTF-32 target and use all five bytes, while UTF-16 stops at byte 1. Text cut off
    // inside a sequence gives SOURCE_EXHAUSTED, whereas a byte that can never be right there gives
    // SOURCE_ILLEGAL.
    const Case cases[] = {
        {"ab", 2, strict, R::OK, 2, u"ab", R::OK, 2, U"ab"},
        {"abc", 2, strict, R::TARGET_EXHAUSTED, 2, u"ab", R::TARGET_EXHAUSTED, 2, U"ab"},
        // A pair needs two units: with one left the cursor goes back onto the sequence.
        {"a\xF0\x9F\x98\x80", 2, strict, R::TARGET_EXHAUSTED, 1, u"a", R::OK, 5, U"a\U0001F600"},
        {"a\xE2\x82", 4, strict, R::SOURCE_EXHAUSTED, 1, u"a", R::SOURCE_EXHAUSTED, 1, U"a"},
        {"a\x80z", 4, strict, R::SOURCE_ILLEGAL, 1, u"a", R::SOURCE_ILLEGAL, 1, U"a"},
        // Surrogates are caught as illegal UTF-8 before the mode matters.
        {"a\xED\xA0\x80", 4, ConversionMode::REPLACING, R::SOURCE_ILLEGAL, 1, u"a", R::SOURCE_ILLEGAL, 1,
         U"a"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", 4, strict, R::OK, 7, u"\u20AC\U0001F600", R::OK, 7,
         U"\u20AC\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        const uint8_t* begin = bytesOf(c.in);
        const uint8_t* end = begin + c.in.size();

        std::vector<char16_t> out16(c.capacity);
        const uint8_t* source = begin;
        char16_t* target16 = out16.data();
        EXPECT_EQ(convertUtf8ToUtf16(&source, end, &target16, out16.data() + c.capacity, c.mode), c.result16);
        EXPECT_EQ(static_cast<size_t>(source - begin), c.stop16);
        // The target cursor ends one past the last unit written, so this comparison checks both
        // the units and how far the cursor moved.
        EXPECT_EQ(std::u16string(out16.data(), target16), c.out16);

        std::vector<char32_t> out32(c.capacity);
        // The UTF-16 run has advanced the source cursor; the second conversion has to start from
        // the beginning again.
        source = begin;
        char32_t* target32 = out32.data();
        EXPECT_EQ(convertUtf8ToUtf32(&source, end, &target32, out32.data() + c.capacity, c.mode), c.result32);
        EXPECT_EQ(static_cast<size_t>(source - begin), c.stop32);
        EXPECT_EQ(std::u32string(out32.data(), target32), c.out32);
    }
}

// The first argument is the size in bytes of one output character. The text has two characters in
// four bytes, so the cursor moves 4 bytes at width 1, 2 x 2 = 4 at width 2 and 2 x 4 = 8 at width
// 4.
TEST(Utf8, ConvertToWideByWidth) {
    const std::string text = "x\xE2\x82\xAC";
    // Aligned for the widest case, because the same bytes are later read back as char16_t and
    // char32_t.
    alignas(4) char out[16] = {};

    char* cursor = out;
    EXPECT_TRUE(convertUtf8ToWide(1, text, cursor, nullptr));
    EXPECT_EQ(cursor - out, 4);
    EXPECT_EQ(std::string(out, 4), text);

    cursor = out;
    EXPECT_TRUE(convertUtf8ToWide(2, text, cursor, nullptr));
    EXPECT_EQ(cursor - out, 4);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), 2), u"x\u20AC");

    cursor = out;
    EXPECT_TRUE(convertUtf8ToWide(4, text, cursor, nullptr));
    EXPECT_EQ(cursor - out, 8);
    EXPECT_EQ(std::u32string(reinterpret_cast<char32_t*>(out), 2), U"x\u20AC");

    // No encoding has three-byte units: the call returns true and writes nothing, so the cursor
    // has to be checked as well as the result.
    cursor = out;
    EXPECT_TRUE(convertUtf8ToWide(3, text, cursor, nullptr));
    EXPECT_EQ(cursor, out);

    // The illegal sequence starts at offset 2. The error pointer refers to the source text's own
    // buffer, and the output cursor does not move even though "ok" could have been converted.
    const std::string bad = "ok\xC0\x80";
    for (int width : {1, 2, 4}) {
        cursor = out;
        const char* error = nullptr;
        EXPECT_FALSE(convertUtf8ToWide(width, bad, cursor, &error)) << width;
        EXPECT_EQ(error, bad.data() + 2) << width;
        EXPECT_EQ(cursor, out) << width;
    }
}

// A cut backs off to the start of the character it would split, never further; bytes that
// are not UTF-8 do not pull it back past a whole character.
TEST(Utf8, CutLengthEndsBetweenCharacters) {
    struct Case {
        std::string text;
        std::vector<size_t> cuts;  // the cut of each `most` from 0 to the text's length + 1
    };
    // For "a", a two-byte character and "z", a limit of 2 would split the character, so the cut
    // falls back to 1, while a limit of 3 takes it whole. The last entry of each row has a limit
    // beyond the text and gives its full length. An unfinished character at the end is dropped at
    // a limit of 3 but kept at 4, where nothing is cut.
    const Case cases[] = {
        {"", {0, 0}},
        {"abc", {0, 1, 2, 3, 3}},
        {"a\xC3\xA9z", {0, 1, 1, 3, 4, 4}},                      // a two-byte character
        {"\xE4\xB8\xAD\xE6\x96\x87", {0, 0, 0, 3, 3, 3, 6, 6}},  // two Chinese characters
        {"a\xF0\x9F\x98\x80z", {0, 1, 1, 1, 1, 5, 6, 6}},        // a four-byte character
        {"a\x80\x80z", {0, 1, 2, 3, 4, 4}},                      // stray continuation bytes
        {"\xC3\xA9\x80\x80\x80\x80", {0, 0, 2, 3, 4, 5, 6, 6}},  // a character, then strays
        {"ab\xE2\x82", {0, 1, 2, 2, 4, 4}},                      // ends inside a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // The loop below runs over the expected cuts, so a row with one missing would quietly test
        // less; the assertion stops that.
        ASSERT_EQ(c.cuts.size(), c.text.size() + 2);
        for (size_t most = 0; most < c.cuts.size(); ++most)
            EXPECT_EQ(utf8CutLength(c.text, most), c.cuts[most]) << "at most " << most << " bytes";
    }
}

TEST(Utf8, CharacterClasses) {
    struct Case {
        char16_t c;
        bool space;
        bool cjk;
    };
    // The rows sit on both sides of the range edges, for example 0x200A against 0x200B and 0x9FBF
    // against 0x9FC0. The ideographic space 0x3000 is the one row that belongs to both classes.
    const Case cases[] = {
        {0x0008, false, false}, {0x0009, true, false},  {0x000D, true, false},  {0x000E, false, false},
        {0x0020, true, false},  {0x0041, false, false}, {0x0085, true, false},  {0x00A0, true, false},
        {0x1680, true, false},  {0x2000, true, false},  {0x200A, true, false},  {0x200B, false, false},
        {0x2028, true, false},  {0x2029, true, false},  {0x202F, true, false},  {0x205F, true, false},
        {0x3000, true, true},   {0x2E7F, false, false}, {0x2E80, false, true},  {0x2FDF, false, true},
        {0x2FE0, false, false}, {0x2FF0, false, true},  {0x30FF, false, true},  {0x3100, false, true},
        {0x4E2D, false, true},  {0x9FBF, false, true},  {0x9FC0, false, false}, {0xAC00, false, true},
        {0xD7AF, false, true},  {0xD7B0, false, false}, {0xF900, false, true},  {0xFAFF, false, true},
        {0xFE30, false, true},  {0xFE4F, false, true},  {0xFE50, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUnicodeSpace(c.c), c.space) << std::hex << static_cast<int>(c.c);
        EXPECT_EQ(isCJKUnicode(c.c), c.cjk) << std::hex << static_cast<int>(c.c);
    }
}

}  // namespace
}  // namespace ge2d
