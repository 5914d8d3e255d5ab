#pragma once
// A named notification. The name is also the listener ID: it reaches exactly the custom
// listeners created with the same name (case-sensitive).

#include <string>

#include "scene/events/Event.h"

namespace ge2d {

class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName) : Event(Type::CUSTOM), _eventName(eventName) {}

    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }
    const std::string& getEventName() const { return _eventName; }

private:
    void* _userData = nullptr;
    std::string _eventName;
};

}  // namespace ge2d
