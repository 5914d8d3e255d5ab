#pragma once
// UTF-8 checking and conversion to UTF-16 / UTF-32, and the character classes the text
// layout asks about. Cursors advance past what was converted so callers can resume.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ge2d {

enum class ConversionResult : int {
    OK = 0,                // the whole input was converted
    SOURCE_EXHAUSTED = 1,  // the input ends inside a sequence
    TARGET_EXHAUSTED = 2,  // no room left for the next character
    SOURCE_ILLEGAL = 3,    // the input holds an illegal sequence
};

enum class ConversionMode : int {
    STRICT = 0,     // stop at a value that cannot be represented
    REPLACING = 1,  // write U+FFFD for it and go on
};

// True when the `length` (1 to 4) bytes form one well-formed sequence.
bool isLegalUtf8Sequence(const uint8_t* bytes, int length);

// True when [*cursor, end) is well formed; on false *cursor stands on the bad sequence.
bool isLegalUtf8String(const uint8_t** cursor, const uint8_t* end);

ConversionResult convertUtf8ToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd,
                                    char16_t** targetStart, char16_t* targetEnd, ConversionMode mode);
ConversionResult convertUtf8ToUtf32(const uint8_t** sourceStart, const uint8_t* sourceEnd,
                                    char32_t** targetStart, char32_t* targetEnd, ConversionMode mode);

// Strict conversion of `utf8` into units of `width` bytes (1, 2 or 4) at `output`, which
// must have room for one unit per input byte; `output` advances past what was written.
// On failure `errorPosition` (if given) points at the offending input byte.
bool convertUtf8ToWide(int width, const std::string& utf8, char*& output, const char** errorPosition);

// Whole-string conversion; a zero byte ends the text. On bad input `utf16` is untouched.
bool utf8ToUtf16(const std::string& utf8, std::u16string& utf16);

// The length of the longest beginning of `utf8` of at most `most` bytes that ends between two
// characters: text cut there never splits a character's bytes. A stray continuation byte
// (text that is not UTF-8) belongs to no character, so the cut may fall next to it.
size_t utf8CutLength(const std::string& utf8, size_t most);

// The text with U+FFFD in place of each sequence that is not UTF-8 (a byte that starts no
// character, or the good beginning of one cut short), the rest as it is.
std::string utf8WithReplacements(const std::string& text);

bool isUnicodeSpace(char16_t c);
bool isCJKUnicode(char16_t c);

}  // namespace ge2d
