// Events and listeners on their own: availability, clones, callbacks by kind.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/AutoreleasePool.h"
#include "director/Director.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventAcceleration.h"
#include "scene/events/EventCustom.h"
#include "scene/events/EventKeyboard.h"
#include "scene/events/EventListenerAcceleration.h"
#include "scene/events/EventListenerCustom.h"
#include "scene/events/EventListenerKeyboard.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/EventTouch.h"
#include "scene/events/Touch.h"

namespace ge2d {
namespace {

// The tests take their listeners from create() and clone() and release none of them. Emptying the
// current autorelease pool after a test drops the references held there, so a listener pointer
// must not be carried from one test into the next.
class EventListeners : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// Every row holds a factory instead of a listener, so the object is made inside the loop, under
// the trace that names the row. The second half of the loop body checks that the starting state
// does not depend on whether the listener is available.
TEST_F(EventListeners, AvailabilityByKind) {
    struct Case {
        const char* name;
        std::function<EventListener*()> make;
        bool available;
    };
    auto touchesCallback = [](const std::vector<Touch*>&, Event*) {};
    const Case cases[] = {
        {"one-by-one without began",
         [] {
             auto* l = EventListenerTouchOneByOne::create();
             // The other three callbacks are all set here, so the expected false can come only
             // from the missing began callback.
             l->onTouchMoved = l->onTouchEnded = l->onTouchCancelled = [](Touch*, Event*) {};
             return l;
         },
         false},
        {"one-by-one with began",
         [] {
             auto* l = EventListenerTouchOneByOne::create();
             l->onTouchBegan = [](Touch*, Event*) { return true; };
             return l;
         },
         true},
        {"all-at-once with nothing", [] { return EventListenerTouchAllAtOnce::create(); }, false},
        {"all-at-once with only ended",
         [&] {
             auto* l = EventListenerTouchAllAtOnce::create();
             // Ended alone is enough for this kind, unlike the one-by-one listener above, which
             // depends on its began callback.
             l->onTouchesEnded = touchesCallback;
             return l;
         },
         true},
        {"keyboard with nothing", [] { return EventListenerKeyboard::create(); }, false},
        {"keyboard with released",
         [] {
             auto* l = EventListenerKeyboard::create();
             l->onKeyReleased = [](EventKeyboard::KeyCode, Event*) {};
             return l;
         },
         true},
        {"acceleration without callback", [] { return EventListenerAcceleration::create(nullptr); }, false},
        {"acceleration with callback",
         [] { return EventListenerAcceleration::create([](Acceleration*, Event*) {}); }, true},
        {"custom without callback", [] { return EventListenerCustom::create("x", nullptr); }, false},
        {"custom with callback", [] { return EventListenerCustom::create("x", [](EventCustom*) {}); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventListener* listener = c.make();
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->checkAvailable(), c.available);
        EXPECT_FALSE(listener->isRegistered());
        EXPECT_TRUE(listener->isPaused());
        EXPECT_TRUE(listener->isEnabled());
    }
}

// The built-in kinds answer with a fixed string, while a custom listener uses the event name it
// was created with. A null callback does not keep create() from returning an object, so the
// acceleration ID can be read without one.
TEST_F(EventListeners, ListenerIDsAndTypes) {
    EXPECT_EQ(EventListenerTouchOneByOne::create()->getListenerID(), "__ge_touch_one_by_one");
    EXPECT_EQ(EventListenerTouchAllAtOnce::create()->getListenerID(), "__ge_touch_all_at_once");
    EXPECT_EQ(EventListenerKeyboard::create()->getListenerID(), "__ge_keyboard");
    EXPECT_EQ(EventListenerAcceleration::create(nullptr)->getListenerID(), "__ge_acceleration");
    auto* custom = EventListenerCustom::create("game_over", [](EventCustom*) {});
    EXPECT_EQ(custom->getListenerID(), "game_over");
    EXPECT_EQ(custom->getType(), EventListener::Type::CUSTOM);
    // The type is compared as a plain number, so putting a new enumerator in front of this one
    // would fail here.
    EXPECT_EQ(static_cast<int>(EventListenerAcceleration::create(nullptr)->getType()), 5);
}

// getOnEvent() yields the one function that receives a keyboard event of either phase; the flag
// given to the event decides which callback it forwards to.
TEST_F(EventListeners, KeyboardCallsOnlyTheCallbackOfItsPhase) {
    std::vector<std::string> calls;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyReleased = [&](EventKeyboard::KeyCode code, Event*) {
        calls.push_back("released " + std::to_string(static_cast<int>(code)));
    };
    EventKeyboard pressed(EventKeyboard::KeyCode::KEY_BACK, true);
    EventKeyboard released(EventKeyboard::KeyCode::KEY_BACK, false);
    // No pressed callback is set, so the listener has to pass over it. Calling an empty
    // std::function would throw std::bad_function_call.
    listener->getOnEvent()(&pressed);
    EXPECT_TRUE(calls.empty());
    listener->getOnEvent()(&released);
    EXPECT_EQ(calls, std::vector<std::string>{"released 6"});
}

// The sample's numbers can be compared exactly, because 0.5 and 12.25 have exact binary forms. The
// event is compared by address: the callback must get the very object that was dispatched.
TEST_F(EventListeners, AccelerationCallbackSeesTheEventsSample) {
    Acceleration sample;
    sample.x = 0.5;
    sample.z = -1;
    sample.timestamp = 12.25;
    EventAcceleration event(sample);
    double seenX = 0, seenTime = 0;
    auto* listener = EventListenerAcceleration::create([&](Acceleration* acc, Event* e) {
        seenX = acc->x;
        seenTime = acc->timestamp;
        EXPECT_EQ(e, &event);
    });
    listener->getOnEvent()(&event);
    EXPECT_EQ(seenX, 0.5);
    EXPECT_EQ(seenTime, 12.25);
}

TEST_F(EventListeners, CloneCopiesCallbacksAndClaimsButNotRegistration) {
    auto* source = EventListenerTouchOneByOne::create();
    int began = 0;
    // The counter is captured by reference, so the callback held by the source and the one held by
    // its clone raise the same number. The result is true on every call here, which is what makes
    // the listener claim the touch.
    const EventListenerTouchOneByOne::TouchBeganCallback counting = [&](Touch*, Event*) {
        return ++began > 0;
    };
    source->onTouchBegan = counting;
    source->setSwallowTouches(true);
    // Let a dispatcher register the listener and record a claimed touch on it.
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // This dispatcher belongs to the Director and outlives the test. The listener is therefore
    // removed and the dispatcher switched off below, before the counter and the touch that they
    // refer to go out of scope.
    dispatcher->setEnabled(true);
    dispatcher->addListenerWithFixedPriority(source, 1);
    Touch touch;
    EventTouch beganEvent;
    beganEvent.setTouches({&touch});
    dispatcher->dispatchEvent(&beganEvent);
    ASSERT_TRUE(source->isRegistered());
    ASSERT_EQ(source->getClaimedTouches().size(), 1u);

    auto* copy = source->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isRegistered());
    EXPECT_TRUE(copy->isPaused());
    EXPECT_TRUE(copy->isSwallowTouches());
    // The claim list is copied as pointers: the clone refers to the same Touch object, not to a
    // duplicate of it.
    EXPECT_EQ(copy->getClaimedTouches(), std::vector<Touch*>{&touch});
    // The dispatch above brought the counter to 1, and this direct call through the clone brings
    // it to 2.
    copy->onTouchBegan(&touch, nullptr);
    EXPECT_EQ(began, 2);
    dispatcher->removeListener(source);
    dispatcher->setEnabled(false);

    // Being available after cloning shows that the callback came across along with the name.
    auto* custom = EventListenerCustom::create("ping", [](EventCustom*) {})->clone();
    EXPECT_EQ(custom->getListenerID(), "ping");
    EXPECT_TRUE(custom->checkAvailable());
}

TEST_F(EventListeners, NewEventsAreNotStoppedAndHaveNoTarget) {
    EventCustom custom("x");
    EventTouch touch;
    // The vector's element type is spelled out because a bare brace list of two different pointer
    // types would not deduce to one.
    for (Event* event : std::vector<Event*>{&custom, &touch}) {
        EXPECT_FALSE(event->isStopped());
        EXPECT_EQ(event->getCurrentTarget(), nullptr);
    }
    EXPECT_EQ(touch.getEventCode(), EventTouch::EventCode::BEGAN);
    EXPECT_EQ(custom.getUserData(), nullptr);
    custom.stopPropagation();
    EXPECT_TRUE(custom.isStopped());
}

// The first call sets start, previous and current point alike. The second moves the current point
// to (15, 25) and leaves previous at (10, 20), which still equals the start. The third makes
// previous (15, 25), and so tells it apart from the start.
TEST_F(EventListeners, TouchKeepsStartAndPreviousPoints) {
    Touch touch;
    touch.setTouchInfo(3, 10, 20);
    EXPECT_EQ(touch.getID(), 3);
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(10, 20));
    touch.setTouchInfo(3, 15, 25);
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getLocationInView(), Vec2(15, 25));
    touch.setTouchInfo(3, 18, 30);
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(15, 25));
}

}  // namespace
}  // namespace ge2d
