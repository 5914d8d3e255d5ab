#pragma once
// 4x4 float matrix, column-major: m[0..3] is the first column, the translation is m[12..14].
// A matrix maps a column vector v to M * v.

#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/math/Vec4.h"

namespace ge2d {

class Mat4 {
public:
    float m[16];

    // The identity.
    Mat4();
    // Copies 16 floats in column-major order.
    explicit Mat4(const float* mat);
    // Sixteen values given row by row (m11 is row 1 column 1), stored column-major.
    constexpr Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                   float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44} {}

    void set(const float* mat);
    void setIdentity();
    void setZero();
    bool isIdentity() const;

    // dst = m1 * m2.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);
    // this = this * other.
    void multiply(const Mat4& other);
    // Every element times scalar.
    void multiply(float scalar);
    Mat4 operator*(const Mat4& other) const;
    Mat4& operator*=(const Mat4& other);
    Vec4 operator*(const Vec4& v) const;
    // Exact element-wise comparison.
    bool operator==(const Mat4& other) const;
    bool operator!=(const Mat4& other) const { return !(*this == other); }

    // this = this * T: the translation is applied before the existing transform.
    void translate(float x, float y, float z);
    void translate(const Vec3& t) { translate(t.x, t.y, t.z); }
    // this = this * S.
    void scale(float sx, float sy, float sz);
    void scale(float s) { scale(s, s, s); }
    // this = this * Rz(angle radians).
    void rotateZ(float angle);
    void transpose();
    Mat4 getTransposed() const;

    float determinant() const;
    // False (matrix unchanged) when singular.
    bool inverse();
    // An inverted copy, or an unchanged copy when singular.
    Mat4 getInversed() const;

    Vec3 getTranslation() const { return Vec3(m[12], m[13], m[14]); }
    // Splits into scale, rotation and translation; any output may be null.
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    bool getRotation(Quaternion* rotation) const;
    Vec3 getScale() const;

    // First three components of M * (x, y, z, w).
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    // M * v, in place.
    void transformVector(Vec4* v) const;
    void transformVector(const Vec4& v, Vec4* dst) const;
    // M * (x, y, z, 1), in place / into dst.
    void transformPoint(Vec3* point) const;
    void transformPoint(const Vec3& point, Vec3* dst) const;

    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    static void createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                             float upX, float upY, float upZ, Mat4* dst);
    // fieldOfView in degrees. dst is left untouched for a field of view that is a multiple of 180.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane,
                                  Mat4* dst);
    static void createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top,
                                            float zNearPlane, float zFarPlane, Mat4* dst);
    static void createTranslation(float x, float y, float z, Mat4* dst);
    static void createTranslation(const Vec3& t, Mat4* dst) { createTranslation(t.x, t.y, t.z, dst); }
    static void createScale(float sx, float sy, float sz, Mat4* dst);
    // The rotation matrix of q (not normalised first).
    static void createRotation(const Quaternion& q, Mat4* dst);
    // Rotation of angle radians about a (normalised first) axis.
    static void createRotation(const Vec3& axis, float angle, Mat4* dst);
    static void createRotationZ(float angle, Mat4* dst);

    static const Mat4 IDENTITY;
    static const Mat4 ZERO;
};

// Stored as data: constant-initialised before any code runs.
inline const Mat4 Mat4::IDENTITY(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, 1.0f);
inline const Mat4 Mat4::ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f);

}  // namespace ge2d
