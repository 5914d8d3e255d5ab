// The atlas cache's keys and reference counting, and the TrueType atlas's glyph packing.

#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "core/util/Utf8.h"
#include "renderer/Texture2D.h"

namespace ge2d::test {

using FontAtlasCacheTest = TextGLTest;
using FontAtlasPacking = TextGLTest;

// Checks how atlases are shared and how glyphs are placed in them. The cache tests build the key a
// font configuration leads to, then let labels with equal keys share one atlas until the last of
// them is destroyed. The packing tests take an atlas straight from the cache, ask it to prepare a
// text and read back where each glyph went. Preparing has to come before looking a character up,
// and an atlas taken directly must be released by the test itself.
TEST_F(FontAtlasCacheTest, KeysFollowPathSizeFieldAndOutline) {
    // The size is written with two decimals, so 24.001 and 24 share a key. The "df" mark appears
    // only without an outline: the same distance field setting with outline 2 gives a plain key.
    struct Case {
        TTFConfig config;
        const char* key;
    } cases[] = {
        {TTFConfig("a.ttf", 24), "a.ttf24.00_outline_0"},
        {TTFConfig("a.ttf", 24.001f), "a.ttf24.00_outline_0"},
        {TTFConfig("a.ttf", 24, GlyphCollection::DYNAMIC, "", true, 0), "a.ttfdf24.00_outline_0"},
        {TTFConfig("a.ttf", 24, GlyphCollection::DYNAMIC, "", true, 2), "a.ttf24.00_outline_2"},
        {TTFConfig("fonts/b.ttf", 12.5f, GlyphCollection::LATIN1, "", false, 1),
         "fonts/b.ttf12.50_outline_1"},
    };
    for (const Case& c : cases) EXPECT_EQ(FontAtlasCache::keyForTTF(c.config), c.key);
    EXPECT_EQ(FontAtlasCache::generateFontName("f.fnt", false, 0), "f.fnt0.00");
}

TEST_F(FontAtlasCacheTest, LabelsShareAnAtlasAndTheLastReleaseDropsTheKey) {
    const std::string font = gameFont("arlrdbd.ttf");
    const TTFConfig config(font, 24);
    const std::string key = FontAtlasCache::keyForTTF(config);
    Label* first = Label::createWithTTF("ab", font, 24);
    // The slightly different size is deliberate: it rounds to the first label's key, so both must
    // end up with one atlas.
    Label* second = Label::createWithTTF("cd", font, 24.001f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getFontAtlas(), second->getFontAtlas());
    EXPECT_TRUE(FontAtlasCache::hasKey(key));
    FontAtlas* shared = first->getFontAtlas();
    EXPECT_EQ(shared->getReferenceCount(), 2u);

    // The pool holds the only other references to the labels. Retaining first keeps them alive
    // through the clear, after which each release below destroys its label at that very line and
    // gives back its atlas reference.
    first->retain();
    second->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    second->release();
    EXPECT_TRUE(FontAtlasCache::hasKey(key));
    first->release();
    EXPECT_FALSE(FontAtlasCache::hasKey(key));
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));

    Label* third = Label::createWithTTF("ab", font, 24);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(FontAtlasCache::hasKey(key)) << "the next getter builds a new atlas";
}

