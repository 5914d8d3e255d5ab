/*
 * Checks a texture atlas's quad bookkeeping and drawing, with the whole suite run once per buffer
 * path. The fixture sets up the render state, selects the path and clears the draw counters; the
 * tests then edit an atlas, tell its quads apart by their x position, and compare totals, order,
 * draw statistics or pixels read back. Loaded extensions are global, so teardown restores them for
 * whichever test follows.
 */
#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "RendererTestSupport.h"
#include "director/Director.h"
#include "renderer/BatchCommand.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

namespace ge2d::test {

namespace {

using Pixel = std::array<uint8_t, 4>;

// Quads told apart by the x of their first vertex.
V3F_C4B_T2F_Quad tagged(float x) {
    return makeQuad(x, 0, x + 1, 1, Color4B(255, 255, 255, 255));
}

// Calling getQuads() marks the atlas dirty, so this helper would spoil a check of isDirty() made
// after it.
std::vector<float> tagsOf(TextureAtlas* atlas) {
    std::vector<float> tags;
    const V3F_C4B_T2F_Quad* quads = atlas->getQuads();
    for (ssize_t i = 0; i < atlas->getTotalQuads(); ++i) tags.push_back(quads[i].tl.vertices.x);
    return tags;
}

}  // namespace

class TextureAtlasTest : public GLTest, public ::testing::WithParamInterface<BufferPath> {
protected:
    void SetUp() override {
        GLTest::SetUp();
        RenderState::initialize();
        invalidateGLStateCache();
        ASSERT_TRUE(selectBufferPath(GetParam()))
            << "the headless GL context cannot take the " << bufferPathName(GetParam())
            << " buffer path (it needs GL_OES_vertex_array_object and GL_OES_mapbuffer)";
        renderer = Director::getInstance()->getRenderer();
        renderer->clearDrawStats();
    }
    void TearDown() override {
        restoreExtensions();
        RenderState::finalize();
    }

    TextureAtlas* atlas(ssize_t capacity) {
        TextureAtlas* a = TextureAtlas::createWithTexture(nullptr, capacity);
        EXPECT_NE(a, nullptr);
        return a;
    }

