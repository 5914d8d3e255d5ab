#pragma once
// Small engine-wide helpers: the version text, power-of-two rounding, the fixed-precision
// number parser, a millisecond clock, printf-style formatting, the escaping of outside text
// for a message line, the shared random engine.
// Number reading and writing here never depend on the process's C locale.

#include <cstdint>
#include <random>
#include <string>

#include "core/math/Geometry.h"

namespace ge2d {

const char* engineVersion();

// The smallest power of two not below x, for 1 <= x <= 2^30; 0 gives 0.
int nextPowerOfTwo(int x);

// Reads a decimal number like atof, keeping at most 7 digits after the first '.', so every
// number read from data files has the same precision. Null gives 0.
double engineAtof(const char* text);

// Reads a leading integer like atoi (spaces, sign, digits); out-of-range values saturate.
int engineAtoi(const char* text);

// Wall-clock time of day in milliseconds.
int64_t getTimeInMilliseconds();

// printf into a new string; output beyond kFormatStringLimit - 1 characters is cut.
constexpr size_t kFormatStringLimit = 100 * 1024;
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// `byte` as two hex digits (upper case when `upper`), appended to *out.
void appendHex(std::string* out, unsigned char byte, bool upper = false);
// The text with each byte for which `escaped` holds written as `mark` and its two hex digits:
// the one byte escaper behind quoted values, log lines, percent-encoding and the preference
// file.
std::string escapeBytes(const std::string& text, bool (*escaped)(unsigned char), const char* mark,
                        bool upper = false);

// Outside text as a message line quotes it: printable ASCII as it is, any other byte (a
// newline, an escape sequence, UTF-8) and the quote and backslash as \xNN, so a value from a
// file or the environment can neither break the line nor reach the terminal raw.
std::string escapeUnprintable(const std::string& text);
// The text escaped so, between double quotes: how a line names a path or a value.
std::string quotedEscaped(const std::string& text);

class RandomHelper {
public:
    // The process-wide MT19937, seeded once from the system's random device.
    static std::mt19937& getEngine();
};

}  // namespace ge2d
