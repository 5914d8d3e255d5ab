// Bitmap fonts: the text and binary control files, their failures, kerning and the atlas
// they build.

#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "core/files/FileUtils.h"

namespace ge2d::test {

using BitmapFont = TextGLTest;

namespace {

// Writes small font control files into the fixture's folder, loads them by bare name and checks
// what was parsed. Later tests follow the same path further: an atlas is built from the
// configuration and its image, and then kerning and label layout are read from the atlas's font.
// The sample text here, two characters and one kerning pair, serves three of the tests. A loaded
// configuration may be cached by name, so files either get names of their own or the cache is
// purged before a name is reused. Atlases are counted and go back once for each getter call.
const char* const kTextFont =
    "info face=\"t\" size=20 padding=1,2,3,4 spacing=1,1\n"
    "common lineHeight=26 base=20 scaleW=32 scaleH=32 pages=1\n"
    "page id=0 file=\"glyphs.png\"\n"
    "chars count=2\n"
    "char id=65 x=2 y=4 width=10 height=12 xoffset=1 yoffset=3 xadvance=11 page=0 chnl=15\n"
    "char id=86 x=14 y=6 width=8 height=12 xoffset=0 yoffset=3 xadvance=9 page=0 chnl=15\n"
    "kerning first=65 second=86 amount=-2\n";

// Copies the text one character at a time and puts the given end in place of each newline, so one
// sample serves both line-end forms. With "\r\n" the text grows by one byte a line.
std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
}

}  // namespace

TEST_F(BitmapFont, TextFormParsesWithEitherLineEnd) {
    ASSERT_TRUE(writePng(dir + "glyphs.png", 32, 32, solid(Color4B(255, 255, 255, 255))));
    for (const char* end : {"\n", "\r\n"}) {
        // For "\n" the second character is the terminating zero, which picks "-lf"; for "\r\n" it
        // is the newline, which picks "-crlf". Two names keep the second pass from being answered
        // with the first pass's configuration.
        const std::string name = std::string("font") + (end[1] ? "-crlf" : "-lf") + ".fnt";
        writeText(dir + name, withLineEnds(kTextFont, end));
        BMFontConfiguration* config = loadBMFontConfiguration(name);
        ASSERT_NE(config, nullptr) << name;
        EXPECT_EQ(config->getCommonHeight(), 26) << name;
        // The four padding numbers run clockwise from the top, so 1,2,3,4 gives top 1 and left 4.
        EXPECT_EQ(config->getPadding().top, 1);
        EXPECT_EQ(config->getPadding().left, 4);
        ASSERT_EQ(config->getFontDefs().size(), 2u) << name;
        const BMFontDef& a = config->getFontDefs()[0];
        EXPECT_EQ(a.charID, 65u);
        EXPECT_EQ(a.rect, Rect(2, 4, 10, 12));
        EXPECT_EQ(a.xAdvance, 11);
        EXPECT_EQ(config->getAtlasName(), "glyphs.png") << "the image name ends at its quote, not at the \\r";
        // The pair is packed into one number with the first character in the upper 16 bits:
        // 4259840 + 86 = 4259926. The order matters, since 86 followed by 65 would be 5636161.
        ASSERT_EQ(config->getKerning().count(4259926u), 1u) << "65 * 65536 + 86";
        EXPECT_EQ(config->getKerning().at(4259926u), -2);
    }
}

TEST_F(BitmapFont, TextFormLosesAnUnterminatedLastLineAndSkipsIncompleteLines) {
    // The fields before the padding take 56 characters, so xadvance starts at offset 656, well
    // past the cut at 511. The line then counts as incomplete, and character 90 must not appear.
    const std::string longLine =
        "char id=90 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 " + std::string(600, ' ') + "xadvance=5\n";
    // Character 67 has all its fields and is lost only because no newline follows it. The other
    // added lines end properly but each lacks something the parser needs.
    writeText(dir + "odd.fnt",
              std::string(kTextFont) +
                  "char id=70 x=1 y=1 width=1 xoffset=0 yoffset=0 xadvance=5\n"  // no height=
                  "kerning first=70 amount=3\n"                                  // no second=
                  + longLine +                                                   // cut at 511
                  "char id=67 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=5");
    BMFontConfiguration* config = loadBMFontConfiguration("odd.fnt");
    ASSERT_NE(config, nullptr);
    const std::set<uint32_t> expected = {65, 86};
    // None of 70, 90 and 67 got in, and the sound lines before them were kept: a bad line costs
    // only itself, not the whole file.
    EXPECT_EQ(config->getCharacterSet(), expected);
    EXPECT_EQ(config->getKerning().size(), 1u);
}

