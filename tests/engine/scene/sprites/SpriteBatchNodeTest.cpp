// SpriteBatchNode and AtlasNode: atlas growth, quad order by z (children included),
// removal, the batch transform, one draw for many sprites; atlas-node tiles and colour.

#include <gtest/gtest.h>

#include <vector>

#include "SpriteTestSupport.h"
#include "renderer/TextureAtlas.h"
#include "scene/AtlasNode.h"
#include "scene/Sprite.h"
#include "scene/SpriteBatchNode.h"

namespace ge2d::test {

namespace {

// Sprites whose quads are told apart by the red of their colour.
Sprite* tagged(Texture2D* texture, uint8_t id) {
    Sprite* s = Sprite::createWithTextureRect(texture, Rect(0, 0, 4, 4));
    s->setColor(Color3B(id, 0, 0));
    return s;
}

// The ids of the atlas quads in order, and a check that descendants agree with it.
std::vector<int> atlasOrder(SpriteBatchNode* batch) {
    std::vector<int> ids;
    TextureAtlas* atlas = batch->getTextureAtlas();
    const auto& descendants = batch->getDescendants();
    // Descendants and quads must pair up one to one, since the loop below uses the same index for
    // both.
    EXPECT_EQ(static_cast<ssize_t>(descendants.size()), atlas->getTotalQuads());
    for (ssize_t i = 0; i < atlas->getTotalQuads(); ++i) {
        // The top-left corner speaks for the whole quad; its red byte is the id given by tagged().
        ids.push_back(atlas->getQuads()[i].tl.colors.r);
        EXPECT_EQ(descendants[static_cast<size_t>(i)]->getAtlasIndex(), i);
        EXPECT_EQ(descendants[static_cast<size_t>(i)]->getDisplayedColor().r, ids.back());
    }
    return ids;
}

}  // namespace

// Gives the batch tests a shared 16 x 16 white texture, large enough for the rects their sprites
// cut from it. It is made after the base set-up, which provides the GL context that a texture
// needs.
class SpriteBatchNodeTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        texture = makeTexture(16, 16, solid(Color4B(255, 255, 255, 255)));
    }
    Texture2D* texture = nullptr;
};

TEST_F(SpriteBatchNodeTest, AtlasGrowsByAThirdWhenFull) {
    // A requested capacity of 0 ends up as 29, the starting point for the growth below.
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 0);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    // The steps fit (capacity + 1) * 4 / 3 in whole numbers: 30 * 4 / 3 = 40, then 41 * 4 / 3 =
    // 54.
    const std::vector<ssize_t> expected = {29, 40, 54};
    // The 29th sprite (i = 28) exactly fills the atlas, the 30th forces the first growth, and the
    // 41st no longer fits in 40 and forces the second.
    for (int i = 0; i < 41; ++i) {
        batch->addChild(tagged(texture, 1));
        if (i == 28) {
            EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), expected[0]);
        }
        if (i == 29) {
            EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), expected[1]);
        }
    }
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), expected[2]);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 41);
}

TEST_F(SpriteBatchNodeTest, QuadsFollowZOrderAfterAVisit) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> children;  // (id, z) in order of adding
        std::vector<int> expected;
    } cases[] = {
        {"negative z first", {{1, 0}, {2, -1}}, {2, 1}},
        {"equal z keep arrival", {{1, 3}, {2, 3}, {3, 0}}, {3, 1, 2}},
        {"already sorted", {{1, -5}, {2, 0}, {3, 5}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 0);
        for (auto [id, z] : c.children)
            batch->addChildWithZOrder(tagged(texture, static_cast<uint8_t>(id)), z);
        // Sorting happens during the visit, so the quads are read after a frame. In the second
        // case ids 1 and 2 share z 3 and id 3 has z 0, which gives 3, 1, 2.
        renderFrame(batch);
        EXPECT_EQ(atlasOrder(batch), c.expected) << c.what;
    }
}

TEST_F(SpriteBatchNodeTest, ASpriteQuadSitsBetweenItsNegativeAndOtherChildren) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 0);
    Sprite* parent = tagged(texture, 10);
    batch->addChild(parent);
    parent->addChildWithZOrder(tagged(texture, 11), 1);   // after the parent
    parent->addChildWithZOrder(tagged(texture, 12), -1);  // before the parent
    Sprite* late = tagged(texture, 20);
    batch->addChildWithZOrder(late, -2);
    renderFrame(batch);
    // Sprite 20 at z -2 comes ahead of the parent's whole group. Inside the group, 12 at z -1
    // precedes the parent's own quad 10, and 11 at z 1 follows it.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{20, 12, 10, 11}));

    // Reordering a batched child moves its quad at the next visit.
    parent->reorderChild(parent->getChildren().at(1), -3);
    // The first visit left the parent's children sorted as 12, 11, so index 1 named sprite 11. At
    // z -3 it now goes ahead of 12 at -1, both still before the parent.
    renderFrame(batch);
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{20, 11, 12, 10}));
}

