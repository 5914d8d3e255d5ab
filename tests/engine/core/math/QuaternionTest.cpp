// Vec3 helpers and quaternions: normalisation, rotation of vectors, matrix round trips, slerp.

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Mat4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

namespace ge2d {
namespace {

// The float nearest to pi is slightly above it, so the cosine of half this angle is about -4.4e-8.
// The half turns below therefore have a w that is tiny but not exactly zero.
const float kPi = static_cast<float>(M_PI);

// Rounding of float trigonometry and products: absolute tolerance on unit-sized values.
constexpr float kTol = 1e-5f;

void expectVecNear(const Vec3& a, const Vec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, kTol) << what;
    EXPECT_NEAR(a.y, b.y, kTol) << what;
    EXPECT_NEAR(a.z, b.z, kTol) << what;
}

// q and -q are the same rotation.
void expectSameRotation(const Quaternion& a, const Quaternion& b, const std::string& what) {
    // For unit quaternions this dot product is the cosine of half the angle between the two
    // rotations, so equal rotations give 1 or -1. Both arguments must have unit length for the
    // comparison to mean anything.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, kTol) << what;
}

TEST(Vec3, NormalizeCrossDotSubtract) {
    struct NormCase {
        Vec3 in, out;
    };
    // In the last row the square of 1e-38 underflows to zero in float, so there is no usable
    // length and the vector must stay as it is. Scaling it anyway would give about (1, 0, 0), far
    // outside the tolerance.
    const NormCase norms[] = {{{0, 0, 0}, {0, 0, 0}},
                              {{0, 3, 4}, {0, 0.6f, 0.8f}},
                              {{0, 0, 1}, {0, 0, 1}},
                              {{1e-38f, 0, 0}, {1e-38f, 0, 0}}};
    for (const NormCase& c : norms) {
        Vec3 v = c.in;
        v.normalize();
        expectVecNear(v, c.out, "normalize");
    }

    struct CrossCase {
        Vec3 a, b, out;
    };
    // The first two rows fix the right-handed orientation, and the third swaps the operands of the
    // first to check that the sign flips.
    const CrossCase crosses[] = {
        {Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z},  {Vec3::UNIT_Y, Vec3::UNIT_Z, Vec3::UNIT_X},
        {Vec3::UNIT_Y, Vec3::UNIT_X, -Vec3::UNIT_Z}, {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {{2, 2, 2}, {1, 1, 1}, {0, 0, 0}},
    };
    for (const CrossCase& c : crosses) {
        Vec3 out;
        Vec3::cross(c.a, c.b, &out);
        EXPECT_EQ(out, c.out);
        Vec3 aliased = c.a;
        // An implementation that wrote x before computing y and z would read its own result here.
        Vec3::cross(aliased, c.b, &aliased);
        EXPECT_EQ(aliased, c.out) << "output may be an input";
    }

    EXPECT_EQ(Vec3::dot(Vec3(1, 2, 3), Vec3(4, -5, 6)), 12.0f);
    EXPECT_EQ(Vec3(1, 2, 3).dot(Vec3(4, -5, 6)), 12.0f);
    Vec3 d;
    Vec3::subtract(Vec3(5, 5, 5), Vec3(1, 2, 3), &d);
    EXPECT_EQ(d, Vec3(4, 3, 2));
}

TEST(Quaternion, DefaultIsIdentityAndNormalizeFollowsItsRules) {
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
    struct Case {
        Quaternion in, out;
    };
    // In the row of ones the squared length is 4 and the length 2, so each component becomes 0.5.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},          // zero stays zero
        {{1e-7f, 0, 0, 0}, {1e-7f, 0, 0, 0}},  // length below 1e-6: left alone
        {{0, 0, 0, 2}, {0, 0, 0, 1}},         {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0, 1, 0, 0}, {0, 1, 0, 0}},  // already unit
    };
    for (const Case& c : cases) {
        Quaternion q = c.in;
        q.normalize();
        EXPECT_NEAR(q.x, c.out.x, 1e-7f);
        EXPECT_NEAR(q.y, c.out.y, 1e-7f);
        EXPECT_NEAR(q.z, c.out.z, 1e-7f);
        EXPECT_NEAR(q.w, c.out.w, 1e-7f);
    }
}

// The axis need not have unit length: several entries below, such as (1, 1, 0), are passed as they
// stand, so the code that takes an axis has to scale it.
struct AxisAngle {
    Vec3 axis;
    float angle;
};

// The rotation part of a matrix has trace 1 + 2cos(angle), which is -1 at a half turn, and the
// corner element 1 brings the total to 0. In the last three entries w is about sin(2.5e-4) =
// 2.5e-4, 25 times the tolerance, so a wrong sign on w shows up there, which it cannot at an exact
// half turn.
const AxisAngle kRotations[] = {
    {Vec3::UNIT_Z, kPi / 2},
    {Vec3::UNIT_X, 0.3f},
    {{1, 1, 0}, 2.0f},
    {{1, -2, 3}, -1.2f},
    // Half turns: the trace is 0, so recovery goes through each dominant-axis branch.
    {Vec3::UNIT_X, kPi},
    {Vec3::UNIT_Y, kPi},
    {Vec3::UNIT_Z, kPi},
    {{0, 1, 1}, kPi * 0.95f},
    // Just short of half turns: still the dominant-axis branches, now with a small non-zero w.
    {{1, 0.2f, -0.1f}, kPi - 5e-4f},
    {{0.1f, 1, 0.2f}, kPi - 5e-4f},
    {{-0.2f, 0.1f, 1}, kPi - 5e-4f},
};

