// Sprite: how a frame's rectangle, trim offset, rotation and flips become the quad's
// positions and texture coordinates; colours; frames by name; the white texture; and the
// refusals of missing frames and animations.

#include <gtest/gtest.h>

#include <string>

#include "SpriteTestSupport.h"
#include "renderer/TextureCache.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "scene/PolygonInfo.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrame.h"

namespace ge2d::test {

namespace {

// One row of the layout table: the frame and flips fed to a sprite, then the quad they must give.
// For a rotated frame, rect keeps the upright size of the picture, so a 30 x 40 rect covers 40 x
// 30 pixels of the texture.
struct LayoutCase {
    const char* name;
    Rect rect;  // pixels = points at content scale factor 1
    bool rotated;
    // Shift of the trimmed picture's centre from the centre of the untrimmed box, y up. The corner
    // is (untrimmed - rect) / 2 + offset: for "trimmed", x is (60 - 50) / 2 + 3 = 8 and y is (60 -
    // 40) / 2 - 2 = 8.
    Vec2 offset;
    Size untrimmed;
    bool flipX, flipY;  // set before the frame
    // A flip negates the offset on its axis before the corner is worked out: "trimmedFlippedX"
    // gives 5 - 3 = 2 and "trimmedFlippedY" gives 10 + 2 = 12.
    Vec2 bottomLeft;    // expected corner positions; the other two follow from the rect size
    Tex2F bl, br, tl, tr;
};

// Turns a pixel position into a texture coordinate. The 256 must match both sides of the texture
// made in FrameBecomesQuad; as a power of two it also keeps the quotients exact.
constexpr float u(float pixels) {
    return pixels / 256.0f;
}

// Upright rows give the bottom corners the larger v, since v grows down the image: "trimmed" runs
// from v = 8 at the top to 48 at the bottom. In rotated rows, moving right across the sprite
// raises v (20 to 50) and moving up raises u (10 to 50), so a horizontal flip swaps v values and a
// vertical flip swaps u values.
const LayoutCase kLayouts[] = {
    {"whole", Rect(0, 0, 32, 16), false, Vec2(0, 0), Size(32, 16), false, false, Vec2(0, 0), Tex2F(0, u(16)),
     Tex2F(u(32), u(16)), Tex2F(0, 0), Tex2F(u(32), 0)},
    {"trimmed", Rect(4, 8, 50, 40), false, Vec2(3, -2), Size(60, 60), false, false, Vec2(8, 8),
     Tex2F(u(4), u(48)), Tex2F(u(54), u(48)), Tex2F(u(4), u(8)), Tex2F(u(54), u(8))},
    {"trimmedFlippedX", Rect(4, 8, 50, 40), false, Vec2(3, -2), Size(60, 60), true, false, Vec2(2, 8),
     Tex2F(u(54), u(48)), Tex2F(u(4), u(48)), Tex2F(u(54), u(8)), Tex2F(u(4), u(8))},
    {"trimmedFlippedY", Rect(4, 8, 50, 40), false, Vec2(3, -2), Size(60, 60), false, true, Vec2(8, 12),
     Tex2F(u(4), u(8)), Tex2F(u(54), u(8)), Tex2F(u(4), u(48)), Tex2F(u(54), u(48))},
    {"rotated", Rect(10, 20, 30, 40), true, Vec2(0, 0), Size(30, 40), false, false, Vec2(0, 0),
     Tex2F(u(10), u(20)), Tex2F(u(10), u(50)), Tex2F(u(50), u(20)), Tex2F(u(50), u(50))},
    {"rotatedFlippedX", Rect(10, 20, 30, 40), true, Vec2(0, 0), Size(30, 40), true, false, Vec2(0, 0),
     Tex2F(u(10), u(50)), Tex2F(u(10), u(20)), Tex2F(u(50), u(50)), Tex2F(u(50), u(20))},
    {"rotatedFlippedY", Rect(10, 20, 30, 40), true, Vec2(0, 0), Size(30, 40), false, true, Vec2(0, 0),
     Tex2F(u(50), u(20)), Tex2F(u(50), u(50)), Tex2F(u(10), u(20)), Tex2F(u(10), u(50))},
    {"rotatedTrimmed", Rect(10, 20, 30, 40), true, Vec2(-1, 4), Size(36, 50), false, false, Vec2(2, 9),
     Tex2F(u(10), u(20)), Tex2F(u(10), u(50)), Tex2F(u(50), u(20)), Tex2F(u(50), u(50))},
};

// The corner label is printed on failure, because the reported line lies in this helper and not at
// the call.
void expectTex(const Tex2F& actual, const Tex2F& expected, const char* corner) {
    EXPECT_FLOAT_EQ(actual.u, expected.u) << corner;
    EXPECT_FLOAT_EQ(actual.v, expected.v) << corner;
}

void expectPos(const Vec3& actual, float x, float y, const char* corner) {
    EXPECT_FLOAT_EQ(actual.x, x) << corner;
    EXPECT_FLOAT_EQ(actual.y, y) << corner;
    EXPECT_FLOAT_EQ(actual.z, 0.0f) << corner;
}

}  // namespace

class SpriteLayout : public SpriteGLTest, public ::testing::WithParamInterface<LayoutCase> {};

// Runs one table row: sets the flips, shows the frame, then compares content size, offset, all
// four corners and their texture coordinates with the row.
TEST_P(SpriteLayout, FrameBecomesQuad) {
    const LayoutCase& c = GetParam();
    Texture2D* texture = makeTexture(256, 256, solid(Color4B(255, 255, 255, 255)));
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, c.rect, c.rotated, c.offset, c.untrimmed);
    Sprite* sprite = Sprite::createWithTexture(texture);
    ASSERT_NE(sprite, nullptr);
    // The flips go in before the frame, so they show up as swapped texture coordinates and a
    // mirrored offset. Flipping after the frame is set moves the vertices instead, which
    // FlippingAShownFrameMirrorsItsPositions covers.
    sprite->setFlippedX(c.flipX);
    sprite->setFlippedY(c.flipY);
    sprite->setSpriteFrame(frame);