TEST_F(SpriteBatchNodeTest, RemovingRenumbersTheRest) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 0);
    Sprite* first = tagged(texture, 1);
    batch->addChild(first);
    batch->addChild(tagged(texture, 2));
    batch->addChild(tagged(texture, 3));
    // This reference keeps the sprite valid for the checks after the batch has let go of it; the
    // release below gives it back.
    first->retain();
    batch->removeChild(first, true);
    // No frame is drawn in between: removal itself closes the gap. The helper also checks that the
    // remaining sprites now carry the indices 0 and 1.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{2, 3}));
    // Back in standalone mode.
    EXPECT_EQ(first->getBatchNode(), nullptr);
    EXPECT_EQ(first->getAtlasIndex(), -1);
    EXPECT_EQ(first->getTextureAtlas(), nullptr);
    first->release();

    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_TRUE(batch->getDescendants().empty());
}

TEST_F(SpriteBatchNodeTest, OnlySpritesJoinAndTheBatchTextureWins) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 0);
    Sprite* sprite = tagged(texture, 1);
    batch->addChild(sprite);
    LogCapture log;
    // A plain node has no quad to put in the atlas, so both the batch and a sprite inside it turn
    // it away. Each refusal logs one line and leaves the child count as it was.
    batch->addChild(Node::create());
    sprite->addChild(Node::create());
    EXPECT_EQ(batch->getChildrenCount(), 1);
    EXPECT_EQ(sprite->getChildrenCount(), 0);
    EXPECT_EQ(log.count("refused"), 2u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);

    // A batch draws all its quads with one texture, so a batched sprite keeps the batch's texture
    // when given another.
    sprite->setTexture(makeTexture(2, 2, solid(Color4B(1, 1, 1, 255))));
    EXPECT_EQ(sprite->getTexture(), texture);
}

TEST_F(SpriteBatchNodeTest, DrawsEverySpriteWithOneCall) {
    SpriteBatchNode* batch =
        SpriteBatchNode::createWithTexture(makeTexture(4, 4, solid(Color4B(0, 0, 255, 255))), 0);
    EXPECT_EQ(renderFrame(batch), 0) << "an empty batch submits nothing";
    for (int i = 0; i < 5; ++i) {
        Sprite* s = Sprite::createWithTextureRect(batch->getTexture(), Rect(0, 0, 4, 4));
        s->setScale(4.0f);
        // Each sprite is 16 x 16 after scaling, with centres at x = 20, 60, 100, 140 and 180. The
        // batch's own offset of 10 lifts them from y 30 to y 40, where the pixels are read.
        s->setPosition(Vec2(20.0f + 40.0f * i, 30.0f));
        batch->addChild(s);
    }
    batch->setPosition(Vec2(0, 10));
    EXPECT_EQ(renderFrame(batch), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(readPixel(20 + 40 * i, 40), (std::array<uint8_t, 4>{0, 0, 255, 255})) << i;
    // The first two sprites cover x 12 to 28 and 52 to 68, so x = 40 lies in the gap and keeps the
    // clear colour's zero alpha.
    EXPECT_EQ(readPixel(40, 40)[3], 0);
}

TEST_F(SpriteBatchNodeTest, QuadsAreWrittenRelativeToTheBatch) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 0);
    Sprite* parent = Sprite::createWithTextureRect(texture, Rect(0, 0, 10, 6));
    parent->setPosition(Vec2(100, 50));  // anchor (0.5, 0.5): the quad spans 95..105 x 47..53
    Sprite* child = Sprite::createWithTextureRect(texture, Rect(0, 0, 2, 2));
    // With its anchor in the corner, the child's bottom left lands at (1, 1) from the parent's
    // corner (95, 47), which is (96, 48). Its 2 x 2 size puts the top right at (98, 50).
    child->setAnchorPoint(Vec2(0, 0));
    child->setPosition(Vec2(1, 1));
    batch->addChild(parent);
    parent->addChild(child);
    renderFrame(batch);
    const V3F_C4B_T2F_Quad& p = parent->getQuad();
    EXPECT_EQ(p.bl.vertices, Vec3(95, 47, 0));
    EXPECT_EQ(p.tr.vertices, Vec3(105, 53, 0));
    EXPECT_EQ(child->getQuad().bl.vertices, Vec3(96, 48, 0));
    // The atlas holds its own copy of the quad, so it is checked apart from the one kept by the
    // sprite.
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[child->getAtlasIndex()].tr.vertices, Vec3(98, 50, 0));

    // A hidden parent hides its batched children too: their quads collapse.
    parent->setVisible(false);
    renderFrame(batch);
    // The flag is set on the hidden sprite itself as well as on the child below it.
    EXPECT_TRUE(parent->isHiddenByAncestor());
    EXPECT_TRUE(child->isHiddenByAncestor());
    EXPECT_EQ(child->getQuad().tr.vertices, Vec3(0, 0, 0));
}

