// Points and directions: normalisation, fuzzy equality, rotation, line intersection.

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Vec2.h"

namespace ge2d {
namespace {

TEST(Vec2, NormalizeFollowsTheUnitAndTinyLengthRules) {
    struct Case {
        Vec2 in;
        Vec2 expected;
    };
    // The last row squares to 1e-36 per component, and the sum 2e-36 is still a normal float. Its
    // root is about 1.414e-18, which gives 0.7071 on division. The square of 1e-38, by contrast,
    // underflows to zero.
    const Case cases[] = {
        {{0.0f, 0.0f}, {0.0f, 0.0f}},                    // zero stays zero
        {{3.0f, 4.0f}, {0.6f, 0.8f}},                    // the 3-4-5 triangle
        {{1.0f, 0.0f}, {1.0f, 0.0f}},                    // squared length exactly 1: untouched
        {{0.0f, -2.0f}, {0.0f, -1.0f}},                  // negative components keep their sign
        {{1e-38f, 0.0f}, {1e-38f, 0.0f}},                // shorter than 2e-37: left alone
        {{1e-18f, 1e-18f}, {0.70710677f, 0.70710677f}},  // short but above the floor: normalised
    };
    for (const Case& c : cases) {
        Vec2 v = c.in;
        v.normalize();
        // Division by the square root rounds: allow a few ulps.
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.in.x << "," << c.in.y;
        EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.in.x << "," << c.in.y;
        // The copying form must give exactly the same floats as the in-place one, so the two have
        // to share their rules for zero, unit and tiny lengths.
        const Vec2 copy = c.in.getNormalized();
        EXPECT_EQ(copy, v);
    }
    const Vec2 original(3.0f, 4.0f);
    (void)original.getNormalized();
    EXPECT_EQ(original, Vec2(3.0f, 4.0f));
}

TEST(Vec2, EqualsIsStrictlyWithinFloatEpsilon) {
    struct Case {
        Vec2 a, b;
        bool equal;
    };
    // Float epsilon is about 1.19e-7, so the offsets of 1e-7 and 2e-7 lie on either side of it.
    // They are tried on both axes and with both signs.
    const Case cases[] = {
        {{0.0f, 0.0f}, {1e-7f, 0.0f}, true},  {{0.0f, 0.0f}, {2e-7f, 0.0f}, false},
        {{0.0f, 0.0f}, {0.0f, -1e-7f}, true}, {{0.0f, 0.0f}, {0.0f, -2e-7f}, false},
        {{5.0f, 5.0f}, {5.0f, 5.0f}, true},   {{1.0f, 2.0f}, {2.0f, 1.0f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.equals(c.b), c.equal) << c.b.x << "," << c.b.y;
        // Swapping the operands reverses the sign of the difference, so a comparison that forgot
        // the absolute value would fail one of the two calls.
        EXPECT_EQ(c.b.equals(c.a), c.equal);
    }
}

TEST(Vec2, LengthAndDistance) {
    EXPECT_FLOAT_EQ(Vec2(3.0f, 4.0f).length(), 5.0f);
    EXPECT_FLOAT_EQ(Vec2(1.0f, 1.0f).distance(Vec2(4.0f, 5.0f)), 5.0f);
    EXPECT_FLOAT_EQ(Vec2(4.0f, 5.0f).distance(Vec2(1.0f, 1.0f)), 5.0f);
    EXPECT_EQ(Vec2::ZERO.length(), 0.0f);
}

TEST(Vec2, RotateByAngleTurnsCounterClockwiseAboutThePivot) {
    const float halfPi = static_cast<float>(M_PI_2);
    const float pi = static_cast<float>(M_PI);
    struct Case {
        Vec2 point, pivot;
        float angle;
        Vec2 expected;
    };
    // The third row shows the pivot at work: the offset (1, 0) from the pivot turns by pi into
    // (-1, 0), and adding (1, 1) back gives (0, 1). Negative angles turn clockwise.
    const Case cases[] = {
        {{1.0f, 0.0f}, {0.0f, 0.0f}, halfPi, {0.0f, 1.0f}},
        {{0.0f, 1.0f}, {0.0f, 0.0f}, halfPi, {-1.0f, 0.0f}},
        {{2.0f, 1.0f}, {1.0f, 1.0f}, pi, {0.0f, 1.0f}},
        {{3.0f, 7.0f}, {1.0f, 1.0f}, 0.0f, {3.0f, 7.0f}},
        {{1.0f, 0.0f}, {0.0f, 0.0f}, -halfPi, {0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        const Vec2 r = c.point.rotateByAngle(c.pivot, c.angle);
        // sin and cos of a float angle are not exact zeros: absolute tolerance.
        EXPECT_NEAR(r.x, c.expected.x, 1e-6f) << c.angle;
        EXPECT_NEAR(r.y, c.expected.y, 1e-6f) << c.angle;
    }
}

TEST(Vec2, IsLineIntersectReportsParametersAlongBothLines) {
    struct Case {
        const char* name;
        Vec2 A, B, C, D;
        bool hit;
        // S measures along AB from A, and T along CD from C, in units of the distance to the other
        // end point.
        float S, T;
    };
    // A hit means that the infinite lines cross. In the second row they meet at (2, 0), twice the
    // length of AB from A, so S is 2 and T is 0.5. A caller interested in segments must check for
    // 0 to 1 itself. Collinear lines count as a miss, since they have no single crossing point.
    const Case cases[] = {
        {"crossing diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
        {"lines meet beyond the segments", {0, 0}, {1, 0}, {2, -1}, {2, 1}, true, 2.0f, 0.5f},
        {"meet at an end point", {0, 0}, {4, 0}, {0, 0}, {0, 4}, true, 0.0f, 0.0f},
        {"CD degenerate", {0, 0}, {2, 2}, {0, 2}, {0, 2}, false, 0, 0},
        {"AB degenerate", {1, 1}, {1, 1}, {0, 2}, {2, 0}, false, 0, 0},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, 0, 0},
        {"collinear", {0, 0}, {1, 1}, {2, 2}, {3, 3}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The marker lies outside the results in the table, so any write on a failed call shows.
        float S = -99.0f, T = -99.0f;
        EXPECT_EQ(Vec2::isLineIntersect(c.A, c.B, c.C, c.D, &S, &T), c.hit) << c.name;
        if (c.hit) {
            EXPECT_FLOAT_EQ(S, c.S) << c.name;
            EXPECT_FLOAT_EQ(T, c.T) << c.name;
        } else {
            EXPECT_EQ(S, -99.0f) << c.name << ": outputs untouched on failure";
            EXPECT_EQ(T, -99.0f) << c.name;
        }
        // The outputs are optional.
        EXPECT_EQ(Vec2::isLineIntersect(c.A, c.B, c.C, c.D), c.hit) << c.name;
    }
}

}  // namespace
}  // namespace ge2d
