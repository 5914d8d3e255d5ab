/*
 * Does the 2D vector work that needs square roots, trigonometry or a line test. The const methods
 * leave the vector alone and return their result, while normalize changes it in place.
 */
#include "core/math/Vec2.h"

#include <cfloat>
#include <cmath>

#include "core/math/MathUtil.h"

namespace ge2d {

float Vec2::length() const {
    return std::sqrt(x * x + y * y);
}

float Vec2::distanceSquared(const Vec2& other) const {
    const float dx = other.x - x;
    const float dy = other.y - y;
    return dx * dx + dy * dy;
}

float Vec2::distance(const Vec2& other) const {
    return std::sqrt(distanceSquared(other));
}

float Vec2::getAngle() const {
    return std::atan2(y, x);
}

void Vec2::normalize() {
    float n = x * x + y * y;
    if (n == 1.0f) return;
    n = std::sqrt(n);
    // Too short to give a direction: leave it (zero stays zero).
    if (n < kMinNormalizeLength) return;
    n = 1.0f / n;
    x *= n;
    y *= n;
}

Vec2 Vec2::getNormalized() const {
    Vec2 v(*this);
    v.normalize();
    return v;
}

bool Vec2::equals(const Vec2& other) const {
    return std::fabs(x - other.x) < FLT_EPSILON && std::fabs(y - other.y) < FLT_EPSILON;
}

// With pivot (1, 0) and a quarter turn, the point (2, 0) has offset (1, 0), which turns into (0,
// 1) and gives (1, 1).
Vec2 Vec2::rotateByAngle(const Vec2& pivot, float angle) const {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float dx = x - pivot.x;
    const float dy = y - pivot.y;
    return Vec2(pivot.x + dx * c - dy * s, pivot.y + dy * c + dx * s);
}

// The lines are infinite: S and T are not limited to 0..1, so a caller that wants segments checks
// that range. When false is returned neither output is written. A(0, 0), B(2, 0), C(1, -1), D(1,
// 1) give denom 4 and S = T = 0.5, the point (1, 0).
bool Vec2::isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S, float* T) {
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) return false;
    const float denom = (D.y - C.y) * (B.x - A.x) - (D.x - C.x) * (B.y - A.y);
    // Parallel or collinear.
    if (denom == 0.0f) return false;
    if (S) *S = ((D.x - C.x) * (A.y - C.y) - (D.y - C.y) * (A.x - C.x)) / denom;
    if (T) *T = ((A.y - C.y) * (B.x - A.x) - (A.x - C.x) * (B.y - A.y)) / denom;
    return true;
}

}  // namespace ge2d