    // The node keeps the untrimmed size although the quad covers only the trimmed part, so
    // trimming doesn't move the picture relative to its anchor.
    EXPECT_EQ(sprite->getContentSize(), c.untrimmed);
    EXPECT_EQ(sprite->getOffsetPosition(), c.bottomLeft);
    const V3F_C4B_T2F_Quad& q = sprite->getQuad();
    const float x1 = c.bottomLeft.x, y1 = c.bottomLeft.y;
    // The upright rect size serves rotated rows as well: rotation in the sheet changes the texture
    // coordinates, not the shape on screen.
    const float x2 = x1 + c.rect.size.width, y2 = y1 + c.rect.size.height;
    expectPos(q.bl.vertices, x1, y1, "bl");
    expectPos(q.br.vertices, x2, y1, "br");
    expectPos(q.tl.vertices, x1, y2, "tl");
    expectPos(q.tr.vertices, x2, y2, "tr");
    expectTex(q.bl.texCoords, c.bl, "bl");
    expectTex(q.br.texCoords, c.br, "br");
    expectTex(q.tl.texCoords, c.tl, "tl");
    expectTex(q.tr.texCoords, c.tr, "tr");
    // The sprite draws its own quad: two triangles over the four vertices.
    EXPECT_EQ(sprite->getPolygonInfo().triangles.vertices, &q.tl);
    // Two triangles of three indices each.
    EXPECT_EQ(sprite->getPolygonInfo().triangles.indexCount, 6);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Frames, SpriteLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

using SpriteTest = SpriteGLTest;

// Flipping after the frame is set reflects each x within the 60 wide content box and leaves the
// texture coordinates alone. The quad starts at x = 8 and ends at 8 + 50 = 58.
TEST_F(SpriteTest, FlippingAShownFrameMirrorsItsPositions) {
    Texture2D* texture = makeTexture(256, 256, solid(Color4B(255, 255, 255, 255)));
    Sprite* sprite = Sprite::createWithSpriteFrame(
        SpriteFrame::createWithTexture(texture, Rect(4, 8, 50, 40), false, Vec2(3, -2), Size(60, 60)));
    // A copy, not a reference: the quad is changed in place by the flip, and a reference would
    // compare the new values with themselves.
    const V3F_C4B_T2F_Quad before = sprite->getQuad();
    sprite->setFlippedX(true);
    const V3F_C4B_T2F_Quad& q = sprite->getQuad();
    // Bottom left lands at 52 and bottom right at 2, so the left corner is now to the right of the
    // right one. That reversal is what mirrors the picture.
    EXPECT_FLOAT_EQ(q.bl.vertices.x, 60 - 8);
    EXPECT_FLOAT_EQ(q.br.vertices.x, 60 - 58);
    EXPECT_FLOAT_EQ(q.bl.vertices.y, 8);
    expectTex(q.bl.texCoords, before.bl.texCoords, "texture coordinates untouched");
    sprite->setFlippedX(true);  // unchanged value: no second mirror
    EXPECT_FLOAT_EQ(sprite->getQuad().bl.vertices.x, 52);
}

TEST_F(SpriteTest, EmptySpriteShowsTheSharedWhiteTexture) {
    Sprite* a = Sprite::create();
    Sprite* b = Sprite::create();
    ASSERT_NE(a, nullptr);
    Texture2D* white = a->getTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white, b->getTexture());
    // The shared texture is held in the texture cache under a fixed key, so both sprites and any
    // lookup by that key get the same object.
    EXPECT_EQ(white, director->getTextureCache()->getTextureForKey(Sprite::WHITE_TEXTURE_KEY));
    EXPECT_EQ(white->getPixelsWide(), 2);
    EXPECT_EQ(white->getPixelsHigh(), 2);
    // The texture is 2 x 2 but the sprite's rectangle and content size are zero, so an empty
    // sprite takes up no area.
    EXPECT_EQ(a->getTextureRect(), Rect::ZERO);
    EXPECT_EQ(a->getContentSize(), Size::ZERO);
    EXPECT_EQ(a->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // Not premultiplied: straight-alpha blending, opacity stays out of the colour.
    EXPECT_EQ(a->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(a->isOpacityModifyRGB());
    // A null texture later falls back to the same white texture.
    Sprite* c = Sprite::createWithTexture(makeTexture(4, 4, solid(Color4B(1, 2, 3, 255))));
    c->setTexture(nullptr);
    EXPECT_EQ(c->getTexture(), white);
}

// With modifyRGB on, each colour channel is scaled by opacity / 255 as premultiplied blending
// needs; with it off, only alpha carries the opacity. The last row gives 200 * 51 / 255 = 40, 100
// * 51 / 255 = 20 and 50 * 51 / 255 = 10.
TEST_F(SpriteTest, VertexColoursFollowColourOpacityAndPremultiplication) {
    struct Case {
        Color3B color;
        uint8_t opacity;
        bool modifyRGB;
        Color4B expected;
    } cases[] = {
        {Color3B(255, 255, 255), 128, true, Color4B(128, 128, 128, 128)},
        {Color3B(255, 255, 255), 128, false, Color4B(255, 255, 255, 128)},
        {Color3B(200, 100, 50), 255, true, Color4B(200, 100, 50, 255)},
        {Color3B(200, 100, 50), 51, true, Color4B(40, 20, 10, 51)},
    };
    for (const Case& c : cases) {
        Sprite* sprite = Sprite::createWithTexture(makeTexture(8, 8, solid(Color4B(255, 255, 255, 255))));
        // Set explicitly because the test texture is not premultiplied, which would otherwise
        // leave the flag off.
        sprite->setOpacityModifyRGB(c.modifyRGB);
        sprite->setColor(c.color);
        sprite->setOpacity(c.opacity);
        // All four corners are checked, since each vertex stores its own copy of the colour.
        for (const V3F_C4B_T2F* v :
             {&sprite->getQuad().tl, &sprite->getQuad().bl, &sprite->getQuad().tr, &sprite->getQuad().br}) {
            EXPECT_EQ(v->colors, c.expected) << "opacity " << int(c.opacity) << " modify " << c.modifyRGB;
        }
    }
}

TEST_F(SpriteTest, FramesComeFromTheCacheByNameAndAlias) {
    Texture2D* texture = makeTexture(64, 64, solid(Color4B(255, 255, 255, 255)));
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(texture, Rect(8, 8, 16, 16), false, Vec2(), Size(16, 16));
    SpriteFrameCache::getInstance()->addSpriteFrame(frame, "knight.png");

    Sprite* sprite = Sprite::createWithSpriteFrameName("knight.png");
    ASSERT_NE(sprite, nullptr);
    // Pointer equality: the sprite hands back the very frame that was registered, not a copy built
    // from its rectangle.
    EXPECT_EQ(sprite->getSpriteFrame(), frame);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    EXPECT_EQ(sprite->getTextureRect(), Rect(8, 8, 16, 16));

    // Capture starts after the successful lookup, so the count covers just the failed one, which
    // must return null and log the missing name once.
    LogCapture log;
    EXPECT_EQ(Sprite::createWithSpriteFrameName("nobody.png"), nullptr);
    EXPECT_EQ(log.count("nobody.png"), 1u);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
}

// Each case asks for something that doesn't exist and must leave the shown frame and its rectangle
// as they were, with a single log line naming the cause.
TEST_F(SpriteTest, MissingFramesAndAnimationsLeaveTheFrameAndLog) {
    Texture2D* texture = makeTexture(64, 64, solid(Color4B(255, 255, 255, 255)));
    SpriteFrame* shown =
        SpriteFrame::createWithTexture(texture, Rect(0, 0, 10, 10), false, Vec2(), Size(10, 10));
    // Differs from the shown frame in both origin and size, so a wrong switch would also show in
    // the texture rectangle.
    SpriteFrame* other =
        SpriteFrame::createWithTexture(texture, Rect(20, 0, 12, 12), false, Vec2(), Size(12, 12));
    Animation* walk = Animation::create();
    // "walk" has one frame, so 0 is its only valid index; 1 and -1 probe just past either end.
    walk->addSpriteFrame(other);
    AnimationCache::getInstance()->addAnimation(walk, "walk");

    struct Case {
        const char* what;
        std::function<void(Sprite*)> call;
        const char* logged;
    } cases[] = {
        {"null frame", [](Sprite* s) { s->setSpriteFrame(nullptr); }, "null frame"},
        {"unknown name", [](Sprite* s) { s->setSpriteFrameByName("ghost.png"); }, "ghost.png"},
        {"unknown animation", [](Sprite* s) { s->setSpriteFrameFromAnimation("run", 0); }, "\"run\""},
        {"index past the end", [](Sprite* s) { s->setSpriteFrameFromAnimation("walk", 1); }, "no frame 1"},
        {"negative index", [](Sprite* s) { s->setSpriteFrameFromAnimation("walk", -1); }, "no frame -1"},
    };
    for (const Case& c : cases) {
        // A new sprite and a new log for each case keep one case's effects out of the next.
        Sprite* sprite = Sprite::createWithSpriteFrame(shown);
        LogCapture log;
        c.call(sprite);
        EXPECT_EQ(sprite->getSpriteFrame(), shown) << c.what;
        EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 10, 10)) << c.what;
        // The total of one together with the match below means that the expected message is the
        // only one.
        EXPECT_EQ(log.size(), 1u) << c.what;
        EXPECT_EQ(log.count(c.logged), 1u) << c.what;
    }
    // The valid name and index do switch the frame, which shows that the refusals above come from
    // the bad arguments.
    Sprite* sprite = Sprite::createWithSpriteFrame(shown);
    sprite->setSpriteFrameFromAnimation("walk", 0);
    EXPECT_EQ(sprite->getSpriteFrame(), other);
}

