/*
 * Drives a Scheduler by hand, calling update() with chosen time steps and comparing what the
 * targets recorded. Probe is the target: its update, tick and tock methods note each call, and
 * hooks let a test change the schedule from inside a running callback. A tick handles per-frame
 * updates by priority, then timers, then functions posted from other threads. A new timer uses its
 * first tick only to start, which is why many tests call update(0) before the steps they measure.
 * The fixture owns the scheduler and the probes and releases them after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Scheduler.h"

namespace ge2d {
namespace {

// A target whose per-frame update and two timer selectors record what they see; each
// may run a hook so tests can act from inside a callback.
class Probe : public Ref {
public:
    // The log may be null for a probe that has only timers, since tick and tock check it. update()
    // writes to it unchecked, so a probe scheduled for updates needs a real one.
    Probe(std::vector<std::string>* log, std::string name) : _log(log), _name(std::move(name)) {}
    void update(float dt) {
        _log->push_back(_name);
        lastDt = dt;
        // The hook comes last, so the call is already on record when the hook changes the
        // schedule.
        if (onUpdate) onUpdate();
    }
    void tick(float dt) {
        ticks.push_back(dt);
        if (_log) _log->push_back(_name + ".tick");
        if (onTick) onTick();
    }
    void tock(float dt) {
        tocks.push_back(dt);
        if (_log) _log->push_back(_name + ".tock");
    }
    std::function<void()> onUpdate, onTick;
    std::vector<float> ticks, tocks;
    float lastDt = 0;

private:
    std::vector<std::string>* _log;
    std::string _name;
};

// A timer is identified by its selector and target together, so one probe can have both of these
// running independently.
const SEL_SCHEDULE kTick = GE_SCHEDULE_SELECTOR(Probe::tick);
const SEL_SCHEDULE kTock = GE_SCHEDULE_SELECTOR(Probe::tock);

class SchedulerTest : public ::testing::Test {
protected:
    // The scheduler goes first, while the test's references still keep the probes alive.
    void TearDown() override {
        sched->release();
        for (Probe* p : probes) p->release();
    }
    Probe* probe(const std::string& name) {
        probes.push_back(new Probe(&log, name));
        return probes.back();
    }
    Scheduler* sched = new Scheduler();
    std::vector<Probe*> probes;
    std::vector<std::string> log;
};

// ---- per-frame update lists ----------------------------------------------------------

TEST_F(SchedulerTest, UpdatesRunByPriorityThenRegistrationOrder) {
    struct Reg {
        const char* name;
        int priority;
    };
    // Registered out of order on purpose. Lower priorities run first, and equal ones keep
    // registration order, as with neg1 before neg1b and A, B, C at 0.
    const Reg regs[] = {{"A", 0},     {"pos5", 5},  {"B", 0},
                        {"neg1", -1}, {"pos1", 1},  {"system", Scheduler::PRIORITY_SYSTEM},
                        {"C", 0},     {"pos1b", 1}, {"neg9", -9},
                        {"neg1b", -1}};
    for (const Reg& r : regs) sched->scheduleUpdate(probe(r.name), r.priority, false);
    const std::vector<std::string> expected = {"system", "neg9", "neg1", "neg1b", "A",
                                               "B",      "C",    "pos1", "pos1b", "pos5"};
    sched->update(0.016f);
    EXPECT_EQ(log, expected);
    log.clear();
    // A second tick shows that walking the lists does not disturb their order.
    sched->update(0.016f);
    EXPECT_EQ(log, expected);
}

TEST_F(SchedulerTest, PriorityChangeAppliesOutsideTickAndIsIgnoredDuringIt) {
    Probe* a = probe("A");
    Probe* b = probe("B");
    sched->scheduleUpdate(a, 0, false);
    sched->scheduleUpdate(b, 0, false);
    // Scheduling a target again moves its entry rather than adding one: B is logged once per tick,
    // now ahead of A.
    sched->scheduleUpdate(b, -1, false);  // unlocked: moves to the negative list
    sched->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));

    a->onUpdate = [&] { sched->scheduleUpdate(a, -5, false); };  // locked: keeps priority 0
    log.clear();
    sched->update(0.1f);
    // The second tick would reveal a change that had merely been put off: A would then run before
    // B.
    sched->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A", "B", "A"}));
}

TEST_F(SchedulerTest, PausedAndUnscheduledEntriesAreSkipped) {
    Probe* a = probe("A");
    Probe* b = probe("B");
    Probe* c = probe("C");
    sched->scheduleUpdate(a, 0, false);
    sched->scheduleUpdate(b, 0, true);  // registered paused
    sched->scheduleUpdate(c, 0, false);
    sched->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "C"}));

    // The entry of a paused target keeps its place, so B runs again between A and where C would
    // be.
    sched->resumeTarget(b);
    sched->pauseTarget(c);
    EXPECT_TRUE(sched->isTargetPaused(c));
    log.clear();
    sched->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));

    sched->unscheduleUpdate(a);
    // Must leave the other entries alone, as the tick below confirms.
    sched->unscheduleUpdate(nullptr);  // ignored
    EXPECT_FALSE(sched->isUpdateScheduled(a));
    log.clear();
    sched->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"B"}));
}

TEST_F(SchedulerTest, UnscheduleDuringTick) {
    Probe* a = probe("A");
    Probe* b = probe("B");
    Probe* c = probe("C");
    Probe* d = probe("D");
    for (Probe* p : {a, b, c, d}) sched->scheduleUpdate(p, 0, false);
    // A removes itself and C (which has not had its turn); B removes D, then D is
    // registered again before the purge and keeps its place.
    a->onUpdate = [&] {
        sched->unscheduleUpdate(a);
        sched->unscheduleUpdate(c);
        EXPECT_FALSE(sched->isUpdateScheduled(a));
    };
    b->onUpdate = [&] {
        sched->unscheduleUpdate(d);
        sched->scheduleUpdate(d, 0, false);
    };
    sched->update(0.1f);
    // C was removed before its turn and is missing. D was removed and restored before its turn and
    // runs once.
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "D"}));
    EXPECT_FALSE(sched->isUpdateScheduled(a));
    EXPECT_FALSE(sched->isUpdateScheduled(c));

    // Without this B would remove and register D again in the second tick as well.
    b->onUpdate = nullptr;
    log.clear();
    sched->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"B", "D"}));
}

TEST_F(SchedulerTest, RegistrationDuringTickJoinsWhenTheWalkReachesIt) {
    Probe* a = probe("A");
    Probe* b = probe("B");
    Probe* late = probe("late");
    Probe* early = probe("early");
    sched->scheduleUpdate(a, 0, false);
    sched->scheduleUpdate(b, 0, false);
    // Appended behind B while A runs: the walk reaches it in this tick. A negative entry
    // joins a list that has been walked already: next tick.
    a->onUpdate = [&] {
        sched->scheduleUpdate(late, 0, false);
        sched->scheduleUpdate(early, -1, false);
        // Makes the registrations happen once. Assigning to the hook destroys the lambda that is
        // running, so this has to stay its last statement.
        a->onUpdate = nullptr;
    };
    sched->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "late"}));
    log.clear();
    sched->update(0.1f);
    // early has the lower priority and leads from now on, while late keeps the place behind B that
    // it was appended to.
    EXPECT_EQ(log, (std::vector<std::string>{"early", "A", "B", "late"}));
}

TEST_F(SchedulerTest, UnscheduleAllWithMinPriority) {
    struct Case {
        int minPriority;
        std::vector<std::string> survivors;
    };
    // Entries with a priority at or above the minimum are removed and lower ones stay: with -5,
    // neg9 survives and neg1 does not, and with 0 the entry at 0 goes too.
    const Case cases[] = {
        {Scheduler::PRIORITY_SYSTEM, {}},
        {-5, {"neg9"}},
        {0, {"neg9", "neg1"}},
        {1, {"neg9", "neg1", "zero"}},
        {3, {"neg9", "neg1", "zero", "pos1"}},
    };
    for (const Case& c : cases) {
        Scheduler* s = new Scheduler();
        std::vector<std::string> seen;
        std::vector<Probe*> ps;
        const std::pair<const char*, int> regs[] = {
            {"neg9", -9}, {"neg1", -1}, {"zero", 0}, {"pos1", 1}, {"pos3", 3}};
        for (auto& r : regs) {
            ps.push_back(new Probe(&seen, r.first));
            s->scheduleUpdate(ps.back(), r.second, false);
        }
        // A target with timers loses its update too, whatever its priority.
        ps.push_back(new Probe(&seen, "timed"));
        // At -100 this entry lies below every minimum in the table except PRIORITY_SYSTEM, so
        // priority alone would spare it. Its absence from the survivors shows that having a timer
        // is what removes it.
        s->scheduleUpdate(ps.back(), -100, false);
        s->scheduleSelectorForever(kTick, ps.back(), 0, false);
        s->unscheduleAllWithMinPriority(c.minPriority);
        s->update(0.1f);
        s->update(0.1f);
        std::vector<std::string> once;
        // Both ticks should log the same names, so the first half is one tick's worth. For minimum
        // 0, seen holds neg9, neg1, neg9, neg1 and once gets the first two.
        for (size_t i = 0; i < seen.size() / 2; ++i) once.push_back(seen[i]);
        EXPECT_EQ(once, c.survivors) << "min priority " << c.minPriority;
        EXPECT_FALSE(s->isScheduled(kTick, ps.back()));
        s->release();
        for (Probe* p : ps) p->release();
    }
}

TEST_F(SchedulerTest, TimeScaleScalesUpdatesAndTimers) {
    Probe* a = probe("A");
    sched->scheduleUpdate(a, 0, false);
    sched->scheduleSelectorForever(kTick, a, 0, false);
    sched->setTimeScale(0.5f);
    sched->update(1.0f);  // starts the timer
    sched->update(1.0f);
    EXPECT_FLOAT_EQ(a->lastDt, 0.5f);
    // With interval 0 the timer passes on the tick's delta, already scaled: 1.0 * 0.5 = 0.5.
    EXPECT_EQ(a->ticks, std::vector<float>{0.5f});
}

// ---- timers ----------------------------------------------------------------------------

TEST_F(SchedulerTest, TimerFiringsByIntervalRepeatAndDelay) {
    const unsigned kForever = Scheduler::kRepeatForever;
    struct Case {
        const char* what;
        float interval;
        // Counts the firings after the first one, so 2 means three in all and 0 means one.
        unsigned repeat;
        float delay;
        std::vector<float> dts;  // ticks after the starting tick
        // The argument of each firing: the delay for a delayed first firing, otherwise the
        // interval, or the tick's own delta when the interval is 0.
        std::vector<float> fired;
        bool scheduledAfter;
    };
    // In "remainder carries over", 0.5 fires at 0.4 and leaves 0.1; the next 0.5 makes 0.6, which
    // fires again. In "delay then cancel", three steps of 0.2 pass the delay of 0.5, the timer
    // fires once and is gone, so the 5.0 does nothing. In "delay then interval", 0.8 passes the
    // delay and leaves 0.3; adding 1.2 gives 1.5, enough for one interval of 1.0.
    const Case cases[] = {
        {"catch-up fires each interval", 0.25f, kForever, 0, {1.0f}, {0.25f, 0.25f, 0.25f, 0.25f}, true},
        {"remainder carries over", 0.4f, kForever, 0, {0.5f, 0.5f}, {0.4f, 0.4f}, true},
        {"zero interval fires once per tick with dt", 0, kForever, 0, {0.3f, 0.7f}, {0.3f, 0.7f}, true},
        {"repeat 2 fires three times", 0.1f, 2, 0, {0.1f, 0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, false},
        {"repeat counted inside one catch-up", 0.1f, 1, 0, {1.0f}, {0.1f, 0.1f}, false},
        {"delay then cancel", 1.0f, 0, 0.5f, {0.2f, 0.2f, 0.2f, 5.0f}, {0.5f}, false},
        {"delay then interval", 1.0f, kForever, 0.5f, {0.4f, 0.4f, 1.2f}, {0.5f, 1.0f}, true},
    };
    for (const Case& c : cases) {
        Scheduler* s = new Scheduler();
        // No log is needed, because the firings are read from ticks.
        auto* p = new Probe(nullptr, "p");
        s->scheduleSelector(kTick, p, c.interval, c.repeat, c.delay, false);
        // A large delta makes a mistake obvious: if it counted, even the longest interval here
        // would fire many times.
        s->update(123.0f);  // the starting tick's delta is not counted
        for (float dt : c.dts) s->update(dt);
        // Exact float comparison works because the callback receives the interval, delay or delta
        // itself, not a computed remainder.
        EXPECT_EQ(p->ticks, c.fired) << c.what;
        EXPECT_EQ(s->isScheduled(kTick, p), c.scheduledAfter) << c.what;
        s->release();
        p->release();
    }
}

TEST_F(SchedulerTest, CatchUpWithTenthInterval) {
    // Single-precision subtraction leaves 0.0999999 behind after nine firings; it counts
    // towards the next tick.
    Probe* p = probe("p");
    sched->scheduleSelectorForever(kTick, p, 0.1f, false);
    sched->update(0);
    sched->update(1.0f);
    EXPECT_EQ(p->ticks.size(), 9u);
    // A tiny step is enough: the remainder of 0.0999999 plus 0.0001 passes the interval, which
    // proves it was kept.
    sched->update(0.0001f);
    EXPECT_EQ(p->ticks.size(), 10u);
}

TEST_F(SchedulerTest, TinyIntervalEndsTheCatchUp) {
    // 1e-9 is below float resolution at 1.0: elapsed would never shrink.
    Probe* p = probe("p");
    sched->scheduleSelectorForever(kTick, p, 1e-9f, false);
    sched->update(0);
    sched->update(1.0f);
    // The catch-up has to stop after one firing here; a loop that waited for elapsed to drop below
    // the interval would never return.
    EXPECT_EQ(p->ticks.size(), 1u);
}

TEST_F(SchedulerTest, SchedulingSameSelectorAgainOnlyChangesInterval) {
    Probe* p = probe("p");
    sched->scheduleSelector(kTick, p, 1.0f, Scheduler::kRepeatForever, 0, false);
    sched->update(0);
    sched->update(0.5f);
    // The timer keeps the 0.5 it has already gathered, as well as its endless repeat.
    sched->scheduleSelector(kTick, p, 0.25f, 0, 0, false);  // repeat 0 ignored: interval only
    sched->update(0.5f);
    // The kept 0.5 plus this 0.5 makes 1.0, which is four intervals of 0.25. Had the repeat of 0
    // been taken over, there would be one firing.
    EXPECT_EQ(p->ticks, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    sched->update(0.5f);
    // Another 0.5 adds two firings, so the timer is still running after the change.
    EXPECT_EQ(p->ticks.size(), 6u);
}

TEST_F(SchedulerTest, TimerThatUnschedulesItselfWhileFiring) {
    Probe* p = probe("p");
    sched->scheduleSelectorForever(kTick, p, 0.1f, false);
    // Registered after tick, so it stands behind the timer that removes itself and would be the
    // one skipped if the removal upset the walk.
    sched->scheduleSelectorForever(kTock, p, 0.1f, false);
    p->onTick = [&] { sched->unscheduleSelector(kTick, p); };
    sched->update(0);
    sched->update(0.35f);  // tick would catch up three times; it stops after removing itself
    EXPECT_EQ(p->ticks.size(), 1u);
    // 0.35 holds three intervals of 0.1 and leaves about 0.05, so the next 0.1 brings exactly one
    // more firing.
    EXPECT_EQ(p->tocks.size(), 3u);  // the timer after it still runs in that tick
    EXPECT_FALSE(sched->isScheduled(kTick, p));
    sched->update(0.1f);
    EXPECT_EQ(p->tocks.size(), 4u);
}

TEST_F(SchedulerTest, TargetThatLosesAllTimersDuringItsTurn) {
    Probe* p = probe("p");
    Probe* q = probe("q");
    sched->scheduleSelectorForever(kTick, p, 0, false);
    sched->scheduleSelectorForever(kTock, p, 0, false);
    sched->scheduleSelectorForever(kTick, q, 0, false);
    // Gives p an update entry too, to show that unscheduleAllForTarget drops updates along with
    // timers.
    sched->scheduleUpdate(p, 0, false);
    // First tick: p drops everything and registers a new timer for itself, which keeps
    // its element; the tock of p never fires; q still runs in the same pass.
    p->onTick = [&] {
        sched->unscheduleAllForTarget(p);
        sched->scheduleSelectorForever(kTock, p, 0, false);
        // Later firings must not repeat the removal. This destroys the running lambda, so nothing
        // may follow it here.
        p->onTick = nullptr;
    };
    // Starts the timers; with nothing fired yet, p's hook first runs in the next tick.
    sched->update(0);
    sched->update(0.1f);
    EXPECT_EQ(p->ticks.size(), 1u);
    // The old tock was removed before its turn, and the new one has not started yet, so neither
    // fires in this tick.
    EXPECT_TRUE(p->tocks.empty());
    EXPECT_EQ(q->ticks.size(), 1u);
    EXPECT_FALSE(sched->isUpdateScheduled(p));
    sched->update(0.1f);  // starts the new tock
    sched->update(0.1f);
    EXPECT_EQ(p->tocks.size(), 1u);
    // One firing for each of the three ticks after the start: q missed none while p changed its
    // own timers.
    EXPECT_EQ(q->ticks.size(), 3u);
}

TEST_F(SchedulerTest, PauseFreezesTimersAndResumeContinues) {
    Probe* p = probe("p");
    sched->scheduleSelectorForever(kTick, p, 1.0f, false);
    sched->update(0);
    sched->update(0.6f);
    sched->pauseTarget(p);
    // Five intervals' worth of time passes, but none of it may count towards the paused timer.
    sched->update(5.0f);
    EXPECT_TRUE(p->ticks.empty());
    sched->resumeTarget(p);
    sched->update(0.5f);  // 0.6 + 0.5 reaches the interval
    // Exactly one firing, so the 0.6 gathered before the pause was kept and the 5.0 was dropped.
    EXPECT_EQ(p->ticks, std::vector<float>{1.0f});
}

TEST_F(SchedulerTest, PausedArgumentAppliesOnlyToANewTimerTarget) {
    Probe* p = probe("p");
    sched->scheduleSelectorForever(kTick, p, 0, true);
    // The pause state belongs to the target and not to the single timer, so false here does not
    // wake tick or tock.
    sched->scheduleSelectorForever(kTock, p, 0, false);  // element exists: stays paused
    sched->update(0);
    sched->update(0.1f);
    EXPECT_TRUE(p->ticks.empty());
    EXPECT_TRUE(p->tocks.empty());
    EXPECT_TRUE(sched->isTargetPaused(p));
}

// ---- functions posted for the engine thread -------------------------------------------

TEST_F(SchedulerTest, PostedFunctionsRunOnNextTickInPostOrder) {
    std::vector<int> order;
    std::atomic<int> posted{0};
    std::vector<std::thread> threads;
    // Each thread posts its numbers in order; numbers of one thread must stay in order.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // t and i are copied because the function runs after the loop and its thread have
                // ended; order is shared by reference and is touched only from update().
                sched->performFunctionInEngineThread([&order, t, i] { order.push_back(t * 1000 + i); });
                ++posted;
            }
        });
    }
    for (auto& th : threads) th.join();
    // Nothing may run on the posting threads. Joining them first also guarantees that all 200
    // functions are queued before the tick.
    EXPECT_TRUE(order.empty());
    sched->update(0.016f);
    ASSERT_EQ(order.size(), 200u);
    // Starts at -1 so that each thread's first number, 0, counts as greater.
    std::vector<int> lastOf(4, -1);
    for (int v : order) {
        // The value encodes its origin: 3049 is number 49 of thread 3. Only the order within one
        // thread is checked, as the threads interleave freely.
        EXPECT_GT(v % 1000, lastOf[v / 1000]);
        lastOf[v / 1000] = v % 1000;
    }
}

TEST_F(SchedulerTest, FunctionPostedByAPostedFunctionWaitsATick) {
    std::vector<std::string> seen;
    sched->performFunctionInEngineThread([&] {
        seen.push_back("first");
        // Posted while the queue is being run. It waits for the next tick, so a function that
        // posts itself again cannot keep a tick from ending.
        sched->performFunctionInEngineThread([&] { seen.push_back("second"); });
    });
    sched->performFunctionInEngineThread([&] { seen.push_back("third"); });
    sched->update(0.016f);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third"}));
    sched->update(0.016f);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third", "second"}));
}

TEST_F(SchedulerTest, PostedFunctionsRunAfterUpdatesAndTimers) {
    Probe* p = probe("p");
    sched->scheduleUpdate(p, 0, false);
    sched->scheduleSelectorForever(kTick, p, 0, false);
    sched->update(0);
    sched->performFunctionInEngineThread([&] { log.push_back("posted"); });
    // Drops the entry that the starting tick made for p's update, leaving only the order within
    // one tick.
    log.clear();
    sched->update(0.1f);
    // Posted functions therefore see the state that this tick's updates and timers have left
    // behind.
    EXPECT_EQ(log, (std::vector<std::string>{"p", "p.tick", "posted"}));
}

}  // namespace
}  // namespace ge2d
