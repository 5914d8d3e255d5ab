/*
 * Checks the engine's frame buffers and the viewport's defaults, reading bindings and pixels back
 * from GL instead of relying on the engine's own record. Both frame buffer tests work on the one
 * static set behind getAllFrameBuffers, so they give back the references they hold and end by
 * expecting that set to be empty. A test that kept one would upset the counts in the next. The
 * viewport test compares plain numbers and uses no GL fixture.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "RendererTestSupport.h"
#include "renderer/FrameBuffer.h"
#include "renderer/Viewport.h"

namespace ge2d::test {

using experimental::FrameBuffer;
using experimental::RenderTargetRenderBuffer;
using Pixel = std::array<uint8_t, 4>;

namespace {

// The default frame buffer only needs to know that a view exists; it never reads it.
GLView* someView(int& storage) {
    return reinterpret_cast<GLView*>(&storage);
}

// Starts at -1, which is no frame buffer name, so a query that writes nothing can't pass for the
// default frame buffer 0.
GLint boundFrameBuffer() {
    GLint fbo = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    return fbo;
}

}  // namespace

class FrameBufferTest : public GLTest {};

TEST_F(FrameBufferTest, DefaultNeedsAViewAndIsMadeOnce) {
    EXPECT_EQ(FrameBuffer::getOrCreateDefaultFBO(nullptr), nullptr);
    EXPECT_TRUE(FrameBuffer::getAllFrameBuffers().empty()) << "nothing lasting was made";
    int a = 0, b = 0;
    FrameBuffer* fbo = FrameBuffer::getOrCreateDefaultFBO(someView(a));
    ASSERT_NE(fbo, nullptr);
    // Raises the count to two, to match the two releases at the end; the object must stay alive
    // until the second one.
    fbo->retain();
    EXPECT_TRUE(fbo->isDefaultFBO());
    EXPECT_EQ(fbo->getFBO(), 0u) << "the frame buffer bound when it was made";
    EXPECT_EQ(FrameBuffer::getOrCreateDefaultFBO(someView(b)), fbo);
    EXPECT_EQ(FrameBuffer::getOrCreateDefaultFBO(nullptr), fbo);

    // Applying it binds it but never touches attachments.
    fbo->applyFBO();
    EXPECT_TRUE(fbo->isAttachmentsDirty());
    EXPECT_EQ(boundFrameBuffer(), 0);

    // Gone from the set with its last reference, so clearing all never reaches it.
    fbo->release();
    fbo->release();
    EXPECT_TRUE(FrameBuffer::getAllFrameBuffers().empty());
    FrameBuffer::clearAllFBOs();
}

TEST_F(FrameBufferTest, ClearAllClearsEachWithItsOwnValues) {
    int view = 0;
    FrameBuffer* screen = FrameBuffer::getOrCreateDefaultFBO(someView(view));
    FrameBuffer* offscreen = FrameBuffer::create();
    ASSERT_TRUE(screen && offscreen);
    screen->retain();
    offscreen->retain();
    auto* colour = RenderTargetRenderBuffer::create(GL_RGBA4, 8, 8);
    auto* depth = RenderTargetRenderBuffer::create(GL_DEPTH24_STENCIL8_OES, 8, 8);
    ASSERT_TRUE(colour && depth);
    offscreen->attachRenderTarget(colour);
    offscreen->attachDepthStencilTarget(depth);
    offscreen->setClearColor(Color4F(0, 1, 0, 1));
    EXPECT_EQ(FrameBuffer::getAllFrameBuffers().size(), 2u);

    // Paints the screen white first, so the black read below can only come from clearAllFBOs.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    FrameBuffer::clearAllFBOs();
    EXPECT_EQ(boundFrameBuffer(), 0) << "the default frame buffer is bound again";
    EXPECT_EQ(readPixel(1, 1), (Pixel{0, 0, 0, 255})) << "opaque black, the default's own colour";

    // With this buffer bound, readPixel sees its colour target. Green (0, 1, 0, 1) reads back
    // exactly as 0, 255, 0, 255 even from RGBA4, because 0 and 1 are the ends of a 4-bit channel.
    offscreen->applyFBO();
    EXPECT_FALSE(offscreen->isAttachmentsDirty());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(readPixel(1, 1), (Pixel{0, 255, 0, 255}));
    FrameBuffer::applyDefaultFBO();

    offscreen->release();
    offscreen->release();
    screen->release();
    screen->release();
    EXPECT_TRUE(FrameBuffer::getAllFrameBuffers().empty());
}

TEST(Viewport, DefaultIsTheUnitRectangle) {
    const Viewport unit;
    EXPECT_EQ(unit._left, 0.0f);
    EXPECT_EQ(unit._bottom, 0.0f);
    EXPECT_EQ(unit._width, 1.0f);
    EXPECT_EQ(unit._height, 1.0f);
    // The last argument, 4, must land in the height.
    const Viewport given(1, 2, 3, 4);
    EXPECT_EQ(given._height, 4.0f);
}

}  // namespace ge2d::test
