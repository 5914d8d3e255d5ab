#include "core/base/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace ge2d {

namespace {
std::atomic<LogForwarder> g_forwarder{nullptr};
constexpr size_t kLogBufferSize = 16 * 1024;
constexpr const char* kFallbackLine = "LOG: message could not be formatted\n";
}  // namespace

void setLogForwarder(LogForwarder forwarder) { g_forwarder.store(forwarder); }

void logMessageV(const char* format, va_list args) {
    char* buf = new (std::nothrow) char[kLogBufferSize];
    if (!buf) return;
    // Each attempt formats from its own copy of the argument list.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf, kLogBufferSize - 3, format, copy);
    va_end(copy);
    const char* line = buf;
    if (n < 0) {
        line = kFallbackLine;
    } else {
        size_t len = static_cast<size_t>(n) < kLogBufferSize - 4 ? static_cast<size_t>(n) : kLogBufferSize - 4;
        buf[len] = '\n';
        buf[len + 1] = '\0';
    }
    std::fputs(line, stdout);
    std::fflush(stdout);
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
