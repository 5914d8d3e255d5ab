/*
 * Checks actions that wrap one inner interval action and bend its time. The wrapper runs its own
 * timeline, turns the plain fraction into an eased one and hands that to the inner action's
 * update(), so the inner probe's lastT and log lines show the eased value. Starting and stopping
 * are passed on to the inner action, but stepping is not. Reversing and cloning wrap a reversed or
 * copied inner action.
 */
#include <cmath>

#include "ActionFixture.h"
#include "scene/actions/ActionEase.h"

namespace ge2d {
namespace {

using test::Log;
using test::Probe;

class EaseAction : public test::ActionFixture {};

TEST_F(EaseAction, CurvesAtKnownPoints) {
    struct Case {
        const char* what;
        std::function<ActionEase*(Probe*)> wrap;
        float t;
        float expected;
    };
    // EaseOut raises t to 1 / rate, so rate 3 at 0.125 gives the cube root, 0.5. EaseSineIn is 1 -
    // cos(t * pi / 2), which is 1 - 0.7071 = 0.2929 at 0.5, and EaseSineOut is sin(t * pi / 2).
    const Case cases[] = {
        {"EaseOut rate 2 at 0.25 (square root)", [](Probe* p) { return EaseOut::create(p, 2); }, 0.25f, 0.5f},
        {"EaseOut rate 1 is linear", [](Probe* p) { return EaseOut::create(p, 1); }, 0.3f, 0.3f},
        {"EaseOut rate 3 at 0.125", [](Probe* p) { return EaseOut::create(p, 3); }, 0.125f, 0.5f},
        {"EaseOut at 0", [](Probe* p) { return EaseOut::create(p, 2); }, 0, 0},
        {"EaseOut at 1", [](Probe* p) { return EaseOut::create(p, 2); }, 1, 1},
        {"EaseSineIn at 0.5", [](Probe* p) { return EaseSineIn::create(p); }, 0.5f, 0.29289323f},
        {"EaseSineIn at 0", [](Probe* p) { return EaseSineIn::create(p); }, 0, 0},
        {"EaseSineIn at 1", [](Probe* p) { return EaseSineIn::create(p); }, 1, 1},
        {"EaseSineOut at 0.5", [](Probe* p) { return EaseSineOut::create(p); }, 0.5f, 0.70710677f},
        {"EaseSineOut at 0", [](Probe* p) { return EaseSineOut::create(p); }, 0, 0},
        {"EaseSineOut at 1", [](Probe* p) { return EaseSineOut::create(p); }, 1, 1},
    };
    for (const Case& c : cases) {
        Probe* inner = Probe::create(1, &log, "in");
        ActionEase* ease = c.wrap(inner);
        ease->startWithTarget(node);
        // Calling update() directly sets t exactly, without the discarded first dt and the
        // division by the duration that step() brings in.
        ease->update(c.t);
        // Float sine and cosine of an angle near pi/2 may differ from the exact value by
        // an ulp or two (1 - cos(h) at t = 1 is 1 + 4.4e-8).
        EXPECT_NEAR(inner->lastT, c.expected, 1e-6f) << c.what;
    }
}

TEST_F(EaseAction, StepsItselfAndDrivesTheInnerOnlyThroughUpdate) {
    Probe* inner = Probe::create(2, &log, "in");
    EaseOut* ease = EaseOut::create(inner, 2);
    EXPECT_EQ(ease->getDuration(), 2.0f);
    ease->startWithTarget(node);
    EXPECT_EQ(inner->getTarget(), node);
    stepAll(ease, {0, 0.5f, 1.5f});
    // The elapsed times 0, 0.5 and 2 out of 2 seconds give t = 0, 0.25 and 1, and the square root
    // makes these 0, 0.5 and 1.
    EXPECT_EQ(log, (Log{"in:start", "in:0", "in:0.5", "in:1"}));
    EXPECT_TRUE(ease->isDone());
    EXPECT_EQ(inner->getElapsed(), 0.0f);  // never stepped itself
}

TEST_F(EaseAction, StopStopsTheInnerFirst) {
    Probe* inner = Probe::create(1, &log, "in");
    EaseSineIn* ease = EaseSineIn::create(inner);
    ease->startWithTarget(node);
    ease->stop();
    EXPECT_EQ(log.back(), "in:stop");
    EXPECT_EQ(inner->getTarget(), nullptr);
    EXPECT_EQ(ease->getTarget(), nullptr);
}

TEST_F(EaseAction, AroundASequenceTheSubActionsSeeEasedFractions) {
    Sequence* seq = Sequence::create(Probe::create(1, &log, "a"), Probe::create(1, &log, "b"), nullptr);
    EaseOut* ease = EaseOut::create(seq, 2);
    ease->startWithTarget(node);
    ease->step(0);
    ease->step(0.125f);  // t = 0.0625, eased to 0.25: half of a
    ease->step(0.875f);  // t = 0.5, eased to 0.7071: 0.414 of b
    EXPECT_EQ(log[0], "a:start");
    EXPECT_EQ(log[1], "a:0");
    EXPECT_EQ(log[2], "a:0.5");
    EXPECT_EQ(log[5], "b:start");
    auto* b = static_cast<Probe*>(seq->getAction(1));
    // The split is at 0.5, so b receives (0.7071 - 0.5) / 0.5, which is the same as 2 * 0.7071 - 1
    // = 0.4142.
    EXPECT_NEAR(b->lastT, 2 * std::sqrt(0.5f) - 1, 1e-6f);  // rounding of powf and the split
}

TEST_F(EaseAction, ReverseAndClone) {
    EaseOut* out = EaseOut::create(Probe::create(1, &log, "in"), 3);
    EaseOut* rev = out->reverse();
    ASSERT_NE(rev, nullptr);
    // The inverted rate turns the exponent from 1/3 into 3, so the reversed curve is t cubed.
    EXPECT_FLOAT_EQ(rev->getRate(), 1.0f / 3);
    EXPECT_EQ(static_cast<Probe*>(rev->getInnerAction())->name(), "in'");
    EaseOut* copy = out->clone();
    EXPECT_EQ(copy->getRate(), 3.0f);
    EXPECT_EQ(static_cast<Probe*>(copy->getInnerAction())->name(), "in+");

    // The sine curves have no rate to invert, so reversing swaps the two classes, while cloning
    // keeps the class.
    EXPECT_NE(dynamic_cast<EaseSineOut*>(EaseSineIn::create(Probe::create(1, &log, "i"))->reverse()),
              nullptr);
    EXPECT_NE(dynamic_cast<EaseSineIn*>(EaseSineOut::create(Probe::create(1, &log, "o"))->reverse()),
              nullptr);
    EXPECT_NE(dynamic_cast<EaseSineIn*>(EaseSineIn::create(Probe::create(1, &log, "i"))->clone()), nullptr);
}

TEST_F(EaseAction, InnerThatCannotBeReversedOrCopiedGivesNull) {
    const std::function<ActionEase*(Probe*)> wraps[] = {
        [](Probe* p) { return EaseOut::create(p, 2); },
        [](Probe* p) { return EaseSineIn::create(p); },
        [](Probe* p) { return EaseSineOut::create(p); },
    };
    for (const auto& wrap : wraps) {
        // The two false flags make the probe return null from reverse() and clone(). The wrapper
        // has to check for that and not wrap a null.
        ActionEase* ease = wrap(Probe::create(1, &log, "fixed", false, false));
        EXPECT_EQ(ease->reverse(), nullptr);
        EXPECT_EQ(ease->clone(), nullptr);
    }
    EXPECT_EQ(EaseOut::create(nullptr, 2), nullptr);
    EXPECT_EQ(EaseSineIn::create(nullptr), nullptr);
}

}  // namespace
}  // namespace ge2d
