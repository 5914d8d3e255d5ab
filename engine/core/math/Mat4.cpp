// Mat4: construction and products; inverse and determinant; decomposition into scale,
// rotation and translation; vector transforms; factory functions for look-at, projection,
// translation, scale and rotation matrices.

#include "core/math/Mat4.h"

#include <cmath>
#include <cstring>

#include "core/base/Macros.h"
#include "core/math/MathUtil.h"

namespace ge2d {

namespace {

// A projection's half angle this close to a multiple of pi/2 has no usable tangent.
constexpr float kMinProjectionAngle = 1e-6f;
// The trace above which the rotation is read straight from it (no dominant-axis case).
constexpr float kMinRotationTrace = 1e-6f;

// The twelve 2x2 minors that both the determinant and the adjugate are built from.
struct Minors {
    // The a values come from columns 0 and 1, the b values from columns 2 and 3. Both run through
    // the row pairs 01, 02, 03, 12, 13, 23, an order that determinantOf and adjugate rely on.
    float a0, a1, a2, a3, a4, a5, b0, b1, b2, b3, b4, b5;
};

Minors minorsOf(const float* m) {
    Minors n;
    n.a0 = m[0] * m[5] - m[1] * m[4];
    n.a1 = m[0] * m[6] - m[2] * m[4];
    n.a2 = m[0] * m[7] - m[3] * m[4];
    n.a3 = m[1] * m[6] - m[2] * m[5];
    n.a4 = m[1] * m[7] - m[3] * m[5];
    n.a5 = m[2] * m[7] - m[3] * m[6];
    n.b0 = m[8] * m[13] - m[9] * m[12];
    n.b1 = m[8] * m[14] - m[10] * m[12];
    n.b2 = m[8] * m[15] - m[11] * m[12];
    n.b3 = m[9] * m[14] - m[10] * m[13];
    n.b4 = m[9] * m[15] - m[11] * m[13];
    n.b5 = m[10] * m[15] - m[11] * m[14];
    return n;
}

// Expands along the first two columns: each a minor is multiplied by the b minor of the two
// remaining rows, such as a0 (rows 0 and 1) with b5 (rows 2 and 3). For the identity only a0 and
// b5 are non-zero, both 1, giving 1.
float determinantOf(const Minors& n) {
    return n.a0 * n.b5 - n.a1 * n.b4 + n.a2 * n.b3 + n.a3 * n.b2 - n.a4 * n.b1 + n.a5 * n.b0;
}

// Writes the transposed cofactors, which become the inverse once divided by the determinant. It
// keeps reading m while writing out, so the two arrays must not overlap.
void adjugate(const float* m, const Minors& n, float* out) {
    out[0] = m[5] * n.b5 - m[6] * n.b4 + m[7] * n.b3;
    out[1] = -m[1] * n.b5 + m[2] * n.b4 - m[3] * n.b3;
    out[2] = m[13] * n.a5 - m[14] * n.a4 + m[15] * n.a3;
    out[3] = -m[9] * n.a5 + m[10] * n.a4 - m[11] * n.a3;
    out[4] = -m[4] * n.b5 + m[6] * n.b2 - m[7] * n.b1;
    out[5] = m[0] * n.b5 - m[2] * n.b2 + m[3] * n.b1;
    out[6] = -m[12] * n.a5 + m[14] * n.a2 - m[15] * n.a1;
    out[7] = m[8] * n.a5 - m[10] * n.a2 + m[11] * n.a1;
    out[8] = m[4] * n.b4 - m[5] * n.b2 + m[7] * n.b0;
    out[9] = -m[0] * n.b4 + m[1] * n.b2 - m[3] * n.b0;
    out[10] = m[12] * n.a4 - m[13] * n.a2 + m[15] * n.a0;
    out[11] = -m[8] * n.a4 + m[9] * n.a2 - m[11] * n.a0;
    out[12] = -m[4] * n.b3 + m[5] * n.b1 - m[6] * n.b0;
    out[13] = m[0] * n.b3 - m[1] * n.b1 + m[2] * n.b0;
    out[14] = -m[12] * n.a3 + m[13] * n.a1 - m[14] * n.a0;
    out[15] = m[8] * n.a3 - m[9] * n.a1 + m[10] * n.a0;
}

// Quaternion of an orthonormal basis (the columns X, Y, Z of a rotation matrix).
Quaternion rotationOfBasis(const Vec3& X, const Vec3& Y, const Vec3& Z) {
    // For a rotation this sum equals 4w². The identity gives 4, so s is 0.5 / 2 = 0.25 and w is
    // 0.25 / 0.25 = 1.
    const float trace = X.x + Y.y + Z.z + 1.0f;
    if (trace > kMinRotationTrace) {
        const float s = static_cast<float>(0.5 / std::sqrt(static_cast<double>(trace)));
        return Quaternion((Y.z - Z.y) * s, (Z.x - X.z) * s, (X.y - Y.x) * s, 0.25f / s);
    }
    // Near a half turn w approaches zero and can't be divided by, so the largest diagonal entry
    // picks the component to solve for first. A half turn about x has the diagonal 1, -1, -1: the
    // sum above is 0, the root here is of 4, s is 0.25 and x comes out as 1.
    if (X.x > Z.z && X.x > Y.y) {
        const float s = 0.5f / std::sqrt(1.0f + X.x - Y.y - Z.z);
        return Quaternion(0.25f / s, (Y.x + X.y) * s, (Z.x + X.z) * s, (Y.z - Z.y) * s);
    }
    if (Y.y > Z.z) {
        const float s = 0.5f / std::sqrt(1.0f + Y.y - X.x - Z.z);
        return Quaternion((Y.x + X.y) * s, 0.25f / s, (Z.y + Y.z) * s, (Z.x - X.z) * s);
    }
    const float s = 0.5f / std::sqrt(1.0f + Z.z - X.x - Y.y);
    return Quaternion((Z.x + X.z) * s, (Z.y + Y.z) * s, 0.25f / s, (X.y - Y.x) * s);
}

}  // namespace

Mat4::Mat4() {
    set(IDENTITY.m);
}

Mat4::Mat4(const float* mat) {
    set(mat);
}

void Mat4::set(const float* mat) {
    // The source may overlap m, which memmove allows and memcpy would not. It must hold 16 floats.
    std::memmove(m, mat, sizeof(m));
}

void Mat4::setIdentity() {
    set(IDENTITY.m);
}

void Mat4::setZero() {
    set(ZERO.m);
}

bool Mat4::isIdentity() const {
    // The comparison is exact, so a matrix that only comes close to the identity through rounding
    // gives false.
    return *this == IDENTITY;
}

bool Mat4::operator==(const Mat4& other) const {
    for (int i = 0; i < 16; ++i)
        if (m[i] != other.m[i]) return false;
    return true;
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    // dst may be m1 or m2, because matrixMultiply completes the product before it stores anything.
    // The in-place multiply below depends on the same property.
    matrixMultiply(m1.m, m2.m, dst->m);
}

void Mat4::multiply(const Mat4& other) {
    matrixMultiply(m, other.m, m);
}

void Mat4::multiply(float scalar) {
    matrixMultiplyScalar(m, scalar, m);
}

Mat4 Mat4::operator*(const Mat4& other) const {
    Mat4 r(*this);
    r.multiply(other);
    return r;
}

Mat4& Mat4::operator*=(const Mat4& other) {
    multiply(other);
    return *this;
}

Vec4 Mat4::operator*(const Vec4& v) const {
    Vec4 r;
    transformVector(v, &r);
    return r;
}

void Mat4::translate(float x, float y, float z) {
    Mat4 t;
    createTranslation(x, y, z, &t);
    // The new matrix goes on the right, so its offset passes through the transform already held.
    // After scale(2, 2, 2), translate(3, 0, 0) moves m[12] to 6.
    multiply(t);
}

void Mat4::scale(float sx, float sy, float sz) {
    // Multiplying by a scale matrix on the right only scales the first three columns, so no
    // temporary matrix is needed. The translation column m[12..15] stays as it is.
    for (int i = 0; i < 4; ++i) {
        m[i] *= sx;
        m[4 + i] *= sy;
        m[8 + i] *= sz;
    }
}

void Mat4::rotateZ(float angle) {
    Mat4 r;
    createRotationZ(angle, &r);
    multiply(r);
}

void Mat4::transpose() {
    // Source and destination can be the same because matrixTranspose reads the whole matrix before
    // storing.
    matrixTranspose(m, m);
}

Mat4 Mat4::getTransposed() const {
    Mat4 r(*this);
    r.transpose();
    return r;
}

float Mat4::determinant() const {
    return determinantOf(minorsOf(m));
}

bool Mat4::inverse() {
    const Minors n = minorsOf(m);
    const float det = determinantOf(n);
    // The limit applies to the determinant's absolute size, which for a uniform scale is the cube
    // of that scale: 0.01 gives about 1e-6. Returning here comes before any write to m, which
    // keeps it intact.
    if (std::fabs(det) <= kMinNormalizeLength) return false;
    // A separate buffer is needed because adjugate still reads m while it writes its result.
    float adj[16];
    adjugate(m, n, adj);
    matrixMultiplyScalar(adj, 1.0f / det, m);
    return true;
}

Mat4 Mat4::getInversed() const {
    Mat4 r(*this);
    r.inverse();
    return r;
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const {
    // Outputs are written as soon as they are known. When the method returns false, translation
    // and scale have already been set and only the rotation is left alone.
    if (translation) translation->set(m[12], m[13], m[14]);
    if (!scale && !rotation) return true;

    // The first three columns are where the matrix sends the x, y and z axes, so their lengths are
    // the scale factors. The split is exact only when these columns are perpendicular to each
    // other.
    Vec3 X(m[0], m[1], m[2]);
    Vec3 Y(m[4], m[5], m[6]);
    Vec3 Z(m[8], m[9], m[10]);
    const float sx = X.length();
    const float sy = Y.length();
    float sz = Z.length();
    // A mirroring matrix keeps a right-handed rotation and puts the flip into z.
    if (determinant() < 0.0f) sz = -sz;
    if (scale) scale->set(sx, sy, sz);
    if (!rotation) return true;
    // A column of almost no length has no direction to normalise, so no rotation can be read. sz
    // needs the absolute value because a mirroring matrix has made it negative.
    if (sx < kMinNormalizeLength || sy < kMinNormalizeLength || std::fabs(sz) < kMinNormalizeLength)
        return false;

    X *= 1.0f / sx;
    Y *= 1.0f / sy;
    // Dividing by a negative sz turns Z round and makes the basis right-handed again. A matrix
    // that scales by (-1, 1, 1) therefore comes out as scale (1, 1, -1) with a half turn about y.
    Z *= 1.0f / sz;
    *rotation = rotationOfBasis(X, Y, Z);
    return true;
}

bool Mat4::getRotation(Quaternion* rotation) const {
    return decompose(nullptr, rotation, nullptr);
}

Vec3 Mat4::getScale() const {
    Vec3 s;
    // With no rotation asked for, decompose returns before its check for tiny columns, so zero
    // scales are reported too. A mirroring matrix shows up as a negative z.
    decompose(&s, nullptr, nullptr);
    return s;
}

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const {
    // A w of 1 applies the translation and a w of 0 leaves it out. The fourth component of the
    // result is dropped without dividing by it, so a perspective matrix gives undivided
    // coordinates here.
    float out[3];
    matrixTransformVec4To3(m, x, y, z, w, out);
    dst->set(out[0], out[1], out[2]);
}

void Mat4::transformVector(Vec4* v) const {
    transformVector(*v, v);
}

void Mat4::transformVector(const Vec4& v, Vec4* dst) const {
    // The input is copied out before dst is written, which lets the in-place overload pass the
    // same vector as both.
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    matrixTransformVec4(m, in, out);
    dst->set(out[0], out[1], out[2], out[3]);
}

void Mat4::transformPoint(Vec3* point) const {
    transformVector(point->x, point->y, point->z, 1.0f, point);
}

void Mat4::transformPoint(const Vec3& point, Vec3* dst) const {
    transformVector(point.x, point.y, point.z, 1.0f, dst);
}

// Builds the camera's axes in world space and then the matrix that takes world positions into that
// frame. up must not be parallel to the viewing direction, or the cross product for xaxis is zero
// and has no direction.
void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst) {
    Vec3 upv = up;
    upv.normalize();
    Vec3 zaxis;
    // The z axis points from the target back to the eye, so the camera looks along its own
    // negative z. This matches createPerspective, which takes w from -z.
    Vec3::subtract(eye, target, &zaxis);
    zaxis.normalize();
    Vec3 xaxis;
    Vec3::cross(upv, zaxis, &xaxis);
    xaxis.normalize();
    Vec3 yaxis;
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    // Each axis lies along a row, which is the transpose, and so the inverse, of the camera's
    // rotation. The dot products move the eye to the origin: for an eye at (0, 0, 10) looking at
    // the origin, m[14] is -10 and the target lands 10 units in front.
    const float values[16] = {xaxis.x,
                              yaxis.x,
                              zaxis.x,
                              0.0f,
                              xaxis.y,
                              yaxis.y,
                              zaxis.y,
                              0.0f,
                              xaxis.z,
                              yaxis.z,
                              zaxis.z,
                              0.0f,
                              -Vec3::dot(xaxis, eye),
                              -Vec3::dot(yaxis, eye),
                              -Vec3::dot(zaxis, eye),
                              1.0f};
    dst->set(values);
}

void Mat4::createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                        float upX, float upY, float upZ, Mat4* dst) {
    createLookAt(Vec3(eyeX, eyeY, eyeZ), Vec3(targetX, targetY, targetZ), Vec3(upX, upY, upZ), dst);
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane,
                             Mat4* dst) {
    // The two planes must differ, since this divides by their distance.
    const float f_n = 1.0f / (zFarPlane - zNearPlane);
    const double theta = static_cast<double>(GE_DEGREES_TO_RADIANS(fieldOfView) * 0.5f);
    const double halfPi = static_cast<double>(static_cast<float>(M_PI_2));
    // At 180 degrees the half angle is pi/2, where the tangent has no finite value, and at 0 it is
    // zero and can't be divided by. dst keeps its old content, so a freshly constructed matrix
    // stays the identity.
    if (std::fabs(std::fmod(theta, halfPi)) < static_cast<double>(kMinProjectionAngle)) return;
    const float factor = 1.0f / static_cast<float>(std::tan(theta));

    dst->setZero();
    // Only x is divided by the aspect ratio, so the field of view is the vertical one. At 90
    // degrees factor is 1.
    dst->m[0] = (1.0f / aspectRatio) * factor;
    dst->m[5] = factor;
    // Together with m[14] this maps the near plane to -1 and the far plane to 1 after the division
    // by w. With planes 1 and 3, m[10] is -2 and m[14] is -3: z = -3 gives 6 - 3 = 3, and 3 / 3 is
    // 1.
    dst->m[10] = -(zNearPlane + zFarPlane) * f_n;
    dst->m[11] = -1.0f;
    dst->m[14] = zFarPlane * -2.0f * zNearPlane * f_n;
}

