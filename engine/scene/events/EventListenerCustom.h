#pragma once
// Custom-event listener: its listener ID is the event name it was created with.

#include <functional>

#include "scene/events/EventListener.h"

namespace ge2d {

class EventCustom;

class EventListenerCustom : public EventListener {
public:
    using CustomCallback = std::function<void(EventCustom*)>;

    static EventListenerCustom* create(const std::string& eventName, const CustomCallback& callback);

    // Needs both the event callback and the custom callback.
    bool checkAvailable() override;
    EventListenerCustom* clone() override;

    EventListenerCustom() = default;
    bool init(const ListenerID& listenerId, const CustomCallback& callback);

protected:
    CustomCallback _onCustomEvent;
};

}  // namespace ge2d