TEST(Quaternion, RotatesVectorsLikeItsMatrix) {
    // The third probe has three different non-zero components, so it moves under any of these
    // rotations, even where an axis probe lies on the rotation axis and stays put.
    const Vec3 probes[] = {Vec3::UNIT_X, Vec3::UNIT_Y, {3, -1, 2}};
    for (const AxisAngle& r : kRotations) {
        const Quaternion q(r.axis, r.angle);
        Mat4 m;
        Mat4::createRotation(q, &m);
        Mat4 fromAxis;
        Mat4::createRotation(r.axis, r.angle, &fromAxis);
        for (const Vec3& p : probes) {
            Vec3 viaMatrix, viaAxis;
            m.transformPoint(p, &viaMatrix);
            fromAxis.transformPoint(p, &viaAxis);
            expectVecNear(q * p, viaMatrix, "quaternion vs its matrix");
            expectVecNear(viaAxis, viaMatrix, "axis-angle matrix vs quaternion matrix");
        }
    }
    // The loop compares three forms of one rotation with each other and would pass if all of them
    // turned the wrong way. This fixed result settles the direction.
    Vec3 turned = Quaternion(Vec3::UNIT_Z, kPi / 2) * Vec3::UNIT_X;
    expectVecNear(turned, Vec3::UNIT_Y, "counter-clockwise about z");
}

TEST(Quaternion, MatrixRoundTripThroughEveryBranch) {
    for (const AxisAngle& r : kRotations) {
        const Quaternion q(r.axis, r.angle);
        Mat4 m;
        Mat4::createRotation(q, &m);
        Quaternion back;
        Quaternion::createFromRotationMatrix(m, &back);
        // Component by component, up to the overall sign: catches a wrong sign in any one term.
        const float sign = (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0 ? -1.0f : 1.0f;
        // If the matrix yields -q, the dot product is negative, sign becomes -1 and the comparison
        // is with -q.x. One sign serves all four components, so a single flipped term still fails.
        EXPECT_NEAR(back.x, sign * q.x, kTol) << r.angle;
        EXPECT_NEAR(back.y, sign * q.y, kTol) << r.angle;
        EXPECT_NEAR(back.z, sign * q.z, kTol) << r.angle;
        EXPECT_NEAR(back.w, sign * q.w, kTol) << r.angle;
    }
}

TEST(Quaternion, MultiplyComposesRotations) {
    const Quaternion a(Vec3::UNIT_Z, kPi / 2);
    const Quaternion b(Vec3::UNIT_X, kPi / 2);
    // a * b applies b first: y -> z under b, z stays z under a.
    expectVecNear((a * b) * Vec3::UNIT_Y, Vec3::UNIT_Z, "b then a");
    // In this order a acts first and takes y to -x, which lies on b's axis and so is left alone.
    // The two products differ, which pins down the operand order.
    expectVecNear((b * a) * Vec3::UNIT_Y, Vec3(-1, 0, 0), "a then b");
}

TEST(Quaternion, SlerpFollowsTheShorterArcAtConstantSpeed) {
    const Quaternion from = Quaternion::IDENTITY;
    const Quaternion to(Vec3::UNIT_Z, kPi / 2);
    struct Case {
        Quaternion q2;
        float t;
        float expectedAngle;  // about +z
    };
    // Seen in the z-w plane, this end point lies 135 degrees from the identity instead of 45.
    // Without a sign flip, the halfway result would be a turn of -135 degrees rather than +45.
    const Quaternion negatedTo(-to.x, -to.y, -to.z, -to.w);
    // The quarter step is the one that tests constant speed. A normalised linear blend would turn
    // by about 0.377 instead of pi/8 = 0.393, and the dot product would fall short of 1 by 3e-5,
    // above the tolerance. At t = 0.5 both methods agree by symmetry.
    const Case cases[] = {
        {to, 0.0f, 0.0f},
        {to, 1.0f, kPi / 2},
        {to, 0.5f, kPi / 4},
        {to, 0.25f, kPi / 8},
        {negatedTo, 0.5f, kPi / 4},                      // same rotation, other sign
        {Quaternion(Vec3::UNIT_Z, 1e-3f), 0.5f, 5e-4f},  // nearly equal: linear blend
    };
    for (const Case& c : cases) {
        Quaternion out;
        Quaternion::slerp(from, c.q2, c.t, &out);
        expectSameRotation(out, Quaternion(Vec3::UNIT_Z, c.expectedAngle), "t " + std::to_string(c.t));
        EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w, 1.0f, kTol) << "unit";
        Quaternion blended;
        // The blend is checked for length alone, not for its angle. Halfway to a quarter turn, the
        // plain weighted sum has length cos(pi/8), about 0.924, so lerp has to normalise its
        // result.
        Quaternion::lerp(from, c.q2, c.t, &blended);
        EXPECT_NEAR(
            blended.x * blended.x + blended.y * blended.y + blended.z * blended.z + blended.w * blended.w,
            1.0f, kTol);
    }
}

}  // namespace
}  // namespace ge2d
