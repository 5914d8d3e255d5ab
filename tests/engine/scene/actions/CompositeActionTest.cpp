/*
 * Checks actions that are built from other actions or from a callable. A Sequence maps its own
 * fraction onto one of two halves, starting and stopping them as it crosses the split, while
 * RepeatForever steps one inner action and restarts it when it is done. Probes inside them record
 * what they receive, in the log or in lastT. Cloning and reversing work through the parts, so a
 * part that returns null makes the whole result null.
 */
#include <cfloat>

#include "ActionFixture.h"

namespace ge2d {
namespace {

using test::Log;
using test::logCall;
using test::Probe;

class SequenceAction : public test::ActionFixture {};
class RepeatForeverAction : public test::ActionFixture {};
class CallFuncAction : public test::ActionFixture {};

TEST_F(SequenceAction, ListBecomesLeftNestedPairs) {
    Probe* a = Probe::create(1, &log, "a");
    Probe* b = Probe::create(2, &log, "b");
    Probe* c = Probe::create(4, &log, "c");
    // The result is ((a, b), c): the inner pair lasts 1 + 2 = 3 and the outer one 3 + 4 = 7. The
    // list is read up to the first nullptr, so the terminator is required.
    Sequence* s = Sequence::create(a, b, c, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getDuration(), 7.0f);
    auto* inner = dynamic_cast<Sequence*>(s->getAction(0));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getAction(0), a);
    EXPECT_EQ(inner->getAction(1), b);
    EXPECT_EQ(s->getAction(1), c);

    Sequence* single = Sequence::create(a, nullptr);
    EXPECT_EQ(single->getDuration(), 1.0f);
    // A lone action gets a filler as its second half, so a Sequence has two halves here as well,
    // and the filler adds no time.
    EXPECT_NE(dynamic_cast<ExtraAction*>(single->getAction(1)), nullptr);

