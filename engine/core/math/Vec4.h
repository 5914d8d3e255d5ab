/*
 * Carries four floats with componentwise arithmetic and exact comparison. All four components are
 * treated alike: nothing divides by w or gives it a special role.
 */
#pragma once
// Four-component vector value type (homogeneous points and directions).

namespace ge2d {

class Vec4 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    // w starts at 0 like the rest, so a default Vec4 is a direction in homogeneous terms; a point
    // needs w set to 1.
    constexpr Vec4() = default;
    constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

    void set(float xx, float yy, float zz, float ww) {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }

    constexpr Vec4 operator+(const Vec4& v) const { return Vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
    constexpr Vec4 operator-(const Vec4& v) const { return Vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
    constexpr Vec4 operator*(float s) const { return Vec4(x * s, y * s, z * s, w * s); }
    constexpr bool operator==(const Vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    constexpr bool operator!=(const Vec4& v) const { return !(*this == v); }

    static const Vec4 ZERO;
};

inline const Vec4 Vec4::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

}  // namespace ge2d
