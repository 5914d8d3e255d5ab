// TrueType fonts through FreeType: sizes and outlines at a content scale, the pre-rendered
// glyph sets, kerning, outlined glyphs, distance maps, a face with only a GB2312 map, the
// fallback faces (shared, their sizes, their failures, their thread) and the missing glyph.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "TextTestSupport.h"
#include "core/files/FileUtils.h"
#include "core/files/FilesConfig.h"
#include "core/util/Utf8.h"
#include "support/AssertCatcher.h"
#include "support/ChildRun.h"
#include "support/FaceProbes.h"

namespace ge2d::test {

using FreeTypeFont = TextGLTest;

namespace {
struct FontRef {
    FontFreeType* font;
    explicit FontRef(FontFreeType* f) : font(f) {}
    ~FontRef() {
        if (font) font->release();
    }
};
}  // namespace

TEST_F(FreeTypeFont, SizeAndOutlineFollowTheContentScale) {
    director->setContentScaleFactor(2.0f);
    FontRef plain(FontFreeType::create(gameFont("arlrdbd.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 0));
    ASSERT_NE(plain.font, nullptr);
    EXPECT_EQ(plain.font->getFace()->size->metrics.x_ppem, 48) << "3072 in 26.6 units";
    EXPECT_EQ(plain.font->getStrokerRadius(), 0);
    FontRef outlined(
        FontFreeType::create(gameFont("arlrdbd.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 2));
    ASSERT_NE(outlined.font, nullptr);
    EXPECT_EQ(outlined.font->getStrokerRadius(), 256);
    EXPECT_FLOAT_EQ(outlined.font->getOutlineSize(), 4);
}

TEST_F(FreeTypeFont, GlyphCollectionsPreRenderTheirCharacters) {
    struct Case {
        GlyphCollection glyphs;
        size_t count;
    } cases[] = {{GlyphCollection::PRINTABLE_ASCII, 95},
                 {GlyphCollection::LATIN1, 189},
                 {GlyphCollection::DYNAMIC, 0}};
    for (const Case& c : cases) {
        FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig(gameFont("arlrdbd.ttf"), 14, c.glyphs));
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->getLetterDefinitions().size(), c.count) << static_cast<int>(c.glyphs);
        FontAtlasCache::releaseFontAtlas(atlas);
    }
    EXPECT_EQ(FontFreeType::glyphCollectionText(GlyphCollection::LATIN1, "").size(), 283u) << "UTF-8 bytes";
}

TEST_F(FreeTypeFont, KerningComesFromTheLatinFaceOnly) {
    FontRef latin(FontFreeType::create(gameFont("arlrdbd.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 0));
    FontRef chinese(
        FontFreeType::create(gameFont("tecuyuanti.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 0));
    ASSERT_NE(latin.font, nullptr);
    ASSERT_NE(chinese.font, nullptr);
    const std::vector<int> av = latin.font->getHorizontalKerningForTextUTF16(u"AVA");
    ASSERT_EQ(av.size(), 3u);
    EXPECT_EQ(av[0], 0);
    EXPECT_LT(av[1], 0);
    EXPECT_EQ(chinese.font->getHorizontalKerningForTextUTF16(u"AV中文"), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(latin.font->getHorizontalKerningForTextUTF16(u"").empty());
}

// The game's Chinese face is cut at build time from the whole collection it ships loose as
// the system font's fallback: every character of both language tables draws from it exactly
// as from the collection (image, box and advance, plain and outlined), at the same line
// height, and a character outside the tables is not in it.
TEST_F(FreeTypeFont, CutChineseFaceDrawsEveryTableCharacterAsTheWholeCollection) {
    const std::string whole = builtFile("bin/res/system_cjk.ttc");
    std::u16string characters;  // the tables hold no character past the first plane
    for (const char* table : {"chinese.csv", "chinese_cnt.csv"}) {
        const std::string path = std::string(GE_SOURCE_DIR) + "/assets/gamedata/lang/" + table;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "cannot read " << path;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::u16string decoded;
        ASSERT_TRUE(utf8ToUtf16(text, decoded)) << path;
        for (char16_t c : decoded) {
            if (c > 0x20 && characters.find(c) == std::u16string::npos) characters.push_back(c);
        }
    }
    ASSERT_GT(characters.size(), 500u);
    for (int outline : {0, 2}) {
        FontRef cut(FontFreeType::create(gameFont("tecuyuanti.ttf"), 24, GlyphCollection::DYNAMIC, "", false,
                                         outline));
        FontRef full(FontFreeType::create(whole, 24, GlyphCollection::DYNAMIC, "", false, outline));
        ASSERT_NE(cut.font, nullptr);
        ASSERT_NE(full.font, nullptr) << "missing " << whole << ": build the 'assets' target first";
        EXPECT_EQ(cut.font->getFontMaxHeight(), full.font->getFontMaxHeight());
        EXPECT_EQ(cut.font->getFontAscender(), full.font->getFontAscender());
        size_t differing = 0;
        for (char16_t c : characters) {
            long cw = 0, ch = 0, fw = 0, fh = 0;
            Rect cr, fr;
            int ca = 0, fa = 0;
            const unsigned char* ci = cut.font->getGlyphBitmap(c, cw, ch, cr, ca);
            std::vector<unsigned char> cutImage;
            if (ci) cutImage.assign(ci, ci + cw * ch * (outline ? 2 : 1));
            const unsigned char* fi = full.font->getGlyphBitmap(c, fw, fh, fr, fa);
            ASSERT_EQ(ci != nullptr, fi != nullptr) << "U+" << std::hex << static_cast<uint32_t>(c);
            const bool same = cw == fw && ch == fh && cr.equals(fr) && ca == fa &&
                              (!fi || std::equal(cutImage.begin(), cutImage.end(), fi));
            if (!same && ++differing <= 5)
                ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << " differs, outline "
                              << outline;
        }
        EXPECT_EQ(differing, 0u) << "of " << characters.size() << " characters, outline " << outline;
        EXPECT_EQ(FT_Get_Char_Index(cut.font->getFace(), U'\u9f98'), 0u) << "not in the tables";
        EXPECT_NE(FT_Get_Char_Index(full.font->getFace(), U'\u9f98'), 0u);
    }
}

TEST_F(FreeTypeFont, OutlinedGlyphsCarryOutlineAndFillChannels) {
    FontRef font(FontFreeType::create(gameFont("arlrdbd.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 2));
    ASSERT_NE(font.font, nullptr);
    long w = 0, h = 0;
    Rect rect;
    int advance = 0;
    const unsigned char* image = font.font->getGlyphBitmap('O', w, h, rect, advance);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(rect.size.width, w);
    // The stroke lies outside the fill: the outer column has outline and no fill, the
    // middle of the ring has fill.
    int outlineOnly = 0, fill = 0;
    for (long i = 0; i < w * h; ++i) {
        outlineOnly += image[2 * i] > 128 && image[2 * i + 1] == 0;
        fill += image[2 * i + 1] > 128;
    }
    EXPECT_GT(outlineOnly, 0);
    EXPECT_GT(fill, 0);

    // A blank glyph keeps its advance when outlined too: outlined text keeps its spaces.
    const unsigned char* space = font.font->getGlyphBitmap(' ', w, h, rect, advance);
    EXPECT_EQ(space, nullptr);
    EXPECT_GT(advance, 0);
}

namespace {

// How far an outlined glyph's two channels disagree: fill pixels the outline does not
// cover, and outline pixels farther than `reach` pixels from any fill.
struct OutlineFit {
    int fill = 0, uncovered = 0, stray = 0;
};

OutlineFit outlineFit(const unsigned char* image, long w, long h, int reach) {
    OutlineFit fit;
    auto fillAt = [&](long x, long y) { return image[2 * (y * w + x) + 1]; };
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            const unsigned char outline = image[2 * (y * w + x)];
            if (fillAt(x, y) > 128) {
                ++fit.fill;
                fit.uncovered += outline < 128;
            }
            if (outline <= 128) continue;
            bool near = false;
            for (long dy = -reach; dy <= reach && !near; ++dy) {
                for (long dx = -reach; dx <= reach && !near; ++dx) {
                    const long nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h && fillAt(nx, ny) > 0;
                }
            }
            fit.stray += !near;
        }
    }
    return fit;
}

}  // namespace

// An outlined glyph's outline is traced from the same face as its fill, also when the
// character comes from a fallback face (a name in another script on an outlined label):
// the outline covers the fill and lies within the stroke's width of it.
TEST_F(FreeTypeFont, OutlineSurroundsTheFillOfOwnAndFallbackCharacters) {
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({gameFont("arlrdbd.ttf"), builtFile("bin/res/system_cjk.ttc")});
    struct Case {
        const char* face;
        char32_t code;
        const char* what;
    } cases[] = {
        {"arlrdbd.ttf", U'O', "own face"},
        {"arlrdbd.ttf", U'\u9f8d', "from the Chinese collection"},
        {"arlrdbd.ttf", U'\u9673', "from the Chinese collection"},
        {"tecuyuanti.ttf", U'\u00eb', "from the collection of the face's family"},
        {"tecuyuanti.ttf", U'\u0531', "from the Latin face"},
    };
    for (const Case& c : cases) {
        char code[16];
        std::snprintf(code, sizeof code, " U+%04X ", static_cast<unsigned>(c.code));
        SCOPED_TRACE(c.face + std::string(code) + c.what);
        FontRef font(FontFreeType::create(gameFont(c.face), 32, GlyphCollection::DYNAMIC, "", false, 2));
        ASSERT_NE(font.font, nullptr);
        long w = 0, h = 0;
        Rect rect;
        int advance = 0;
        const unsigned char* image = font.font->getGlyphBitmap(c.code, w, h, rect, advance);
        ASSERT_NE(image, nullptr);
        const OutlineFit fit = outlineFit(image, w, h, font.font->getStrokerRadius() / 64 + 2);
        EXPECT_GT(fit.fill, 20);
        EXPECT_EQ(fit.uncovered, 0) << "of " << fit.fill << " fill pixels, in a " << w << " x " << h
                                    << " image";
        EXPECT_EQ(fit.stray, 0) << "outline pixels away from the fill, in a " << w << " x " << h << " image";
    }
    FontFreeType::setFallbackFonts(before);
}

TEST_F(FreeTypeFont, DistanceMapCentresTheGlyphAndMarksItsEdge) {
    // A 4 x 4 solid square: inside above 128, outside below, the border of three pixels
    // on every side far outside.
    const std::vector<unsigned char> square(16, 255);
    const std::vector<unsigned char> map = makeDistanceMap(square.data(), 4, 4);
    ASSERT_EQ(map.size(), 100u);
    auto at = [&](int x, int y) { return static_cast<int>(map[static_cast<size_t>(y * 10 + x)]); };
    EXPECT_GT(at(4, 4), 128);
    EXPECT_GT(at(5, 5), 128);
    for (int i = 0; i < 10; ++i) {
        EXPECT_LT(at(i, 0), 128) << "top row " << i;
        EXPECT_LT(at(0, i), 128) << "left column " << i;
        EXPECT_LT(at(i, 9), 128) << "bottom row " << i;
        EXPECT_LT(at(9, i), 128) << "right column " << i;
    }
    // Symmetric: rows start at the same offset as columns.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(at(x, y), at(y, x)) << x << "," << y;
    EXPECT_TRUE(makeDistanceMap(nullptr, 0, 0).empty());
}

TEST_F(FreeTypeFont, Gb2312OnlyFaceRendersThroughIconv) {
    const std::string face = dir + "gb2312.ttf";
    const std::string script = std::string(GE_SOURCE_DIR) + "/tests/engine/text/make_gb2312_face.py";
    // Made from the whole collection the game ships loose (its own Chinese face is cut).
    const std::string command = "/usr/bin/python3 '" + script + "' '" + builtFile("bin/res/system_cjk.ttc") +
                                "' '" + face + "' '中文A' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "making the GB2312 face needs python3-fonttools (scripts/setup)";

    FontRef font(FontFreeType::create(face, 24, GlyphCollection::DYNAMIC, "", false, 0));
    ASSERT_NE(font.font, nullptr);
    EXPECT_EQ(font.font->getEncoding(), FT_ENCODING_GB2312);
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig(face, 24));
    ASSERT_NE(atlas, nullptr);
    ASSERT_TRUE(atlas->prepareLetterDefinitions(u"中文A"));
    for (char16_t c : std::u16string(u"中文A")) {
        FontLetterDefinition def;
        EXPECT_TRUE(atlas->getLetterDefinitionForChar(c, def)) << static_cast<int>(c);
        EXPECT_GT(def.width, 0) << "stored under the character, rendered from its GB2312 code";
    }
    FontAtlasCache::releaseFontAtlas(atlas);
}

// A face that cannot be read, opened or used (at the size asked) makes no font, with one log
// line that says why, and keeps none of its file's bytes.
TEST_F(FreeTypeFont, MissingOrBrokenFacesFailWithALogLine) {
    writeText(dir + "broken.ttf", "not a font at all");
    // No character map, and no glyph names FreeType could make one from.
    const std::string noMap = dir + "no_map.ttf";
    const std::string command = "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" +
                                gameFont("arlrdbd.ttf") +
                                "'); del f['cmap']; f['post'].formatType = 3.0; f.save('" + noMap + "')\"";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "making the face without a character map needs python3-fonttools";
    std::filesystem::copy_file(gameFont("arlrdbd.ttf"), dir + "latin.ttf");
    const struct {
        std::string path;
        float size;
        const char* told;
    } cases[] = {
        {dir + "absent.ttf", 24, "FONT: cannot read"},
        {dir + "broken.ttf", 24, "is not a face FreeType can open"},
        {noMap, 24, "has no usable character map"},
        // FreeType takes no size of 65,536 pixels or more.
        {dir + "latin.ttf", 70000, "cannot be set to size 70000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t held = FontFreeType::faceFileBytesHeld();
        LogCapture log;
        EXPECT_EQ(FontFreeType::create(c.path, c.size, GlyphCollection::DYNAMIC, "", false, 0), nullptr);
        EXPECT_EQ(log.count("FONT:"), 1u);
        EXPECT_EQ(log.count(c.told), 1u);
        EXPECT_EQ(FontFreeType::faceFileBytesHeld(), held) << "the bytes of a face that made no font kept";
        EXPECT_EQ(Label::createWithTTF("a", c.path, c.size), nullptr);
    }
}

// A font reads its fallback faces only at the first character it lacks, tells a face it
// cannot read once, and draws the character from the next face that has it; a shutdown
// of the library takes the fallback faces with the font's own.
TEST_F(FreeTypeFont, FallbackFacesAreReadAtTheFirstCharacterTheFontLacks) {
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({dir + "absent.ttf", builtFile("bin/res/system_cjk.ttc")});
    FontRef latin(FontFreeType::create(gameFont("arlrdbd.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 1));
    ASSERT_NE(latin.font, nullptr);
    long w = 0, h = 0;
    Rect rect;
    int advance = 0;
    LogCapture log;
    EXPECT_NE(latin.font->getGlyphBitmap(u'\u00eb', w, h, rect, advance), nullptr) << "its own face has it";
    // A line break in a label's text is no character any face draws.
    EXPECT_EQ(latin.font->getGlyphBitmap(u'\n', w, h, rect, advance), nullptr);
    EXPECT_EQ(log.count("FONT:"), 0u) << "no fallback read for a character the face has, nor for a control";
    for (const char16_t c : {u'\u9f8d', u'\u9673'}) {
        EXPECT_NE(latin.font->getGlyphBitmap(c, w, h, rect, advance), nullptr)
            << "outlined, from the collection";
        EXPECT_GT(advance, 20);
        EXPECT_STREQ(latin.font->faceForChar(c)->family_name, "WenQuanYi Micro Hei");
    }
    EXPECT_EQ(log.count("FONT: cannot read"), 1u) << "the missing face told once";
    FontFreeType::shutdownFreeType();
    EXPECT_EQ(latin.font->getGlyphBitmap(u'\u9f8d', w, h, rect, advance), nullptr) << "gone with the library";
    FontFreeType::setFallbackFonts(before);
}

// A character in no face draws the font's own missing glyph with its advance, outlined or
// not; a character that only marks or joins others (a control, a separator, the second half
// of a UTF-16 pair) takes no space.
TEST_F(FreeTypeFont, CharactersInNoFaceDrawTheMissingGlyph) {
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({gameFont("arlrdbd.ttf"), builtFile("bin/res/system_cjk.ttc")});
    struct Case {
        char32_t code;
        bool drawn;
        const char* what;
    } cases[] = {
        {0xE000, true, "a private-use character"},
        {0xD83D, true, "the first half of an emoji's UTF-16 pair"},
        {0xDE00, false, "the second half of the pair"},
        {0x180E, false, "a separator"},
        {u'\t', false, "a tab"},
    };
    for (const char* face : {"arlrdbd.ttf", "tecuyuanti.ttf"}) {
        for (int outline : {0, 2}) {
            FontRef font(
                FontFreeType::create(gameFont(face), 24, GlyphCollection::DYNAMIC, "", false, outline));
            ASSERT_NE(font.font, nullptr);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(face) + " outline " + std::to_string(outline) + ": " + c.what);
                long w = 0, h = 0;
                Rect rect;
                int advance = 0;
                const unsigned char* image = font.font->getGlyphBitmap(c.code, w, h, rect, advance);
                EXPECT_EQ(image != nullptr, c.drawn);
                EXPECT_EQ(advance > 0, c.drawn) << advance;
                const long bytes = image ? w * h * (outline ? 2 : 1) : 0;
                EXPECT_EQ(std::count_if(image, image + bytes, [](unsigned char v) { return v > 128; }) > 20,
                          c.drawn);
                EXPECT_EQ(font.font->fileForChar(c.code), gameFont(face)) << "the font's own face";
            }
        }
    }
    FontFreeType::setFallbackFonts(before);
}

// The characters that only mark or join others take no space from the first to the last
// code of each of their ranges, and the codes just outside draw the missing-glyph box: shown
// on a face of one letter, with no fallback, so every code is one no face has.
TEST_F(FreeTypeFont, CharactersThatOnlyMarkOthersTakeNoSpaceToTheEndsOfTheirRanges) {
    const std::string face = dir + "one_letter.ttf";
    const std::string command = "/usr/bin/python3 -m fontTools.subset '" + gameFont("arlrdbd.ttf") +
                                "' --unicodes=U+41 --notdef-outline --output-file='" + face + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "making the one-letter face needs python3-fonttools";
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({});
    // Each range's first and last code; the codes beside them are ordinary characters.
    const std::pair<char32_t, char32_t> ranges[] = {
        {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
        {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x206F}, {0x3164, 0x3164}, {0xDC00, 0xDFFF},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (int outline : {0, 2}) {
        FontRef font(FontFreeType::create(face, 24, GlyphCollection::DYNAMIC, "", false, outline));
        ASSERT_NE(font.font, nullptr);
        for (const auto& range : ranges) {
            const std::pair<char32_t, bool> cases[] = {{range.first - 1, true},
                                                       {range.first, false},
                                                       {range.second, false},
                                                       {range.second + 1, true}};
            for (const auto& [code, drawn] : cases) {
                if (code == 0xFFFFFFFF) continue;  // nothing comes before the first code
                char name[32];
                std::snprintf(name, sizeof name, "U+%04X outline %d", static_cast<unsigned>(code), outline);
                long w = 0, h = 0;
                Rect rect;
                int advance = 0;
                const unsigned char* image = font.font->getGlyphBitmap(code, w, h, rect, advance);
                EXPECT_EQ(image != nullptr, drawn) << name;
                EXPECT_EQ(advance > 0, drawn) << name << ": advance " << advance;
            }
        }
    }
    FontFreeType::setFallbackFonts(before);
}

// Each font draws from a shared face at a size of its own, which goes with the font: fonts
// made and released leave the face with the sizes it had.
TEST_F(FreeTypeFont, AFontsSizeOnASharedFaceGoesWithTheFont) {
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({builtFile("bin/res/system_cjk.ttc")});
    FontRef first(FontFreeType::create(gameFont("arlrdbd.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 0));
    ASSERT_NE(first.font, nullptr);
    FT_Face shared = first.font->faceForChar(U'\u9f8d');
    ASSERT_STREQ(shared->family_name, "WenQuanYi Micro Hei");
    const size_t sizes = sizesOn(shared);
    for (int i = 0; i < 20; ++i) {
        FontRef font(FontFreeType::create(gameFont("arlrdbd.ttf"), 10.0f + i, GlyphCollection::DYNAMIC, "",
                                          false, i % 2));
        ASSERT_NE(font.font, nullptr);
        EXPECT_EQ(font.font->faceForChar(U'\u9f8d'), shared) << "one face for every font";
        EXPECT_EQ(sizesOn(shared), sizes + 1);
    }
    EXPECT_EQ(sizesOn(shared), sizes) << "each released font's size went with it";
    FontFreeType::setFallbackFonts(before);
}

// A fallback that cannot be opened is told once, not once a font: fonts at other sizes skip
// it without reading it again. Once its name finds a file (the search paths changed), the
// next font opens it.
TEST_F(FreeTypeFont, AFallbackThatCannotBeOpenedIsToldOnce) {
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    const std::vector<std::string> searchPaths = FileUtils::getInstance()->getSearchPaths();
    writeText(dir + "broken.ttf", "not a font at all");
    writeText(dir + "empty.ttf", "");
    // Sparse: longer than a face file may be, on no disk.
    writeText(dir + "huge.ttc", "");
    std::filesystem::resize_file(dir + "huge.ttc", files::kMostLooseFileBytes + 1);
    const struct {
        std::string path;
        std::string told;
    } cases[] = {
        {dir + "absent.ttf", "FONT: cannot read"},
        {dir + "broken.ttf", "is not a face FreeType can open"},
        {dir + "empty.ttf", "is not a face FreeType can open"},
        {dir + "huge.ttc", "FONT: cannot read \"" + dir + "huge.ttc\" (it is longer than the " +
                               std::to_string(files::kMostLooseFileBytes) +
                               " bytes a face file may be: not read)"},
        {"found_later.ttf", "FONT: cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The Chinese face lacks the Armenian letter; the Latin face has it.
        FontFreeType::setFallbackFonts({c.path, gameFont("arlrdbd.ttf")});
        LogCapture log;
        for (float size : {20.0f, 28.0f, 40.0f}) {
            FontRef font(FontFreeType::create(gameFont("tecuyuanti.ttf"), size, GlyphCollection::DYNAMIC, "",
                                              false, 0));
            ASSERT_NE(font.font, nullptr);
            EXPECT_EQ(font.font->fileForChar(U'\u0531'), gameFont("arlrdbd.ttf"));
        }
        EXPECT_EQ(log.count("FONT:"), 1u);
        EXPECT_EQ(log.count(c.told), 1u);
    }
    std::filesystem::copy_file(gameFont("arlrdbd.ttf"), dir + "found_later.ttf");
    FileUtils::getInstance()->setSearchPaths({dir});
    FontRef font(
        FontFreeType::create(gameFont("tecuyuanti.ttf"), 20, GlyphCollection::DYNAMIC, "", false, 0));
    ASSERT_NE(font.font, nullptr);
    EXPECT_EQ(font.font->fileForChar(U'\u0531'), "found_later.ttf") << "opened once its name finds a file";
    FileUtils::getInstance()->setSearchPaths(searchPaths);
    FontFreeType::setFallbackFonts(before);
}

// What is no regular file at a fallback's name (a named pipe nobody writes to, a folder, a link
// to an endless device) is never read: the font falls back past it as past a missing face,
// told once with why. Each case runs in a child process, whose hang guard ends a read that
// waits on the pipe.
TEST_F(FreeTypeFont, AFallbackThatIsNoRegularFileIsPassedOverUnread) {
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    const std::string at = dir + "system_cjk.ttc";
    const std::string latin = gameFont("arlrdbd.ttf");
    const struct {
        const char* what;
        std::function<int()> make;
    } cases[] = {
        {"a named pipe", [&] { return ::mkfifo(at.c_str(), 0600); }},
        {"a folder", [&] { return ::mkdir(at.c_str(), 0755); }},
        {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", at.c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(at);
        ASSERT_EQ(c.make(), 0);
        FontFreeType::setFallbackFonts({at, latin});
        const auto [status, said] = runInChild(
            [&] {
                LogCapture log;
                FontFreeType* font = FontFreeType::create(gameFont("tecuyuanti.ttf"), 24,
                                                          GlyphCollection::DYNAMIC, "", false, 0);
                if (!font) return 1;
                // The Chinese face lacks the Armenian letter; the Latin face has it.
                const bool passed = font->fileForChar(U'\u0531') == latin;
                font->release();
                if (!passed) return 2;
                const bool told =
                    log.count("FONT: cannot read \"" + at + "\" (it is not a regular file)") == 1;
                return told && log.count("FONT:") == 1 ? 0 : 3;
            },
            120);
        EXPECT_EQ(status, 0) << "1: no font; 2: not passed over; 3: not told once with why; -1: it waited\n"
                             << said;
    }
    FontFreeType::setFallbackFonts(before);
}

// The library, the fonts and the shared faces are unguarded: a debug build stops their use on
// any thread but the one that started the library.
TEST_F(FreeTypeFont, FontsAndSharedFacesStayOnTheThreadThatStartedTheLibrary) {
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({builtFile("bin/res/system_cjk.ttc")});
    FontRef font(FontFreeType::create(gameFont("arlrdbd.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 0));
    ASSERT_NE(font.font, nullptr);
    ASSERT_NE(font.font->faceForChar(U'\u9f8d'), font.font->getFace()) << "the shared face open";
    const struct {
        const char* what;
        std::function<void()> use;
    } cases[] = {
        {"a font made",
         [] {
             FontRef other(
                 FontFreeType::create(gameFont("arlrdbd.ttf"), 30, GlyphCollection::DYNAMIC, "", false, 0));
         }},
        {"a character drawn from a shared face", [&] { font.font->faceForChar(U'\u9f8d'); }},
        {"a size of its own used", [] { SharedFaceSize(builtFile("bin/res/system_cjk.ttc")).use(20 * 64); }},
    };
    for (const auto& c : cases) {
        {
            AssertCatcher catcher;
            c.use();
            EXPECT_TRUE(catcher.messages().empty()) << c.what << " on the library's thread";
        }
        AssertCatcher catcher;
        std::thread(c.use).join();
        EXPECT_EQ(catcher.messages().empty(), !kAssertionsCompiledIn) << c.what << " on another thread";
        for (const std::string& message : catcher.messages())
            EXPECT_EQ(message, "FreeType fonts and shared faces are used on the engine thread only")
                << c.what;
    }
    // Once shut down, the library belongs to the next thread that starts it.
    FontFreeType::shutdownFreeType();
    AssertCatcher catcher;
    std::thread([&] {
        cases[0].use();
        FontFreeType::shutdownFreeType();
    }).join();
    EXPECT_TRUE(catcher.messages().empty());
    FontFreeType::setFallbackFonts(before);
}

namespace {
// The descriptors this process has open on `path`.
int descriptorsOn(const std::string& path) {
    int descriptors = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        descriptors += std::filesystem::read_symlink(fd.path(), error) == path;
    }
    return descriptors;
}
}  // namespace

// A fallback face is opened once a process and shared by every font at a size of each's own:
// the first character that needs it reads its file once, whole, keeping no descriptor of it;
// from then on no character, new or drawn again, makes a read call on it, and a font made
// after the first is gone (a screen closed and opened again) draws from the face already
// open, the same glyphs as a face of the untouched file, even with the file since cut short
// or taken away.
TEST_F(FreeTypeFont, AFallbackFaceFileIsReadOnceWholeAndThenDrawnFromMemory) {
    const std::string collection = dir + "collection.ttc";
    std::filesystem::copy_file(builtFile("bin/res/system_cjk.ttc"), collection);
    const auto fileSize = static_cast<long long>(std::filesystem::file_size(collection));
    ASSERT_TRUE(readsOfAFileAreCounted(collection, fileSize));
    FileReads reads({collection});
    std::ofstream(dir + "other.txt") << "not a face";
    ASSERT_TRUE(readCallsAreSeen(reads, collection, dir + "other.txt"));
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({collection});
    // The same characters from a face of its own of the untouched file, at the same size.
    FontRef untouched(FontFreeType::create(builtFile("bin/res/system_cjk.ttc"), 24, GlyphCollection::DYNAMIC,
                                           "", false, 0));
    ASSERT_NE(untouched.font, nullptr);
    const auto sameAsUntouched = [&](FontFreeType* font, char16_t c) {
        long w = 0, h = 0, uw = 0, uh = 0;
        Rect rect;
        int advance = 0;
        const unsigned char* image = font->getGlyphBitmap(c, w, h, rect, advance);
        if (!image) return ::testing::AssertionFailure() << "no image";
        const std::vector<unsigned char> drawn(image, image + w * h);
        const unsigned char* expected = untouched.font->getGlyphBitmap(c, uw, uh, rect, advance);
        if (!expected || uw != w || uh != h || !std::equal(drawn.begin(), drawn.end(), expected))
            return ::testing::AssertionFailure() << "not the untouched file's glyph";
        return ::testing::AssertionSuccess();
    };
    const std::u16string message =
        u"\u7b2c\u5341\u4e8c\u6ce2\u5df2\u6e05\u9664\uff0c\u83b7\u5f97\u4e09\u767e";
    LogCapture log;
    {
        FontRef first(
            FontFreeType::create(gameFont("arlrdbd.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 0));
        ASSERT_NE(first.font, nullptr);
        const size_t held = FontFreeType::faceFileBytesHeld();
        const long long read = bytesReadByTheProcess();
        EXPECT_TRUE(sameAsUntouched(first.font, u'\u9f8d'));
        EXPECT_GE(bytesReadByTheProcess() - read, fileSize) << "the collection read whole";
        EXPECT_EQ(FontFreeType::faceFileBytesHeld() - held, static_cast<size_t>(fileSize)) << "and kept";
        EXPECT_GE(reads.sinceLastLook(), 1);
        EXPECT_EQ(descriptorsOn(collection), 0) << "a descriptor of the collection left open";
        for (const char* pass : {"new", "again"}) {
            for (const char16_t c : message) EXPECT_TRUE(sameAsUntouched(first.font, c)) << pass;
            EXPECT_EQ(reads.sinceLastLook(), 0)
                << "read calls on the collection drawing the message " << pass;
        }
    }
    // What was read stays as it was: the characters drawn already and others never drawn.
    std::filesystem::resize_file(collection, 4096);
    FontRef small(FontFreeType::create(gameFont("arlrdbd.ttf"), 24, GlyphCollection::DYNAMIC, "", false, 0));
    ASSERT_NE(small.font, nullptr);
    for (const char16_t c : message + u"\u6625\u7720\u4e0d\u89c9\u6653")
        EXPECT_TRUE(sameAsUntouched(small.font, c)) << "with the file cut short";
    EXPECT_EQ(reads.sinceLastLook(), 0) << "read calls on the collection cut short";
    std::filesystem::remove(collection);
    FontRef large(
        FontFreeType::create(gameFont("tecuyuanti.ttf"), 48, GlyphCollection::DYNAMIC, "", false, 0));
    ASSERT_NE(large.font, nullptr);
    // In turns on the one face: each font draws at its own size.
    std::vector<long> widths;
    for (FontFreeType* font : {small.font, large.font, small.font}) {
        long w = 0, h = 0;
        Rect rect;
        int advance = 0;
        EXPECT_NE(font->getGlyphBitmap(u'\u9f8d', w, h, rect, advance), nullptr);
        EXPECT_EQ(font->fileForChar(u'\u9f8d'), collection);
        widths.push_back(w);
    }
    EXPECT_EQ(widths[0], widths[2]);
    EXPECT_NEAR(static_cast<double>(widths[1]) / static_cast<double>(widths[0]), 2.0, 0.2);
    EXPECT_EQ(log.count("FONT:"), 0u);
    FontFreeType::setFallbackFonts(before);
}

// A face file's bytes are held once whatever faces use them (fonts of its own at any size, the
// shared face of the same file), read once, and freed with the last face made from them: at
// the last such font's release, or with the shared face at the library's shutdown, which
// leaves nothing held, a live font's own face's bytes neither.
TEST_F(FreeTypeFont, AFaceFilesBytesAreHeldOnceAndGoWithTheirLastFace) {
    FontFreeType::shutdownFreeType();
    ASSERT_EQ(FontFreeType::faceFileBytesHeld(), 0u);
    const std::string latin = dir + "latin.ttf";
    const std::string collection = dir + "collection.ttc";
    std::filesystem::copy_file(gameFont("arlrdbd.ttf"), latin);
    std::filesystem::copy_file(builtFile("bin/res/system_cjk.ttc"), collection);
    const auto latinSize = static_cast<size_t>(std::filesystem::file_size(latin));
    const auto collectionSize = static_cast<size_t>(std::filesystem::file_size(collection));
    FileReads reads({latin, collection});
    std::ofstream(dir + "other.txt") << "not a face";
    ASSERT_TRUE(readCallsAreSeen(reads, collection, dir + "other.txt"));
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({collection});
    {
        FontRef a(FontFreeType::create(latin, 20, GlyphCollection::DYNAMIC, "", false, 0));
        ASSERT_NE(a.font, nullptr);
        EXPECT_EQ(FontFreeType::faceFileBytesHeld(), latinSize);
        EXPECT_GE(reads.sinceLastLook(), 1);
        FontRef b(FontFreeType::create(latin, 30, GlyphCollection::DYNAMIC, "", false, 1));
        ASSERT_NE(b.font, nullptr);
        EXPECT_EQ(FontFreeType::faceFileBytesHeld(), latinSize) << "one copy for two fonts of the file";
        EXPECT_EQ(reads.sinceLastLook(), 0) << "the file read once";
        ASSERT_NE(b.font->faceForChar(U'\u9f8d'), b.font->getFace()) << "the shared face opened";
        EXPECT_EQ(FontFreeType::faceFileBytesHeld(), latinSize + collectionSize);
        EXPECT_GE(reads.sinceLastLook(), 1);
        FontRef c(FontFreeType::create(collection, 24, GlyphCollection::DYNAMIC, "", false, 0));
        ASSERT_NE(c.font, nullptr);
        EXPECT_EQ(FontFreeType::faceFileBytesHeld(), latinSize + collectionSize)
            << "the collection's own face and its shared face from one copy";
        EXPECT_EQ(reads.sinceLastLook(), 0);
    }
    EXPECT_EQ(FontFreeType::faceFileBytesHeld(), collectionSize)
        << "the fonts' own faces gone with their bytes, the shared face's kept";
    FontRef alive(FontFreeType::create(latin, 20, GlyphCollection::DYNAMIC, "", false, 0));
    ASSERT_NE(alive.font, nullptr);
    EXPECT_EQ(FontFreeType::faceFileBytesHeld(), latinSize + collectionSize);
    FontFreeType::shutdownFreeType();
    EXPECT_EQ(FontFreeType::faceFileBytesHeld(), 0u) << "held past the library's shutdown";
    FontFreeType::setFallbackFonts(before);
}

TEST_F(FreeTypeFont, FontsOutliveALibraryShutdown) {
    FontFreeType* before =
        FontFreeType::create(gameFont("arlrdbd.ttf"), 20, GlyphCollection::DYNAMIC, "", false, 1);
    ASSERT_NE(before, nullptr);
    FontFreeType::shutdownFreeType();
    EXPECT_FALSE(FontFreeType::isFreeTypeInitialized());
    // A new library starts for the next font; the old font must not free into it.
    FontFreeType* after =
        FontFreeType::create(gameFont("arlrdbd.ttf"), 20, GlyphCollection::DYNAMIC, "", false, 0);
    ASSERT_NE(after, nullptr);
    long w = 0, h = 0;
    Rect rect;
    int advance = 0;
    EXPECT_EQ(before->getGlyphBitmap('A', w, h, rect, advance), nullptr) << "its face went with the library";
    before->release();
    EXPECT_NE(after->getGlyphBitmap('A', w, h, rect, advance), nullptr);
    after->release();
}

}  // namespace ge2d::test
