// SpriteFrameCache: sheets of every frame format, aliases, which sheet wins, texture names
// and their refusals, meshes and their checks, nine-patch frames, integer lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpriteTestSupport.h"
#include "renderer/TextureCache.h"
#include "scene/PolygonInfo.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"

namespace ge2d::test {

namespace {

// Feeds the sprite frame cache with property-list sheets made on the spot and checks what it takes
// from them. Small helpers build the XML as text, from single keys up to a whole sheet; a test
// writes that sheet beside its PNG in the scratch folder, loads it by relative name and looks its
// frames up by name. Where a sheet or mesh is refused, a log capture counts the messages. The
// cache is a singleton that remembers loaded sheets, so in tests that rewrite a sheet the order of
// writing and loading matters. The integer splitter is tested directly, without files.
std::string key(const std::string& k) {
    return "<key>" + k + "</key>";
}
// Text goes in unescaped, so keys and values must not contain XML special characters such as an
// ampersand or an opening angle bracket.
std::string str(const std::string& k, const std::string& v) {
    return key(k) + "<string>" + v + "</string>";
}
std::string integer(const std::string& k, int v) {
    return key(k) + "<integer>" + std::to_string(v) + "</integer>";
}
// A property list writes a boolean as an empty element named after its value, not as text.
std::string boolean(const std::string& k, bool v) {
    return key(k) + (v ? "<true/>" : "<false/>");
}
std::string dict(const std::string& k, const std::string& body) {
    return key(k) + "<dict>" + body + "</dict>";
}
// Empty metadata leaves the whole dictionary out instead of writing an empty one, so that a sheet
// without any can be tested.
std::string sheet(const std::string& frames, const std::string& metadata) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" +
           dict("frames", frames) + (metadata.empty() ? "" : dict("metadata", metadata)) + "</dict></plist>";
}
// An empty texture name or size omits its key altogether, which makes the loader fall back on its
// own default.
std::string meta(int format, const std::string& texture = "", const std::string& size = "") {
    return integer("format", format) + (texture.empty() ? "" : str("textureFileName", texture)) +
           (size.empty() ? "" : str("size", size));
}

// One sheet format with the answer expected from it. The name becomes part of the test's name, so
// it must keep to letters, digits and underscores. The rotated field is the expected result and
// not the input: the format 1 frame says true, yet false is expected because that format ignores
// the key.
struct FormatCase {
    const char* name;
    int format;
    std::string frame;  // the frame dictionary's body
    bool rotated;
};

// One frame in every format: rect (4, 8, 10, 20), offset (1, -2), untrimmed 14 x 26.
const FormatCase kFormats[] = {
    {"format0", 0,
     integer("x", 4) + key("y") + "<real>8.0</real>" + str("width", "10") + integer("height", 20) +
         integer("offsetX", 1) + integer("offsetY", -2) + integer("originalWidth", -14) +
         integer("originalHeight", 26),
     false},
    {"format1IgnoresRotated", 1,
     str("frame", "{{4,8},{10,20}}") + str("offset", "{1,-2}") + str("sourceSize", "{14,26}") +
         boolean("rotated", true),
     false},
    {"format2", 2,
     str("frame", "{{4,8},{10,20}}") + str("offset", "{1,-2}") + str("sourceSize", "{14,26}") +
         boolean("rotated", true),
     true},
    {"format3", 3,
     str("spriteSize", "{10,20}") + str("spriteOffset", "{1,-2}") + str("spriteSourceSize", "{14,26}") +
         str("textureRect", "{{4,8},{99,99}}") + boolean("textureRotated", true),
     true},
};

}  // namespace

