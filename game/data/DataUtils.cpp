// Index: splitCsv, splitIntList, field conversions, writeFileAtomic, clock, formatTextInt.

#include "game/data/DataUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/base/Log.h"
#include "core/files/FileWrite.h"

// One pass collects characters into a field, fields into a row and rows into out. An empty line
// still gives a row, holding one empty field.
void splitCsv(CsvRows& out, const char* bytes, size_t length, char separator) {
    CsvRow row;
    std::string field;
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            row.push_back(std::move(field));
            // A moved-from string has no specified contents, so it is cleared before reuse; the
            // same goes for row.
            field.clear();
            out.push_back(std::move(row));
            row.clear();
        } else if (c == separator) {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\r') {
            continue;
        } else if (c == '#') {
            field.push_back('\n');
        } else {
            field.push_back(c);
        }
    }
    // Without a final '\n', "a,b" gives the row {a, b}, but "a," ends in an empty field and its
    // whole row is dropped.
    if (!field.empty()) {
        row.push_back(std::move(field));
        out.push_back(std::move(row));
    }
}

CsvRows splitCsv(const std::string& text, char separator) {
    CsvRows rows;
    splitCsv(rows, text.data(), text.size(), separator);
    return rows;
}

int parseIntField(const std::string& text) {
    // strtol stops at its own limits on overflow. Where long is wider than int, the two checks
    // below narrow the value without wrapping.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float parseFloatField(const std::string& text) {
    const float v = std::strtof(text.c_str(), nullptr);
    // Turns an overflow to infinity, and the texts "inf" and "nan" that strtof accepts, into 0.
    return std::isfinite(v) ? v : 0.0f;
}

// For example "1,,x," gives 1, 0, 0: the empty item and the text each count as 0, and nothing
// follows the last separator.
void splitIntList(const std::string& text, char separator, std::vector<int>& out) {
    out.clear();
    std::string item;
    for (char c : text) {
        if (c == '\n' || c == '\r') continue;
        if (c == separator) {
            out.push_back(parseIntField(item));
            item.clear();
        } else {
            item.push_back(c);
        }
    }
    if (!item.empty()) out.push_back(parseIntField(item));
}

bool writeFileAtomic(const std::string& path, const void* bytes, size_t length, std::string* why,
                     ge2d::files::FileVersion* written) {
    // Save files are the player's alone: owner-only, as the preferences are.
    return ge2d::files::writeFileAtomically(path, bytes, length, "GAMEDATA", 0600, why, written);
}

int32_t getCurrentSeconds() {
    return static_cast<int32_t>(std::time(nullptr));
}

int getDayOfMonth(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r fills the caller's struct, not the static buffer that localtime shares between
    // its callers.
    localtime_r(&t, &local);
    return local.tm_mday;
}

namespace {

// Counts the conversions of a printf format: "%d" ones and any other kind ("%%" is none).
void countConversions(const std::string& f, int& intCount, int& otherCount) {
    intCount = otherCount = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        // Steps over both characters of "%%", so that "%%d" is read as a percent sign and a plain
        // d, not as a conversion.
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
        } else if (i + 1 < f.size() && f[i + 1] == 'd') {
            ++intCount;
            ++i;
        } else {
            // This also catches a lone '%' at the end and forms with a width such as "%5d", which
            // formatTextInt cannot fill in.
            ++otherCount;
        }
    }
}

}  // namespace

std::string formatTextInt(const std::string& format, int value) {
    int ints = 0, others = 0;
    countConversions(format, ints, others);
    const std::string number = std::to_string(value);
    // The text is not passed to printf, whatever it holds. "Wave" with 3 becomes "Wave 3", and an
    // empty text becomes just "3".
    if (ints != 1 || others != 0) {
        ge2d::logMessage("GAMEDATA: text \"%s\" is not a one-number format", format.c_str());
        return format.empty() ? number : format + " " + number;
    }
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            // After the check above, a '%' here is followed by 'd' or another '%'. With 50, "%d%%"
            // becomes "50%".
            out += format[i + 1] == 'd' ? number : "%";
            ++i;
        } else {
            out.push_back(format[i]);
        }
    }
    return out;
}
