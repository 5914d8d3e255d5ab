// UTF-8 validation and decoding after the Unicode reference conversion: a lead byte gives
// the sequence length, the bytes accumulate six bits at a time and a per-length offset
// removes the marker bits.

#include "core/util/Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace ge2d {

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr char32_t kMaxBmp = 0xFFFF;
constexpr char32_t kMaxLegalUtf32 = 0x10FFFF;
constexpr char32_t kSurrogateHighStart = 0xD800;
constexpr char32_t kSurrogateLowStart = 0xDC00;
constexpr char32_t kSurrogateLowEnd = 0xDFFF;
constexpr char32_t kHalfBase = 0x10000;
constexpr int kHalfShift = 10;
constexpr char32_t kHalfMask = 0x3FF;

// Entry n - 1 is what the marker bits of an n-byte sequence add up to after the shifts. For two
// bytes that is (0xC0 << 6) + 0x80 = 0x3080; for three, (0xE0 << 12) + (0x80 << 6) + 0x80 =
// 0xE2080.
constexpr char32_t kOffsetsFromUtf8[6] = {0x00000000, 0x00003080, 0x000E2080,
                                          0x03C82080, 0xFA082080, 0x82082080};

// Judges the lead byte alone and accepts nothing: a stray continuation byte counts as 1, and the
// old five- and six-byte leads still get their lengths. isLegalUtf8Sequence() turns those down
// afterwards.
int sequenceLength(uint8_t lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    return 6;
}

bool isContinuation(uint8_t b) {
    return b >= 0x80 && b <= 0xBF;
}

// The second byte's tighter ranges rule out overlong forms, surrogates and values above
// U+10FFFF.
bool isLegalSecondByte(uint8_t lead, uint8_t second) {
    // E0 80..9F would spell values below U+0800, ED A0..BF the surrogates from U+D800, F0 80..8F
    // values below U+10000, and F4 90 onward values from U+110000.
    switch (lead) {
        case 0xE0:
            return second >= 0xA0 && second <= 0xBF;
        case 0xED:
            return second >= 0x80 && second <= 0x9F;
        case 0xF0:
            return second >= 0x90 && second <= 0xBF;
        case 0xF4:
            return second >= 0x80 && second <= 0x8F;
        default:
            return isContinuation(second);
    }
}

// Adds whole bytes, markers included, and takes the markers off in one subtraction. For C3 A9:
// (0xC3 << 6) + 0xA9 = 0x3169, less 0x3080 gives U+00E9. The sequence must have been checked
// already, since nothing is masked here.
char32_t decodeSequence(const uint8_t* s, int length) {
    char32_t value = 0;
    for (int i = 0; i < length; ++i) value = (value << 6) + s[i];
    return value - kOffsetsFromUtf8[length - 1];
}

bool isSurrogate(char32_t v) {
    return v >= kSurrogateHighStart && v <= kSurrogateLowEnd;
}

// Shared front half of both conversions: checks and decodes the next sequence.
ConversionResult readSequence(const uint8_t* source, const uint8_t* sourceEnd, int* length, char32_t* value) {
    *length = sequenceLength(*source);
    // Must come before the legality check, which reads up to four bytes. It also means that a
    // sequence cut off by the end reports SOURCE_EXHAUSTED, even when the bytes present are
    // already bad.
    if (sourceEnd - source < *length) return ConversionResult::SOURCE_EXHAUSTED;
    if (!isLegalUtf8Sequence(source, *length)) return ConversionResult::SOURCE_ILLEGAL;
    *value = decodeSequence(source, *length);
    return ConversionResult::OK;
}

// Runs one of the two converters over a raw byte buffer, which has to be aligned for Unit. A limit
// of one unit per input byte is enough: one to three bytes give one unit, and four bytes give at
// most two. On failure output does not move, though units before the bad sequence may have been
// written.
template <typename Unit>
bool convertToWide(const std::string& utf8, char*& output, const char** errorPosition,
                   ConversionResult (*convert)(const uint8_t**, const uint8_t*, Unit**, Unit*,
                                               ConversionMode)) {
    const uint8_t* source = reinterpret_cast<const uint8_t*>(utf8.data());
    Unit* target = reinterpret_cast<Unit*>(output);
    ConversionResult result =
        convert(&source, source + utf8.size(), &target, target + utf8.size(), ConversionMode::STRICT);
    if (result != ConversionResult::OK) {
        // The converter has moved source to the start of the sequence it stopped at.
        if (errorPosition) *errorPosition = reinterpret_cast<const char*>(source);
        return false;
    }
    output = reinterpret_cast<char*>(target);
    return true;
}

}  // namespace

