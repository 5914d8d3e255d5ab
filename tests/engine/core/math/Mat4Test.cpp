// Mat4: products, determinant and inverse against a double-precision reference; projections;
// look-at; decomposition; the order in which in-place builders apply.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/Mat4.h"

namespace ge2d {
namespace {

// Plain double-precision reference: element (row r, column c) lives at m[4c + r].
struct RefMat {
    // Doubles keep the reference's own rounding far below the float errors being measured.
    double m[16];
};

// Float to double conversion is exact, so the reference starts from the same values as the matrix
// under test.
RefMat toRef(const Mat4& a) {
    RefMat r;
    for (int i = 0; i < 16; ++i) r.m[i] = a.m[i];
    return r;
}

RefMat refMultiply(const RefMat& a, const RefMat& b) {
    RefMat out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            // Sums a(r, k) * b(k, c): k walks along row r of a in steps of four and down column c
            // of b in steps of one.
            for (int k = 0; k < 4; ++k) s += a.m[4 * k + r] * b.m[4 * c + k];
            out.m[4 * c + r] = s;
        }
    return out;
}

// Laplace expansion along the first row.
double refDeterminant(const double* m, int n) {
    // A 1x1 matrix ends the recursion. n drops by one at each level, so the 16 slots of sub are
    // ample: a 4x4 needs 9 of them.
    if (n == 1) return m[0];
    double det = 0;
    double sub[16];
    for (int skip = 0; skip < n; ++skip) {
        int k = 0;
        for (int c = 0; c < n; ++c) {
            if (c == skip) continue;
            // Columns are visited in order and row 0 is left out, so k packs the minor tightly in
            // the layout the recursive call expects.
            for (int r = 1; r < n; ++r) sub[k++] = m[n * c + r];
        }
        // sub is column-major (n-1)x(n-1): columns without 'skip', rows without 0.
        const double sign = (skip % 2 == 0) ? 1.0 : -1.0;
        // m[n * skip] is the first-row element of the skipped column. For n = 4 and skip = 1 that
        // is m[4], taken with a minus sign.
        det += sign * m[n * skip] * refDeterminant(sub, n - 1);
    }
    return det;
}

// Lets a matrix be written in reading order. The list must hold exactly 16 values, since neither
// the array nor the loop checks the count.
Mat4 fromRows(std::initializer_list<float> rows) {
    float v[16];
    int i = 0;
    for (float x : rows) {
        // For i = 6, row 1 and column 2, the value goes to v[9].
        v[4 * (i % 4) + i / 4] = x;  // row-major text, column-major storage
        ++i;
    }
    return Mat4(v);
}

// A handful of matrices with different shapes: affine, projective, skewed, mirrored.
std::vector<Mat4> sampleMatrices() {
    // Built in place as translation * rotation * scale, so its determinant is the product of the
    // scales, 2 * 3 * 0.5 = 3.
    Mat4 trs;
    Mat4::createTranslation(3, -2, 7, &trs);
    trs.rotateZ(0.6f);
    trs.scale(2, 3, 0.5f);
    Mat4 persp;
    Mat4::createPerspective(60, 1.5f, 1, 100, &persp);
    Mat4 mirror;
    Mat4::createScale(1, 1, -1, &mirror);
    // The inverse test asserts that each of these can be inverted, so a singular matrix must not
    // be added here. Singular inputs have their own test.
    return {
        Mat4::IDENTITY,
        trs,
        persp,
        mirror,
        fromRows({2, -1, 0, 3, 1, 3, -2, 0, 0, 1, 4, -1, 0.5f, 0, 1, 2}),
        fromRows({1, 2, 3, 4, 0, 1, 5, 6, 7, 0, 1, 8, 9, 10, 0, 1}),
    };
}

// The tolerance is absolute, so callers choose it to suit the size of their values. Passing 0
// demands exact equality.
void expectNearRef(const Mat4& actual, const RefMat& expected, double tol, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tol) << what << " element " << i;
}