TEST_F(SpriteBatchNodeTest, InsertingAQuadGrowsTheAtlasToReachIt) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 2);
    Sprite* sprite = tagged(texture, 7);
    sprite->setPosition(Vec2(10, 10));
    // This puts a sprite straight into the atlas without addChild. Starting from capacity 2, the
    // insertion at index 2 is the one that needs more room.
    batch->insertQuadFromSprite(sprite, 0);
    batch->insertQuadFromSprite(tagged(texture, 8), 1);
    batch->insertQuadFromSprite(tagged(texture, 9), 2);
    EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 3);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);
    EXPECT_EQ(sprite->getBatchNode(), batch);
    // The transform was applied at once.
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[0].bl.vertices, Vec3(8, 8, 0));
}

// Needs no GL fixture: the batch is constructed directly, without a texture, and the description
// still works from its tag.
TEST(SpriteBatchNodeDescription, NamesTheTag) {
    SpriteBatchNode batch;
    batch.setTag(5);
    EXPECT_EQ(batch.getDescription(), "<SpriteBatchNode | tag = 5>");
}

using AtlasNodeTest = SpriteGLTest;

TEST_F(AtlasNodeTest, TileGridComesFromTheTextureSize) {
    // Tiles are counted in whole numbers and leftovers are dropped: 100 / 12 gives 8 and 30 / 8
    // gives 3. A texture smaller than a tile gives 0, and the node is still created.
    struct Case {
        int texW, texH, tileW, tileH, perRow, perColumn;
    } cases[] = {{256, 64, 16, 16, 16, 4}, {100, 30, 12, 8, 8, 3}, {8, 8, 16, 16, 0, 0}};
    for (const Case& c : cases) {
        AtlasNode* node = AtlasNode::create(makeTexture(c.texW, c.texH, solid(Color4B(255, 255, 255, 255))),
                                            c.tileW, c.tileH, 10);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getItemsPerRow(), c.perRow);
        EXPECT_EQ(node->getItemsPerColumn(), c.perColumn);
        // The quad count is the one asked for, whatever the grid holds, even when no tile fits.
        EXPECT_EQ(node->getQuadsToDraw(), 10);
        EXPECT_EQ(node->getTextureAtlas()->getCapacity(), 10);
    }
    LogCapture log;
    // A missing texture and a zero tile width both give null, with one logged line apiece.
    EXPECT_EQ(AtlasNode::create(nullptr, 16, 16, 1), nullptr);
    EXPECT_EQ(AtlasNode::create(makeTexture(4, 4, solid(Color4B())), 0, 16, 1), nullptr);
    EXPECT_EQ(log.count("ATLASNODE"), 2u);
}

TEST_F(AtlasNodeTest, OpacityIsMultipliedIntoTheColourWhenAsked) {
    AtlasNode* node = AtlasNode::create(makeTexture(32, 32, solid(Color4B(255, 255, 255, 255))), 8, 8, 4);
    node->setOpacityModifyRGB(true);
    node->setOpacity(128);
    node->setColor(Color3B(255, 128, 0));
    // The qualified call reads the base class's colour, which holds the multiplied value: 255
    // becomes 128, and 128 * 128 / 255 becomes 64. The node's own getColor() still answers with
    // the colour that was set.
    EXPECT_EQ(node->Node::getColor(), Color3B(128, 64, 0));
    EXPECT_EQ(node->getColor(), Color3B(255, 128, 0));

    // Switching the option off puts the unmultiplied colour back into the base class, without
    // another setColor().
    node->setOpacityModifyRGB(false);
    EXPECT_EQ(node->getColor(), Color3B(255, 128, 0));
    EXPECT_EQ(node->Node::getColor(), Color3B(255, 128, 0));
}

TEST_F(AtlasNodeTest, DrawsItsQuadsWithOneCommand) {
    AtlasNode* node = AtlasNode::create(makeTexture(8, 8, solid(Color4B(0, 255, 0, 255))), 8, 8, 2);
    V3F_C4B_T2F_Quad quad;
    quad.bl.vertices = Vec3(10, 10, 0), quad.br.vertices = Vec3(30, 10, 0);
    quad.tl.vertices = Vec3(10, 30, 0), quad.tr.vertices = Vec3(30, 30, 0);
    // Texture rows run from the top, so v = 1 belongs to the bottom corners and v = 0 to the top
    // ones.
    quad.bl.texCoords = Tex2F(0, 1), quad.br.texCoords = Tex2F(1, 1);
    quad.tl.texCoords = Tex2F(0, 0), quad.tr.texCoords = Tex2F(1, 0);
    node->getTextureAtlas()->updateQuad(quad, 0);
    // Only x changes; heights and texture coordinates carry over from the first quad. The squares
    // cover x 10 to 30 and 50 to 70, which leaves x = 40 empty for the last check.
    quad.bl.vertices.x = quad.tl.vertices.x = 50, quad.br.vertices.x = quad.tr.vertices.x = 70;
    node->getTextureAtlas()->updateQuad(quad, 1);
    node->setColor(Color3B(255, 255, 255));  // writes the colour into both quads
    EXPECT_EQ(renderFrame(node), 1);
    EXPECT_EQ(readPixel(20, 20), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(60, 20), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(40, 20)[3], 0);
}

}  // namespace ge2d::test
