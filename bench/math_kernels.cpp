// Matrix kernels that run for every node every frame: the vectorised routines against the
// plain column loop they replace.

#include <benchmark/benchmark.h>

#include "core/math/Mat4.h"
#include "core/math/MathUtil.h"

namespace {

// Times 4 x 4 matrix products, a point transform and an inverse on matrices that combine a
// translation, a z rotation and an uneven scale. The product is timed twice on the same two
// inputs, through matrixMultiply() and through plainMultiply(), so those two results compare
// directly.
ge2d::Mat4 sampleMatrix(float seed) {
    ge2d::Mat4 m;
    ge2d::Mat4::createTranslation(seed, -seed, 3, &m);
    m.rotateZ(seed * 0.1f);
    m.scale(1.5f, 0.5f, 1);
    return m;
}

void plainMultiply(const float* a, const float* b, float* dst) {
    // Collecting the result here lets dst be the same array as a or b. Storage is column-major:
    // column 1, row 2 lands in out[6].
    float out[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] +
                             a[12 + r] * b[4 * c + 3];
    for (int i = 0; i < 16; ++i) dst[i] = out[i];
}

void BM_MatrixMultiply(benchmark::State& state) {
    const ge2d::Mat4 a = sampleMatrix(1), b = sampleMatrix(2);
    ge2d::Mat4 dst;
    for (auto _ : state) {
        ge2d::matrixMultiply(a.m, b.m, dst.m);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixMultiplyPlain(benchmark::State& state) {
    const ge2d::Mat4 a = sampleMatrix(1), b = sampleMatrix(2);
    ge2d::Mat4 dst;
    for (auto _ : state) {
        plainMultiply(a.m, b.m, dst.m);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiplyPlain);

void BM_TransformPoint(benchmark::State& state) {
    const ge2d::Mat4 m = sampleMatrix(3);
    ge2d::Vec3 p(1, 2, 3);
    for (auto _ : state) {
        // The result goes back into p, so each iteration depends on the one before.
        m.transformPoint(&p);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_TransformPoint);

void BM_Inverse(benchmark::State& state) {
    const ge2d::Mat4 m = sampleMatrix(4);
    for (auto _ : state) {
        // inverse() changes the matrix it is called on, so each iteration starts from a new copy,
        // which is timed too.
        ge2d::Mat4 inv = m;
        benchmark::DoNotOptimize(inv.inverse());
        benchmark::DoNotOptimize(inv);
    }
}
BENCHMARK(BM_Inverse);

}  // namespace
