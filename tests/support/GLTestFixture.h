#pragma once
// Tests that need GL derive from GLTest: one headless OpenGL ES 2.0 context per test
// program, current on the test's thread. Before each test the context is put back to the
// state of a new one (switches off, no program, buffer or texture bound, cleared to
// transparent black) and the engine's GL state tracker is reset to match, so a test that
// fails half-way cannot leave depth testing or culling on for the next.

#include <gtest/gtest.h>
#include <GLES2/gl2.h>

#include <array>
#include <cstdint>

#include "platform/HeadlessGLContext.h"

namespace ge2d::test {

class GLTest : public ::testing::Test {
public:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 256;

    // The shared context; created on first use. Fails the test when EGL cannot start.
    static HeadlessGLContext& context();

    // RGBA of one pixel of the current framebuffer, origin bottom left as in GL.
    static std::array<uint8_t, 4> readPixel(int x, int y);

protected:
    void SetUp() override;
};

}  // namespace ge2d::test
