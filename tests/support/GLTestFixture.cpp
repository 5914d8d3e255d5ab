#include "GLTestFixture.h"

#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"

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
    // The state a new context has, whatever an earlier (perhaps failed) test left on.
    for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST})
        glDisable(capability);
    glBlendFunc(GL_ONE, GL_ZERO);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glUseProgram(0);
    if (glext::hasVertexArrayObject()) glext::functions().bindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (GLuint i = 0; i < kMaxVertexAttribs; ++i) glDisableVertexAttribArray(i);
    for (GLuint unit = 0; unit < kMaxCachedTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The engine's record of GL now matches it again.
    invalidateGLStateCache();
}

}  // namespace ge2d::test
