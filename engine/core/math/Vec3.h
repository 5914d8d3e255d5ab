/*
 * Keeps three floats and does the simple arithmetic inline, leaving square roots and the cross
 * product to the source file. The binary operators return new vectors and the compound ones change
 * the left operand and return it, so they can be chained. Nothing here is normalised unless
 * normalize or getNormalized is called.
 */
#pragma once
// Three-dimensional vector value type.

namespace ge2d {

class Vec3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

    void set(float xx, float yy, float zz) {
        x = xx;
        y = yy;
        z = zz;
    }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    float length() const;
    // Avoids the square root, so it suits comparing lengths; (1, 2, 2) gives 9 where length gives
    // 3.
    float lengthSquared() const { return x * x + y * y + z * z; }
    float distance(const Vec3& other) const;

    float dot(const Vec3& other) const { return dot(*this, other); }
    static float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static void cross(const Vec3& a, const Vec3& b, Vec3* dst);
    static void subtract(const Vec3& a, const Vec3& b, Vec3* dst);

    // In place; leaves unit-length and (near) zero vectors as they are.
    void normalize();
    Vec3 getNormalized() const;

    constexpr Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    constexpr Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    constexpr Vec3 operator-() const { return Vec3(-x, -y, -z); }
    constexpr Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    // The divisor is not checked: dividing by zero gives infinities or NaN.
    constexpr Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
    Vec3& operator+=(const Vec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Exact comparison without a tolerance: values that differ by rounding are unequal, and a NaN
    // component makes a vector unequal even to itself.
    constexpr bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vec3& v) const { return !(*this == v); }

    static const Vec3 ZERO;
    static const Vec3 ONE;
    static const Vec3 UNIT_X;
    static const Vec3 UNIT_Y;
    static const Vec3 UNIT_Z;
};

constexpr Vec3 operator*(float s, const Vec3& v) {
    return Vec3(v.x * s, v.y * s, v.z * s);
}

// Defined after the class because Vec3 is still incomplete inside its own body. The constexpr
// constructor makes these constant-initialised, so other static initialisers can read them.
inline const Vec3 Vec3::ZERO(0.0f, 0.0f, 0.0f);
inline const Vec3 Vec3::ONE(1.0f, 1.0f, 1.0f);
inline const Vec3 Vec3::UNIT_X(1.0f, 0.0f, 0.0f);
inline const Vec3 Vec3::UNIT_Y(0.0f, 1.0f, 0.0f);
inline const Vec3 Vec3::UNIT_Z(0.0f, 0.0f, 1.0f);

}  // namespace ge2d