// Runs the same checks once for each entry of kFormats, on top of the GL fixture.
class SpriteSheetFormat : public SpriteGLTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SpriteSheetFormat, FrameReadsItsRectOffsetAndSize) {
    const FormatCase& c = GetParam();
    ASSERT_TRUE(writePng(dir + "hero.png", 64, 64, solid(Color4B(255, 255, 255, 255))));
    // The metadata carries a format but no texture name, so the texture is found through the
    // sheet's own name. That the frame is called "hero.png" too plays no part in it.
    writeText(dir + "hero.plist", sheet(dict("hero.png", c.frame), meta(c.format)));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("hero.plist");
    SpriteFrame* frame = cache->getSpriteFrameByName("hero.png");
    ASSERT_NE(frame, nullptr);
    // All formats must agree on this rect. Format 0 mixes strings, reals and integers to get
    // there, and format 3 takes its size from spriteSize, not from the 99 x 99 in textureRect.
    EXPECT_EQ(frame->getRectInPixels(), Rect(4, 8, 10, 20));
    // Points and pixels are equal here, so no content scale is at work in this fixture.
    EXPECT_EQ(frame->getRect(), Rect(4, 8, 10, 20));
    EXPECT_EQ(frame->isRotated(), c.rotated);
    EXPECT_EQ(frame->getOffsetInPixels(), Vec2(1, -2));
    // Format 0 gives the original width as -14, so its sign has to be dropped to reach 14.
    EXPECT_EQ(frame->getOriginalSizeInPixels(), Size(14, 26));
    // The frame shares the texture cache's entry, which is filed under the full path.
    EXPECT_EQ(frame->getTexture(), director->getTextureCache()->getTextureForKey(dir + "hero.png"));
    EXPECT_FALSE(frame->hasPolygonInfo());
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("hero.plist"));
}

