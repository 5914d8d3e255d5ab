#pragma once
// Names of the engine's own application-level custom events. Listeners under these names
// survive EventDispatcher::removeAllListeners.

#include <string>

namespace ge2d {

inline const std::string EVENT_COME_TO_FOREGROUND = "event_come_to_foreground";
inline const std::string EVENT_COME_TO_BACKGROUND = "event_come_to_background";
inline const std::string EVENT_RENDERER_RECREATED = "event_renderer_recreated";

}  // namespace ge2d
