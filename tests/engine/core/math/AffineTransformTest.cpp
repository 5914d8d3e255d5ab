// 2D affine maps: composition order, inversion, rectangle bounds, agreement with Mat4.

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/AffineTransform.h"
#include "core/math/Mat4.h"

namespace ge2d {
namespace {

// Checks the 2D affine functions with hand-worked points and rectangles, then against Mat4 as an
// independent path to the same map. Points go through pointApplyAffineTransform and are compared
// in expectPointNear, while matrix elements and rectangle bounds are compared one by one. The
// thread running through the cases is order: concat applies its first argument first, whereas a
// Mat4 product applies its right factor first. The tests share no mutable state, so they can run
// in any order.
const float kHalfPi = static_cast<float>(M_PI_2);

// Reports x and y as separate failures, each tagged with the label, so a table-driven caller can
// tell which row broke.
void expectPointNear(const Vec2& actual, const Vec2& expected, const char* what) {
    // Products of sines and cosines of float angles: absolute tolerance a little above float rounding.
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

// A builder's new step acts on the point first, and the transform passed in acts on the result.
// With scale2 and a translation by 1, the origin moves to (1, 0) and is then doubled to (2, 0);
// the opposite order would give (1, 0).
TEST(AffineTransform, BuildersApplyTheNewStepBeforeTheExistingTransform) {
    const AffineTransform scale2 = affineTransformMake(2, 0, 0, 2, 0, 0);
    const AffineTransform move5 = affineTransformMake(1, 0, 0, 1, 5, 0);
    struct Case {
        const char* name;
        AffineTransform t;
        Vec2 in, out;
    };
    // Each pair of steps is chosen so that swapping them changes the answer. Rotating (1, 0) gives
    // (0, 1), which move5 shifts to (5, 1). In the concat rows, (1, 0) becomes (6, 0) and then
    // (12, 0), while the reversed call gives (2, 0) and then (7, 0).
    const Case cases[] = {
        {"translate inside a scale", affineTransformTranslate(scale2, 1, 0), {0, 0}, {2, 0}},
        {"rotate inside a translation", affineTransformRotate(move5, kHalfPi), {1, 0}, {5, 1}},
        {"scale inside a translation", affineTransformScale(move5, 3, 4), {1, 1}, {8, 4}},
        {"concat: first then second", affineTransformConcat(move5, scale2), {1, 0}, {12, 0}},
        {"concat reversed", affineTransformConcat(scale2, move5), {1, 0}, {7, 0}},
        {"identity", AffineTransform::IDENTITY, {3, -4}, {3, -4}},
    };
    for (const Case& c : cases) expectPointNear(pointApplyAffineTransform(c.in, c.t), c.out, c.name);
}

TEST(AffineTransform, InvertUndoesTheTransform) {
    // Each entry needs a non-zero determinant a*d - b*c, or the round trip cannot work. The skewed
    // one has 1 - 0.5 * 0.25 = 0.875, and the mirror has -1.
    const AffineTransform cases[] = {
        affineTransformMake(1, 0, 0, 1, 7, -3),
        affineTransformMake(2, 0, 0, 0.5f, 1, 1),
        affineTransformRotate(affineTransformMake(1, 0, 0, 1, 10, 20), 0.7f),
        affineTransformMake(1, 0.5f, 0.25f, 1, -4, 9),  // skewed
        affineTransformMake(-1, 0, 0, 1, 0, 0),         // mirror
    };
    const Vec2 probes[] = {{0, 0}, {1, 2}, {-30, 45}};
    for (const AffineTransform& t : cases) {
        const AffineTransform inv = affineTransformInvert(t);
        for (const Vec2& p : probes)
            expectPointNear(pointApplyAffineTransform(pointApplyAffineTransform(p, t), inv), p, "round trip");
        // Concatenating t with its inverse applies t first, so the result should be the identity.
        // The offsets get a looser tolerance than the linear part because they come from values as
        // large as 20, whose float rounding is coarser.
        const AffineTransform id = affineTransformConcat(t, inv);
        EXPECT_NEAR(id.a, 1, 1e-5f);
        EXPECT_NEAR(id.b, 0, 1e-5f);
        EXPECT_NEAR(id.c, 0, 1e-5f);
        EXPECT_NEAR(id.d, 1, 1e-5f);
        EXPECT_NEAR(id.tx, 0, 1e-4f);
        EXPECT_NEAR(id.ty, 0, 1e-4f);
    }
}

TEST(AffineTransform, InvertOfASingularTransformIsNotGuarded) {
    // The linear part is all zeros, so the determinant is 0 and no inverse exists. isfinite is
    // false for infinity and for NaN, so either result satisfies the check.
    const AffineTransform inv = affineTransformInvert(affineTransformMake(0, 0, 0, 0, 1, 1));
    EXPECT_FALSE(std::isfinite(inv.tx));
}

TEST(AffineTransform, RectApplyGivesTheAxisAlignedBoundsOfTheCorners) {
    struct Case {
        const char* name;
        Rect in;
        AffineTransform t;
        Rect out;
    };
    // In the rotation row x' = -y and y' = x, so x spans -1 to 0 and y spans 0 to 2. The mirror
    // sends x from 1..3 to -3..-1, which makes -3 the new origin and leaves the width at 2. At 45
    // degrees the corners of the square reach x = ±sqrt(2) and y = 2 * sqrt(2).
    const Case cases[] = {
        {"90-degree rotation", {0, 0, 2, 1}, affineTransformMake(0, 1, -1, 0, 0, 0), {-1, 0, 1, 2}},
        {"identity", {1, 2, 3, 4}, AffineTransform::IDENTITY, {1, 2, 3, 4}},
        {"mirror keeps a positive size", {1, 0, 2, 2}, affineTransformMake(-1, 0, 0, 1, 0, 0), {-3, 0, 2, 2}},
        {"scale and move", {0, 0, 10, 5}, affineTransformMake(2, 0, 0, 3, 5, 6), {5, 6, 20, 15}},
        {"45 degrees",
         {0, 0, 2, 2},
         affineTransformRotate(AffineTransform::IDENTITY, kHalfPi / 2),
         {-std::sqrt(2.0f), 0, 2 * std::sqrt(2.0f), 2 * std::sqrt(2.0f)}},
    };
    for (const Case& c : cases) {
        const Rect r = rectApplyAffineTransform(c.in, c.t);
        EXPECT_NEAR(r.origin.x, c.out.origin.x, 1e-5f) << c.name;
        EXPECT_NEAR(r.origin.y, c.out.origin.y, 1e-5f) << c.name;
        EXPECT_NEAR(r.size.width, c.out.size.width, 1e-5f) << c.name;
        EXPECT_NEAR(r.size.height, c.out.size.height, 1e-5f) << c.name;
    }
}

// The affine form of a matrix product is the concatenation of the affine forms, applied
// right factor first: the node tree relies on both paths agreeing.
TEST(AffineTransform, AgreesWithMat4Products) {
    // Both matrices rotate about z alone, so x and y never mix with z. That is why the z offsets
    // and the z scale can be dropped by the affine form without affecting the comparison.
    Mat4 parent;
    Mat4::createTranslation(30, -10, 4, &parent);
    parent.rotateZ(0.4f);
    parent.scale(2, 0.5f, 3);
    Mat4 child;
    Mat4::createRotationZ(-1.1f, &child);
    child.translate(5, 6, 7);

    AffineTransform fromProduct;
    mat4ToAffineTransform(parent * child, &fromProduct);
    // The arguments are swapped relative to parent * child: the product applies the child first,
    // and concat applies its first argument first.
    const AffineTransform concat =
        affineTransformConcat(mat4ToAffineTransform(child), mat4ToAffineTransform(parent));
    EXPECT_NEAR(fromProduct.a, concat.a, 1e-5f);
    EXPECT_NEAR(fromProduct.b, concat.b, 1e-5f);
    EXPECT_NEAR(fromProduct.c, concat.c, 1e-5f);
    EXPECT_NEAR(fromProduct.d, concat.d, 1e-5f);
    EXPECT_NEAR(fromProduct.tx, concat.tx, 1e-4f);
    EXPECT_NEAR(fromProduct.ty, concat.ty, 1e-4f);

    Mat4 back;
    affineTransformToMat4(concat, &back);
    Vec3 viaMat;
    // With z = 0 the point stays within the plane the affine form describes, so x and y must match
    // the direct 2D result.
    back.transformPoint(Vec3(3, 4, 0), &viaMat);
    const Vec2 viaAffine = pointApplyAffineTransform(Vec2(3, 4), concat);
    expectPointNear(Vec2(viaMat.x, viaMat.y), viaAffine, "back to Mat4");
}

TEST(AffineTransform, Mat4ToAffineTransformPicksThe2DElements) {
    float values[16];
    // Element i holds i + 1, so a value reveals its index. The expected 1, 2, 5, 6, 13, 14
    // therefore mean elements 0, 1, 4, 5, 12 and 13: the x and y rows of the first, second and
    // fourth columns.
    for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(i + 1);
    AffineTransform t;
    mat4ToAffineTransform(Mat4(values), &t);
    EXPECT_TRUE(affineTransformEqualToTransform(t, affineTransformMake(1, 2, 5, 6, 13, 14)));
}

}  // namespace
}  // namespace ge2d
