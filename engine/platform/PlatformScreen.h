#pragma once
// The main screen as the platform layer sees it: whether a display exists (views open
// windows) or not (views draw offscreen), and its bounds in points. The host sets it from
// the command line before the first view is made.

#include "core/math/Geometry.h"
#include "platform/PlatformDefaults.h"

namespace ge2d::platform {

struct PlatformScreen {
    bool hasDisplay = false;
    Size bounds = Size(static_cast<float>(kHeadlessWidth), static_cast<float>(kHeadlessHeight));

    static PlatformScreen& main() {
        static PlatformScreen screen;
        return screen;
    }
};

}  // namespace ge2d::platform