    EXPECT_EQ(Sequence::create(nullptr, nullptr), nullptr);
}

TEST_F(SequenceAction, StepsThroughBothHalves) {
    struct Case {
        const char* what;
        std::function<Sequence*()> make;
        std::vector<float> dts;
        std::vector<Log> perStep;
        std::vector<bool> done;
    };
    Log& L = log;
    // In the first case the total is 2 and the split 0.5. The third step reaches t = 0.5, so a
    // gets update(1) and stop, and b starts at (0.5 - 0.5) / 0.5 = 0. The last half logs no stop
    // when it finishes, because that is left to the sequence's own stop(), which this test does
    // not call.
    const Case cases[] = {
        {"two probes: each ends with update(1) before the next starts",
         [&] { return Sequence::create(Probe::create(1, &L, "a"), Probe::create(1, &L, "b"), nullptr); },
         {0, 0.5f, 0.5f, 0.5f, 0.5f},
         {{"a:start", "a:0"}, {"a:0.5"}, {"a:1", "a:stop", "b:start", "b:0"}, {"b:0.5"}, {"b:1"}},
         {0, 0, 0, 0, 1}},
        {"delay then call: the call runs once, when t reaches 1",
         [&] { return Sequence::create(DelayTime::create(1), logCall(&L, "call"), nullptr); },
         {0, 0.5f, 0.5f},
         {{}, {}, {"call"}},
         {0, 0, 1}},
        {"call then delay: the call runs in the first step",
         [&] { return Sequence::create(logCall(&L, "call"), DelayTime::create(1), nullptr); },
         {0, 0.5f, 0.5f},
         {{"call"}, {}, {}},
         {0, 0, 1}},
        {"two calls: both in the first step, done in the second",
         [&] { return Sequence::create(logCall(&L, "one"), logCall(&L, "two"), nullptr); },
         {0.016f, 0.016f},
         {{"one", "two"}, {}},
         {0, 1}},
        {"single action paired with the filler",
         [&] { return Sequence::create(Probe::create(1, &L, "a"), nullptr); },
         {0, 1.0f},
         {{"a:start", "a:0"}, {"a:1", "a:stop"}},
         {0, 1}},
        {"three actions: the instant in the middle acts as its pair finishes",
         [&] {
             // The inner pair (a, call) lasts 1 of 2 seconds. At t = 0.5 the outer sequence
             // finishes it with update(1), which ends a and runs the call, and only then starts b.
             return Sequence::create(Probe::create(1, &L, "a"), logCall(&L, "call"),
                                     Probe::create(1, &L, "b"), nullptr);
         },
         {0, 1.0f, 0.5f, 0.5f},
         {{"a:start", "a:0"}, {"a:1", "a:stop", "call", "b:start", "b:0"}, {"b:0.5"}, {"b:1"}},
         {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        log.clear();
        Sequence* s = c.make();
        s->startWithTarget(node);
        std::vector<Log> perStep;
        for (size_t i = 0; i < c.dts.size(); ++i) {
            // One dt at a time, so that isDone() can be checked between steps; stepAll then
            // returns a single log.
            perStep.push_back(stepAll(s, {c.dts[i]})[0]);
            EXPECT_EQ(s->isDone(), c.done[i]) << c.what << ", step " << i;
        }
        EXPECT_EQ(perStep, c.perStep) << c.what;
    }
}

TEST_F(SequenceAction, FinishedInstantHalfIsNotUpdatedAgain) {
    Sequence* s = Sequence::create(DelayTime::create(1), logCall(&log, "call"), nullptr);
    s->startWithTarget(node);
    s->update(1.0f);
    // A call acts on every update it gets, so the sequence has to notice that its current half is
    // already done and leave it alone. Otherwise the log would hold two lines.
    s->update(1.0f);
    EXPECT_EQ(log, Log{"call"});
}

TEST_F(SequenceAction, TimeMovingBackRestartsTheFirstHalf) {
    Sequence* s = Sequence::create(Probe::create(1, &log, "a"), Probe::create(1, &log, "b"), nullptr);
    s->startWithTarget(node);
    s->update(0.75f);
    log.clear();
    s->update(0.25f);
    // Going from 0.75 back to 0.25 crosses the split at 0.5. The second half is reset to 0 and
    // stopped before the first one is started again, at 0.25 / 0.5 = 0.5.
    EXPECT_EQ(log, (Log{"b:0", "b:stop", "a:start", "a:0.5"}));
    log.clear();
    s->stop();
    // Stopping the sequence stops the half in progress, which is a again after the jump back; b
    // was stopped earlier and gets no second stop.
    EXPECT_EQ(log, Log{"a:stop"});
}

TEST_F(SequenceAction, ReverseAndClone) {
    Sequence* s = Sequence::create(Probe::create(1, &log, "a"), DelayTime::create(2), nullptr);
    Sequence* r = s->reverse();
    ASSERT_NE(r, nullptr);
    // The halves change places as well as being reversed themselves, so (a, delay) becomes (delay,
    // a').
    EXPECT_NE(dynamic_cast<DelayTime*>(r->getAction(0)), nullptr);
    EXPECT_EQ(r->getAction(0)->getDuration(), 2.0f);
    auto* reversedProbe = dynamic_cast<Probe*>(r->getAction(1));
    ASSERT_NE(reversedProbe, nullptr);
    EXPECT_EQ(reversedProbe->name(), "a'");

    Sequence* c = s->clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(dynamic_cast<Probe*>(c->getAction(0))->name(), "a+");
    EXPECT_EQ(c->getDuration(), 3.0f);

    Sequence* fixed =
        Sequence::create(Probe::create(1, &log, "x", false, false), DelayTime::create(1), nullptr);
    EXPECT_EQ(fixed->reverse(), nullptr);
    EXPECT_EQ(fixed->clone(), nullptr);
}

TEST_F(RepeatForeverAction, RestartsTheInnerActionCarryingTheOvershoot) {
    struct Case {
        const char* what;
        std::vector<float> dts;
        std::vector<float> shown;  // the inner action's t after each step
    };
    // The inner action lasts 1, so after a step of 3.5 the excess is 2.5, which is longer than a
    // whole run and is reduced to 0.5. An excess of exactly 1 is not longer than the duration and
    // is passed on whole, which shows t = 1 instead of 0.
    const Case cases[] = {
        {"quarters loop back to 0",
         {0, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
         {0, 0.25f, 0.5f, 0.75f, 0, 0.25f}},
        {"overshoot of 2.5 is reduced to 0.5", {0, 3.5f}, {0, 0.5f}},
        {"overshoot of exactly the duration is kept", {0, 2.0f}, {0, 1.0f}},
        {"overshoot below the duration is kept", {0, 1.25f}, {0, 0.25f}},
    };
    for (const Case& c : cases) {
        Probe* inner = Probe::create(1, &log, "in");
        RepeatForever* rep = RepeatForever::create(inner);
        rep->startWithTarget(node);
        for (size_t i = 0; i < c.dts.size(); ++i) {
            rep->step(c.dts[i]);
            EXPECT_EQ(inner->lastT, c.shown[i]) << c.what << ", step " << i;
            EXPECT_FALSE(rep->isDone());
        }
    }
}

TEST_F(RepeatForeverAction, StopLeavesTheInnerActionRunning) {
    Probe* inner = Probe::create(1, &log, "in");
    RepeatForever* rep = RepeatForever::create(inner);
    rep->startWithTarget(node);
    rep->stop();
    EXPECT_EQ(rep->getTarget(), nullptr);
    // Only the wrapper loses its target; its stop() is not passed on to the inner action.
    EXPECT_EQ(inner->getTarget(), node);
}

TEST_F(RepeatForeverAction, ReverseAndCloneOfAnInnerThatCannot) {
    RepeatForever* rep = RepeatForever::create(Probe::create(1, &log, "in"));
    ASSERT_NE(rep->reverse(), nullptr);
    EXPECT_EQ(static_cast<Probe*>(rep->reverse()->getInnerAction())->name(), "in'");
    EXPECT_EQ(static_cast<Probe*>(rep->clone()->getInnerAction())->name(), "in+");

    RepeatForever* fixed = RepeatForever::create(Probe::create(1, &log, "in", false, false));
    EXPECT_EQ(fixed->reverse(), nullptr);
    EXPECT_EQ(fixed->clone(), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
}

TEST_F(CallFuncAction, CloneAndReverseCopyTheCallable) {
    int calls = 0;
    CallFunc* c = CallFunc::create([&] { ++calls; });
    c->clone()->execute();
    c->reverse()->execute();
    c->update(0.3f);
    // One call each from the clone, the reverse and the original's update(). Reversing a call does
    // not undo anything, and the t given to update() has no influence.
    EXPECT_EQ(calls, 3);
    CallFunc::create(nullptr)->execute();  // nothing to call: does nothing
}

// A member function called on a retained target, the form a clone keeps.
class Counter : public Ref {
public:
    void bump() { ++count; }
    int count = 0;
};

class MemberCall : public CallFunc {
public:
    static MemberCall* create(Counter* target) {
        auto* m = new MemberCall();
        // This reference belongs to the action. It is given back when the action is destroyed,
        // which the count of 1 after the pool clear in the test below confirms.
        target->retain();
        m->_selectorTarget = target;
        m->_callFunc = GE_CALLFUNC_SELECTOR(Counter::bump);
        m->autorelease();
        return m;
    }
};

TEST_F(CallFuncAction, MemberFormIsKeptByCloneAndRetainsItsTarget) {
    auto* counter = new Counter();
    MemberCall* m = MemberCall::create(counter);
    CallFunc* copy = m->clone();
    // The three references are those of the test, of m and of the copy. The clone has to retain
    // the target for itself, since either action may be destroyed first.
    EXPECT_EQ(counter->getReferenceCount(), 3u);
    copy->execute();
    m->execute();
    EXPECT_EQ(counter->count, 2);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(counter->getReferenceCount(), 1u);
    counter->release();
}

}  // namespace
}  // namespace ge2d
