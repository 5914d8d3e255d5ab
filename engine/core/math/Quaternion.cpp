/*
 * Composes, applies and interpolates rotation quaternions. multiply, slerp and lerp finish their
 * arithmetic before writing dst, so dst may be one of the inputs. Rotating a vector and the arc
 * branch of slerp do not normalise, so they expect unit quaternions; lerp and the near-parallel
 * branch of slerp normalise what they blend.
 */
#include "core/math/Quaternion.h"

#include <cmath>

#include "core/math/Mat4.h"
#include "core/math/Vec3.h"

namespace ge2d {

namespace {

// Below this length a quaternion has no usable direction.
constexpr float kMinQuaternionLength = 1e-6f;
// Closer than this (cosine of the angle between them), slerp falls back to a linear blend.
constexpr float kSlerpLinearThreshold = 0.9995f;

float dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Quaternion blend(const Quaternion& a, float wa, const Quaternion& b, float wb) {
    return Quaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
}

}  // namespace

Quaternion::Quaternion(const Vec3& axis, float angle) {
    createFromAxisAngle(axis, angle, this);
}

// The exact test against 1 saves the square root when the quaternion is already unit length, and
// the length test keeps the division below away from (nearly) zero.
void Quaternion::normalize() {
    float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f) return;
    n = std::sqrt(n);
    if (n < kMinQuaternionLength) return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
    w *= n;
}

Quaternion Quaternion::getNormalized() const {
    Quaternion q(*this);
    q.normalize();
    return q;
}

void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst) {
    const float nx = q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y;
    const float ny = q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x;
    const float nz = q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w;
    const float nw = q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z;
    dst->set(nx, ny, nz, nw);
}

Quaternion Quaternion::operator*(const Quaternion& q) const {
    Quaternion r;
    multiply(*this, q, &r);
    return r;
}

Vec3 Quaternion::operator*(const Vec3& v) const {
    // v + 2w(u x v) + 2u x (u x v), with u the vector part.
    const Vec3 u(x, y, z);
    Vec3 uv, uuv;
    Vec3::cross(u, v, &uv);
    Vec3::cross(u, uv, &uuv);
    return v + uv * (2.0f * w) + uuv * 2.0f;
}

void Quaternion::createFromRotationMatrix(const Mat4& m, Quaternion* dst) {
    m.getRotation(dst);
}

// Half the angle is used because a quaternion acts on a vector from both sides. A quarter turn
// about z gives sine and cosine of 45 degrees, so dst becomes (0, 0, 0.7071, 0.7071).
void Quaternion::createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst) {
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    const Vec3 n = axis.getNormalized();
    dst->set(n.x * s, n.y * s, n.z * s, std::cos(half));
}

void Quaternion::slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst) {
    if (t <= 0.0f) {
        *dst = q1;
        return;
    }
    if (t >= 1.0f) {
        *dst = q2;
        return;
    }
    float c = dot(q1, q2);
    // q and -q are the same rotation: take the shorter way round.
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    c *= sign;
    // For nearly equal inputs sinTheta comes close to 0, and rounding can push c just above 1,
    // where acos gives NaN. The linear blend avoids both.
    if (c > kSlerpLinearThreshold) {
        *dst = blend(q1, 1.0f - t, q2, t * sign);
        dst->normalize();
        return;
    }
    const double theta = std::acos(static_cast<double>(c));
    const double sinTheta = std::sin(theta);
    // The two weights follow the arc: c = 0.7071 means theta is 45 degrees, and t = 0.5 then gives
    // wa = wb = 0.3827 / 0.7071 = 0.541.
    const float wa = static_cast<float>(std::sin((1.0 - t) * theta) / sinTheta);
    const float wb = static_cast<float>(std::sin(t * theta) / sinTheta);
    *dst = blend(q1, wa, q2, wb * sign);
}

void Quaternion::lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst) {
    const float sign = dot(q1, q2) < 0.0f ? -1.0f : 1.0f;
    *dst = blend(q1, 1.0f - t, q2, t * sign);
    dst->normalize();
}

}  // namespace ge2d
