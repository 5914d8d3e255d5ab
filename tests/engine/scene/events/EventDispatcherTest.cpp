// The event dispatcher: priority order, touch claiming and swallowing, changes made from
// inside callbacks, pausing with the node's life cycle.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/AutoreleasePool.h"
#include "director/Director.h"
#include "scene/events/EventAcceleration.h"
#include "scene/events/EventCustom.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventKeyboard.h"
#include "scene/events/EventListenerAcceleration.h"
#include "scene/events/EventListenerCustom.h"
#include "scene/events/EventListenerKeyboard.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/EventTouch.h"
#include "scene/events/EventType.h"
#include "scene/events/Touch.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace ge2d {
namespace {

using Code = EventTouch::EventCode;

// A running scene, an enabled dispatcher and a log of listener calls.
class EventDispatch : public ::testing::Test {
protected:
    // The director and its dispatcher are shared by all tests, so the fixture takes them as they
    // are, enables dispatching and gives them a fresh running scene.
    void SetUp() override {
        director = Director::getInstance();
        dispatcher = director->getEventDispatcher();
        dispatcher->setEnabled(true);
        scene = Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
    }
    // Puts the shared objects back: the scene and director state go first, then dispatching is
    // switched off, and last the pool drops what the test created.
    void TearDown() override {
        director->reset();
        dispatcher->setEnabled(false);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // The new node is held by its parent and, until the pool is cleared, by the pool as well.
    // Tests that want removal from the parent to destroy a node must clear the pool first.
    Node* addNode(Node* parent, int localZ = 0, float globalZ = 0) {
        Node* node = Node::create();
        parent->addChildWithZOrder(node, localZ);
        node->setGlobalZOrder(globalZ);
        return node;
    }

    // A custom listener that logs its name when the event "probe" arrives.
    EventListenerCustom* probe(const std::string& name, const std::string& eventName = "probe") {
        // The name is captured by value, because the callback outlives this call's arguments.
        return EventListenerCustom::create(eventName, [this, name](EventCustom*) { calls.push_back(name); });
    }

    // A one-by-one listener logging "<name>:<phase>"; began answers claim.
    EventListenerTouchOneByOne* touchProbe(const std::string& name, bool claim, bool swallow) {
        // Entries carry the touch id, as in "top:began0". A claim of false means that this
        // listener gets no later phases of the touch.
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [this, name, claim](Touch* t, Event*) {
            calls.push_back(name + ":began" + std::to_string(t->getID()));
            return claim;
        };
        l->onTouchMoved = [this, name](Touch* t, Event*) {
            calls.push_back(name + ":moved" + std::to_string(t->getID()));
        };
        l->onTouchEnded = [this, name](Touch* t, Event*) {
            calls.push_back(name + ":ended" + std::to_string(t->getID()));
        };
        l->setSwallowTouches(swallow);
        return l;
    }

    // Builds the three callbacks from one generator. The ids of a call are joined without a
    // separator, so touches 1 and 2 beginning together give a single entry, "all:began12".
    EventListenerTouchAllAtOnce* allProbe(const std::string& name) {
        auto* l = EventListenerTouchAllAtOnce::create();
        auto log = [this, name](const char* phase) {
            return [this, name, phase](const std::vector<Touch*>& touches, Event*) {
                std::string ids;
                for (Touch* t : touches) ids += std::to_string(t->getID());
                calls.push_back(name + ":" + phase + ids);
            };
        };
        l->onTouchesBegan = log("began");
        l->onTouchesMoved = log("moved");
        l->onTouchesEnded = log("ended");
        return l;
    }

    // The event lives on the stack, so a listener may use it only during the call. The touches are
    // the caller's and are not copied here.
    void sendTouch(Code code, const std::vector<Touch*>& touches) {
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(touches);
        dispatcher->dispatchEvent(&event);
    }
    void sendProbe(const std::string& eventName = "probe") { dispatcher->dispatchCustomEvent(eventName); }

    Director* director = nullptr;
    EventDispatcher* dispatcher = nullptr;
    Scene* scene = nullptr;
    // One log for all listeners of a test, which makes the order between them visible.
    std::vector<std::string> calls;
};

using Strings = std::vector<std::string>;

TEST_F(EventDispatch, FixedPrioritiesFrameTheSceneGraphListeners) {
    // Added out of order on purpose: sorting must come from the priority. Negative ones run before
    // the scene graph listeners and positive ones after.
    for (int priority : {3, -1, 1, -5})
        dispatcher->addListenerWithFixedPriority(probe(std::to_string(priority)), priority);
    Node* lower = addNode(scene);
    Node* upper = addNode(scene);  // added later: drawn on top
    dispatcher->addListenerWithSceneGraphPriority(probe("lower"), lower);
    dispatcher->addListenerWithSceneGraphPriority(probe("upper"), upper);
    sendProbe();
    EXPECT_EQ(calls, (Strings{"-5", "-1", "upper", "lower", "1", "3"}));
}

TEST_F(EventDispatch, SceneGraphOrderIsTheReverseOfDrawingOrder) {
    Node* parent = addNode(scene);
    Node* behind = addNode(parent, -1);
    Node* front = addNode(parent, 0);
    Node* sibling = addNode(scene);
    // Its parent is the node drawn first, so without the global z it would be asked near the end.
    Node* raised = addNode(behind, 0, 5.0f);  // high global z wins wherever it stands
    const std::pair<Node*, const char*> nodes[] = {
        {parent, "parent"}, {behind, "behind"}, {front, "front"}, {sibling, "sibling"}, {raised, "raised"}};
    for (auto [node, name] : nodes) dispatcher->addListenerWithSceneGraphPriority(probe(name), node);
    sendProbe();
    // Drawing goes behind, parent, front, sibling and then raised, since a child with negative
    // local z is drawn before its parent. The log is that order read backwards.
    EXPECT_EQ(calls, (Strings{"raised", "sibling", "front", "parent", "behind"}));

    // A z change re-sorts at the next dispatch.
    calls.clear();
    // The sibling now draws before the parent's whole subtree and so moves from second place to
    // last. No listener is added or removed, so the z change alone has to trigger the new sort.
    sibling->setLocalZOrder(-1);
    sendProbe();
    EXPECT_EQ(calls, (Strings{"raised", "front", "parent", "behind", "sibling"}));
}

TEST_F(EventDispatch, SwallowingClaimerHidesTheTouchFromEveryoneBehind) {
    Node* bottom = addNode(scene);
    Node* top = addNode(scene);
    dispatcher->addListenerWithSceneGraphPriority(touchProbe("top", true, true), top);
    // Willing to claim as well, so its silence can come only from the swallowing listener in front
    // of it.
    dispatcher->addListenerWithSceneGraphPriority(touchProbe("bottom", true, false), bottom);
    dispatcher->addListenerWithFixedPriority(allProbe("all"), 1);
    Touch touch;
    touch.setTouchInfo(0, 5, 5);
    // The claim made at began also governs moved and ended: both go to the claimer and stay hidden
    // from the others.
    for (Code code : {Code::BEGAN, Code::MOVED, Code::ENDED}) sendTouch(code, {&touch});
    EXPECT_EQ(calls, (Strings{"top:began0", "top:moved0", "top:ended0"}));
}

TEST_F(EventDispatch, NonSwallowingClaimerLetsTheTouchGoOn) {
    Node* bottom = addNode(scene);
    Node* top = addNode(scene);
    dispatcher->addListenerWithSceneGraphPriority(touchProbe("top", true, false), top);
    dispatcher->addListenerWithSceneGraphPriority(touchProbe("bottom", false, false), bottom);
    dispatcher->addListenerWithFixedPriority(allProbe("all"), 1);
    // No touch info is set; the log shows the id is then 0.
    Touch touch;
    for (Code code : {Code::BEGAN, Code::MOVED, Code::ENDED}) sendTouch(code, {&touch});
    // The bottom listener did not claim: it sees the began only.
    EXPECT_EQ(calls, (Strings{"top:began0", "bottom:began0", "all:began0", "top:moved0", "all:moved0",
                              "top:ended0", "all:ended0"}));
}

TEST_F(EventDispatch, SwallowedTouchLeavesOnlyTheOthersForAllAtOnce) {
    Node* node = addNode(scene);
    auto* picky = EventListenerTouchOneByOne::create();
    // Claims touch 0 and leaves the other ids alone, so one event is partly swallowed.
    picky->onTouchBegan = [](Touch* t, Event*) { return t->getID() == 0; };
    picky->setSwallowTouches(true);
    dispatcher->addListenerWithSceneGraphPriority(picky, node);
    dispatcher->addListenerWithFixedPriority(allProbe("all"), 1);
    Touch first, second, third;
    first.setTouchInfo(0, 0, 0);
    second.setTouchInfo(1, 0, 0);
    third.setTouchInfo(2, 0, 0);
    sendTouch(Code::BEGAN, {&first, &second, &third});
    // The swallowed touch is now in the middle instead of at the front. Taking it out must not
    // skip the touch after it, so 1 and 2 have to remain both times.
    sendTouch(Code::BEGAN, {&second, &first, &third});
    EXPECT_EQ(calls, (Strings{"all:began12", "all:began12"}));
}

TEST_F(EventDispatch, SwallowStopsTheWalkWithoutAllAtOnceListeners) {
    dispatcher->addListenerWithFixedPriority(touchProbe("first", true, true), -1);
    // With no all-at-once listener registered, the swallow itself must end the walk before this
    // one is reached.
    dispatcher->addListenerWithFixedPriority(touchProbe("second", true, true), 1);
    Touch touch;
    sendTouch(Code::BEGAN, {&touch});
    EXPECT_EQ(calls, Strings{"first:began0"});
}

TEST_F(EventDispatch, ListenerAddedInACallbackWaitsForTheNextEvent) {
    auto* adder = EventListenerCustom::create("probe", [this](EventCustom*) {
        calls.push_back("adder");
        // The size check is true during the first event only, so one listener is added and not one
        // per event. Its priority of 10 would place it later in the same walk if additions took
        // effect at once.
        if (calls.size() == 1) dispatcher->addListenerWithFixedPriority(probe("added"), 10);
    });
    dispatcher->addListenerWithFixedPriority(adder, 1);
    sendProbe();
    EXPECT_EQ(calls, Strings{"adder"});
    sendProbe();
    EXPECT_EQ(calls, (Strings{"adder", "adder", "added"}));
}

TEST_F(EventDispatch, ListenerRemovedInACallbackIsNotCalledAndThenReleased) {
    // The token shows when the victim's callback is destroyed: the lambda holds a copy, so the
    // weak pointer expires once the listener and its lambda are gone.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> alive = token;
    auto* victim =
        EventListenerCustom::create("probe", [this, token](EventCustom*) { calls.push_back("victim"); });
    auto* remover = EventListenerCustom::create("probe", [this, victim](EventCustom*) {
        calls.push_back("remover");
        dispatcher->removeListener(victim);
    });
    // Drops the test's own copy, leaving the lambda's as the last.
    token.reset();
    // Priority 1 runs before 2, so the victim is removed while its own turn is still to come.
    dispatcher->addListenerWithFixedPriority(remover, 1);
    dispatcher->addListenerWithFixedPriority(victim, 2);
    PoolManager::getInstance()->getCurrentPool()->clear();  // the dispatcher holds the only references
    EXPECT_FALSE(alive.expired());
    sendProbe();
    EXPECT_EQ(calls, Strings{"remover"});
    EXPECT_TRUE(alive.expired());  // released when the dispatch ended
}

TEST_F(EventDispatch, TouchListenerRemovedMidWalkIsSkipped) {
    Node* bottom = addNode(scene);
    Node* top = addNode(scene);
    auto* lower = touchProbe("bottom", true, false);
    auto* upper = EventListenerTouchOneByOne::create();
    upper->onTouchBegan = [this, lower](Touch*, Event*) {
        calls.push_back("top");
        dispatcher->removeListener(lower);
        // Returns false, so the walk goes on to where the removed listener stood.
        return false;
    };
    dispatcher->addListenerWithSceneGraphPriority(upper, top);
    dispatcher->addListenerWithSceneGraphPriority(lower, bottom);
    Touch touch;
    sendTouch(Code::BEGAN, {&touch});
    // The second touch shows that the removal lasts beyond the walk in which it was made.
    sendTouch(Code::BEGAN, {&touch});
    EXPECT_EQ(calls, (Strings{"top", "top"}));
}

TEST_F(EventDispatch, RemovingTwiceInOneDispatchReleasesOnce) {
    auto* victim = probe("victim");
    victim->retain();  // ours, to check the count afterwards
    auto* remover = EventListenerCustom::create("probe", [this, victim](EventCustom*) {
        dispatcher->removeListener(victim);
        // By now the victim is already marked for removal; a second release at the end of the
        // dispatch would take away the test's own reference.
        dispatcher->removeListener(victim);
    });
    dispatcher->addListenerWithFixedPriority(remover, 1);
    dispatcher->addListenerWithFixedPriority(victim, 2);
    PoolManager::getInstance()->getCurrentPool()->clear();
    // One reference is the dispatcher's and one is ours, the pool's being gone.
    EXPECT_EQ(victim->getReferenceCount(), 2u);
    sendProbe();
    // Only ours is left. Had the removal been counted twice, the object would already be
    // destroyed.
    EXPECT_EQ(victim->getReferenceCount(), 1u);
    EXPECT_FALSE(victim->isRegistered());
    victim->release();
}

TEST_F(EventDispatch, StoppedTouchEndsTheWalkAndAppliesChangesAtOnce) {
    Node* bottom = addNode(scene);
    Node* top = addNode(scene);
    auto* stopper = EventListenerTouchOneByOne::create();
    stopper->onTouchBegan = [this](Touch*, Event* event) {
        calls.push_back("stopper");
        // Listens for another event name, so the current touch could not reach it even if it were
        // added at once.
        dispatcher->addListenerWithFixedPriority(probe("late", "later"), 1);
        // Ends the walk for every listener behind, although this one claims nothing and does not
        // swallow.
        event->stopPropagation();
        return false;
    };
    dispatcher->addListenerWithSceneGraphPriority(stopper, top);
    dispatcher->addListenerWithSceneGraphPriority(touchProbe("bottom", true, false), bottom);
    dispatcher->addListenerWithFixedPriority(allProbe("all"), 1);
    Touch touch;
    sendTouch(Code::BEGAN, {&touch});
    EXPECT_EQ(calls, Strings{"stopper"});
    // Already in place: the dispatch of "later" finds it.
    sendProbe("later");
    EXPECT_EQ(calls, (Strings{"stopper", "late"}));
}

TEST_F(EventDispatch, PanelRemovingItselfOnTouchEndedDoesNotDisturbTheNext) {
    Node* bottom = addNode(scene);
    Node* panel = addNode(scene);
    auto* closer = EventListenerTouchOneByOne::create();
    closer->onTouchBegan = [](Touch*, Event*) { return true; };
    closer->onTouchEnded = [this, panel](Touch*, Event*) {
        calls.push_back("panel closes");
        // Runs last in the callback, because from here on the captured panel pointer must not be
        // used.
        panel->removeFromParent();  // last reference: the panel and its listeners go
    };
    dispatcher->addListenerWithSceneGraphPriority(closer, panel);
    dispatcher->addListenerWithSceneGraphPriority(touchProbe("bottom", true, false), bottom);
    // Without this the pool would keep the panel alive past its removal and the test would prove
    // nothing.
    PoolManager::getInstance()->getCurrentPool()->clear();
    Touch touch;
    sendTouch(Code::BEGAN, {&touch});
    sendTouch(Code::ENDED, {&touch});
    sendTouch(Code::BEGAN, {&touch});
    // The panel claims without swallowing, so the bottom listener gets its began and, although the
    // listener before it has vanished, its ended too. The last began reaches the bottom listener
    // alone.
    EXPECT_EQ(calls, (Strings{"bottom:began0", "panel closes", "bottom:ended0", "bottom:began0"}));
}

TEST_F(EventDispatch, ListenerWhoseNodeWasDestroyedMidWalkIsSkipped) {
    Node* lowerPanel = addNode(scene);
    Node* upperPanel = addNode(scene);
    // Claims the touch at began, so it is due an ended as well, and only the loss of its node can
    // keep that from it.
    dispatcher->addListenerWithSceneGraphPriority(touchProbe("lower", true, false), lowerPanel);
    auto* closer = EventListenerTouchOneByOne::create();
    closer->onTouchBegan = [](Touch*, Event*) { return true; };
    closer->onTouchEnded = [this, lowerPanel](Touch*, Event*) {
        calls.push_back("close both");
        // Unlike a panel that closes itself, this destroys a listener the walk has not reached
        // yet.
        lowerPanel->removeFromParent();  // its listener comes later in this walk
    };
    dispatcher->addListenerWithSceneGraphPriority(closer, upperPanel);
    PoolManager::getInstance()->getCurrentPool()->clear();
    Touch touch;
    sendTouch(Code::BEGAN, {&touch});
    sendTouch(Code::ENDED, {&touch});
    EXPECT_EQ(calls, (Strings{"lower:began0", "close both"}));
}

TEST_F(EventDispatch, SceneGraphListenerWaitsForItsNodeToRun) {
    Node* detached = Node::create();
    // The node is not running, so the listener is registered but stays paused.
    dispatcher->addListenerWithSceneGraphPriority(probe("node"), detached);
    sendProbe();
    EXPECT_TRUE(calls.empty());
    scene->addChild(detached);  // entering the running scene resumes it
    sendProbe();
    EXPECT_EQ(calls, Strings{"node"});
    // Leaving the scene pauses the listener again, so the log stays at one entry.
    detached->removeFromParent();
    sendProbe();
    EXPECT_EQ(calls, Strings{"node"});
}

TEST_F(EventDispatch, WithoutARunningSceneSceneGraphOrderWaits) {
    director->reset();  // no running scene from here on
    Node* root = Node::create();
    Node* first = addNode(root);
    Node* second = addNode(root);  // would be asked first once sorted
    // Entered by hand, which resumes the listeners of these nodes although no scene is running.
    // What holds them back is then the missing order, not a pause.
    root->onEnter();
    dispatcher->addListenerWithSceneGraphPriority(touchProbe("graph", true, false), first);
    dispatcher->addListenerWithFixedPriority(touchProbe("fixed", true, false), 1);
    dispatcher->addListenerWithSceneGraphPriority(probe("first"), first);
    dispatcher->addListenerWithSceneGraphPriority(probe("second"), second);
    Touch touch;
    sendTouch(Code::BEGAN, {&touch});
    sendProbe();
    // The touch skips "graph" and reaches the fixed listener, while the custom event still goes to
    // both graph listeners in the order they were added.
    EXPECT_EQ(calls, (Strings{"fixed:began0", "first", "second"}));

    // Once a scene runs, the postponed sort happens.
    calls.clear();
    Scene* next = Scene::create();
    // Leaves before joining the scene, so that the scene's own start enters it once more and in
    // the usual way.
    root->onExit();
    next->addChild(root);
    director->runWithScene(next);
    director->setNextScene();
    sendProbe();
    // Now sorted: "second" is drawn on top and is therefore asked first.
    EXPECT_EQ(calls, (Strings{"second", "first"}));
}

TEST_F(EventDispatch, RendererRecreatedListenersSurviveRemoveAll) {
    dispatcher->addCustomListener(EVENT_RENDERER_RECREATED,
                                  [this](EventCustom*) { calls.push_back("kept"); });
    dispatcher->addCustomListener("ordinary", [this](EventCustom*) { calls.push_back("dropped"); });
    // Drops the ordinary listener but has to spare the one for the recreated renderer.
    dispatcher->removeAllListeners();
    sendProbe(EVENT_RENDERER_RECREATED);
    sendProbe("ordinary");
    EXPECT_EQ(calls, Strings{"kept"});
    EXPECT_FALSE(dispatcher->hasEventListener("ordinary"));
}

TEST_F(EventDispatch, CustomEventsReachOnlyListenersOfTheirExactName) {
    dispatcher->addCustomListener("Probe", [this](EventCustom*) { calls.push_back("Probe"); });
    // The two names differ only in the case of one letter, so a match that ignored case would call
    // both.
    dispatcher->addCustomListener("probe", [this](EventCustom* e) { calls.push_back(e->getEventName()); });
    sendProbe();
    EXPECT_EQ(calls, Strings{"probe"});
}

TEST_F(EventDispatch, AccelerationListenerWithoutCallbackIsNotRegistered) {
    // A listener without a callback is refused when it is added, so the dispatch below finds an
    // empty list for its kind.
    dispatcher->addListenerWithFixedPriority(EventListenerAcceleration::create(nullptr), 1);
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerAcceleration::LISTENER_ID));
    Acceleration sample;
    EventAcceleration event(sample);
    dispatcher->dispatchEvent(&event);  // nothing to call, nothing to crash
}