// A sprite made from a texture and a rectangle has no stored frame, so getSpriteFrame builds one
// from its current state on each call.
TEST_F(SpriteTest, FrameOfATextureSpriteIsMadeAfreshEachTime) {
    Texture2D* texture = makeTexture(32, 16, solid(Color4B(9, 9, 9, 255)));
    Sprite* sprite = Sprite::createWithTextureRect(texture, Rect(2, 4, 10, 6));
    SpriteFrame* a = sprite->getSpriteFrame();
    SpriteFrame* b = sprite->getSpriteFrame();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getTexture(), texture);
    EXPECT_EQ(a->getRectInPixels(), Rect(2, 4, 10, 6));
    EXPECT_EQ(a->getOriginalSizeInPixels(), Size(10, 6));
    // The sprite never stored this frame, so the match rests on what the frame describes and not
    // on its identity. Changing the rectangle below is enough to end it.
    EXPECT_TRUE(sprite->isFrameDisplayed(a));
    sprite->setTextureRect(Rect(0, 0, 4, 4));
    EXPECT_FALSE(sprite->isFrameDisplayed(a));
}

// Creating from a missing file returns null, while setting a missing file on an existing sprite
// keeps the sprite and drops it to the white texture.
TEST_F(SpriteTest, FilesLoadThroughTheTextureCache) {
    ASSERT_TRUE(writePng(dir + "tile.png", 12, 6, solid(Color4B(0, 255, 0, 255))));
    Sprite* sprite = Sprite::createWithFile("tile.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(12, 6));
    EXPECT_EQ(Sprite::createWithFile("absent.png"), nullptr);

    // A file that cannot be loaded leaves the white texture with a zero rectangle.
    sprite->setTextureByFileName("absent.png");
    EXPECT_EQ(sprite->getTexture(), director->getTextureCache()->getTextureForKey(Sprite::WHITE_TEXTURE_KEY));
    EXPECT_EQ(sprite->getTextureRect(), Rect::ZERO);
    // The description carries the GL texture name, which differs between runs, so the expected
    // text is built from the live texture. The tag is -1 because none was set.
    EXPECT_EQ(sprite->getDescription(),
              "<Sprite | Tag = -1, TextureID = " + std::to_string(sprite->getTexture()->getName()) + ">");
}

TEST_F(SpriteTest, DrawsOneTrianglesCommandWithItsQuad) {
    Texture2D* texture = makeTexture(16, 16, solid(Color4B(255, 0, 0, 255)));
    Sprite* sprite = Sprite::createWithTexture(texture);
    // With the anchor at the centre, the 16 x 16 sprite covers 92 to 108 on both axes: (100, 100)
    // falls inside and (90, 100) outside.
    sprite->setPosition(Vec2(100, 100));
    EXPECT_EQ(renderFrame(sprite), 1);
    const TrianglesCommand& command = sprite->getTrianglesCommand();
    EXPECT_EQ(command.getTextureID(), texture->getName());
    EXPECT_EQ(command.getVertexCount(), 4);
    EXPECT_EQ(command.getIndexCount(), 6);
    EXPECT_EQ(readPixel(100, 100), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Alpha is still the 0 that renderFrame cleared to, so nothing was drawn there.
    EXPECT_EQ(readPixel(90, 100)[3], 0);
}

// Needs no GL context, hence plain TEST. A PolygonInfo set from a quad borrows the quad's
// vertices; copying it, by construction or assignment, allocates arrays that the copy owns.
TEST(PolygonInfo, CopiesAreDeepAndOwned) {
    V3F_C4B_T2F_Quad quad;
    // The top right vertex sits at index 2 when the quad is read as an array, so this value marks
    // vertices[2] in the checks below.
    quad.tr.vertices = Vec3(7, 8, 0);
    PolygonInfo onQuad;
    onQuad.setQuad(&quad);
    EXPECT_FALSE(onQuad.ownsVertices);

    // On the heap so that it can be destroyed before its copies are read.
    auto* source = new PolygonInfo(onQuad);  // copy construction
    EXPECT_TRUE(source->ownsVertices);
    EXPECT_NE(source->triangles.vertices, &quad.tl);
    EXPECT_EQ(source->triangles.vertices[2].vertices, Vec3(7, 8, 0));
    source->fileName = "mesh.png";

    PolygonInfo constructed(*source);
    PolygonInfo assigned;
    assigned = *source;
    assigned = assigned;  // self-assignment keeps the arrays
    delete source;        // the copies must not share its arrays (the sanitizer checks)
    for (const PolygonInfo* copy : {&constructed, &assigned}) {
        EXPECT_EQ(copy->fileName, "mesh.png");
        EXPECT_EQ(copy->triangles.vertexCount, 4);
        EXPECT_EQ(copy->triangles.indexCount, 6);
        EXPECT_EQ(copy->triangles.vertices[2].vertices, Vec3(7, 8, 0));
        // Triangles 0-1-2 and 3-2-1 share the edge between vertices 1 and 2, which splits the quad
        // along a diagonal.
        const unsigned short expected[6] = {0, 1, 2, 3, 2, 1};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(copy->triangles.indices[i], expected[i]);
    }
}

}  // namespace ge2d::test
