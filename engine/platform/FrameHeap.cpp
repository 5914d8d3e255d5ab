/*
 * Raises two glibc malloc thresholds, once per process, so that large blocks freed after one frame
 * stay in the heap for the next.
 */
#include "platform/FrameHeap.h"

#include <malloc.h>

#include <mutex>

#include "core/base/Log.h"

namespace ge2d::platform {

namespace {

// The largest threshold glibc takes on 64-bit systems.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
constexpr int kTrimThreshold = 256 * 1024 * 1024;

}  // namespace

bool keepFreedMemoryForFrames() {
    static std::once_flag once;
    static bool applied = false;
    std::call_once(once, [] {
        // A refused first threshold ends the test, and the second is then not tried.
        applied =
            mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
        if (!applied) logMessage("PLATFORM: the C library kept its own heap thresholds");
    });
    return applied;
}

}  // namespace ge2d::platform
