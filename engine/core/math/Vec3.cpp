/*
 * Holds the Vec3 operations that need a square root or the shared cross product kernel.
 */
#include "core/math/Vec3.h"

#include <cmath>

#include "core/math/MathUtil.h"

namespace ge2d {

float Vec3::length() const {
    return std::sqrt(x * x + y * y + z * z);
}

float Vec3::distance(const Vec3& other) const {
    return (other - *this).length();
}

// The kernel works on raw float arrays, so the components are copied in and out. Writing dst last
// lets it be a or b.
void Vec3::cross(const Vec3& a, const Vec3& b, Vec3* dst) {
    const float av[3] = {a.x, a.y, a.z};
    const float bv[3] = {b.x, b.y, b.z};
    float out[3];
    vec3Cross(av, bv, out);
    dst->set(out[0], out[1], out[2]);
}

void Vec3::subtract(const Vec3& a, const Vec3& b, Vec3* dst) {
    dst->set(a.x - b.x, a.y - b.y, a.z - b.z);
}

void Vec3::normalize() {
    float n = x * x + y * y + z * z;
    if (n == 1.0f) return;
    n = std::sqrt(n);
    if (n < kMinNormalizeLength) return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

Vec3 Vec3::getNormalized() const {
    Vec3 v(*this);
    v.normalize();
    return v;
}

}  // namespace ge2d