TEST_F(BitmapFont, BinaryFormReadsEveryBlock) {
    ASSERT_TRUE(writePng(dir + "glyphs.png", 32, 32, solid(Color4B(255, 255, 255, 255))));
    BinaryFnt fnt;
    fnt.info(1, 2, 3, 4).common(30).page("glyphs.png");
    // The fields are code, x, y, width, height, x offset, y offset and advance. One y offset is
    // negative and one code lies far outside Latin, so sign and code width are both exercised.
    fnt.chars(
        {{65, 2, 4, 10, 12, 1, -3, 11}, {86, 14, 6, 8, 12, 0, 3, 9}, {0x4E2D, 0, 16, 16, 16, 0, 0, 17}});
    // The first two pairs mirror each other with different amounts, so a reader that swapped first
    // and second would return -1 instead of -2 below.
    fnt.kernings({{65, 86, -2}, {86, 65, -1}, {65, 65, 4}});
    BinaryFnt::write(dir + "bin.fnt", fnt.bytes());
    BMFontConfiguration* config = loadBMFontConfiguration("bin.fnt");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getCommonHeight(), 30);
    EXPECT_EQ(config->getPadding().right, 2);
    EXPECT_EQ(config->getCharacterSet().size(), 3u);
    EXPECT_EQ(config->getFontDefs()[0].yOffset, -3);
    EXPECT_EQ(config->getKerning().size(), 3u);
    EXPECT_EQ(config->getKerning().at(4259926u), -2);
    EXPECT_EQ(config->getAtlasName(), "glyphs.png") << "beside the font, found on the search path";

    // Just the header: a configuration without characters, so no atlas.
    BinaryFnt::write(dir + "empty.fnt", BinaryFnt().bytes());
    BMFontConfiguration* empty = loadBMFontConfiguration("empty.fnt");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getCharacterSet().empty());
}

TEST_F(BitmapFont, BadFilesGiveNoConfigurationAndALogLine) {
    BinaryFnt whole;
    whole.common(30).page("glyphs.png").chars({{65, 2, 4, 10, 12, 1, 3, 11}}).kernings({{65, 86, -2}});
    std::vector<uint8_t> oversized = whole.bytes();
    // Four bytes of file header and one byte of block type come first, so index 5 is the low byte
    // of the first block's size: 15 becomes 255.
    oversized[5] = 0xFF;  // the first block claims far more than the file holds
    // The cut at 4 + 5 + 15 + 2 = 26 bytes keeps the file header, the whole common block with its
    // 5-byte header, and two bytes of the next block's header. The cut three bytes from the end
    // falls inside the last block, the kernings.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"two bytes", {'i', 'n'}},
        {"first byte zero", {0, 'i', 'n', 'f', 'o', '\n'}},
        {"cut inside a block", whole.truncated(whole.bytes().size() - 3)},
        {"cut inside a block header", whole.truncated(4 + 5 + 15 + 2)},
        {"block larger than the file", oversized},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "bad" + std::to_string(n++) + ".fnt";
        BinaryFnt::write(dir + name, c.bytes);
        // Made anew for each case, so the count below covers a single load: exactly one line per
        // failure, neither silence nor repeats.
        LogCapture log;
        EXPECT_EQ(loadBMFontConfiguration(name), nullptr) << c.what;
        EXPECT_EQ(log.count("FONT:"), 1u) << c.what;
    }
    EXPECT_EQ(loadBMFontConfiguration("no-such.fnt"), nullptr);
}

