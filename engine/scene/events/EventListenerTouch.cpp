/*
 * Sets up the two touch listener kinds, which differ in listener ID and in the callbacks they
 * need. Callers create a listener, assign its public callbacks and then register it, because
 * availability is judged from those callbacks.
 */
#include "scene/events/EventListenerTouch.h"

namespace ge2d {

// Touch events never pass through the event callback: the dispatcher calls the touch
// callbacks itself, so both kinds install an empty one.

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return createListener<EventListenerTouchOneByOne>();
}

bool EventListenerTouchOneByOne::init() {
    // The null callback makes the base checkAvailable return false, so each touch kind must
    // override it without calling the base.
    return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr);
}

bool EventListenerTouchOneByOne::checkAvailable() {
    // Touches are claimed through onTouchBegan, so the other three callbacks cannot make a
    // listener available on their own.
    return static_cast<bool>(onTouchBegan);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
    auto* copy = create();
    if (!copy) return nullptr;
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    copy->_claimedTouches = _claimedTouches;
    copy->_needSwallow = _needSwallow;
    return copy;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    return createListener<EventListenerTouchAllAtOnce>();
}

bool EventListenerTouchAllAtOnce::init() {
    return EventListener::init(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID, nullptr);
}

bool EventListenerTouchAllAtOnce::checkAvailable() {
    // Any single phase is enough here, as this kind claims nothing.
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() {
    auto* copy = create();
    if (!copy) return nullptr;
    copy->onTouchesBegan = onTouchesBegan;
    copy->onTouchesMoved = onTouchesMoved;
    copy->onTouchesEnded = onTouchesEnded;
    copy->onTouchesCancelled = onTouchesCancelled;
    return copy;
}

}  // namespace ge2d
