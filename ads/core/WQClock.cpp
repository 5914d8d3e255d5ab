/*
 * Reads the system's wall time, which can jump when it is adjusted.
 */
#include "ads/core/WQClock.h"

#include <chrono>

double WQSystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
