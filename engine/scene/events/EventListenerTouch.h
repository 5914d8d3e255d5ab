#pragma once
// Touch listeners. One-by-one listeners claim single touches from onTouchBegan and then get
// that touch's later phases; all-at-once listeners get every unswallowed touch together.

#include <functional>
#include <new>
#include <vector>

#include "scene/events/EventListener.h"

namespace ge2d {

class Touch;

class EventListenerTouchOneByOne : public EventListener {
public:
    static inline const std::string LISTENER_ID = "__ge_touch_one_by_one";

    using TouchBeganCallback = std::function<bool(Touch*, Event*)>;
    using TouchCallback = std::function<void(Touch*, Event*)>;

    static EventListenerTouchOneByOne* create();

    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }

    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    TouchBeganCallback onTouchBegan;
    TouchCallback onTouchMoved;
    TouchCallback onTouchEnded;
    TouchCallback onTouchCancelled;

    // The touches whose BEGAN this listener claimed; kept by the dispatcher, not retained.
    const std::vector<Touch*>& getClaimedTouches() const { return _claimedTouches; }

    EventListenerTouchOneByOne() = default;
    bool init();

private:
    friend class EventDispatcher;
    std::vector<Touch*> _claimedTouches;
    bool _needSwallow = false;
};

class EventListenerTouchAllAtOnce : public EventListener {
public:
    static inline const std::string LISTENER_ID = "__ge_touch_all_at_once";

    using TouchesCallback = std::function<void(const std::vector<Touch*>&, Event*)>;

    static EventListenerTouchAllAtOnce* create();

    bool checkAvailable() override;
    EventListenerTouchAllAtOnce* clone() override;

    TouchesCallback onTouchesBegan;
    TouchesCallback onTouchesMoved;
    TouchesCallback onTouchesEnded;
    TouchesCallback onTouchesCancelled;

    EventListenerTouchAllAtOnce() = default;
    bool init();
};

}  // namespace ge2d
