/*
 * Holds the arithmetic for 4x4 column-major matrices and vectors on plain float arrays. The matrix
 * functions exist twice, once with SSE and once in plain C, and the preprocessor picks one set, so
 * a change to one must be made in the other as well. Input is read before it is overwritten, so
 * dst may be the same array as an input. Two of the products are shortcuts that skip parts of m2
 * and are right only for matrices of the shape they assume.
 */
#include "core/math/MathUtil.h"

// GE_MATH_NO_SIMD forces the plain C path (to check it against the same tests).
#if !defined(GE_MATH_NO_SIMD) && (defined(__SSE__) || defined(__x86_64__))
#include <xmmintrin.h>
#define GE_MATH_SSE 1
#if defined(__FMA__)
#include <immintrin.h>
#endif
#endif

namespace ge2d {

#ifdef GE_MATH_SSE
namespace {

// acc + a * b, fused when the target has FMA.
inline __m128 madd(__m128 a, __m128 b, __m128 acc) {
#if defined(__FMA__)
    // The fused form rounds once instead of twice, so its last bits can differ from those of the
    // separate multiply and add.
    return _mm_fmadd_ps(a, b, acc);
#else
    return _mm_add_ps(acc, _mm_mul_ps(a, b));
#endif
}

// c0*x + c1*y + c2*z + c3*w, accumulated in that order.
inline __m128 combine(const __m128 col[4], __m128 x, __m128 y, __m128 z, __m128 w) {
    // A matrix times a vector is the sum of its columns weighted by the vector's components. Each
    // step therefore works on all four rows at once.
    __m128 r = _mm_mul_ps(col[0], x);
    r = madd(col[1], y, r);
    r = madd(col[2], z, r);
    return madd(col[3], w, r);
}

inline void loadColumns(const float* m, __m128 col[4]) {
    // Unaligned loads are used because a plain float array need not start on a 16-byte boundary.
    for (int i = 0; i < 4; ++i) col[i] = _mm_loadu_ps(m + 4 * i);
}

}  // namespace

void matrixMultiplyScalar(const float* m, float scalar, float* dst) {
    __m128 col[4];
    loadColumns(m, col);
    const __m128 s = _mm_set1_ps(scalar);
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(dst + 4 * i, _mm_mul_ps(col[i], s));
}

void matrixMultiply(const float* m1, const float* m2, float* dst) {
    __m128 a[4];
    loadColumns(m1, a);
    __m128 out[4];
    // Column c of the product is m1 applied to column c of m2. The results wait in out until m2
    // has been read in full.
    for (int c = 0; c < 4; ++c) {
        const float* k = m2 + 4 * c;
        out[c] = combine(a, _mm_set1_ps(k[0]), _mm_set1_ps(k[1]), _mm_set1_ps(k[2]), _mm_set1_ps(k[3]));
    }
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(dst + 4 * c, out[c]);
}

// Assumes that m2 leaves z alone: its first two columns have zeros in rows 2 and 3, and its third
// column is (0, 0, 1, 0). Those entries are not read, so other values there would be ignored. A
// rotation about z with a translation has this shape.
void matrixMultiplyPlanar(const float* m1, const float* m2, float* dst) {
    const __m128 p0 = _mm_loadu_ps(m1), p1 = _mm_loadu_ps(m1 + 4), p2 = _mm_loadu_ps(m1 + 8);
    const __m128 p3 = _mm_loadu_ps(m1 + 12);
    const __m128 x = madd(p1, _mm_set1_ps(m2[1]), _mm_mul_ps(p0, _mm_set1_ps(m2[0])));
    const __m128 y = madd(p1, _mm_set1_ps(m2[5]), _mm_mul_ps(p0, _mm_set1_ps(m2[4])));
    __m128 t = madd(p1, _mm_set1_ps(m2[13]), _mm_mul_ps(p0, _mm_set1_ps(m2[12])));
    t = madd(p2, _mm_set1_ps(m2[14]), t);
    t = madd(p3, _mm_set1_ps(m2[15]), t);
    _mm_storeu_ps(dst, x);
    _mm_storeu_ps(dst + 4, y);
    // With (0, 0, 1, 0) as m2's third column, the product's third column is simply that of m1.
    _mm_storeu_ps(dst + 8, p2);
    _mm_storeu_ps(dst + 12, t);
}

// Narrower than the planar product: m2 may hold only a scale on its diagonal and a translation,
// with m2[15] equal to 1. Any rotation or skew in it would be ignored.
void matrixMultiplyScaleTranslate(const float* m1, const float* m2, float* dst) {
    const __m128 p0 = _mm_loadu_ps(m1), p1 = _mm_loadu_ps(m1 + 4), p2 = _mm_loadu_ps(m1 + 8);
    const __m128 p3 = _mm_loadu_ps(m1 + 12);
    const __m128 x = _mm_mul_ps(p0, _mm_set1_ps(m2[0]));
    const __m128 y = _mm_mul_ps(p1, _mm_set1_ps(m2[5]));
    // A z scale of exactly 1, usual in 2D, lets the column pass through without a multiplication.
    const __m128 z = m2[10] == 1.0f ? p2 : _mm_mul_ps(p2, _mm_set1_ps(m2[10]));
    __m128 t = madd(p1, _mm_set1_ps(m2[13]), _mm_mul_ps(p0, _mm_set1_ps(m2[12])));
    t = madd(p2, _mm_set1_ps(m2[14]), t);
    // m1's last column is added unweighted because m2[15] is taken to be 1.
    t = _mm_add_ps(t, p3);
    _mm_storeu_ps(dst, x);
    _mm_storeu_ps(dst + 4, y);
    _mm_storeu_ps(dst + 8, z);
    _mm_storeu_ps(dst + 12, t);
}

void matrixTranspose(const float* m, float* dst) {
    __m128 col[4];
    loadColumns(m, col);
    // The macro swaps rows and columns within the four registers, so dst is written only after the
    // whole matrix has been loaded.
    _MM_TRANSPOSE4_PS(col[0], col[1], col[2], col[3]);
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(dst + 4 * i, col[i]);
}

void matrixTransformVec4To3(const float* m, float x, float y, float z, float w, float* dst) {
    __m128 col[4];
    loadColumns(m, col);
    // The register holds four floats but dst has room for three, so the result goes through this
    // buffer. _mm_store_ps requires the 16-byte alignment.
    alignas(16) float r[4];
    _mm_store_ps(r, combine(col, _mm_set1_ps(x), _mm_set1_ps(y), _mm_set1_ps(z), _mm_set1_ps(w)));
    dst[0] = r[0];
    dst[1] = r[1];
    dst[2] = r[2];
}

void matrixTransformVec4(const float* m, const float* v, float* dst) {
    __m128 col[4];
    loadColumns(m, col);
    __m128 r = combine(col, _mm_set1_ps(v[0]), _mm_set1_ps(v[1]), _mm_set1_ps(v[2]), _mm_set1_ps(v[3]));
    _mm_storeu_ps(dst, r);
}

#else  // plain C: the same column-by-column accumulation order

void matrixMultiplyScalar(const float* m, float scalar, float* dst) {
    for (int i = 0; i < 16; ++i) dst[i] = m[i] * scalar;
}

void matrixMultiply(const float* m1, const float* m2, float* dst) {
    float out[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // The terms are added in the same order as in combine. Float addition depends on
            // order, so rearranging them could change the last bits.
            float acc = m1[r] * m2[4 * c];
            acc += m1[4 + r] * m2[4 * c + 1];
            acc += m1[8 + r] * m2[4 * c + 2];
            acc += m1[12 + r] * m2[4 * c + 3];
            out[4 * c + r] = acc;
        }
    }
    // Copying at the end keeps m1 and m2 readable during the loops, even when dst is one of them.
    for (int i = 0; i < 16; ++i) dst[i] = out[i];
}

