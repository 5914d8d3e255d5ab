#pragma once
// Small text and file helpers of the game's data code: the comma/bar splitter of the data
// files, the integer-list splitter of map layers, the atomic file write of the save
// files, float comparison, the wall clock, and safe number substitution into texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/FileRead.h"
#include "game/rules/FloatCompare.h"

using CsvRow = std::vector<std::string>;
using CsvRows = std::vector<CsvRow>;

// Appends the rows of `bytes` to `out`. Rows end at '\n', fields at `separator`; '\r' is
// dropped and '#' stands for a line break inside a field. No quoting. A last line without
// '\n' is kept only when its last field has text.
void splitCsv(CsvRows& out, const char* bytes, size_t length, char separator);
CsvRows splitCsv(const std::string& text, char separator);

// Replaces `out` with the integers of `text` split at `separator`; '\n' and '\r' are
// skipped, an empty or non-numeric item gives 0, a trailing separator adds nothing.
void splitIntList(const std::string& text, char separator, std::vector<int>& out);

// Decimal conversions of one field, as the C library reads them but without undefined
// behaviour on overflow (the value is clamped to the int range).
int parseIntField(const std::string& text);
float parseFloatField(const std::string& text);

// Writes a save file as every file of the program is written (files::writeFileAtomically),
// owner-only (0600). Answers whether the new contents are in place (the file written in *written,
// when given); on failure the old file is untouched and *why, when given, says why.
bool writeFileAtomic(const std::string& path, const void* bytes, size_t length, std::string* why = nullptr,
                     ge2d::files::FileVersion* written = nullptr);

// Wall-clock seconds since the epoch, as the game's 32-bit counters hold them.
int32_t getCurrentSeconds();
// Day of the month (1..31) of `seconds` since the epoch, in local time.
int getDayOfMonth(int64_t seconds);

// Puts `value` in place of the one "%d" of a text from the language table. A text with no
// "%d", more than one, or any other conversion is not a safe format: it is logged and the
// number is appended after a space instead. "%%" stands for a percent sign.
std::string formatTextInt(const std::string& format, int value);