TEST(Mat4, DefaultIsIdentityAndIdentityIsStoredAsData) {
    const Mat4 m;
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // memcmp compares bytes, which is stricter than ==: a negative zero would pass == but fail
    // here.
    EXPECT_EQ(std::memcmp(m.m, expected, sizeof(expected)), 0);
    EXPECT_EQ(std::memcmp(Mat4::IDENTITY.m, expected, sizeof(expected)), 0);
    EXPECT_TRUE(m.isIdentity());
}

TEST(Mat4, MultiplyMatchesTheReferenceIncludingAliasedOutputs) {
    const std::vector<Mat4> ms = sampleMatrices();
    // Pairs each sample with each other and with itself in both orders, because matrix
    // multiplication is not commutative.
    for (const Mat4& a : ms)
        for (const Mat4& b : ms) {
            const RefMat expected = refMultiply(toRef(a), toRef(b));
            // Float products of values up to ~100: relative rounding well below 1e-4.
            Mat4 dst;
            Mat4::multiply(a, b, &dst);
            expectNearRef(dst, expected, 1e-3, "dst");
            // The output is also an input here. Writing elements straight into it would overwrite
            // values that later sums still read, so the product has to be finished before it is
            // stored. The case below checks the same for the second operand.
            Mat4 left = a;
            Mat4::multiply(left, b, &left);
            expectNearRef(left, expected, 1e-3, "dst is m1");
            Mat4 right = b;
            Mat4::multiply(a, right, &right);
            expectNearRef(right, expected, 1e-3, "dst is m2");
            expectNearRef(a * b, expected, 1e-3, "operator*");
        }
}

TEST(Mat4, DeterminantAndInverseMatchTheReference) {
    for (const Mat4& a : sampleMatrices()) {
        const RefMat ref = toRef(a);
        const double det = refDeterminant(ref.m, 4);
        // The tolerance grows with the determinant but never falls below 1e-4, so small
        // determinants are not held to an impossible precision.
        EXPECT_NEAR(a.determinant(), det, 1e-4 * std::max(1.0, std::fabs(det)));
        // inverse() works in place, so it runs on a copy and the original stays available for the
        // product below.
        Mat4 inv = a;
        ASSERT_TRUE(inv.inverse());
        // a * a^-1 = I up to float rounding of the adjugate.
        expectNearRef(a * inv, toRef(Mat4::IDENTITY), 1e-4, "a * inverse");
        // Zero tolerance: the copying form must give exactly the same elements as the in-place
        // one.
        expectNearRef(a.getInversed(), toRef(inv), 0.0, "getInversed");
    }
    Mat4 id;
    ASSERT_TRUE(id.inverse());
    EXPECT_EQ(id, Mat4::IDENTITY);
}

TEST(Mat4, InverseOfASingularMatrixFailsAndKeepsIt) {
    Mat4 flat;
    // A y scale of 0 flattens space, so the determinant is 0, and the translation does not change
    // that.
    Mat4::createScale(1, 0, 1, &flat);
    flat.translate(4, 5, 6);
    // The determinant is (1e-10)^4 = 1e-40, mathematically not zero, yet it has to be treated as
    // singular.
    const Mat4 tiny(
        std::vector<float>{1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f}.data());
    const Mat4 repeatedRows = fromRows({1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 0, 1});
    for (const Mat4& singular : {flat, tiny, repeatedRows, Mat4::ZERO}) {
        Mat4 m = singular;
        EXPECT_FALSE(m.inverse());
        // A failed inversion must leave the matrix as it was. getInversed returns no status, so on
        // failure its caller gets back the original matrix, not an inverse.
        EXPECT_EQ(m, singular);
        EXPECT_EQ(singular.getInversed(), singular);
    }
}

