// Character maps as fonts and the atlas label.

#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "renderer/TextureAtlas.h"
#include "text/FontCharMap.h"
#include "text/LabelAtlas.h"

namespace ge2d::test {

using CharMap = TextGLTest;
using LabelAtlasTest = TextGLTest;

// Cuts an image into equal cells, gives them consecutive character codes from a chosen first one,
// and checks where each character lands. The first tests reach the grid through the atlas cache
// and through labels made from a plist or from direct arguments. The later ones use LabelAtlas,
// which turns the bytes of its string straight into textured quads and keeps them in a texture
// atlas that grows with the text. The images are solid white, because only positions and sizes are
// checked, never pixels.
TEST_F(CharMap, GridCellsHoldConsecutiveCharactersRowByRow) {
    ASSERT_TRUE(writePng(dir + "digits.png", 128, 64, solid(Color4B(255, 255, 255, 255))));
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMapFromFile("digits.png", 16, 32, '0');
    ASSERT_NE(atlas, nullptr);
    // 128 / 16 = 8 columns and 64 / 32 = 2 rows make 16 cells, holding codes 48 ('0') to 63 ('?').
    EXPECT_EQ(atlas->getLetterDefinitions().size(), 16u);
    // The four corners of the grid: '7' ends the first row at 7 * 16 = 112, and '8' starts the
    // second at v = 32.
    struct Case {
        char16_t c;
        float u, v;
    } cases[] = {{u'0', 0, 0}, {u'7', 112, 0}, {u'8', 0, 32}, {u'?', 112, 32}};
    for (const Case& c : cases) {
        FontLetterDefinition def;
        ASSERT_TRUE(atlas->getLetterDefinitionForChar(c.c, def)) << static_cast<char>(c.c);
        EXPECT_EQ(def.U, c.u) << static_cast<char>(c.c);
        EXPECT_EQ(def.V, c.v) << static_cast<char>(c.c);
        EXPECT_EQ(def.xAdvance, 16);
    }
    FontLetterDefinition none;
    // '@' is code 64, the first one past the last cell, so it has no definition.
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'@', none));
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), 32);
    FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(CharMap, PlistNeedsPositiveCellsAndItsImage) {
    ASSERT_TRUE(writePng(dir + "maps/digits.png", 128, 64, solid(Color4B(255, 255, 255, 255))));
    // Wraps the given keys in the smallest complete plist, so the cases below differ only in their
    // keys.
    auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
               "</dict></plist>\n";
    };
    // The image is named without its folder, though both files lie in maps/: the name is resolved
    // beside the plist. Code 48 is '0'.
    writeText(dir + "maps/good.plist", plist("<key>textureFilename</key><string>digits.png</string>"
                                             "<key>itemWidth</key><integer>16</integer>"
                                             "<key>itemHeight</key><integer>32</integer>"
                                             "<key>firstChar</key><integer>48</integer>"));
    // This file and the next two each spoil one thing: no width, a height of zero, an image that
    // does not exist.
    writeText(dir + "maps/nowidth.plist", plist("<key>textureFilename</key><string>digits.png</string>"
                                                "<key>itemHeight</key><integer>32</integer>"));
    writeText(dir + "maps/zeroheight.plist", plist("<key>textureFilename</key><string>digits.png</string>"
                                                   "<key>itemWidth</key><integer>16</integer>"
                                                   "<key>itemHeight</key><integer>0</integer>"));
    writeText(dir + "maps/noimage.plist", plist("<key>textureFilename</key><string>gone.png</string>"
                                                "<key>itemWidth</key><integer>16</integer>"
                                                "<key>itemHeight</key><integer>32</integer>"));
    Label* good = Label::createWithCharMapPlist("maps/good.plist");
    ASSERT_NE(good, nullptr);
    good->setString("0?");
    // Two cells side by side: 2 * 16 wide and one row of 32 high. '?' is the last cell, so the
    // whole grid was mapped.
    EXPECT_EQ(good->getContentSize(), Size(32, 32));
    for (const char* bad : {"maps/nowidth.plist", "maps/zeroheight.plist", "maps/noimage.plist"}) {
        LogCapture log;
        EXPECT_EQ(Label::createWithCharMapPlist(bad), nullptr) << bad;
        // At least one line rather than exactly one, as a failure may be reported at more than one
        // step.
        EXPECT_GE(log.count("FONT:"), 1u) << bad;
    }
    EXPECT_EQ(Label::createWithCharMap("maps/digits.png", 0, 32, '0'), nullptr);
}

TEST_F(LabelAtlasTest, QuadsComeFromTheGridAndBytesBelowTheFirstWrap) {
    Texture2D* texture = makeTexture(120, 64, solid(Color4B(255, 255, 255, 255)));
    LabelAtlas* label = LabelAtlas::create();
    ASSERT_TRUE(label->initWithString("abc", texture, 12, 32, 'a'));
    EXPECT_EQ(label->getContentSize(), Size(36, 32));
    const V3F_C4B_T2F_Quad* quads = label->getTextureAtlas()->getQuads();
    // 'b' is one past the first character 'a', so it takes column 1 of the 120 / 12 = 10 columns,
    // and u is 0.1.
    EXPECT_FLOAT_EQ(quads[1].tl.texCoords.u, 12.0f / 120);
    EXPECT_FLOAT_EQ(quads[2].br.vertices.x, 36);
    // Vertices run upwards from the label's bottom edge, so the top of a quad lies at the cell
    // height, 32.
    EXPECT_FLOAT_EQ(quads[2].tl.vertices.y, 32);

    // First character '.', byte '-': code 255, column 255 % 10, row 25, beyond the grid.
    LabelAtlas* wrap = LabelAtlas::create();
    // '-' is 45 and '.' is 46; the difference of -1 wraps to 255 in an unsigned byte. The text is
    // still accepted, with u = 0.5 and v = 12.5, far outside the texture's 0 to 1.
    ASSERT_TRUE(wrap->initWithString("-", texture, 12, 32, '.'));
    const V3F_C4B_T2F_Quad& q = wrap->getTextureAtlas()->getQuads()[0];
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 5 * 12.0f / 120);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, 25 * 32.0f / 64);
}

TEST_F(LabelAtlasTest, LongerTextsGrowTheAtlasShorterOnesDrawLess) {
    Texture2D* texture = makeTexture(120, 64, solid(Color4B(255, 255, 255, 255)));
    LabelAtlas* label = LabelAtlas::create();
    ASSERT_TRUE(label->initWithString("ab", texture, 12, 32, 'a'));
    // The atlas starts with room for exactly the first text. Longer texts raise the capacity, and
    // shorter ones leave it and lower only the number of quads drawn.
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 2);
    label->setString("abcde");
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 5);
    EXPECT_EQ(label->getQuadsToDraw(), 5);
    label->setString("a");
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 5);
    EXPECT_EQ(label->getQuadsToDraw(), 1);
    EXPECT_EQ(label->getString(), "a");
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = -1, Label = 'a'>");

    LabelAtlas* bad = LabelAtlas::create();
    LogCapture log;
    EXPECT_FALSE(bad->initWithString("ab", texture, 12, 0, 'a'));
    EXPECT_FALSE(bad->initWithString("ab", texture, -1, 32, 'a'));
    // One line for the zero height and one for the negative width; both calls fail although the
    // texture itself is usable.
    EXPECT_EQ(log.count("LABEL:"), 2u);
}

}  // namespace ge2d::test
