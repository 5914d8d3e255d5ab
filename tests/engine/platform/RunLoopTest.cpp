/*
 * Drives a run loop by hand, pass by pass, and checks what fires in which pass. Sources and
 * display links append to logs held in the test body, and the logs are compared with the refresh
 * count at which each entry is expected. The first group of tests uses a loop of its own on a
 * virtual clock, so time comes from the refresh count and not from the wall. The last group goes
 * through the shared director caller, which puts its display link on the current run loop, so
 * those tests clear both before and after themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/GEDirectorCaller.h"
#include "platform/RunLoop.h"

namespace ge2d::platform {
namespace {

// Writes its name and the refresh count to a log it does not own, so the log must outlive it. The
// entry is made before onPerform runs, so a pass is recorded even when the callback stops the
// loop.
class RecordingSource : public RunLoopSource {
public:
    RecordingSource(std::vector<std::string>* log, std::string name) : _log(log), _name(std::move(name)) {}
    void perform(RunLoop& loop) override {
        _log->push_back(_name + "@" + std::to_string(loop.getRefreshCount()));
        if (onPerform) onPerform(loop);
    }
    std::function<void(RunLoop&)> onPerform;

private:
    std::vector<std::string>* _log;
    std::string _name;
};

class RunLoopFixture : public ::testing::Test {
protected:
    void SetUp() override { loop.setClock(RunLoop::Clock::VIRTUAL); }
    RunLoop loop;
};

using DisplayLinkFiring = RunLoopFixture;
using VirtualClock = RunLoopFixture;

TEST_F(DisplayLinkFiring, EveryNthRefreshFromTheFirstPass) {
    struct Case {
        int interval;
        std::vector<uint64_t> firedAt;
    } cases[] = {
        {1, {0, 1, 2, 3, 4, 5, 6}},
        {2, {0, 2, 4, 6}},
        {3, {0, 3, 6}},
        {0, {0, 1, 2, 3, 4, 5, 6}},  // below 1 counts as 1
    };
    // Seven passes carry the refresh counts 0 to 6, and a link is due when the count divides by
    // its interval: 3 gives 0, 3 and 6. A new loop per case starts the count at 0 again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        RunLoop local;
        std::vector<uint64_t> fired;
        auto link = DisplayLink::create([&](DisplayLink*) { fired.push_back(local.getRefreshCount()); });
        link->setFrameInterval(c.interval);
        link->addToRunLoop(&local);
        for (int i = 0; i < 7; ++i) local.runOnce();
        EXPECT_EQ(fired, c.firedAt);
        link->invalidate();
    }
}

TEST_F(DisplayLinkFiring, InvalidatedLinksStopAndLeaveTheLoop) {
    int fired = 0;
    // The loop is the only owner: the link invalidates itself from its own callback.
    auto link = DisplayLink::create([&](DisplayLink* self) {
        if (++fired == 2) self->invalidate();
    });
    link->addToRunLoop(&loop);
    std::weak_ptr<DisplayLink> weak = link;
    // Dropping the test's own reference leaves the loop to keep the link alive; the weak pointer
    // then shows that invalidating it released the last owner.
    link.reset();
    for (int i = 0; i < 5; ++i) loop.runOnce();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(loop.getDisplayLinkCount(), 0u);
    EXPECT_TRUE(weak.expired());
}

TEST_F(DisplayLinkFiring, LinkAddedDuringAPassFiresFromTheNext) {
    std::vector<std::string> log;
    std::shared_ptr<DisplayLink> second;
    auto first = DisplayLink::create([&](DisplayLink* self) {
        log.push_back("first@" + std::to_string(loop.getRefreshCount()));
        // The second link is made once, in pass 0, and must not fire in that same pass. The first
        // one leaves at once, so pass 1 logs the second alone.
        if (!second) {
            second = DisplayLink::create(
                [&](DisplayLink*) { log.push_back("second@" + std::to_string(loop.getRefreshCount())); });
            second->addToRunLoop(&loop);
            self->invalidate();
        }
    });
    first->addToRunLoop(&loop);
    loop.runOnce();
    loop.runOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"first@0", "second@1"}));
    second->invalidate();
}

TEST_F(VirtualClock, SourcesRunInOrderAroundLinksAndTimeIsRefreshesOverSixty) {
    std::vector<std::string> log;
    RecordingSource late(&log, "layout"), early(&log, "input"), sound(&log, "sound");
    // Added in the reverse of the order they should run in, so the log can only match if the loop
    // sorts by the order value and not by insertion.
    loop.addSource(&sound, RunLoop::kAfterDisplayLinks);
    loop.addSource(&late, 100);
    loop.addSource(&early, 0);
    std::vector<double> times;
    auto link = DisplayLink::create([&](DisplayLink*) {
        log.push_back("frame@" + std::to_string(loop.getRefreshCount()));
        times.push_back(loop.now());
    });
    link->addToRunLoop(&loop);
    for (int i = 0; i < 3; ++i) loop.runOnce();
    EXPECT_EQ(log,
              (std::vector<std::string>{"input@0", "layout@0", "frame@0", "sound@0", "input@1", "layout@1",
                                        "frame@1", "sound@1", "input@2", "layout@2", "frame@2", "sound@2"}));
    EXPECT_EQ(times, (std::vector<double>{0.0, 1.0 / 60, 2.0 / 60}));
    // The count moves on after the links have run: the third frame saw 2/60, and after that pass
    // the clock reads 3/60.
    EXPECT_EQ(loop.now(), 3.0 / 60);
    link->invalidate();
}

TEST_F(VirtualClock, StopFromASourceEndsRunWithoutDrawing) {
    std::vector<std::string> log;
    RecordingSource input(&log, "input");
    input.onPerform = [](RunLoop& l) {
        // In the pass with count 2 the source stops the loop before the links' turn, so frames
        // were drawn only in passes 0 and 1. That pass still counts as a refresh, which makes the
        // final count 3.
        if (l.getRefreshCount() == 2) l.stop();
    };
    loop.addSource(&input, 0);
    int frames = 0;
    auto link = DisplayLink::create([&](DisplayLink*) { ++frames; });
    link->addToRunLoop(&loop);
    loop.run();  // the virtual clock never sleeps
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(loop.getRefreshCount(), 3u);
    loop.removeSource(&input);
    link->invalidate();
}

// --- the frame driver ------------------------------------------------------------------------

class DirectorCallerFixture : public ::testing::Test {
protected:
    // The caller and the current loop are shared by the whole process, so a link or an interval
    // left by an earlier test would change the counts here.
    void SetUp() override {
        GEDirectorCaller::destroy();
        RunLoop::current()->reset();
    }
    void TearDown() override {
        GEDirectorCaller::destroy();
        RunLoop::current()->reset();
    }
};

using DirectorCaller = DirectorCallerFixture;

TEST_F(DirectorCaller, AnimationIntervalBecomesWholeRefreshes) {
    struct Case {
        float seconds;
        // Seconds times 60 with the fraction dropped: 0.25 gives 15, while 0.01 is 0.6 of a
        // refresh and gives 0, not 1.
        int interval;
    } cases[] = {{1.0f / 60, 1}, {1.0f / 30, 2}, {0.05f, 3}, {0.1f, 6}, {0.25f, 15}, {0.01f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Widened from float as the application object passes it.
        GEDirectorCaller::sharedDirectorCaller()->setAnimationInterval(static_cast<double>(c.seconds));
        EXPECT_EQ(GEDirectorCaller::sharedDirectorCaller()->getInterval(), c.interval);
        // Nothing here calls startMainLoop: setting the interval starts the driver by itself, and
        // repeating it on the same driver must still leave a single link.
        EXPECT_TRUE(GEDirectorCaller::sharedDirectorCaller()->isRunning());
        EXPECT_EQ(RunLoop::current()->getDisplayLinkCount(), 1u);
    }
}

TEST_F(DirectorCaller, RestartsKeepOneLinkAndDestroyEndsThem) {
    GEDirectorCaller* caller = GEDirectorCaller::sharedDirectorCaller();
    caller->setInterval(4);
    caller->startMainLoop();
    caller->startMainLoop();
    EXPECT_EQ(RunLoop::current()->getDisplayLinkCount(), 1u);
    caller->stopMainLoop();
    EXPECT_EQ(RunLoop::current()->getDisplayLinkCount(), 0u);
    caller->startMainLoop();
    // Destroyed while running, the driver must take its link off the loop itself.
    GEDirectorCaller::destroy();
    EXPECT_EQ(RunLoop::current()->getDisplayLinkCount(), 0u);
    // A fresh driver starts over at every refresh.
    EXPECT_EQ(GEDirectorCaller::sharedDirectorCaller()->getInterval(), 1);
    EXPECT_FALSE(GEDirectorCaller::sharedDirectorCaller()->isRunning());
}

}  // namespace
}  // namespace ge2d::platform