TEST_F(FontAtlasPacking, RowsWrapPagesOpenAndKnownCharactersAddNothing) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig(gameFont("arlrdbd.ttf"), 90));
    ASSERT_NE(atlas, nullptr);
    std::u16string text = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    ASSERT_TRUE(atlas->prepareLetterDefinitions(text));
    // The return value tells whether any character was new, and C, A and B are already in the
    // atlas.
    EXPECT_FALSE(atlas->prepareLetterDefinitions(u"CAB")) << "nothing new: nothing rendered or uploaded";

    // Glyphs in text order: each lies right of the previous one on its row, or starts a
    // new row below it at the left edge, or opens page + 1 at the top.
    FontLetterDefinition previous;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'A', previous));
    EXPECT_EQ(previous.textureID, 0);
    bool sawRowWrap = false, sawNewPage = false;
    for (size_t i = 1; i < text.size(); ++i) {
        FontLetterDefinition def;
        ASSERT_TRUE(atlas->getLetterDefinitionForChar(text[i], def)) << static_cast<char>(text[i]);
        EXPECT_LE(def.U + def.width, 512);
        EXPECT_LE(def.V + def.height, 512);
        // A new page has to be tested first: V falls back to 0 there, so the row test below would
        // not recognise it.
        if (def.textureID == previous.textureID + 1) {
            sawNewPage = true;
            EXPECT_EQ(def.U, 0);
            EXPECT_EQ(def.V, 0);
        } else if (def.V > previous.V) {
            sawRowWrap = true;
            EXPECT_EQ(def.U, 0);
            // Not an equality, because a row's height follows its tallest glyph, which need not be
            // the previous one.
            EXPECT_GE(def.V, previous.V + previous.height);
            // The bound is 480 and not 512 because the sum leaves out any gaps: at 480 or less,
            // the glyph should have stayed on the row.
            EXPECT_GT(previous.U + previous.width + def.width, 480) << "wrapped only when the row was full";
        } else {
            EXPECT_EQ(def.textureID, previous.textureID);
            EXPECT_EQ(def.V, previous.V);
            // Strictly greater, so neighbours on a row never touch.
            EXPECT_GT(def.U, previous.U + previous.width);
        }
        previous = def;
    }
    // Without these two checks the loop could pass on a text that fits a single row, with the
    // wrapping rules never tried.
    EXPECT_TRUE(sawRowWrap);
    EXPECT_TRUE(sawNewPage);
    // After the loop, previous is the last glyph, so this asks for the texture of the newest page
    // it used.
    EXPECT_NE(atlas->getTexture(previous.textureID), nullptr);
    EXPECT_GT(atlas->getCurrentPage(), 0);
    FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(FontAtlasPacking, BlankAndOversizedGlyphsKeepOnlyTheirAdvance) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig(gameFont("arlrdbd.ttf"), 24));
    ASSERT_NE(atlas, nullptr);
    // Three kinds of character in one call: a blank with an advance, a drawn letter, and a
    // separator that gets neither image nor advance and so counts as not found.
    ASSERT_TRUE(atlas->prepareLetterDefinitions(u" a\u180e"));
    FontLetterDefinition space, control;
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(u' ', space)) << "valid: it has an advance";
    EXPECT_EQ(space.width, 0);
    EXPECT_EQ(space.height, 0);
    EXPECT_GT(space.xAdvance, 0);
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'\u180e', control))
        << "a separator missing from the face: no image, no advance";
    FontAtlasCache::releaseFontAtlas(atlas);

    // At 600 px a glyph is larger than a page: no image, the advance kept, nothing written
    // past the page.
    FontAtlas* huge = FontAtlasCache::getFontAtlasTTF(TTFConfig(gameFont("arlrdbd.ttf"), 600));
    ASSERT_NE(huge, nullptr);
    ASSERT_TRUE(huge->prepareLetterDefinitions(u"W."));
    FontLetterDefinition w, dot;
    EXPECT_TRUE(huge->getLetterDefinitionForChar(u'W', w));
    // A width of 0 marks the missing image, while the lookup still succeeds. The advance, more
    // than a whole page's 512 pixels, keeps the text's spacing right.
    EXPECT_EQ(w.width, 0);
    EXPECT_GT(w.xAdvance, 512);
    // Prepared in the same call as the oversized W, which shows that one glyph too large does not
    // stop those after it.
    EXPECT_TRUE(huge->getLetterDefinitionForChar(u'.', dot));
    EXPECT_GT(dot.width, 0) << "a glyph that fits still gets its image";
    FontAtlasCache::releaseFontAtlas(huge);
}

}  // namespace ge2d::test
