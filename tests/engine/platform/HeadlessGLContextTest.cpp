#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "support/GLTestFixture.h"

namespace ge2d::test {

using HeadlessGL = GLTest;

TEST_F(HeadlessGL, ClearColourReadsBack) {
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto px = readPixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(px[0], 255);
    // 0.5 * 255 rounds to 127 or 128 depending on the rasteriser's rounding rule.
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);
}

TEST_F(HeadlessGL, ContextIsEs2WithDepthAndStencil) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version, "OpenGL ES", 9), 0) << version;
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    EXPECT_EQ(bits, 24);
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    EXPECT_EQ(bits, 8);
    glGetIntegerv(GL_ALPHA_BITS, &bits);
    EXPECT_EQ(bits, 8);
}

TEST_F(HeadlessGL, ScissoredClearTouchesOnlyItsRectangle) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(10, 10, 4, 4);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(readPixel(11, 11)[2], 255);
    EXPECT_EQ(readPixel(20, 20)[2], 0);
    EXPECT_EQ(readPixel(9, 9)[3], 0);
}

// The display brought up ahead on a thread of its own serves the next context; a start no
// context follows is waited for when it goes, and another may follow it.
TEST(HeadlessDisplayStart, ServesTheNextContextAndEndsWithoutOne) {
    {
        HeadlessDisplayStart start;
        HeadlessGLContext context;
        ASSERT_TRUE(context.init(16, 16)) << context.getError();
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        std::array<uint8_t, 4> px{};
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_EQ(px[1], 255);
    }
    for (int i = 0; i < 2; ++i) {
        HeadlessDisplayStart unused;
        HeadlessDisplayStart again;
    }
}

}  // namespace ge2d::test