TEST(Mat4, InPlaceBuildersApplyBeforeTheExistingTransform) {
    Mat4 m;
    Mat4::createScale(2, 2, 2, &m);
    // The translation acts before the scale already in m, so its offset of 1 is doubled and the
    // stored translation becomes 2.
    m.translate(1, 0, 0);
    EXPECT_EQ(m.getTranslation(), Vec3(2, 0, 0));

    Mat4 r;
    Mat4::createTranslation(10, 0, 0, &r);
    // The rotation turns (1, 0, 0) into (0, 1, 0) before the older translation moves it to (10, 1,
    // 0). The scale case below works the same way: 1 becomes 3, and then 13 on x.
    r.rotateZ(static_cast<float>(M_PI_2));
    Vec3 p;
    r.transformPoint(Vec3(1, 0, 0), &p);
    EXPECT_NEAR(p.x, 10, 1e-5f);
    EXPECT_NEAR(p.y, 1, 1e-5f);

    Mat4 s;
    Mat4::createTranslation(10, 0, 0, &s);
    s.scale(3);
    s.transformPoint(Vec3(1, 1, 1), &p);
    EXPECT_EQ(p, Vec3(13, 3, 3));
}

TEST(Mat4, TransformVectorAndPoint) {
    for (const Mat4& a : sampleMatrices()) {
        const float v[4] = {1.5f, -2, 3, 0.5f};
        RefMat vr;
        std::memset(vr.m, 0, sizeof(vr.m));
        // The vector fills the first column of an otherwise zero matrix, so the first column of
        // the reference product is the transformed vector, in elements 0 to 3.
        for (int i = 0; i < 4; ++i) vr.m[i] = v[i];
        const RefMat expected = refMultiply(toRef(a), vr);

        Vec4 out;
        a.transformVector(Vec4(v[0], v[1], v[2], v[3]), &out);
        const float got[4] = {out.x, out.y, out.z, out.w};
        Vec4 inPlace(v[0], v[1], v[2], v[3]);
        a.transformVector(&inPlace);
        Vec3 three;
        a.transformVector(v[0], v[1], v[2], v[3], &three);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected.m[i], 1e-4);
        EXPECT_EQ(inPlace, out);
        // The three-component overload drops w without dividing by it, so it must equal the raw x,
        // y and z even for the perspective sample.
        EXPECT_EQ(three, Vec3(out.x, out.y, out.z));
    }
}

TEST(Mat4, TransposeSwapsRowsAndColumns) {
    // Sixteen distinct values, so any element that lands in the wrong place is noticed.
    const Mat4 a = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Mat4 t = a;
    t.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[4 * c + r], a.m[4 * r + c]);
    EXPECT_EQ(a.getTransposed(), t);
}

TEST(Mat4, OrthographicOffCenterMapsTheBoxOntoClipSpace) {
    Mat4 m;
    Mat4::createOrthographicOffCenter(0, 480, 0, 320, -1024, 1024, &m);
    struct Case {
        Vec3 in, out;
    };
    // x is mapped as 2 * x / 480 - 1, so 0, 240 and 480 give -1, 0 and 1; y works the same way
    // over 320. Depth 0 lies midway between the two planes and maps to 0.
    const Case cases[] = {
        {{0, 0, 0}, {-1, -1, 0}},
        {{480, 320, 0}, {1, 1, 0}},
        {{240, 160, 0}, {0, 0, 0}},
        {{0, 0, 1024}, {-1, -1, -1}},  // near plane at z = +1024 in eye space looking down -z
    };
    for (const Case& c : cases) {
        Vec3 p;
        m.transformPoint(c.in, &p);
        EXPECT_NEAR(p.x, c.out.x, 1e-6f);
        EXPECT_NEAR(p.y, c.out.y, 1e-6f);
        EXPECT_NEAR(p.z, c.out.z, 1e-6f);
    }
    // The box is centred on the origin here, so x runs from -240 to 240 and y from -160 to 160.
    // That puts (240, -160) on the corner (1, -1).
    Mat4 centred;
    Mat4::createOrthographic(480, 320, -1, 1, &centred);
    Vec3 p;
    centred.transformPoint(Vec3(240, -160, 0), &p);
    EXPECT_EQ(p, Vec3(1, -1, 0));
}