void Mat4::createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst) {
    const float halfWidth = width / 2.0f;
    const float halfHeight = height / 2.0f;
    createOrthographicOffCenter(-halfWidth, halfWidth, -halfHeight, halfHeight, zNearPlane, zFarPlane, dst);
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                       float zFarPlane, Mat4* dst) {
    dst->setZero();
    // Opposite edges must differ. With left 0 and right 800, m[0] is 0.0025 and m[12] is -1, so x
    // = 0 maps to -1 and x = 800 to 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    // Depth is measured along negative z: z = -zNearPlane maps to -1 and z = -zFarPlane to 1.
    dst->m[10] = 2.0f / (zNearPlane - zFarPlane);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = (zNearPlane + zFarPlane) / (zNearPlane - zFarPlane);
    dst->m[15] = 1.0f;
}

void Mat4::createTranslation(float x, float y, float z, Mat4* dst) {
    dst->setIdentity();
    dst->m[12] = x;
    dst->m[13] = y;
    dst->m[14] = z;
}

void Mat4::createScale(float sx, float sy, float sz, Mat4* dst) {
    dst->setIdentity();
    dst->m[0] = sx;
    dst->m[5] = sy;
    dst->m[10] = sz;
}

void Mat4::createRotation(const Quaternion& q, Mat4* dst) {
    // The formula holds for a unit quaternion; another length distorts the result. For a quarter
    // turn about z, z and w are about 0.7071 and z2 is 1.4142, so m[0] is 0 and m[1] is 1, which
    // sends the x axis to y.
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;
    const float values[16] = {1.0f - q.y * y2 - q.z * z2,
                              q.x * y2 + q.w * z2,
                              q.x * z2 - q.w * y2,
                              0.0f,
                              q.x * y2 - q.w * z2,
                              1.0f - q.x * x2 - q.z * z2,
                              q.y * z2 + q.w * x2,
                              0.0f,
                              q.x * z2 + q.w * y2,
                              q.y * z2 - q.w * x2,
                              1.0f - q.x * x2 - q.y * y2,
                              0.0f,
                              0.0f,
                              0.0f,
                              0.0f,
                              1.0f};
    dst->set(values);
}

void Mat4::createRotation(const Vec3& axis, float angle, Mat4* dst) {
    // The angle formula below needs an axis of length 1. For the axis (0, 0, 1) it reduces to the
    // matrix createRotationZ builds.
    const Vec3 n = axis.getNormalized();
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float values[16] = {t * n.x * n.x + c,
                              t * n.x * n.y + s * n.z,
                              t * n.x * n.z - s * n.y,
                              0.0f,
                              t * n.x * n.y - s * n.z,
                              t * n.y * n.y + c,
                              t * n.y * n.z + s * n.x,
                              0.0f,
                              t * n.x * n.z + s * n.y,
                              t * n.y * n.z - s * n.x,
                              t * n.z * n.z + c,
                              0.0f,
                              0.0f,
                              0.0f,
                              0.0f,
                              1.0f};
    dst->set(values);
}

void Mat4::createRotationZ(float angle, Mat4* dst) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    dst->setIdentity();
    // The first column is the image of the x axis, (c, s), so a positive angle turns x towards y.
    dst->m[0] = c;
    dst->m[1] = s;
    dst->m[4] = -s;
    dst->m[5] = c;
}

}  // namespace ge2d
