#pragma once
// Accelerometer listener. Available only with a callback: an empty one would be called.

#include <functional>

#include "scene/events/EventAcceleration.h"
#include "scene/events/EventListener.h"

namespace ge2d {

class EventListenerAcceleration : public EventListener {
public:
    static inline const std::string LISTENER_ID = "__ge_acceleration";

    using AccelerationCallback = std::function<void(Acceleration*, Event*)>;

    static EventListenerAcceleration* create(const AccelerationCallback& callback);

    bool checkAvailable() override;
    EventListenerAcceleration* clone() override;

    AccelerationCallback onAccelerationEvent;

    EventListenerAcceleration() = default;
    bool init(const AccelerationCallback& callback);
};

}  // namespace ge2d
