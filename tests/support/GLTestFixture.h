#pragma once
// Tests that need GL derive from GLTest: one headless OpenGL ES 2.0 context per test
// program, current on the test's thread, cleared to transparent black before each test.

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