TEST_F(EventDispatch, KeyboardEventsReachKeyboardListeners) {
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](EventKeyboard::KeyCode code, Event* e) {
        calls.push_back("pressed " + std::to_string(static_cast<int>(code)));
        // A fixed-priority listener is tied to no node, so the event has no current target.
        EXPECT_EQ(e->getCurrentTarget(), nullptr);
    };
    dispatcher->addListenerWithFixedPriority(keys, 1);
    // The second argument says that the key is down, which selects onKeyPressed; the log shows the
    // key code as its number.
    EventKeyboard back(EventKeyboard::KeyCode::KEY_BACK, true);
    dispatcher->dispatchEvent(&back);
    EXPECT_EQ(calls, Strings{"pressed 6"});
}

TEST_F(EventDispatch, CurrentTargetIsTheListenersNode) {
    Node* node = addNode(scene);
    Node* seen = nullptr;
    // The callback writes to the test's local variable, which works because the dispatch runs
    // before this function returns.
    dispatcher->addListenerWithSceneGraphPriority(
        EventListenerCustom::create("probe", [&](EventCustom* e) { seen = e->getCurrentTarget(); }), node);
    sendProbe();
    EXPECT_EQ(seen, node);
}

TEST_F(EventDispatch, DestroyedNodeTakesItsListenersAlong) {
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> alive = token;
    Node* node = addNode(scene);
    dispatcher->addListenerWithSceneGraphPriority(
        EventListenerCustom::create("probe", [token](EventCustom*) {}), node);
    // The lambda now holds the last copy of the token, so its expiry means the listener is gone.
    token.reset();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The parent's reference is the last one after the pool clear, so this destroys the node, and
    // its listener goes at once without waiting for a dispatch.
    node->removeFromParent();
    EXPECT_TRUE(alive.expired());
    // A further event must not reach the destroyed listener.
    sendProbe();
}

TEST_F(EventDispatch, DisabledDispatcherDeliversNothing) {
    dispatcher->addCustomListener("probe", [this](EventCustom*) { calls.push_back("called"); });
    // The listener stays registered; it is the dispatcher that drops the event.
    dispatcher->setEnabled(false);
    sendProbe();
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventDispatch, PausedAndDisabledListenersAreSkipped) {
    Node* node = addNode(scene);
    auto* listener = probe("node");
    dispatcher->addListenerWithSceneGraphPriority(listener, node);
    // Pausing goes through the node and disabling through the listener, and either is enough to
    // skip it. Of the three events sent, only the last finds both undone, which gives one entry.
    node->pause();
    sendProbe();
    node->resume();
    listener->setEnabled(false);
    sendProbe();
    listener->setEnabled(true);
    sendProbe();
    EXPECT_EQ(calls, Strings{"node"});
}

}  // namespace
}  // namespace ge2d
