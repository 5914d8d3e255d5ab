#pragma once
// The Linux back ends of the services that the lower layers call (core/services).

namespace ge2d::platform {

// Registers this platform's application host, system font and device facts, and the faces
// labels fall back on. The platform host does it at start-up; calling it again changes
// nothing.
void registerPlatformServices();

}  // namespace ge2d::platform