// The last argument names each instance after its case, so a failure shows the format by name and
// not by index.
INSTANTIATE_TEST_SUITE_P(Formats, SpriteSheetFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

using SpriteFrameCacheTest = SpriteGLTest;

TEST_F(SpriteFrameCacheTest, AliasesFindTheirFrame) {
    ASSERT_TRUE(writePng(dir + "a.png", 16, 16, solid(Color4B(255, 255, 255, 255))));
    // The offset is left out on purpose of brevity only where it is not checked; the frame loads
    // without it.
    const std::string frame = str("spriteSize", "{4,4}") + str("spriteSourceSize", "{4,4}") +
                              str("textureRect", "{{0,0},{4,4}}") + key("aliases") +
                              "<array><string>b</string><string>c</string></array>";
    writeText(dir + "a.plist", sheet(dict("a.png", frame), meta(3)));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("a.plist");
    SpriteFrame* named = cache->getSpriteFrameByName("a.png");
    ASSERT_NE(named, nullptr);
    // An alias leads to the very same frame object, not to a copy; a name that is not listed gives
    // null.
    EXPECT_EQ(cache->getSpriteFrameByName("b"), named);
    EXPECT_EQ(cache->getSpriteFrameByName("c"), named);
    EXPECT_EQ(cache->getSpriteFrameByName("d"), nullptr);
}

TEST_F(SpriteFrameCacheTest, FirstSheetToDefineANameWins) {
    // The textures differ in width, 16 against 32, so the width shows which sheet a frame came
    // from.
    ASSERT_TRUE(writePng(dir + "one.png", 16, 16, solid(Color4B(255, 0, 0, 255))));
    ASSERT_TRUE(writePng(dir + "two.png", 32, 32, solid(Color4B(0, 255, 0, 255))));
    const std::string frame =
        str("frame", "{{0,0},{4,4}}") + str("offset", "{0,0}") + str("sourceSize", "{4,4}");
    writeText(dir + "one.plist", sheet(dict("a.png", frame), meta(1)));
    writeText(dir + "two.plist", sheet(dict("a.png", frame) + dict("b.png", frame), meta(1)));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("one.plist");
    cache->addSpriteFramesWithFile("two.plist");
    // The rule works name by name: the second sheet loses "a.png" to the first but still adds its
    // "b.png".
    EXPECT_EQ(cache->getSpriteFrameByName("a.png")->getTexture()->getPixelsWide(), 16);
    EXPECT_EQ(cache->getSpriteFrameByName("b.png")->getTexture()->getPixelsWide(), 32);
}

TEST_F(SpriteFrameCacheTest, TextureDefaultsToTheSheetNameWithPng) {
    ASSERT_TRUE(writePng(dir + "ui.png", 8, 8, solid(Color4B(255, 255, 255, 255))));
    ASSERT_TRUE(writePng(dir + "data/ui.big.png", 16, 16, solid(Color4B(255, 255, 255, 255))));
    const std::string frame =
        str("frame", "{{0,0},{4,4}}") + str("offset", "{0,0}") + str("sourceSize", "{4,4}");
    // This sheet has no metadata at all, so neither format nor texture name is given; only the
    // choice of texture is checked for it.
    writeText(dir + "ui.plist", sheet(dict("small.png", frame), ""));
    // Just the last extension is replaced, so "ui.big.plist" leads to "ui.big.png", looked for in
    // the sheet's own folder.
    writeText(dir + "data/ui.big.plist", sheet(dict("big.png", frame), meta(1)));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("ui.plist");
    cache->addSpriteFramesWithFile("data/ui.big.plist");
    ASSERT_NE(cache->getSpriteFrameByName("small.png"), nullptr);
    ASSERT_NE(cache->getSpriteFrameByName("big.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("small.png")->getTexture()->getPixelsWide(), 8);
    EXPECT_EQ(cache->getSpriteFrameByName("big.png")->getTexture()->getPixelsWide(), 16);
}

TEST_F(SpriteFrameCacheTest, ASheetLoadsOnceAndOnlyWithItsTexture) {
    const std::string frame =
        str("frame", "{{0,0},{4,4}}") + str("offset", "{0,0}") + str("sourceSize", "{4,4}");
    writeText(dir + "late.plist", sheet(dict("first.png", frame), meta(1, "late_tex.png")));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    // The capture stays open for the whole test, so the counts below cover all the loads made so
    // far.
    LogCapture log;
    cache->addSpriteFramesWithFile("late.plist");  // texture not there yet: nothing, unrecorded
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("late.plist"));
    EXPECT_EQ(log.count("SPRITEFRAMES: cannot load texture"), 1u);

    ASSERT_TRUE(writePng(dir + "late_tex.png", 8, 8, solid(Color4B(255, 255, 255, 255))));
    FileUtils::getInstance()->purgeCachedEntries();  // the failed lookup was remembered
    cache->addSpriteFramesWithFile("late.plist");
    EXPECT_NE(cache->getSpriteFrameByName("first.png"), nullptr);

    // Same file name, new content: if the cache read the sheet again, "second.png" would appear.
    writeText(dir + "late.plist", sheet(dict("second.png", frame), meta(1, "late_tex.png")));
    cache->addSpriteFramesWithFile("late.plist");  // recorded: the file is not read again
    EXPECT_EQ(cache->getSpriteFrameByName("second.png"), nullptr);

    cache->addSpriteFramesWithFile("missing.plist");
    EXPECT_EQ(log.count("cannot find sheet \"missing.plist\""), 1u);
}

TEST_F(SpriteFrameCacheTest, TextureNamesOutsideTheSheetFolderAreRefused) {
    // The file exists both inside and above the sheet's folder, so the refused names that reach
    // the outer one fail because of where it lies, not because it is missing.
    ASSERT_TRUE(writePng(dir + "sub/x.png", 8, 8, solid(Color4B(255, 255, 255, 255))));
    ASSERT_TRUE(writePng(dir + "x.png", 8, 8, solid(Color4B(255, 255, 255, 255))));
    const std::string frame =
        str("frame", "{{0,0},{4,4}}") + str("offset", "{0,0}") + str("sourceSize", "{4,4}");
    // In "a/../../x.png" the path goes one folder down and two up, so it ends above the sheet's
    // folder even though it does not start with dots.
    const std::string refused[] = {dir + "x.png", "../x.png", "a/../../x.png", "..", "/etc/passwd"};
    for (const std::string& name : refused) {
        writeText(dir + "sub/s.plist", sheet(dict("f.png", frame), meta(1, name)));
        // A fresh capture in each pass makes the count belong to one name.
        LogCapture log;
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sub/s.plist");
        EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameCount(), 0u) << name;
        EXPECT_EQ(log.count("outside its folder"), 1u) << name;
    }
    // A name below the sheet's folder is fine, and so is one with dots that are not "..".
    writeText(dir + "sub/s.plist", sheet(dict("f.png", frame), meta(1, "./x.png")));
    // The same sheet path was refused in every pass above and now loads, so a refusal does not
    // mark a sheet as loaded.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sub/s.plist");
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("f.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, UnknownFormatAddsNothing) {
    ASSERT_TRUE(writePng(dir + "odd.png", 8, 8, solid(Color4B(255, 255, 255, 255))));
    // Formats 0 to 3 are covered above; 4 is the first number past them, and the log must name it.
    writeText(dir + "odd.plist", sheet(dict("f.png", str("frame", "{{0,0},{4,4}}")), meta(4)));
    LogCapture log;
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("odd.plist");
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("f.png"), nullptr);
    EXPECT_EQ(log.count("format 4"), 1u);
}

TEST_F(SpriteFrameCacheTest, MeshFramesBuildTheirTriangles) {
    ASSERT_TRUE(writePng(dir + "mesh.png", 64, 64, solid(Color4B(255, 255, 255, 255))));
    // Vertices and texture coordinates are lists of x y pairs, and the triangle list indexes those
    // pairs.
    const std::string frame = str("spriteSize", "{10,10}") + str("spriteSourceSize", "{10,10}") +
                              str("textureRect", "{{0,0},{10,10}}") + str("vertices", "0 0 10 0 10 10") +
                              str("verticesUV", "0 0 10 0 10 10") + str("triangles", "0 1 2");
    // The 64 x 64 size in the metadata is what the pixel coordinates are divided by: 10 becomes 10
    // / 64 = 0.15625.
    writeText(dir + "mesh.plist", sheet(dict("tri.png", frame), meta(3, "", "{64,64}")));
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("mesh.plist");
    SpriteFrame* tri = SpriteFrameCache::getInstance()->getSpriteFrameByName("tri.png");
    ASSERT_NE(tri, nullptr);
    ASSERT_TRUE(tri->hasPolygonInfo());
    const Triangles& t = tri->getPolygonInfo().triangles;
    ASSERT_EQ(t.vertexCount, 3);
    ASSERT_EQ(t.indexCount, 3);
    // The sheet counts y downwards and the mesh upwards, so y is flipped within the height of 10:
    // (0, 0) becomes (0, 10), and (10, 10) becomes (10, 0). The texture coordinates are not
    // flipped.
    const Vec3 positions[3] = {Vec3(0, 10, 0), Vec3(10, 10, 0), Vec3(10, 0, 0)};
    const Tex2F uvs[3] = {Tex2F(0, 0), Tex2F(10 / 64.0f, 0), Tex2F(10 / 64.0f, 10 / 64.0f)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.vertices[i].vertices, positions[i]) << i;
        EXPECT_FLOAT_EQ(t.vertices[i].texCoords.u, uvs[i].u) << i;
        EXPECT_FLOAT_EQ(t.vertices[i].texCoords.v, uvs[i].v) << i;
        EXPECT_EQ(t.vertices[i].colors, Color4B(255, 255, 255, 255)) << i;
        EXPECT_EQ(t.indices[i], i);
    }
    EXPECT_EQ(tri->getPolygonInfo().rect, Rect(0, 0, 10, 10));

    // A sprite showing the frame draws the mesh, with its own copy of it.
    Sprite* sprite = Sprite::createWithSpriteFrame(tri);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getPolygonInfo().triangles.vertexCount, 3);
    // Different vertex memory shows that the sprite does not write into the mesh held by the
    // shared frame.
    EXPECT_NE(sprite->getPolygonInfo().triangles.vertices, t.vertices);
}