// The length must be the one sequenceLength() gives for bytes[0], and that many bytes must be
// readable; neither is checked here.
bool isLegalUtf8Sequence(const uint8_t* bytes, int length) {
    if (length < 1 || length > 4) return false;
    if (length >= 4 && !isContinuation(bytes[3])) return false;
    if (length >= 3 && !isContinuation(bytes[2])) return false;
    if (length >= 2 && !isLegalSecondByte(bytes[0], bytes[1])) return false;
    // 80..BF are continuation bytes, C0 and C1 could only begin overlong forms, and F5 upward
    // would pass U+10FFFF.
    return !(bytes[0] >= 0x80 && bytes[0] < 0xC2) && bytes[0] < 0xF5;
}

std::string utf8WithReplacements(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string valid;
    valid.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = bytes[i];
        // 0: a byte no character starts with (a continuation, an overlong or too large lead).
        const size_t length = lead < 0x80                     ? 1
                              : (lead < 0xC2 || lead >= 0xF5) ? 0
                                                              : size_t(sequenceLength(lead));
        // Counts the leading bytes that fit a character. In E2 82 41 the lead wants three bytes,
        // 82 fits and 41 does not, so good ends at 2: those two bytes become one U+FFFD and the 41
        // is read afresh as a letter.
        size_t good = length > 0 ? 1 : 0;
        while (good < length && i + good < text.size() &&
               (good == 1 ? isLegalSecondByte(lead, bytes[i + 1]) : isContinuation(bytes[i + good])))
            ++good;
        if (length > 0 && good == length) {
            valid.append(text, i, length);
            i += length;
        } else {
            valid += "\uFFFD";
            // At least one byte is passed over, or a byte that starts no character would hold the
            // loop in place.
            i += std::max<size_t>(good, 1);
        }
    }
    return valid;
}

// Moves the caller's cursor one whole sequence at a time, so on failure it rests on the first byte
// of the bad one. Empty input is well formed.
bool isLegalUtf8String(const uint8_t** cursor, const uint8_t* end) {
    while (*cursor != end) {
        int length = sequenceLength(**cursor);
        if (end - *cursor < length || !isLegalUtf8Sequence(*cursor, length)) return false;
        *cursor += length;
    }
    return true;
}

