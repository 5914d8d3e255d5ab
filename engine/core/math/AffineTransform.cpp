/*
 * Builds, combines, applies and inverts 2D affine maps held as six floats, and converts them to
 * and from a 4x4 matrix. The functions keep no state: they read their arguments and return a new
 * value or fill the caller's output. Translate, rotate and scale are shortcuts for a concat whose
 * first map is that single step, so the step acts on a point before t does.
 */
#include "core/math/AffineTransform.h"

#include <algorithm>
#include <cmath>

#include "core/math/Mat4.h"

namespace ge2d {

AffineTransform affineTransformMake(float a, float b, float c, float d, float tx, float ty) {
    return AffineTransform{a, b, c, d, tx, ty};
}

AffineTransform affineTransformMakeIdentity() {
    return AffineTransform::IDENTITY;
}

Vec2 pointApplyAffineTransform(const Vec2& p, const AffineTransform& t) {
    return Vec2(t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty);
}

Size sizeApplyAffineTransform(const Size& s, const AffineTransform& t) {
    return Size(t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height);
}

namespace {

// One corner mapped in double precision, then rounded to float.
Vec2 mapCornerWide(const AffineTransform& t, float x, float y) {
    // The product of two floats is exact in double, so large coordinates lose less than in float
    // arithmetic; the one rounding to float comes at the end.
    const double dx = x;
    const double dy = y;
    return Vec2(static_cast<float>(static_cast<double>(t.a) * dx + static_cast<double>(t.c) * dy +
                                   static_cast<double>(t.tx)),
                static_cast<float>(static_cast<double>(t.b) * dx + static_cast<double>(t.d) * dy +
                                   static_cast<double>(t.ty)));
}

}  // namespace

Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& t) {
    const float left = rect.getMinX();
    const float right = rect.getMaxX();
    const float bottom = rect.getMinY();
    const float top = rect.getMaxY();
    // All four corners are needed, since a rotation or a negative scale can make any of them the
    // extreme one.
    const Vec2 corners[4] = {mapCornerWide(t, left, bottom), mapCornerWide(t, right, bottom),
                             mapCornerWide(t, left, top), mapCornerWide(t, right, top)};
    // Starts from a real corner; starting from zero would stretch the bounds to include the
    // origin.
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // A quarter turn (a 0, b 1, c -1, d 0) takes the rectangle at (0, 0) of size 2 by 1 to x from
    // -1 to 0 and y from 0 to 2, giving Rect(-1, 0, 1, 2).
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform affineTransformTranslate(const AffineTransform& t, float tx, float ty) {
    // The offset passes through t's linear part: when t scales by 2, translating by (3, 0) adds 6
    // to tx.
    return AffineTransform{t.a, t.b, t.c, t.d, t.tx + t.a * tx + t.c * ty, t.ty + t.b * tx + t.d * ty};
}

AffineTransform affineTransformRotate(const AffineTransform& t, float angle) {
    const float s = std::sin(angle);
    const float k = std::cos(angle);
    // Equals concat({k, s, -s, k, 0, 0}, t). Turning about the origin leaves the origin in place,
    // so tx and ty do not change.
    return AffineTransform{
        t.a * k + t.c * s, t.b * k + t.d * s, t.c * k - t.a * s, t.d * k - t.b * s, t.tx, t.ty};
}

AffineTransform affineTransformScale(const AffineTransform& t, float sx, float sy) {
    return AffineTransform{t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    return AffineTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                           t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                           t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform affineTransformInvert(const AffineTransform& t) {
    // q is one over the determinant. For a scale of 2 with a shift of (6, 0), q is 0.25 and the
    // inverse has a 0.5 and tx -3: x 2 maps to 10, and 10 maps back to 2.
    const float q = 1.0f / (t.a * t.d - t.b * t.c);
    return AffineTransform{
        t.d * q, -t.b * q, -t.c * q, t.a * q, q * (t.c * t.ty - t.d * t.tx), q * (t.b * t.tx - t.a * t.ty)};
}

bool affineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2) {
    // There is no tolerance, so a map inverted twice may compare unequal through rounding, and a
    // NaN makes a map unequal even to itself.
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

// Columns hold four values each: 0 and 1 are the image of the x axis, 4 and 5 that of the y axis,
// 12 and 13 the translation.
void mat4ToAffineTransform(const Mat4& m, AffineTransform* out) {
    *out = AffineTransform{m.m[0], m.m[1], m.m[4], m.m[5], m.m[12], m.m[13]};
}

AffineTransform mat4ToAffineTransform(const Mat4& m) {
    AffineTransform t;
    mat4ToAffineTransform(m, &t);
    return t;
}

void affineTransformToMat4(const AffineTransform& t, Mat4* out) {
    // Must come first: it fills the ten elements not set below, so z and w pass through unchanged.
    out->setIdentity();
    out->m[0] = t.a;
    out->m[1] = t.b;
    out->m[4] = t.c;
    out->m[5] = t.d;
    out->m[12] = t.tx;
    out->m[13] = t.ty;
}

}  // namespace ge2d