TEST_F(BitmapFont, ImageNamesOutsideTheFontsFolderAreRefused) {
    // An absolute path, a plain climb, a climb hidden behind a folder (one step in, two steps out)
    // and a climb written with a backslash.
    for (const char* name : {"/etc/passwd", "../secret.png", "a/../../b.png", "..\\b.png"}) {
        writeText(dir + "escape.fnt",
                  "common lineHeight=26 base=20 scaleW=32 scaleH=32 pages=1\n"
                  "page id=0 file=\"" +
                      std::string(name) +
                      "\"\n"
                      "char id=65 x=2 y=4 width=10 height=12 xoffset=1 yoffset=3 xadvance=11\n");
        // The same file name is rewritten on each pass, so without the purge a later pass could be
        // checked against an earlier image name.
        FontFNT::purgeCachedData();
        LogCapture log;
        BMFontConfiguration* config = loadBMFontConfiguration("escape.fnt");
        // The refusal concerns the image name alone: the configuration still loads, with an empty
        // atlas name, and it is the label that then cannot be made.
        ASSERT_NE(config, nullptr);
        EXPECT_TRUE(config->getAtlasName().empty()) << name;
        EXPECT_EQ(log.count("refused"), 1u) << name;
        EXPECT_EQ(Label::createWithBMFont("escape.fnt", "A"), nullptr) << name;
    }
}

TEST_F(BitmapFont, AtlasTakesTheImageOffsetInPointsAndSharesOneKey) {
    ASSERT_TRUE(writePng(dir + "glyphs.png", 32, 32, solid(Color4B(255, 255, 255, 255))));
    writeText(dir + "font.fnt", kTextFont);
    director->setContentScaleFactor(2.0f);
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT("font.fnt", Vec2(4, 6));
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition a;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'A', a));
    // Pixels are divided by the content scale of 2, the offset as well: U is 2/2 + 4/2 = 3 and V
    // is 4/2 + 6/2 = 5.
    EXPECT_FLOAT_EQ(a.U, 2 / 2.0f + 2);
    EXPECT_FLOAT_EQ(a.V, 4 / 2.0f + 3);
    EXPECT_FLOAT_EQ(a.width, 5);
    // The advance and the line height keep the file's numbers, 11 and 26, while the glyph's box is
    // halved.
    EXPECT_EQ(a.xAdvance, 11);
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), 26);
    ASSERT_NE(atlas->getTexture(0), nullptr);
    // Another offset, the same key: the first atlas comes back.
    FontAtlas* again = FontAtlasCache::getFontAtlasFNT("font.fnt", Vec2(0, 0));
    EXPECT_EQ(again, atlas);
    EXPECT_TRUE(FontAtlasCache::hasKey("font.fnt0.00"));
    // Both pointers are the same atlas, but each getter call took a reference, so two releases are
    // needed before the key goes.
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(again));
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    EXPECT_FALSE(FontAtlasCache::hasKey("font.fnt0.00"));

    auto* font = FontFNT::create("font.fnt");
    ASSERT_NE(font, nullptr);
    const std::vector<int> kernings = font->getHorizontalKerningForTextUTF16(u"AVA");
    // Each entry is the kerning against the character before it. The first has none before it, and
    // the pair V, A is not in the file, so only the middle entry is -2.
    EXPECT_EQ(kernings, (std::vector<int>{0, -2, 0}));
}

TEST_F(BitmapFont, GeneratedFontLaysOutWithItsKerning) {
    const std::string fnt = builtFile("test-fonts/latin24.fnt");
    Label* label = Label::createWithBMFont(fnt, "AV");
    ASSERT_NE(label, nullptr);
    auto* font = dynamic_cast<FontFNT*>(label->getFontAtlas()->getFont());
    ASSERT_NE(font, nullptr);
    const int kerning = font->getHorizontalKerningForChars('A', 'V');
    EXPECT_LT(kerning, 0) << "the tool writes the face's kerning pairs";
    FontLetterDefinition a, v;
    ASSERT_TRUE(label->getFontAtlas()->getLetterDefinitionForChar('A', a));
    ASSERT_TRUE(label->getFontAtlas()->getLetterDefinitionForChar('V', v));
    // The returned size is not used; the call comes first so that the text is laid out before its
    // letter positions are read.
    label->getContentSize();
    const auto& info = label->getLettersInfo();
    // A letter's position includes its own x offset, so the distance is the advance plus kerning,
    // plus V's offset, less A's. With the sample font's numbers that would be 11 - 2 + 0 - 1 = 8.
    EXPECT_FLOAT_EQ(info[1].positionX - info[0].positionX, a.xAdvance + kerning + v.offsetX - a.offsetX);
}

}  // namespace ge2d::test
