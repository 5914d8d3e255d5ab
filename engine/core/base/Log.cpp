#include "core/base/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace ge2d {

namespace {
std::atomic<LogForwarder> g_forwarder{nullptr};
std::atomic<LogSink*> g_sink{nullptr};
constexpr size_t kLogBufferSize = 16 * 1024;
constexpr const char* kFallbackLine = "LOG: message could not be formatted\n";
static_assert(kLogLineLimit == kLogBufferSize - 4, "room for the newline and the terminating zero");
}  // namespace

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
    const char* line = buf;
    if (n < 0) {
        line = kFallbackLine;
    } else {
        size_t len = static_cast<size_t>(n) < kLogLineLimit ? static_cast<size_t>(n) : kLogLineLimit;
        buf[len] = '\n';
        buf[len + 1] = '\0';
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