TEST(Mat4, PerspectiveMapsNearAndFarPlanes) {
    Mat4 m;
    Mat4::createPerspective(90, 2, 10, 100, &m);
    // tan(45 degrees) of a float angle is 1 within a few ulps.
    EXPECT_NEAR(m.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-6f);
    // Element 11 copies -z into clip w, and the zero in element 15 adds nothing to it. At z = -10,
    // w is 10, so x = 20 scaled by 0.5 and divided by 10 lands exactly on the edge at 1.
    EXPECT_EQ(m.m[11], -1.0f);
    EXPECT_EQ(m.m[15], 0.0f);
    struct Case {
        float eyeZ, ndcZ;
    };
    for (const Case& c : {Case{-10, -1}, Case{-100, 1}}) {
        Vec4 clip;
        m.transformVector(Vec4(20, 10, c.eyeZ, 1), &clip);
        // Depth is compared after dividing by w, since the near and far planes reach -1 and 1 in
        // that form and not in raw clip z.
        EXPECT_NEAR(clip.z / clip.w, c.ndcZ, 1e-5f);
        // The point at x = 2|z|... here at (20, 10) on the near plane lies on the frustum's corner.
        if (c.eyeZ == -10) {
            EXPECT_NEAR(clip.x / clip.w, 1.0f, 1e-5f);
            EXPECT_NEAR(clip.y / clip.w, 1.0f, 1e-5f);
        }
    }
}

TEST(Mat4, PerspectiveWithADegenerateFieldOfViewLeavesDstUntouched) {
    // Half of each angle is 0, ±90 or 180 degrees, where the tangent is zero or unbounded and no
    // finite projection exists.
    for (float fov : {0.0f, 180.0f, 360.0f, -180.0f}) {
        Mat4 dst = Mat4::ZERO;
        // The 42 marks the matrix, so a write of zeros or of an identity would be noticed as well.
        dst.m[3] = 42;
        const Mat4 before = dst;
        Mat4::createPerspective(fov, 1.5f, 1, 10, &dst);
        EXPECT_EQ(dst, before) << fov;
    }
}

