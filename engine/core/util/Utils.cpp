/*
 * Provides number reading, formatting, time, escaping and random numbers for the rest of the
 * engine. engineAtof() and formatString() share one "C" locale object that is made on first use
 * and kept: the parser hands it to strtod_l, while the formatter switches the calling thread to it
 * and back. The escapers are layered, quotedEscaped() on escapeUnprintable() on escapeBytes() on
 * appendHex(), so a change to a lower one shows in all those above.
 */
#include "core/util/Utils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <locale.h>
#include <memory>
#include <new>
#include <sys/time.h>

namespace ge2d {

namespace {

constexpr const char* kEngineVersion = "ge2d-3.9";
constexpr size_t kAtofBufferSize = 256;
constexpr size_t kAtofFractionDigits = 7;

// The "C" locale object, made once; numbers go through it so that a comma-decimal user
// locale never turns "3.14" into 3.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the "C" locale for the lifetime of the guard.
class CLocaleScope {
public:
    // If the locale object could not be made, _previous is null and neither end of the scope
    // switches anything.
    CLocaleScope() : _previous(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(0)) {}
    ~CLocaleScope() {
        if (_previous) uselocale(_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t _previous;
};

bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

const char* engineVersion() {
    return kEngineVersion;
}

// Copies the highest set bit of x - 1 into every lower bit, then adds one: 100 gives 99, smeared
// to 127, so 128. Subtracting first keeps an exact power as it is: 64 gives 63, then 64.
int nextPowerOfTwo(int x) {
    uint32_t v = static_cast<uint32_t>(x) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1u);
}

double engineAtof(const char* text) {
    if (!text) return 0.0;
    char buf[kAtofBufferSize];
    std::strncpy(buf, text, kAtofBufferSize - 1);
    buf[kAtofBufferSize - 1] = '\0';
    if (const char* dot = std::strchr(buf, '.')) {
        size_t index = static_cast<size_t>(dot - buf);
        // Ends the text after the seventh fraction digit: "3.14159265" is read as 3.1415926. The
        // test keeps the write inside the buffer when the dot stands near its end.
        if (index + kAtofFractionDigits + 1 < kAtofBufferSize) buf[index + kAtofFractionDigits + 1] = '\0';
    }
    if (locale_t loc = cLocale()) return strtod_l(buf, nullptr, loc);
    return std::strtod(buf, nullptr);
}

int engineAtoi(const char* text) {
    if (!text) return 0;
    while (isCSpace(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    // Accumulate as a negative number so INT_MIN itself fits.
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 - (*text - '0');
        if (value < INT_MIN) {
            value = INT_MIN;
            // A positive number is already known to saturate. A negative one reads on, but each
            // further digit is clamped again, so value cannot overflow.
            if (!negative) break;
        }
    }
    if (negative) return static_cast<int>(value < INT_MIN ? INT_MIN : value);
    // 2147483648 is held as INT_MIN, which has no positive int, so it becomes INT_MAX.
    return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

int64_t getTimeInMilliseconds() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

std::string formatString(const char* format, ...) {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kFormatStringLimit]);
    if (!buf || !format) return std::string();
    va_list args;
    va_start(args, format);
    int n;
    {
        // Kept to its own block so that the thread's locale is back before anything else runs.
        CLocaleScope scope;
        n = std::vsnprintf(buf.get(), kFormatStringLimit, format, args);
    }
    va_end(args);
    if (n < 0) return std::string();
    return std::string(buf.get());
}

std::mt19937& RandomHelper::getEngine() {
    static std::random_device seedDevice("/dev/urandom");
    static std::mt19937 engine(seedDevice());
    return engine;
}

void appendHex(std::string* out, unsigned char byte, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    *out += digits[byte >> 4];
    *out += digits[byte & 15];
}

std::string escapeBytes(const std::string& text, bool (*escaped)(unsigned char), const char* mark,
                        bool upper) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (escaped(c)) {
            out += mark;
            appendHex(&out, c, upper);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string escapeUnprintable(const std::string& text) {
    // The backslash is escaped too, as \x5c, so a \x in the result always comes from the escaper
    // and never from the text.
    return escapeBytes(
        text, [](unsigned char c) { return c < 0x20 || c >= 0x7f || c == '"' || c == '\\'; }, "\\x");
}

std::string quotedEscaped(const std::string& text) {
    return "\"" + escapeUnprintable(text) + "\"";
}

}  // namespace ge2d
