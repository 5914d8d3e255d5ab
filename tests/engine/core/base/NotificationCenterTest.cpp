// The notification centre: delivery by name in the order observers were added, removal by
// owner, and callbacks that post, add and remove while a delivery is under way.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/base/NotificationCenter.h"

namespace ge2d {
namespace {

// Two owners show that a registration is keyed by owner and name together: b listens to both
// names, so one can be dropped while the other stays.
TEST(NotificationCenterDelivery, ByNameInOrderAddedUntilRemoved) {
    NotificationCenter center;
    std::vector<std::string> log;
    int a = 0, b = 0;
    center.addObserver(&a, "ping", [&](const Notification& n) { log.push_back("a " + n.name); });
    center.addObserver(&b, "ping", [&](const Notification& n) {
        // The address of the local log stands in for a sender. The suffix appears only if the
        // object pointer arrives unchanged, and at("x") throws if userInfo did not come along.
        log.push_back("b " + n.userInfo.at("x").asString() + (n.object == &log ? " from log" : ""));
    });
    center.addObserver(&b, "pong", [&](const Notification&) { log.push_back("b pong"); });
    Notification n;
    n.name = "ping";
    n.object = &log;
    n.userInfo["x"] = Value("1");
    center.postNotification(n);
    center.postNotification("other");
    // Removing by owner and name leaves b's "pong" registration in place; the form without a name
    // below takes whatever the owner still has.
    center.removeObserver(&b, "ping");
    EXPECT_TRUE(center.hasObserver(&b, "pong"));
    EXPECT_FALSE(center.hasObserver(&b, "ping"));
    n.userInfo["x"] = Value("2");
    center.postNotification(n);
    center.postNotification("pong");
    center.removeObserver(&b);
    center.removeObserver(&a);
    center.postNotification(n);
    center.postNotification("pong");
    // The first "ping" gives two entries, "other" has no observer, the second "ping" reaches only
    // a, and "pong" reaches b. The last two posts come after both removals and add nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"a ping", "b 1 from log", "a ping", "b pong"}));
}

TEST(NotificationCenterDelivery, CallbacksMayPostAddAndRemoveMidDelivery) {
    NotificationCenter center;
    std::vector<std::string> log;
    int first = 0, second = 0, late = 0;
    center.addObserver(&first, "go", [&](const Notification&) {
        log.push_back("first");
        center.removeObserver(&second);  // not yet called: skipped
        center.addObserver(&late, "go", [&](const Notification&) { log.push_back("late"); });
        // This delivery is nested: "inner" is logged before the outer "go" delivery ends.
        center.postNotification("inner");
    });
    center.addObserver(&second, "go", [&](const Notification&) { log.push_back("second"); });
    center.addObserver(&late, "inner", [&](const Notification&) { log.push_back("inner"); });
    center.postNotification("go");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "inner"}));
    log.clear();
    center.postNotification("go");  // the observer added during the first delivery hears this one
    // The callback adds late for "go" again here, yet "late" appears once, so the repeated add
    // causes no second call within this delivery.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "inner", "late"}));
}

TEST(NotificationCenterDelivery, PostsFromAnotherThreadRunThere) {
    NotificationCenter center;
    int owner = 0;
    std::thread::id heardOn;
    center.addObserver(&owner, "done", [&](const Notification&) { heardOn = std::this_thread::get_id(); });
    std::thread poster([&] { center.postNotification("done"); });
    // The id has to be read before join(), because a joined std::thread no longer represents a
    // thread. The join also makes the plain heardOn variable readable here without a lock.
    const std::thread::id posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(heardOn, posterId);
}

}  // namespace
}  // namespace ge2d