TEST_F(SpriteFrameCacheTest, BrokenMeshesFallBackToTheQuad) {
    ASSERT_TRUE(writePng(dir + "mesh.png", 64, 64, solid(Color4B(255, 255, 255, 255))));
    // Each case breaks one rule of a three-vertex mesh: indices must lie in 0 to 2, both
    // coordinate lists must pair up and match in length, and indices must come in threes.
    struct Case {
        const char* what;
        const char* vertices;
        const char* uvs;
        const char* triangles;
    } cases[] = {
        {"index past the vertices", "0 0 10 0 10 10", "0 0 10 0 10 10", "0 1 3"},
        {"negative index", "0 0 10 0 10 10", "0 0 10 0 10 10", "0 -1 2"},
        {"fewer coordinates than vertices", "0 0 10 0 10 10", "0 0 10 0", "0 1 2"},
        {"odd coordinate count", "0 0 10 0 10", "0 0 10 0 10", "0 1 2"},
        {"part of a triangle", "0 0 10 0 10 10", "0 0 10 0 10 10", "0 1"},
    };
    std::string frames;
    // All cases go into one sheet as f0, f1 and so on, which also shows that a broken mesh does
    // not stop the frames after it.
    for (size_t i = 0; i < std::size(cases); ++i) {
        frames += dict("f" + std::to_string(i),
                       str("spriteSize", "{10,10}") + str("spriteSourceSize", "{10,10}") +
                           str("textureRect", "{{0,0},{10,10}}") + str("vertices", cases[i].vertices) +
                           str("verticesUV", cases[i].uvs) + str("triangles", cases[i].triangles));
    }
    writeText(dir + "broken.plist", sheet(frames, meta(3, "mesh.png", "{64,64}")));
    LogCapture log;
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("broken.plist");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName("f" + std::to_string(i));
        ASSERT_NE(f, nullptr) << cases[i].what;
        // The frame itself survives and is drawn as a plain rectangle; the mesh alone is dropped,
        // with one log line per frame.
        EXPECT_FALSE(f->hasPolygonInfo()) << cases[i].what;
    }
    EXPECT_EQ(log.count("broken mesh"), std::size(cases));
}

