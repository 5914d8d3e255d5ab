/*
 * Keeps one table of service pointers; each registration replaces the whole table at once.
 */
#include "core/services/PlatformServices.h"

namespace ge2d::services {

namespace {
PlatformServices s_platform;
}  // namespace

const PlatformServices& platform() {
    return s_platform;
}

void registerPlatform(const PlatformServices& services) {
    s_platform = services;
}

}  // namespace ge2d::services
