/*
 * Holds accelerometer readings by value: an event takes its own sample when built, so later
 * changes to the source do not reach its listeners.
 */
#pragma once
// One accelerometer sample, and the event that carries a copy of it.

#include "scene/events/Event.h"

namespace ge2d {

class Acceleration : public Ref {
public:
    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;

    Acceleration() = default;
    // Default-constructs Ref instead of copying it, so the new sample does not take over the
    // source's reference bookkeeping.
    Acceleration(const Acceleration& other)
        : Ref(), x(other.x), y(other.y), z(other.z), timestamp(other.timestamp) {}
    Acceleration& operator=(const Acceleration& other) {
        x = other.x;
        y = other.y;
        z = other.z;
        timestamp = other.timestamp;
        return *this;
    }
};

class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION), _acc(acc) {}

    const Acceleration& getAcceleration() const { return _acc; }

private:
    friend class EventListenerAcceleration;
    Acceleration _acc;
};

}  // namespace ge2d
