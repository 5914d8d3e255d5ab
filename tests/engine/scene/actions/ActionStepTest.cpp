/*
 * Checks the time protocol of single actions by calling startWithTarget, step, update and stop
 * directly, with no manager in between. An interval action adds up dt in step() and hands update()
 * a fraction of its duration, which the probe keeps in lastT. startWithTarget has to come before
 * the steps because it resets the timeline. Instant actions and the bare Action base are checked
 * against the same protocol.
 */
#include <cfloat>
#include <cmath>
#include <limits>

#include "ActionFixture.h"
#include "scene/actions/Action.h"

namespace ge2d {
namespace {

using test::Log;
using test::Probe;

class ActionStep : public test::ActionFixture {};

TEST_F(ActionStep, IntervalTurnsElapsedTimeIntoClampedFractions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float duration;
        std::vector<float> dts;
        std::vector<float> ts;  // the t passed to update, per step
        std::vector<bool> done;
    };
    // With duration 2, steps of 0.5 give 0, 0.25, 0.5 and so on, since the first step only sets
    // the elapsed time to 0. In the last row the fraction is clamped to 1, but the action is not
    // done, because comparing a NaN elapsed time with the duration is false.
    const Case cases[] = {
        {"quarters", 2.0f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0, 0.25f, 0.5f, 0.75f, 1}, {0, 0, 0, 0, 1}},
        {"first dt is discarded", 1.0f, {9.0f, 0.5f}, {0, 0.5f}, {0, 0}},
        {"zero duration: done on the second step", 0.0f, {0.016f, 0.016f}, {0, 1}, {0, 1}},
        {"overshoot passes exactly 1", 1.0f, {0, 0.7f, 0.7f}, {0, 0.7f, 1}, {0, 0, 1}},
        {"negative dt clamps to 0", 1.0f, {0, -0.5f}, {0, 0}, {0, 0}},
        {"not a number gives 1", 1.0f, {0, nan}, {0, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        Probe* p = Probe::create(c.duration, &log, "p");
        p->startWithTarget(node);
        for (size_t i = 0; i < c.dts.size(); ++i) {
            p->step(c.dts[i]);
            EXPECT_EQ(p->lastT, c.ts[i]) << c.what << ", step " << i;
            EXPECT_EQ(p->isDone(), c.done[i]) << c.what << ", step " << i;
        }
    }
}

TEST_F(ActionStep, ZeroDurationIsStoredAsFloatEpsilon) {
    Probe* p = Probe::create(0.0f, &log, "p");
    EXPECT_EQ(p->getDuration(), FLT_EPSILON);
    EXPECT_EQ(DelayTime::create(0)->getDuration(), FLT_EPSILON);
    EXPECT_EQ(DelayTime::create(0)->clone()->getDuration(), FLT_EPSILON);
}

TEST_F(ActionStep, RestartAfterFinishingBeginsAtZeroAgain) {
    Probe* p = Probe::create(1.0f, &log, "p");
    p->startWithTarget(node);
    p->step(0);
    p->step(2.0f);
    ASSERT_TRUE(p->isDone());
    p->stop();
    p->startWithTarget(node);
    EXPECT_FALSE(p->isDone());
    // The restart also brings back the rule that the first dt is discarded, so even 5 seconds
    // leave t at 0.
    p->step(5.0f);
    EXPECT_EQ(p->lastT, 0.0f);
}

TEST_F(ActionStep, StopKeepsTheOriginalTarget) {
    Probe* p = Probe::create(1.0f, &log, "p");
    EXPECT_EQ(p->getTarget(), nullptr);
    p->startWithTarget(node);
    EXPECT_EQ(p->getTarget(), node);
    p->stop();
    EXPECT_EQ(p->getTarget(), nullptr);
    EXPECT_EQ(p->getOriginalTarget(), node);
}

TEST_F(ActionStep, InstantActsOnEveryStepAndIsAlwaysDone) {
    int calls = 0;
    CallFunc* c = CallFunc::create([&] { ++calls; });
    EXPECT_TRUE(c->isDone());
    c->startWithTarget(node);
    c->step(0);
    c->step(123.0f);
    EXPECT_EQ(calls, 2);
}

// An action with nothing of its own: the base protocol.
class Bare : public Action {};

TEST_F(ActionStep, BaseProtocolDefaults) {
    auto* bare = new Bare();
    EXPECT_EQ(bare->getDescription(), "<Action | Tag = -1");
    bare->setTag(7);
    EXPECT_EQ(bare->getDescription(), "<Action | Tag = 7");
    EXPECT_EQ(bare->clone(), nullptr);
    EXPECT_EQ(bare->reverse(), nullptr);
    EXPECT_EQ(static_cast<Clonable*>(bare)->clone(), nullptr);
    EXPECT_TRUE(bare->isDone());
    EXPECT_EQ(bare->getFlags(), 0u);
    // Made with new and not autoreleased, so the test has to give up its reference itself.
    bare->release();

    // Through the Clonable interface a copy comes back as the Clonable part of the copy.
    DelayTime* d = DelayTime::create(2.0f);
    Clonable* copy = static_cast<Clonable*>(d)->clone();
    auto* asDelay = dynamic_cast<DelayTime*>(copy);
    ASSERT_NE(asDelay, nullptr);
    EXPECT_EQ(asDelay->getDuration(), 2.0f);
}

}  // namespace
}  // namespace ge2d