TEST_F(SpriteFrameCacheTest, NinePatchFramesRecordTheirInsets) {
    // Frame "btn.9.png" at (0, 0, 12, 12): markers in its top row (x 4..7) and left column (y 3..8).
    ASSERT_TRUE(writePng(dir + "np.png", 16, 16, [](int x, int y) {
        // The markers sit in the outermost row and column of the frame, in opaque black; the rest
        // is opaque grey, so colour and not alpha sets them apart.
        const bool marker = (y == 0 && x >= 4 && x <= 7) || (x == 0 && y >= 3 && y <= 8);
        return marker ? Color4B(0, 0, 0, 255) : Color4B(200, 200, 200, 255);
    }));
    const std::string frame =
        str("frame", "{{0,0},{12,12}}") + str("offset", "{0,0}") + str("sourceSize", "{12,12}");
    // Both names cover the same pixels, so what differs between the two frames is the ".9.png"
    // ending.
    writeText(dir + "np.plist", sheet(dict("btn.9.png", frame) + dict("plain.png", frame), meta(1)));
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("np.plist");
    SpriteFrame* button = SpriteFrameCache::getInstance()->getSpriteFrameByName("btn.9.png");
    ASSERT_NE(button, nullptr);
    Texture2D* texture = button->getTexture();
    // The insets are kept by the texture and asked for by frame, since one sheet can hold several
    // such frames. The check is that they are not zero, without fixing their values.
    ASSERT_TRUE(texture->hasNinePatchInfo());
    EXPECT_NE(texture->getSpriteFrameCapInset(button), Rect::ZERO);
}

TEST(SpriteFrameCacheIntegers, SplitOnSingleSpaces) {
    // Every space ends a piece, so the double space leaves an empty piece that reads as 0, and
    // empty text is one such piece. Text that does not start with a number gives 0, "12abc" gives
    // its leading 12, and a value too large for an int stops at 2147483647.
    struct Case {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"1 2  3", {1, 2, 0, 3}},
        {"", {0}},
        {"x7 -4 12abc", {0, -4, 12}},
        {"99999999999", {2147483647}},
    };
    for (const Case& c : cases) {
        // The vector starts with a stray 42 to show that the call replaces old contents and does
        // not append to them.
        std::vector<int> out = {42};
        SpriteFrameCache::splitIntegers(c.text, &out);
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
    }
}

}  // namespace ge2d::test
