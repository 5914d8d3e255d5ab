#pragma once
// Rotation quaternion (x, y, z imaginary, w real).

namespace ge2d {

class Mat4;
class Vec3;

class Quaternion {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    // Rotation of angle radians about axis (normalised first).
    Quaternion(const Vec3& axis, float angle);

    void set(float xx, float yy, float zz, float ww) {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
    void setIdentity() { set(0.0f, 0.0f, 0.0f, 1.0f); }
    bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }

    // In place; unit and (near) zero quaternions are left as they are.
    void normalize();
    Quaternion getNormalized() const;
    void conjugate() {
        x = -x;
        y = -y;
        z = -z;
    }

    // Hamilton product: this * q applies q first, then this.
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);
    Quaternion operator*(const Quaternion& q) const;
    // Rotates v by this (unit) quaternion.
    Vec3 operator*(const Vec3& v) const;

    static void createFromRotationMatrix(const Mat4& m, Quaternion* dst);
    static void createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst);
    // Spherical interpolation along the shorter arc; t in 0..1.
    static void slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
    // Normalised linear interpolation.
    static void lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);

    constexpr bool operator==(const Quaternion& q) const {
        return x == q.x && y == q.y && z == q.z && w == q.w;
    }
    constexpr bool operator!=(const Quaternion& q) const { return !(*this == q); }

    static const Quaternion IDENTITY;
    static const Quaternion ZERO;
};

inline const Quaternion Quaternion::IDENTITY(0.0f, 0.0f, 0.0f, 1.0f);
inline const Quaternion Quaternion::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

}  // namespace ge2d