// Works on local copies of both cursors and writes them back on success and failure alike. The
// source cursor moves only after a character's units are all written, so a caller whose target
// filled up can go on from there with a fresh buffer.
ConversionResult convertUtf8ToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd,
                                    char16_t** targetStart, char16_t* targetEnd, ConversionMode mode) {
    ConversionResult result = ConversionResult::OK;
    const uint8_t* source = *sourceStart;
    char16_t* target = *targetStart;
    while (source < sourceEnd) {
        int length = 0;
        char32_t value = 0;
        result = readSequence(source, sourceEnd, &length, &value);
        // Malformed or cut-off bytes stop the conversion in both modes; the mode matters only for
        // values that were decoded.
        if (result != ConversionResult::OK) break;
        if (target >= targetEnd) {
            result = ConversionResult::TARGET_EXHAUSTED;
            break;
        }
        if (value <= kMaxBmp || value > kMaxLegalUtf32) {
            bool representable = value <= kMaxBmp && !isSurrogate(value);
            if (!representable && mode == ConversionMode::STRICT) {
                result = ConversionResult::SOURCE_ILLEGAL;
                break;
            }
            *target++ = static_cast<char16_t>(representable ? value : kReplacementChar);
        } else {
            // A surrogate pair is written whole or not at all, so the target never ends in a lone
            // high half.
            if (target + 1 >= targetEnd) {
                result = ConversionResult::TARGET_EXHAUSTED;
                break;
            }
            // U+1F600 leaves 0xF600: the upper part 0x3D gives 0xD83D and the lower ten bits 0x200
            // give 0xDE00.
            value -= kHalfBase;
            *target++ = static_cast<char16_t>((value >> kHalfShift) + kSurrogateHighStart);
            *target++ = static_cast<char16_t>((value & kHalfMask) + kSurrogateLowStart);
        }
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Follows the same cursor rules as the UTF-16 conversion, but each character takes exactly one
// unit, so a single room check is enough.
ConversionResult convertUtf8ToUtf32(const uint8_t** sourceStart, const uint8_t* sourceEnd,
                                    char32_t** targetStart, char32_t* targetEnd, ConversionMode mode) {
    ConversionResult result = ConversionResult::OK;
    const uint8_t* source = *sourceStart;
    char32_t* target = *targetStart;
    while (source < sourceEnd) {
        int length = 0;
        char32_t value = 0;
        ConversionResult step = readSequence(source, sourceEnd, &length, &value);
        if (step != ConversionResult::OK) {
            result = step;
            break;
        }
        if (target >= targetEnd) {
            result = ConversionResult::TARGET_EXHAUSTED;
            break;
        }
        if (value > kMaxLegalUtf32) {
            // Recorded, but conversion goes on.
            result = ConversionResult::SOURCE_ILLEGAL;
            *target++ = kReplacementChar;
        } else if (isSurrogate(value)) {
            if (mode == ConversionMode::STRICT) {
                result = ConversionResult::SOURCE_ILLEGAL;
                break;
            }
            *target++ = kReplacementChar;
        } else {
            *target++ = value;
        }
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool convertUtf8ToWide(int width, const std::string& utf8, char*& output, const char** errorPosition) {
    switch (width) {
        case 1: {
            // The whole text is checked before any of it is copied, so bad input writes nothing,
            // unlike the wider units.
            const uint8_t* cursor = reinterpret_cast<const uint8_t*>(utf8.data());
            if (!isLegalUtf8String(&cursor, cursor + utf8.size())) {
                if (errorPosition) *errorPosition = reinterpret_cast<const char*>(cursor);
                return false;
            }
            output = std::copy(utf8.begin(), utf8.end(), output);
            return true;
        }
        case 2:
            return convertToWide<char16_t>(utf8, output, errorPosition, convertUtf8ToUtf16);
        case 4:
            return convertToWide<char32_t>(utf8, output, errorPosition, convertUtf8ToUtf32);
        default:
            return true;
    }
}

bool utf8ToUtf16(const std::string& utf8, std::u16string& utf16) {
    if (utf8.empty()) {
        utf16.clear();
        return true;
    }
    // One unit per input byte plus a last one that stays zero. The assign below reads up to the
    // first zero, so it depends on that terminator; it is also why a zero byte in the text ends
    // the result.
    std::unique_ptr<char16_t[]> block(new (std::nothrow) char16_t[utf8.size() + 1]());
    if (!block) return false;
    char* output = reinterpret_cast<char*>(block.get());
    if (!convertUtf8ToWide(2, utf8, output, nullptr)) return false;
    utf16.assign(block.get());
    return true;
}

size_t utf8CutLength(const std::string& utf8, size_t most) {
    // Past this line utf8[most], the first byte after the cut, can be read.
    if (most >= utf8.size()) return utf8.size();
    // A character is at most four bytes: the lead byte of one the cut would split lies at most
    // three bytes before it.
    size_t lead = most;
    while (lead > 0 && most - lead < 3 && isContinuation(static_cast<uint8_t>(utf8[lead]))) --lead;
    // A stray continuation byte counts as a character of one byte.
    const size_t length = static_cast<size_t>(sequenceLength(static_cast<uint8_t>(utf8[lead])));
    // For 61 C3 A9 and most = 2 the scan steps back from A9 to C3 at 1; its length 2 exceeds the
    // one byte before the cut, so the answer is 1. If the character ends at or before the cut,
    // most itself stands.
    return length > most - lead ? lead : most;
}

bool isUnicodeSpace(char16_t c) {
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Covers kana, Hangul syllables and CJK punctuation as well as ideographs. It sees a single UTF-16
// unit, so characters beyond U+FFFF arrive as surrogates and answer false. U+3000 is true here and
// in isUnicodeSpace(), so the order in which a caller asks the two matters.
bool isCJKUnicode(char16_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x2FF0 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x31BF) ||
           (c >= 0x31C0 && c <= 0x4DFF) || (c >= 0x4E00 && c <= 0x9FBF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F);
}

}  // namespace ge2d
