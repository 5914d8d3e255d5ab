#pragma once
// The hot matrix kernels on raw column-major float arrays. Every routine reads its inputs
// completely before writing, so dst may alias an input. SSE on x86, plain C elsewhere; both
// give the same values up to fused versus separate multiply-add rounding.

namespace ge2d {

// Lengths (and determinants) below this are treated as zero: too small to divide by.
constexpr float kMinNormalizeLength = 2e-37f;

void matrixMultiplyScalar(const float* m, float scalar, float* dst);
void matrixMultiply(const float* m1, const float* m2, float* dst);
// m1 * m2 for an m2 that stays in the xy plane (no z or w in its first two columns, the unit z
// axis as its third): the products with its zeros are left out, the rest summed as above.
void matrixMultiplyPlanar(const float* m1, const float* m2, float* dst);
// m1 * m2 for an m2 that only scales and translates (zero off the diagonal, w row 0 0 0 1).
void matrixMultiplyScaleTranslate(const float* m1, const float* m2, float* dst);
void matrixTranspose(const float* m, float* dst);
// First three lanes of m * (x, y, z, w).
void matrixTransformVec4To3(const float* m, float x, float y, float z, float w, float* dst);
void matrixTransformVec4(const float* m, const float* v, float* dst);
void vec3Cross(const float* a, const float* b, float* dst);

}  // namespace ge2d
