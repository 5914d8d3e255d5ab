#pragma once
// Two-dimensional point / direction value type.

namespace ge2d {

class Vec2 {
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

    void set(float xx, float yy) {
        x = xx;
        y = yy;
    }
    void setZero() { x = y = 0.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f; }

    float length() const;
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& other) const;
    float distanceSquared(const Vec2& other) const;
    float dot(const Vec2& other) const { return x * other.x + y * other.y; }
    // z of the 3D cross product of (x, y, 0) and (other.x, other.y, 0).
    float cross(const Vec2& other) const { return x * other.y - y * other.x; }
    // Angle of the vector from the x axis, radians in (-pi, pi].
    float getAngle() const;

    void normalize();
    Vec2 getNormalized() const;

    // Fuzzy equality: each component within FLT_EPSILON.
    bool equals(const Vec2& other) const;
    // Counter-clockwise rotation about pivot by angle radians.
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;
    // Intersection of the lines AB and CD. S is the position along AB, T along CD.
    static bool isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D,
                                float* S = nullptr, float* T = nullptr);

    constexpr Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    constexpr Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    constexpr Vec2 operator-() const { return Vec2(-x, -y); }
    constexpr Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    constexpr Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    Vec2& operator+=(const Vec2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    Vec2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
    // Exact comparison; use equals for the fuzzy one.
    constexpr bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vec2& v) const { return !(*this == v); }

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

constexpr Vec2 operator*(float s, const Vec2& v) {
    return Vec2(v.x * s, v.y * s);
}

// Constant-initialised (constexpr constructor), so usable from other static initialisers.
inline const Vec2 Vec2::ZERO(0.0f, 0.0f);
inline const Vec2 Vec2::ONE(1.0f, 1.0f);
inline const Vec2 Vec2::ANCHOR_MIDDLE(0.5f, 0.5f);
inline const Vec2 Vec2::ANCHOR_BOTTOM_LEFT(0.0f, 0.0f);
inline const Vec2 Vec2::ANCHOR_TOP_LEFT(0.0f, 1.0f);
inline const Vec2 Vec2::ANCHOR_BOTTOM_RIGHT(1.0f, 0.0f);
inline const Vec2 Vec2::ANCHOR_TOP_RIGHT(1.0f, 1.0f);
inline const Vec2 Vec2::ANCHOR_MIDDLE_LEFT(0.0f, 0.5f);
inline const Vec2 Vec2::ANCHOR_MIDDLE_RIGHT(1.0f, 0.5f);
inline const Vec2 Vec2::ANCHOR_MIDDLE_TOP(0.5f, 1.0f);
inline const Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM(0.5f, 0.0f);

using Point = Vec2;

}  // namespace ge2d
