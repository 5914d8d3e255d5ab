// Easing curves at known points.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/math/TweenFunction.h"

namespace ge2d {
namespace {

TEST(TweenFunction, CurvesAtKnownPoints) {
    struct Case {
        const char* name;
        // The wrapper lets plain functions and lambdas share one table; the lambdas fix the rate
        // of the two-argument curve.
        std::function<float(float)> f;
        float t;
        float expected;
        float tolerance;  // 0 means exact
    };
    // The quint rows follow (t - 1)^5 + 1: 0.5 gives 1 - 1/32 = 0.96875, and -1 gives -32 + 1 =
    // -31. The rate rows follow t^(1/rate), so 0.25 at rate 2 gives 0.5. These values are exact in
    // binary, hence the zero tolerance.
    const Case cases[] = {
        {"sineEaseIn(0)", sineEaseIn, 0.0f, 0.0f, 0.0f},
        // cosf of the float nearest pi/2 is about -4.4e-8, not 0.
        {"sineEaseIn(1)", sineEaseIn, 1.0f, 1.0f, 1e-7f},
        {"sineEaseIn(0.5)", sineEaseIn, 0.5f, 1.0f - std::sqrt(0.5f), 1e-6f},
        {"sineEaseOut(0)", sineEaseOut, 0.0f, 0.0f, 0.0f},
        {"sineEaseOut(1)", sineEaseOut, 1.0f, 1.0f, 0.0f},
        {"sineEaseOut(0.5)", sineEaseOut, 0.5f, std::sqrt(0.5f), 1e-6f},
        {"quintEaseOut(0)", quintEaseOut, 0.0f, 0.0f, 0.0f},
        {"quintEaseOut(0.5)", quintEaseOut, 0.5f, 0.96875f, 0.0f},
        {"quintEaseOut(1)", quintEaseOut, 1.0f, 1.0f, 0.0f},
        {"quintEaseOut(2), not clamped", quintEaseOut, 2.0f, 2.0f, 0.0f},
        {"quintEaseOut(-1), not clamped", quintEaseOut, -1.0f, -31.0f, 0.0f},
        {"easeOutByRate(0.25, 2)", [](float t) { return easeOutByRate(t, 2.0f); }, 0.25f, 0.5f, 0.0f},
        {"easeOutByRate(0, 3)", [](float t) { return easeOutByRate(t, 3.0f); }, 0.0f, 0.0f, 0.0f},
        {"easeOutByRate(1, 0.4)", [](float t) { return easeOutByRate(t, 0.4f); }, 1.0f, 1.0f, 0.0f},
        {"easeOutByRate(0.5, 1)", [](float t) { return easeOutByRate(t, 1.0f); }, 0.5f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        const float v = c.f(c.t);
        if (c.tolerance == 0.0f)
            EXPECT_EQ(v, c.expected) << c.name;
        else
            EXPECT_NEAR(v, c.expected, c.tolerance) << c.name;
    }
}

TEST(TweenFunction, CurvesRiseMonotonicallyOverTheUnitInterval) {
    const std::function<float(float)> curves[] = {sineEaseIn, sineEaseOut, quintEaseOut,
                                                  [](float t) { return easeOutByRate(t, 2.5f); }};
    // Neighbouring samples may be equal, because a curve's flat end can round two of them to the
    // same float; a drop of even one ulp fails. The last sample is 100 / 100.0f, exactly 1, so the
    // end point is covered.
    for (const auto& f : curves) {
        float previous = f(0.0f);
        for (int i = 1; i <= 100; ++i) {
            const float v = f(i / 100.0f);
            EXPECT_GE(v, previous) << i;
            previous = v;
        }
    }
}

}  // namespace
}  // namespace ge2d
