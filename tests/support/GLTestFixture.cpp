#include "GLTestFixture.h"

namespace ge2d::test {

HeadlessGLContext& GLTest::context() {
    // Never destroyed: tearing EGL down at exit unloads Mesa's driver, and its
    // process-lifetime allocations would then show up as leaks of an unknown module.
    static HeadlessGLContext* ctx = new HeadlessGLContext();
    if (!ctx->isReady()) ctx->init(kWidth, kHeight);
    return *ctx;
}

std::array<uint8_t, 4> GLTest::readPixel(int x, int y) {
    std::array<uint8_t, 4> px{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

void GLTest::SetUp() {
    HeadlessGLContext& ctx = context();
    ASSERT_TRUE(ctx.isReady()) << "no headless GL context: " << ctx.getError();
    ASSERT_TRUE(ctx.makeCurrent());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

}  // namespace ge2d::test