    Renderer* renderer = nullptr;
};

TEST_P(TextureAtlasTest, UpdatePastTheEndRaisesTheTotal) {
    TextureAtlas* a = atlas(10);
    // Writing index 5 into an empty atlas makes the total 5 + 1 = 6, so slots 0 to 4 count as
    // quads although nothing wrote them.
    a->updateQuad(tagged(7), 5);
    EXPECT_EQ(a->getTotalQuads(), 6);
    const V3F_C4B_T2F_Quad* quads = a->getQuads();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(quads[i].tl.vertices.x, 0.0f) << "slot " << i << " untouched";
    EXPECT_EQ(quads[5].tl.vertices.x, 7.0f);
    a->updateQuad(tagged(8), 2);
    EXPECT_EQ(a->getTotalQuads(), 6) << "a write below the total keeps it";
}

TEST_P(TextureAtlasTest, InsertAndRemoveKeepTheOrder) {
    TextureAtlas* a = atlas(4);
    struct Step {
        char op;  // i: insert, r: remove
        float tag;
        ssize_t index;
        std::vector<float> after;
    };
    // Inserting at the current total appends, as with tag 4 at index 3; a lower index shifts later
    // quads up. Removing closes the gap, and removing index 5 when two quads exist changes
    // nothing.
    const Step steps[] = {
        {'i', 1, 0, {1}},          {'i', 2, 0, {2, 1}},    {'i', 3, 1, {2, 3, 1}},
        {'i', 4, 3, {2, 3, 1, 4}}, {'r', 0, 1, {2, 1, 4}}, {'r', 0, 2, {2, 1}},
        {'r', 0, 5, {2, 1}},       {'i', 5, 2, {2, 1, 5}}, {'r', 0, 0, {1, 5}},
    };
    for (const Step& s : steps) {
        if (s.op == 'i') {
            a->insertQuad(tagged(s.tag), s.index);
        } else {
            a->removeQuadAtIndex(s.index);
        }
        EXPECT_EQ(tagsOf(a), s.after) << s.op << " at " << s.index;
    }
}

TEST_P(TextureAtlasTest, ResizeKeepsQuadsAndCutsTheTotal) {
    TextureAtlas* a = atlas(4);
    for (int i = 0; i < 4; ++i) a->updateQuad(tagged(10.0f + i), i);
    ASSERT_TRUE(a->resizeCapacity(8));
    EXPECT_EQ(a->getCapacity(), 8);
    EXPECT_EQ(tagsOf(a), (std::vector<float>{10, 11, 12, 13}));
    EXPECT_EQ(a->getQuads()[7].tl.vertices.x, 0.0f) << "added slots are zeroed";
    // Shrinking below the total drops quads from the end: 4 quads in 2 slots leave tags 10 and 11.
    // The total then stays between 0 and the capacity, so +10 gives 2 and -5 gives 0.
    ASSERT_TRUE(a->resizeCapacity(2));
    EXPECT_EQ(a->getTotalQuads(), 2);
    EXPECT_EQ(tagsOf(a), (std::vector<float>{10, 11}));
    a->increaseTotalQuadsWith(10);
    EXPECT_EQ(a->getTotalQuads(), 2) << "never counts past the capacity";
    a->increaseTotalQuadsWith(-5);
    EXPECT_EQ(a->getTotalQuads(), 0);
}

TEST_P(TextureAtlasTest, WritesPastTheCapacityGrowWithinTheIndexLimit) {
    TextureAtlas* a = atlas(2);
    // Index 2 needs a third slot, so the atlas grows by itself. Ten inserts then give 3 + 10 = 13
    // quads.
    a->updateQuad(tagged(1), 2);
    EXPECT_GE(a->getCapacity(), 3);
    EXPECT_EQ(a->getTotalQuads(), 3);
    for (int i = 0; i < 10; ++i) a->insertQuad(tagged(2), 0);
    EXPECT_EQ(a->getTotalQuads(), 13);
    EXPECT_GE(a->getCapacity(), 13);

    LogCapture log;
    const ssize_t before = a->getCapacity();
    // Index kMaxCapacity would need kMaxCapacity + 1 slots. This write and the resize below
    // account for the two log lines; the failed creations come after the count and are not part of
    // it.
    a->updateQuad(tagged(3), TextureAtlas::kMaxCapacity);
    EXPECT_EQ(a->getTotalQuads(), 13) << "refused";
    EXPECT_EQ(a->getCapacity(), before);
    EXPECT_FALSE(a->resizeCapacity(TextureAtlas::kMaxCapacity + 1));
    EXPECT_EQ(a->getCapacity(), before);
    EXPECT_EQ(log.count("TEXTUREATLAS: "), 2u);
    EXPECT_EQ(TextureAtlas::createWithTexture(nullptr, TextureAtlas::kMaxCapacity + 1), nullptr);
    EXPECT_EQ(TextureAtlas::createWithTexture(nullptr, -1), nullptr);

    // The last index that fits, which takes both the capacity and the total to the limit.
    a->updateQuad(tagged(4), TextureAtlas::kMaxCapacity - 1);
    EXPECT_EQ(a->getCapacity(), TextureAtlas::kMaxCapacity);
    EXPECT_EQ(a->getTotalQuads(), TextureAtlas::kMaxCapacity);
}

TEST_P(TextureAtlasTest, DrawCountsAndUploadsOnlyWhenDirty) {
    TextureAtlas* a = atlas(8);
    for (int i = 0; i < 3; ++i) a->updateQuad(tagged(i), i);
    EXPECT_TRUE(a->isDirty());
    a->drawQuads();
    EXPECT_FALSE(a->isDirty());
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 18);

    a->getQuads();
    EXPECT_TRUE(a->isDirty()) << "handing out the quads for writing means the next draw uploads";
    // The range is bounded by the capacity, not by the total of 3, so two quads of 6 vertices add
    // 12.
    a->drawNumberOfQuads(100, 6);  // cut at the capacity: quads 6 and 7
    EXPECT_EQ(renderer->getDrawnVertices(), 18 + 12);

    a->removeAllQuads();
    a->drawQuads();
    // Start index 8 equals the capacity, so no quads remain and the batch count stays at 2.
    a->drawNumberOfQuads(5, 8);  // starts past the buffer
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(a->getDescription(), "<TextureAtlas | totalQuads = 0>");
}

TEST_P(TextureAtlasTest, BatchCommandDrawsTheAtlasPixels) {
    auto* texture = new Texture2D();
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    ASSERT_TRUE(texture->initWithData(whitePixel, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    TextureAtlas* a = TextureAtlas::createWithTexture(texture, 2);
    // The atlas holds its own reference, so the texture stays usable after this release.
    texture->release();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getTexture(), texture);
    a->updateQuad(makeQuad(10, 10, 30, 30, Color4B(255, 0, 0, 255)), 0);
    a->updateQuad(makeQuad(40, 10, 60, 30, Color4B(0, 0, 255, 255)), 1);

    useOrthographicPixels();
    BatchCommand command;
    command.init(0, GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor"),
                 BlendFunc::ALPHA_PREMULTIPLIED, a, Mat4::IDENTITY, 0);
    EXPECT_EQ(command.getTextureID(), texture->getName());
    // The command lives on the stack and is queued by address, so render() has to run before it
    // goes out of scope.
    renderer->addCommand(&command);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    // White texels leave the vertex colours unchanged, and x = 35 lies in the gap between the
    // quads, where the surface is still clear.
    EXPECT_EQ(readPixel(20, 20), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(50, 20), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(readPixel(35, 20), (Pixel{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(BufferPaths, TextureAtlasTest, ::testing::ValuesIn(allBufferPaths()),
                         bufferPathTestName);

}  // namespace ge2d::test
