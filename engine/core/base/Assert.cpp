#include "core/base/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/base/Log.h"

namespace ge2d {
namespace {

void logAndAbort(const char* expression, const char* message, const char* file, int line) {
    logMessage("Assert failed: %s (%s:%d)", message, file, line);
    // Standard output may be buffered and is lost with the abort; the reason must be seen.
    std::fprintf(stderr, "Assert failed: %s [%s] (%s:%d)\n", message, expression, file, line);
    std::fflush(stderr);
    std::abort();
}

std::atomic<AssertHandler> g_handler{&logAndAbort};

}  // namespace

AssertHandler setAssertHandler(AssertHandler handler) {
    return g_handler.exchange(handler ? handler : &logAndAbort);
}

void assertFailed(const char* expression, const char* message, const char* file, int line) {
    g_handler.load()(expression, message, file, line);
}

}  // namespace ge2d
