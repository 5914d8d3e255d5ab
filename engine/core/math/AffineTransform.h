#pragma once
// 2D affine maps: (x, y) -> (a*x + c*y + tx, b*x + d*y + ty).

#include "core/math/Geometry.h"
#include "core/math/Vec2.h"

namespace ge2d {

class Mat4;

struct AffineTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    static const AffineTransform IDENTITY;
};

inline const AffineTransform AffineTransform::IDENTITY{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

AffineTransform affineTransformMake(float a, float b, float c, float d, float tx, float ty);
AffineTransform affineTransformMakeIdentity();

Vec2 pointApplyAffineTransform(const Vec2& point, const AffineTransform& t);
// Sizes are directions: the translation is not applied.
Size sizeApplyAffineTransform(const Size& size, const AffineTransform& t);
// Axis-aligned bounds of the four transformed corners.
Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& t);

// A translation applied before t.
AffineTransform affineTransformTranslate(const AffineTransform& t, float tx, float ty);
// A rotation (radians) applied before t.
AffineTransform affineTransformRotate(const AffineTransform& t, float angle);
// A scale applied before t.
AffineTransform affineTransformScale(const AffineTransform& t, float sx, float sy);
// t1 first, then t2.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// No guard against a zero determinant: a singular t gives infinities.
AffineTransform affineTransformInvert(const AffineTransform& t);
// Exact comparison of all six values.
bool affineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2);

// The 2D part of a column-major Mat4 (z is dropped).
void mat4ToAffineTransform(const Mat4& m, AffineTransform* out);
AffineTransform mat4ToAffineTransform(const Mat4& m);
// The Mat4 that does the same in the z = 0 plane.
void affineTransformToMat4(const AffineTransform& t, Mat4* out);

}  // namespace ge2d
