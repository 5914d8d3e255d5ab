/*
 * Follows RenderState's blocks from their setters into GL. A block records a bit for each value
 * that differs from the engine's defaults; bind first puts back entries changed earlier that the
 * new block leaves alone, then applies the block's own. The default block mirrors the result, so
 * its modified bits say how far GL is from the defaults, and restore works from them. The GL tests
 * therefore need GL and the mirror to start at the defaults.
 */
#include <GLES2/gl2.h>

#include "RendererTestSupport.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderState.h"

namespace ge2d::test {

using Block = RenderState::StateBlock;

class RenderStateTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        RenderState::initialize();
        // GL as the engine's defaults describe it, then read back by the tracker.
        glDisable(GL_CULL_FACE);
        // The engine's defaults are not those of a new context, where depth testing and blending
        // are off and depth writes are on. Each of them has to be set here.
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_LESS);
        glEnable(GL_BLEND);
        invalidateGLStateCache();
        // If any bit were already set, the exact bit comparisons in the tests would include
        // changes they did not make.
        ASSERT_EQ(Block::getDefaultState()->getModifiedBits(), 0u);
    }
    void TearDown() override {
        // A mask of 0 keeps nothing, so whatever the test left changed goes back to the defaults
        // while RenderState is still initialized.
        Block::restore(0);
        RenderState::finalize();
    }
    static GLboolean depthWrite() {
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        return mask;
    }
};

TEST(RenderStateBlock, SettersMarkOnlyValuesThatDifferFromTheDefaults) {
    struct Case {
        const char* what;
        void (*set)(Block*);
        uint64_t bits;
    };
    // Blend on is the default, so setting it gives 0 and setting it off gives RS_BLEND. A bit can
    // also be cleared again: cull on followed by cull off ends at 0.
    const Case cases[] = {
        {"blend off", [](Block* b) { b->setBlend(false); }, Block::RS_BLEND},
        {"blend on", [](Block* b) { b->setBlend(true); }, 0},
        {"blend pair", [](Block* b) { b->setBlendFunc(GL_SRC_ALPHA, GL_ONE); }, Block::RS_BLEND_FUNC},
        {"blend pair default", [](Block* b) { b->setBlendFunc(GL_ONE, GL_ZERO); }, 0},
        // The source alone is judged with the destination already stored (GL_ZERO).
        {"source only", [](Block* b) { b->setBlendSrc(GL_ONE); }, 0},
        {"cull on", [](Block* b) { b->setCullFace(true); }, Block::RS_CULL_FACE},
        {"depth test off", [](Block* b) { b->setDepthTest(false); }, Block::RS_DEPTH_TEST},
        {"depth write on", [](Block* b) { b->setDepthWrite(true); }, Block::RS_DEPTH_WRITE},
        {"depth func", [](Block* b) { b->setDepthFunction(GL_LEQUAL); }, Block::RS_DEPTH_FUNC},
        {"depth func default", [](Block* b) { b->setDepthFunction(GL_LESS); }, 0},
        {"on then off", [](Block* b) { b->setCullFace(true), b->setCullFace(false); }, 0},
    };
    for (const Case& c : cases) {
        Block* block = Block::create();
        c.set(block);
        EXPECT_EQ(block->getModifiedBits(), c.bits) << c.what;
    }
}

// The restore step undoes what an earlier block changed; the new block adds its own.
TEST_F(RenderStateTest, BlockUndoesWhatThePreviousBlockChanged) {
    Block* cull = Block::create();
    cull->setCullFace(true);
    cull->bind();
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    Block* write = Block::create();
    write->setDepthWrite(true);
    write->bind();
    // The second block has no entry for culling, so bind has to switch it off again before depth
    // writing goes on.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(depthWrite(), GL_TRUE);
    Block* mirror = Block::getDefaultState();
    EXPECT_EQ(mirror->getModifiedBits(), Block::RS_DEPTH_WRITE);
    EXPECT_FALSE(mirror->isCullFace());

    Block::restore(0);
    EXPECT_EQ(depthWrite(), GL_FALSE);
    EXPECT_EQ(mirror->getModifiedBits(), 0u);
}

TEST_F(RenderStateTest, RestoreKeepsOverriddenEntries) {
    Block* block = Block::create();
    block->setDepthFunction(GL_GEQUAL);
    block->setBlend(false);
    block->bind();
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_GEQUAL);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // The argument names the entries to leave alone. Blending goes back on, while the depth
    // function stays at GL_GEQUAL and keeps its modified bit, so a later restore can still undo
    // it.
    Block::restore(Block::RS_DEPTH_FUNC);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_GEQUAL) << "overridden";
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "restored";
    EXPECT_EQ(Block::getDefaultState()->getModifiedBits(), Block::RS_DEPTH_FUNC);
}

TEST_F(RenderStateTest, ChildEntriesWinOverTheirParents) {
    RenderState parent;
    RenderState child;
    child.setParent(&parent);
    Block* outer = Block::create();
    outer->setDepthFunction(GL_ALWAYS);
    outer->setCullFace(true);
    parent.setStateBlock(outer);
    Block* inner = Block::create();
    // Both blocks set the depth function and only the outer one sets culling, so this one case
    // shows both the override and the inheritance.
    inner->setDepthFunction(GL_NOTEQUAL);
    child.setStateBlock(inner);

    child.bind();
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_NOTEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "the parent's entry still applies";
    // Cuts the link while both objects are still alive.
    child.setParent(nullptr);
}

}  // namespace ge2d::test
