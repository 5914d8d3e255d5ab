#pragma once
// A touch phase for one or more fingers. The GL view owns the Touch objects and fills in
// the code and the touches; listeners only read them.

#include <vector>

#include "scene/events/Event.h"

namespace ge2d {

class Touch;

class EventTouch : public Event {
public:
    // The most fingers alive at once.
    static constexpr int MAX_TOUCHES = 15;

    enum class EventCode : int32_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELLED = 3 };

    EventTouch() : Event(Type::TOUCH) { _touches.reserve(MAX_TOUCHES); }

    EventCode getEventCode() const { return _eventCode; }
    const std::vector<Touch*>& getTouches() const { return _touches; }

    // Writers for the touch source.
    void setEventCode(EventCode code) { _eventCode = code; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

}  // namespace ge2d
