// The vectorised matrix kernels against a straightforward scalar reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/math/MathUtil.h"

namespace ge2d {
namespace {

// Deterministic values in [-8, 8): a small LCG keeps the cases the same on every run.
std::vector<float> sequence(uint32_t seed, int count) {
    // The count constructor fills the vector with zeros, and the loop then overwrites each element
    // in index order. A given seed therefore always gives the same elements in the same places.
    std::vector<float> out(count);
    for (float& v : out) {
        // Unsigned arithmetic wraps modulo 2^32, so the overflow here is well defined and gives
        // the same sequence on any platform.
        seed = seed * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, which a float holds exactly. Dividing by 2^24 gives
        // [0, 1), and the scaling maps that to [-8, 8): upper bits of 0x800000 give 0.5, hence 0.
        // The largest value is 8 - 2^-20, still exact, so 8 itself never appears.
        v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 16.0f - 8.0f;
    }
    return out;
}

// Reference: row r, column c at m[4c + r]; double accumulation.
void refMultiply(const float* a, const float* b, double* out) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            // Stepping k by whole columns in a and by single elements in b pairs row r of a with
            // column c of b, so the result is a * b and not b * a. The cast comes before the
            // product, because two 24-bit significands multiply exactly in a double.
            for (int k = 0; k < 4; ++k) s += static_cast<double>(a[4 * k + r]) * b[4 * c + k];
            out[4 * c + r] = s;
        }
}

// Fused and separate multiply-add round differently, and the reference does not round at all:
// with inputs below 8 and four terms, the float result is within a few ulps of 256.
constexpr double kTol = 1e-4;

TEST(MatrixKernels, MultiplyMatchesTheReferenceAndAllowsAliasing) {
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        const std::vector<float> a = sequence(seed, 16);
        const std::vector<float> b = sequence(seed * 7919u, 16);
        double expected[16];
        refMultiply(a.data(), b.data(), expected);

        float dst[16];
        matrixMultiply(a.data(), b.data(), dst);
        // The products written over an input must equal the separate-buffer result bit for bit,
        // not just within the tolerance. A kernel that stored a column before it had loaded all it
        // needs from that input would fail here.
        std::vector<float> left = a;
        matrixMultiply(left.data(), b.data(), left.data());
        std::vector<float> right = b;
        matrixMultiply(a.data(), right.data(), right.data());
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(dst[i], expected[i], kTol) << "seed " << seed << " element " << i;
            EXPECT_EQ(left[i], dst[i]);
            EXPECT_EQ(right[i], dst[i]);
        }
    }
    // Squaring in place: both inputs are the output.
    std::vector<float> sq = sequence(99, 16);
    double expected[16];
    // The reference has to run first, since the next call overwrites the input it reads.
    refMultiply(sq.data(), sq.data(), expected);
    matrixMultiply(sq.data(), sq.data(), sq.data());
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(sq[i], expected[i], kTol);
}

// The short multiplies leave out only products with zeros, so they give the full multiply's
// floats exactly, wherever the output lies.
TEST(MatrixKernels, PlanarAndScaleTranslateMultipliesEqualTheFullOne) {
    using Kernel = void (*)(const float*, const float*, float*);
    const struct {
        const char* name;
        Kernel kernel;
        std::vector<int> nonZero;  // entries of the right-hand matrix that may be non-zero
    } kernels[] = {
        {"planar", matrixMultiplyPlanar, {0, 1, 4, 5, 12, 13, 14, 15}},
        {"scale-translate", matrixMultiplyScaleTranslate, {0, 5, 10, 12, 13, 14}},
    };
    for (const auto& k : kernels) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            const std::vector<float> a = sequence(seed, 16);
            const std::vector<float> values = sequence(seed * 104729u, 16);
            std::vector<float> b(16, 0.0f);
            for (int i : k.nonZero) b[static_cast<size_t>(i)] = values[static_cast<size_t>(i)];
            // The condition groups as (planar or odd seed). Planar matrices thus always get a z
            // scale of 1, while scale-translate ones get 1 for odd seeds and keep their random
            // entry for even seeds.
            b[10] = k.name[0] == 'p' || seed % 2 ? 1.0f : b[10];  // unit and scaled z
            b[15] = 1.0f;
            if (k.name[0] == 'p' && seed % 3 == 0) b[15] = values[15];  // planar allows any w

            float full[16], shortcut[16];
            matrixMultiply(a.data(), b.data(), full);
            k.kernel(a.data(), b.data(), shortcut);
            // Both copies are made before either in-place call, so each call spoils one operand
            // and reads the other intact.
            std::vector<float> left = a, right = b;
            k.kernel(left.data(), b.data(), left.data());
            k.kernel(a.data(), right.data(), right.data());
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(shortcut[i], full[i]) << k.name << " seed " << seed << " element " << i;
                EXPECT_EQ(left[i], full[i]) << k.name << " output over the left input";
                EXPECT_EQ(right[i], full[i]) << k.name << " output over the right input";
            }
        }
    }
}

TEST(MatrixKernels, TransformsMatchTheReference) {
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        const std::vector<float> m = sequence(seed, 16);
        const std::vector<float> v = sequence(seed + 1000u, 4);
        double expected[4];
        for (int r = 0; r < 4; ++r) {
            expected[r] = 0;
            // The vector is treated as a column: component k scales column k of m, and result r
            // sums along row r.
            for (int k = 0; k < 4; ++k) expected[r] += static_cast<double>(m[4 * k + r]) * v[k];
        }
        float four[4];
        matrixTransformVec4(m.data(), v.data(), four);
        // The fourth slot holds a marker that a full four-lane store would overwrite. The three
        // stored lanes must also match the four-lane kernel exactly, so both have to round alike.
        float three[4] = {0, 0, 0, 12345};
        matrixTransformVec4To3(m.data(), v[0], v[1], v[2], v[3], three);
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(four[r], expected[r], kTol) << "seed " << seed;
        for (int r = 0; r < 3; ++r) EXPECT_EQ(three[r], four[r]);
        EXPECT_EQ(three[3], 12345) << "only three lanes are stored";

        std::vector<float> inPlace = v;
        matrixTransformVec4(m.data(), inPlace.data(), inPlace.data());
        for (int r = 0; r < 4; ++r) EXPECT_EQ(inPlace[r], four[r]);
    }
}

TEST(MatrixKernels, TransposeScaleAndCrossAreExact) {
    const std::vector<float> m = sequence(5, 16);
    float t[16];
    matrixTranspose(m.data(), t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t[4 * c + r], m[4 * r + c]);
    std::vector<float> inPlace = m;
    matrixTranspose(inPlace.data(), inPlace.data());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inPlace[i], t[i]);

    float scaled[16];
    matrixMultiplyScalar(m.data(), -2.5f, scaled);
    // One multiplication per element rounds the same way in scalar and vector code, so no
    // tolerance is needed.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(scaled[i], m[i] * -2.5f);

    struct Case {
        float a[3], b[3], out[3];
    };
    // Small integers keep the products and differences exact. The third row works out as 2*6 - 3*5
    // = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3; the last has parallel inputs and must give zero.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {{3, 3, 3}, {3, 3, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        float out[3];
        vec3Cross(c.a, c.b, out);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.out[i]);
        float aliased[3] = {c.a[0], c.a[1], c.a[2]};
        vec3Cross(aliased, c.b, aliased);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(aliased[i], c.out[i]);
    }
}

}  // namespace
}  // namespace ge2d