TEST(Mat4, LookAtBuildsAnOrthonormalViewMatrix) {
    struct Case {
        Vec3 eye, target, up;
    };
    const Case cases[] = {
        {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
        {{480, 320, 553.3f}, {480, 320, 0}, {0, 1, 0}},
        {{5, -3, 2}, {-1, 4, 0.5f}, {0, 0, 3}},  // up not normalised
    };
    for (const Case& c : cases) {
        Mat4 view;
        Mat4::createLookAt(c.eye, c.target, c.up, &view);
        Mat4 fromFloats;
        Mat4::createLookAt(c.eye.x, c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.up.x, c.up.y,
                           c.up.z, &fromFloats);
        EXPECT_EQ(view, fromFloats);
        Vec3 eyeInView, targetInView;
        view.transformPoint(c.eye, &eyeInView);
        view.transformPoint(c.target, &targetInView);
        // Eye coordinates of a few hundred: float rounding near 1e-4.
        EXPECT_NEAR(eyeInView.length(), 0.0f, 1e-3f);
        EXPECT_NEAR(targetInView.x, 0.0f, 1e-3f);
        EXPECT_NEAR(targetInView.y, 0.0f, 1e-3f);
        // The view looks down -z, so the target lies on that axis at minus its distance from the
        // eye. In the first case that is -10.
        EXPECT_NEAR(targetInView.z, -(c.eye - c.target).length(), 1e-3f);
        // A determinant of +1 rules out a leftover scale or a mirrored axis. In the third case it
        // also shows that the length of the up vector, 3, does not leak into the matrix.
        EXPECT_NEAR(view.determinant(), 1.0f, 1e-5f);
    }
    Mat4 simple;
    // The eye already looks down -z with y up, so no rotation is left and the view is a plain
    // translation by minus the eye position.
    Mat4::createLookAt(Vec3(0, 0, 10), Vec3::ZERO, Vec3::UNIT_Y, &simple);
    Mat4 expected;
    Mat4::createTranslation(0, 0, -10, &expected);
    EXPECT_EQ(simple, expected);
}

TEST(Mat4, DecomposeSplitsScaleRotationAndTranslation) {
    struct Case {
        const char* name;
        Vec3 scale;
        Quaternion rotation;
        Vec3 translation;
    };
    // The only negative scale is on z, and decomposing that mirror is expected to put the sign
    // back on z with no rotation.
    const Case cases[] = {
        {"uniform scale", {2, 2, 2}, Quaternion::IDENTITY, {1, 2, 3}},
        {"mirrored z", {1, 1, -1}, Quaternion::IDENTITY, {0, 0, 0}},
        {"rotation only", {1, 1, 1}, Quaternion(Vec3(1, 2, 3), 0.8f), {0, 0, 0}},
        {"all three", {0.5f, 3, 1.5f}, Quaternion(Vec3::UNIT_Z, 2.5f), {-7, 8, 9}},
        {"half turn", {1, 2, 1}, Quaternion(Vec3::UNIT_Y, static_cast<float>(M_PI)), {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Mat4 t, r, s;
        Mat4::createTranslation(c.translation, &t);
        Mat4::createRotation(c.rotation, &r);
        Mat4::createScale(c.scale.x, c.scale.y, c.scale.z, &s);
        // Scale acts first, then rotation, then translation. The translation therefore sits
        // untouched in the last column and can be compared exactly further down.
        const Mat4 m = t * r * s;
        Vec3 scale, translation;
        // The nines are not a valid rotation, so an output that was never written cannot pass the
        // checks.
        Quaternion rotation(9, 9, 9, 9);
        ASSERT_TRUE(m.decompose(&scale, &rotation, &translation)) << c.name;
        EXPECT_NEAR(scale.x, c.scale.x, 1e-5f) << c.name;
        EXPECT_NEAR(scale.y, c.scale.y, 1e-5f) << c.name;
        EXPECT_NEAR(scale.z, c.scale.z, 1e-5f) << c.name;
        EXPECT_EQ(translation, c.translation) << c.name;
        const float dot = rotation.x * c.rotation.x + rotation.y * c.rotation.y + rotation.z * c.rotation.z +
                          rotation.w * c.rotation.w;
        // q and -q describe the same rotation, so the sign of the result is free. For unit
        // quaternions the dot product is then 1 or -1, and its absolute value accepts both.
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << c.name;
        EXPECT_EQ(m.getScale(), scale);
        Quaternion only;
        EXPECT_TRUE(m.getRotation(&only));
        // getScale and getRotation must agree exactly with decompose, not just within a tolerance.
        EXPECT_EQ(only, rotation);
    }
}

TEST(Mat4, DecomposeOfAZeroScaleKeepsScaleAndTranslationButNoRotation) {
    Mat4 m;
    Mat4::createTranslation(4, 5, 6, &m);
    // A zero x scale wipes out the first axis, so the rotation cannot be recovered from the
    // matrix. Scale and translation can still be read.
    m.scale(0, 1, 1);
    Vec3 scale(9, 9, 9), translation;
    Quaternion rotation(9, 9, 9, 9);
    EXPECT_FALSE(m.decompose(&scale, &rotation, &translation));
    EXPECT_EQ(scale, Vec3(0, 1, 1));
    EXPECT_EQ(translation, Vec3(4, 5, 6));
    // The rotation output keeps its old value on failure, so callers must check the return value
    // before using it.
    EXPECT_EQ(rotation, Quaternion(9, 9, 9, 9));
    // Without scale or rotation wanted, only the translation is read.
    Vec3 t2;
    // Null marks an output as not wanted. The zero scale no longer causes a failure, because no
    // rotation has to be extracted.
    EXPECT_TRUE(m.decompose(nullptr, nullptr, &t2));
    EXPECT_EQ(t2, Vec3(4, 5, 6));
}

}  // namespace
}  // namespace ge2d