void matrixMultiplyPlanar(const float* m1, const float* m2, float* dst) {
    float out[16];
    // Reads the same entries of m2 as the SSE version and relies on the same shape.
    for (int r = 0; r < 4; ++r) {
        out[r] = m1[r] * m2[0] + m1[4 + r] * m2[1];
        out[4 + r] = m1[r] * m2[4] + m1[4 + r] * m2[5];
        out[8 + r] = m1[8 + r];
        out[12 + r] = m1[r] * m2[12] + m1[4 + r] * m2[13] + m1[8 + r] * m2[14] + m1[12 + r] * m2[15];
    }
    for (int i = 0; i < 16; ++i) dst[i] = out[i];
}

void matrixMultiplyScaleTranslate(const float* m1, const float* m2, float* dst) {
    float out[16];
    for (int r = 0; r < 4; ++r) {
        out[r] = m1[r] * m2[0];
        out[4 + r] = m1[4 + r] * m2[5];
        out[8 + r] = m2[10] == 1.0f ? m1[8 + r] : m1[8 + r] * m2[10];
        out[12 + r] = m1[r] * m2[12] + m1[4 + r] * m2[13] + m1[8 + r] * m2[14] + m1[12 + r];
    }
    for (int i = 0; i < 16; ++i) dst[i] = out[i];
}

void matrixTranspose(const float* m, float* dst) {
    float out[16];
    // Element 12, at column 3 and row 0, moves to index 3.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[4 * r + c] = m[4 * c + r];
    for (int i = 0; i < 16; ++i) dst[i] = out[i];
}

void matrixTransformVec4To3(const float* m, float x, float y, float z, float w, float* dst) {
    float out[3];
    for (int r = 0; r < 3; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    for (int r = 0; r < 3; ++r) dst[r] = out[r];
}

void matrixTransformVec4(const float* m, const float* v, float* dst) {
    float out[4];
    for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
    for (int r = 0; r < 4; ++r) dst[r] = out[r];
}

#endif

void vec3Cross(const float* a, const float* b, float* dst) {
    // The three results are held in locals because dst may be a or b. Crossing (1, 0, 0) with (0,
    // 1, 0) gives (0, 0, 1).
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

}  // namespace ge2d
