#include "core/base/Log.h"

#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "core/util/Utf8.h"
#include "core/util/Utils.h"

namespace ge2d {

namespace {
std::atomic<LogForwarder> g_forwarder{nullptr};
std::atomic<LogSink*> g_sink{nullptr};
constexpr size_t kLogBufferSize = 16 * 1024;
constexpr const char* kFallbackLine = "LOG: message could not be formatted\n";
static_assert(kLogLineLimit == kLogBufferSize - 4, "room for the newline and the terminating zero");

void appendEscaped(std::string* out, unsigned char c) {
    *out += "\\x";
    appendHex(out, c);
}

// The bytes of the UTF-8 character at text[i] that a terminal shows as a character: 0 for a
// byte no character starts with, a sequence cut short or a C1 control (U+0080 to U+009F,
// which a terminal may take as the start of a control sequence).
size_t printableCharacterLength(const std::string& text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > text.size()) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + i);
    if (!isLegalUtf8Sequence(bytes, static_cast<int>(length))) return 0;
    return lead == 0xC2 && bytes[1] < 0xA0 ? 0 : length;
}

// The text as one line a terminal shows as it is: control bytes, bytes that are not UTF-8 and
// C1 controls as \xNN; printable ASCII and UTF-8 text (a Chinese label) untouched.
std::string oneLine(const std::string& text, bool keepUtf8) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t length = keepUtf8 && c >= 0x80 ? printableCharacterLength(text, i) : 0;
        if (length == 0) {
            appendEscaped(&out, c);
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::atomic<bool> g_nameSet{false};
std::string g_programName;
}  // namespace

void setProgramName(const std::string& name) {
    g_programName = name;
    g_nameSet.store(true);
}

std::string programHead() {
    return (g_nameSet.load() ? g_programName : std::string(program_invocation_short_name)) + ": ";
}

namespace {

std::mutex& toldMutex() {
    static std::mutex m;
    return m;
}

std::set<std::string>& told() {
    static std::set<std::string> consequences;
    return consequences;
}

}  // namespace

bool markTold(const char* consequence) {
    std::lock_guard<std::mutex> lock(toldMutex());
    return told().insert(consequence).second;
}

void resetTold() {
    std::lock_guard<std::mutex> lock(toldMutex());
    told().clear();
}

void tellNotKept(const std::string& path, const std::string& why, const char* consequence) {
    if (!markTold(consequence)) return;
    tellUser("cannot write " + quotedEscaped(path) + " (" + why + "): " + consequence);
}

void tellNotKept(const std::string& path, int error, const char* consequence) {
    tellNotKept(path, std::string(std::strerror(error)), consequence);
}

void tellUser(const std::string& text) {
    const std::string line = programHead() + oneLine(text, false) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void setLogForwarder(LogForwarder forwarder) {
    g_forwarder.store(forwarder);
}

void setLogSink(LogSink* sink) {
    g_sink.store(sink);
}

void logMessageV(const char* format, va_list args) {
    char* buf = new (std::nothrow) char[kLogBufferSize];
    if (!buf) return;
    // Formatting reads its own copy of the argument list, so the caller's stays untouched.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf, kLogBufferSize - 3, format, copy);
    va_end(copy);
    std::string clean;
    const char* line = kFallbackLine;
    if (n >= 0) {
        const size_t len = static_cast<size_t>(n) < kLogLineLimit ? static_cast<size_t>(n) : kLogLineLimit;
        clean = oneLine(std::string(buf, len), true) + "\n";
        line = clean.c_str();
    }
    std::fputs(line, stdout);
    std::fflush(stdout);
    if (LogSink* sink = g_sink.load()) sink->log(line);
    if (LogForwarder f = g_forwarder.load()) f(line);
    delete[] buf;
}

void logMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logMessageV(format, args);
    va_end(args);
}

}  // namespace ge2d
