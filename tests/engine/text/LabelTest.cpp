// Labels: programs by kind and effect, dirty rules, clipping, letters, drawing commands,
// refused text and purged atlases.

#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "core/util/Utf8.h"
#include "scene/events/EventDispatcher.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/TextureAtlas.h"
#include "scene/SpriteBatchNode.h"

namespace ge2d::test {

using LabelTest = TextGLTest;

namespace {

// Finds the name by asking for the state of each listed program in turn and taking the first
// match. A label with no state gives an empty string, and a program outside the list gives
// "other", so a failed check still shows which of the two it was.
std::string programOf(Label* label) {
    GLProgramState* state = label->getGLProgramState();
    if (!state) return "";
    for (const char* name :
         {"ShaderLabelDFNormal", "ShaderLabelDFGlow", "ShaderLabelNormal", "ShaderLabelOutline",
          "ShaderPositionTextureColor", "ShaderPositionTextureColor_noMVP"}) {
        // Compares the programs and not the states, so a label that holds a state object of its
        // own still matches.
        if (GLProgramState::getOrCreateWithGLProgramName(name)->getGLProgram() == state->getGLProgram())
            return name;
    }
    return "other";
}

}  // namespace

TEST_F(LabelTest, KindAndEffectChooseTheProgram) {
    ASSERT_TRUE(writePng(dir + "glyphs.png", 32, 32, solid(Color4B(255, 255, 255, 255))));
    // The font has one glyph, id 65, which is 'A'; the bitmap cases below therefore use that text.
    // It names glyphs.png as its page, so the image is written first.
    writeText(dir + "font.fnt",
              "common lineHeight=26 base=20 scaleW=32 scaleH=32 pages=1\npage id=0 file=\"glyphs.png\"\n"
              "char id=65 x=2 y=4 width=10 height=12 xoffset=1 yoffset=3 xadvance=11\n");
    const std::string ttf = gameFont("arlrdbd.ttf");
    // Each label is made inside the loop, right before its check, not while the table is built. In
    // the TTFConfig calls the last two arguments are what varies: the distance field flag and the
    // outline size.
    struct Case {
        const char* what;
        std::function<Label*()> make;
        const char* program;
    } cases[] = {
        {"TTF", [&] { return Label::createWithTTF("A", ttf, 20); }, "ShaderLabelNormal"},
        {"TTF outline",
         [&] {
             return Label::createWithTTFConfig(TTFConfig(ttf, 20, GlyphCollection::DYNAMIC, "", false, 1),
                                               "A");
         },
         "ShaderLabelOutline"},
        {"TTF outline enabled later",
         [&] {
             Label* l = Label::createWithTTF("A", ttf, 20);
             l->enableOutline(Color4B(255, 0, 0, 255), 2);
             return l;
         },
         "ShaderLabelOutline"},
        {"TTF distance field",
         [&] {
             return Label::createWithTTFConfig(TTFConfig(ttf, 20, GlyphCollection::DYNAMIC, "", true, 0),
                                               "A");
         },
         "ShaderLabelDFNormal"},
        {"TTF glow",
         [&] {
             Label* l = Label::createWithTTF("A", ttf, 20);
             // The label starts without a distance field, yet the expected program is a distance
             // field one: turning on the glow has to change the kind of glyphs as well as the
             // program.
             l->enableGlow(Color4B(255, 255, 0, 255));
             return l;
         },
         "ShaderLabelDFGlow"},
        {"TTF outline disabled",
         [&] {
             Label* l =
                 Label::createWithTTFConfig(TTFConfig(ttf, 20, GlyphCollection::DYNAMIC, "", false, 1), "A");
             // The outline came with the config here and not from enableOutline, and disabling the
             // effect must undo that too.
             l->disableEffect(LabelEffect::OUTLINE);
             return l;
         },
         "ShaderLabelNormal"},
        {"bitmap font", [&] { return Label::createWithBMFont("font.fnt", "A"); },
         "ShaderPositionTextureColor_noMVP"},
        {"bitmap font shadow",
         [&] {
             Label* l = Label::createWithBMFont("font.fnt", "A");
             l->enableShadow();
             return l;
         },
         "ShaderPositionTextureColor"},
        {"bitmap font shadow removed",
         [&] {
             Label* l = Label::createWithBMFont("font.fnt", "A");
             l->enableShadow();
             // Shadow swaps the program in both directions. Without it a bitmap label uses the
             // variant without the MVP matrix, and a removal that left the other program in place
             // would fail here.
             l->disableEffect(LabelEffect::SHADOW);
             return l;
         },
         "ShaderPositionTextureColor_noMVP"},
    };
    for (const Case& c : cases) {
        Label* label = c.make();
        ASSERT_NE(label, nullptr) << c.what;
        EXPECT_EQ(programOf(label), c.program) << c.what;
    }
}

// One label goes through all the steps, so each expectation builds on the text and the font widths
// left by the step before it.
TEST_F(LabelTest, EmptySameAndRefusedTexts) {
    Texture2D* texture = makeTexture(16, 16, solid(Color4B(255, 255, 255, 255)));
    Label* label = fakeFontLabel(texture);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_EQ(renderFrame(label), 0);
    // With no text there is nothing to draw: the frame counts 0 and the label has not made a
    // command at all.
    EXPECT_EQ(label->getLastDrawCommand(), nullptr);

    label->setString("ab");
    EXPECT_EQ(label->getContentSize(), Size(20, 20));
    // Change the font under the label: only a relayout would see it.
    FontLetterDefinition wide;
    // The definition is read, changed in its advance and stored back, so the rest of the glyph
    // stays as it was. 'a' now advances 30 instead of 10, while 'b' keeps 10.
    label->getFontAtlas()->getLetterDefinitionForChar(u'a', wide);
    wide.xAdvance = 30;
    label->getFontAtlas()->addLetterDefinition(u'a', wide);
    // A second layout would give 30 + 10 = 40, so a width still at 20 shows that the equal text
    // was ignored.
    label->setString("ab");
    EXPECT_EQ(label->getContentSize(), Size(20, 20)) << "the same text does not lay out again";
    // A different text does lay out, and with the new advance: 30 + 30 + 10 = 70.
    label->setString("aab");
    EXPECT_EQ(label->getContentSize(), Size(70, 20));

    LogCapture log;
    // 0xC3 opens a two-byte sequence, but '(' is 0x28 and no continuation byte. The valid 'b' in
    // front must not get through either: both the UTF-8 and the UTF-16 text stay at "aab", and one
    // log line reports the refusal.
    label->setString("b\xC3(");
    EXPECT_EQ(label->getString(), "aab") << "invalid UTF-8 is refused whole";
    EXPECT_EQ(label->getUTF16String(), u"aab");
    EXPECT_EQ(log.count("LABEL:"), 1u);
}

// Setting a font writes the font's own line height into the label, over any value set earlier.
// Code that wants its own line height has to set it after the font, as the second half does.
TEST_F(LabelTest, LineHeightSetBeforeTheFontIsLost) {
    Label* label = Label::create();
    label->setLineHeight(99);
    ASSERT_TRUE(label->setTTFConfig(TTFConfig(gameFont("arlrdbd.ttf"), 20)));
    EXPECT_NE(label->getLineHeight(), 99);
    EXPECT_FLOAT_EQ(label->getLineHeight(), label->getFontAtlas()->getLineHeight());
    label->setLineHeight(99);
    EXPECT_FLOAT_EQ(label->getLineHeight(), 99);
}

TEST_F(LabelTest, FixedHeightCutsLettersKeepingTheirVisibleParts) {
    Texture2D* texture = makeTexture(16, 16, solid(Color4B(255, 255, 255, 255)));
    Label* label = fakeFontLabel(texture);
    ASSERT_NE(label, nullptr);
    label->setString("a\nb\nc");  // three lines of 20
    // The text is 60 high and hangs from the top at 50, so the third line would span 10 down to
    // -10 and is cut at 0, leaving 10. The width of 0 is not fixed and follows the text, which
    // gives 10.
    label->setDimensions(0, 50);  // room for two and a half, from the top
    EXPECT_EQ(label->getContentSize(), Size(10, 50));
    ASSERT_EQ(label->getBatchNodes().size(), 1u);
    TextureAtlas* atlas = label->getBatchNodes().at(0)->getTextureAtlas();
    ASSERT_EQ(atlas->getTotalQuads(), 3);
    // Fetches the quads again on each call, as the second half of the test reads them after
    // another layout. The height is taken on the left edge, top minus bottom.
    auto heightOf = [&](int i) {
        const V3F_C4B_T2F_Quad& q = atlas->getQuads()[i];
        return q.tl.vertices.y - q.bl.vertices.y;
    };
    EXPECT_FLOAT_EQ(heightOf(0), 20);
    EXPECT_FLOAT_EQ(heightOf(1), 20);
    EXPECT_FLOAT_EQ(heightOf(2), 10) << "the third line keeps the part above the bottom";
    EXPECT_FLOAT_EQ(atlas->getQuads()[2].bl.vertices.y, 0);

    // Now the text stands on the bottom and its lines span 40 to 60, 20 to 40 and 0 to 20 in a
    // label 30 high.
    label->setDimensions(0, 30);
    label->setVerticalAlignment(TextVAlignment::BOTTOM);
    // The size is asked for its side effect: it brings the layout up to date, and until then the
    // atlas still holds the quads of the previous one.
    label->getContentSize();
    // Bottom-aligned: the first line lies wholly above the top and is dropped, the second
    // keeps its lower half.
    ASSERT_EQ(atlas->getTotalQuads(), 2);
    // A dropped letter leaves no gap in the atlas, so quad 0 is now the second line, cut from
    // 20..40 to 20..30, and quad 1 is the whole third line.
    EXPECT_FLOAT_EQ(heightOf(0), 10);
    EXPECT_FLOAT_EQ(atlas->getQuads()[0].tl.vertices.y, 30);
    EXPECT_FLOAT_EQ(heightOf(1), 20);
}

// The same label is drawn twice, before and after the shadow is enabled. The command is looked at
// after a frame each time, because it is drawing that makes the command, and the switch has to
// work on a label that has already been drawn.
TEST_F(LabelTest, ShadowMovesABitmapLabelToTheCustomCommand) {
    const std::string fnt = builtFile("test-fonts/latin24.fnt");
    Label* label = Label::createWithBMFont(fnt, "Hi");
    ASSERT_NE(label, nullptr);
    label->setPosition(Vec2(60, 60));
    renderFrame(label);
    ASSERT_NE(label->getLastDrawCommand(), nullptr);
    EXPECT_EQ(label->getLastDrawCommand()->getType(), RenderCommand::Type::QUAD_COMMAND);
    label->enableShadow(Color4B(0, 0, 0, 255), Size(2, -2));
    renderFrame(label);
    ASSERT_NE(label->getLastDrawCommand(), nullptr);
    EXPECT_EQ(label->getLastDrawCommand()->getType(), RenderCommand::Type::CUSTOM_COMMAND);
}

TEST_F(LabelTest, LettersForSpacesNewlinesAndMissingCharacters) {
    Texture2D* texture = makeTexture(16, 16, solid(Color4B(255, 255, 255, 255)));
    Label* label = fakeFontLabel(texture);
    ASSERT_NE(label, nullptr);
    // The letters by index: a 0, space 1, b 2, newline 3, missing character 4, c 5.
    label->setString("a b\n#c");
    LabelLetter* space = label->getLetter(1);
    ASSERT_NE(space, nullptr) << "a space is an empty letter";
    // A space gets a letter object, so it can be moved like the others, but it has no glyph and so
    // no atlas. Callers that go through the letters must expect both this and a null letter.
    EXPECT_EQ(space->getTextureAtlas(), nullptr);
    EXPECT_EQ(label->getLetter(3), nullptr) << "newline";
    EXPECT_EQ(label->getLetter(4), nullptr) << "missing character";
    EXPECT_EQ(label->getLetter(99), nullptr);
    LabelLetter* c = label->getLetter(5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(label->getLetter(5), c) << "handed out once";
    // The letter object reports itself invisible because the page batch draws its quad; the object
    // serves to move that quad.
    EXPECT_FALSE(c->isVisible());

    // Moving the letter rewrites its quad in the page batch.
    TextureAtlas* atlas = label->getBatchNodes().at(0)->getTextureAtlas();
    // The place in the atlas is not the place in the text, since units such as the newline have no
    // quad. The letter info maps one to the other.
    const int index = label->getLettersInfo()[5].atlasIndex;
    const float before = atlas->getQuads()[index].bl.vertices.x;
    c->setPosition(c->getPosition() + Vec2(7, 0));
    // The new position reaches the quad when the label is drawn, so the frame has to come before
    // the comparison.
    renderFrame(label);
    EXPECT_FLOAT_EQ(atlas->getQuads()[index].bl.vertices.x, before + 7);

    // A shorter text drops letters past its end.
    label->setString("a");
    label->getContentSize();
    EXPECT_EQ(label->getChildrenCount(), 0);

    // A label drawn by the system font has no glyph quads of its own to hand out, so even a valid
    // index gives null.
    Label* system = Label::createWithSystemFont("ab", "Helvetica", 12);
    EXPECT_EQ(system->getLetter(0), nullptr);
    EXPECT_EQ(label->getDescription(), "<Label | Tag = -1, Label = >a");
}

namespace {

// The lowest inked row (GL rows, from the bottom) of each letter of the drawn surface, left
// to right; letters are runs of inked columns, so each must stand apart from the next.
std::vector<int> letterBottoms(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    // Row 0 is the bottom row. A row of four-byte pixels is a multiple of 4 bytes long, so the
    // default pack alignment adds no padding and the buffer size is exact.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Looks at the red channel alone, which is enough for white letters on a dark ground.
    auto inked = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * width + x) * 4] > 127; };
    std::vector<int> bottoms;
    bool inLetter = false;
    for (int x = 0; x < width; ++x) {
        int lowest = -1;
        for (int y = 0; y < height && lowest < 0; ++y) {
            if (inked(x, y)) lowest = y;
        }
        // A column without ink ends the current letter, and the next inked column starts a new
        // one. Two letters that touch would come out as one entry.
        if (lowest < 0) {
            inLetter = false;
            continue;
        }
        // The first inked column of a letter adds its entry, so back() below has one to work on;
        // the later columns can only lower it.
        if (!inLetter) bottoms.push_back(lowest);
        bottoms.back() = std::min(bottoms.back(), lowest);
        inLetter = true;
    }
    return bottoms;
}

}  // namespace

TEST_F(LabelTest, LettersWithAndWithoutDescendersEndOnOneBaselineInEveryFontKind) {
    // Made-up glyphs, white blocks 8 wide: 'a' 12 high and 'b' 18 high end on the baseline
    // (20 below the line's top), 'p' 16 high reaches 4 below it. The x offsets differ from
    // the y offsets, so a reader that mixes them up misplaces every letter.
    ASSERT_TRUE(writePng(dir + "glyphs.png", 32, 32, solid(Color4B(255, 255, 255, 255))));
    // A glyph ends at yoffset + height below the line's top: 8 + 12 = 20 for 'a', 2 + 18 = 20 for
    // 'b' and 8 + 16 = 24 for 'p'. An advance of 12 over a width of 8 keeps 4 clear columns
    // between letters.
    writeText(dir + "blocks.fnt",
              "common lineHeight=26 base=20 scaleW=32 scaleH=32 pages=1\npage id=0 file=\"glyphs.png\"\n"
              "char id=97 x=0 y=0 width=8 height=12 xoffset=1 yoffset=8 xadvance=12\n"
              "char id=98 x=10 y=0 width=8 height=18 xoffset=1 yoffset=2 xadvance=12\n"
              "char id=112 x=20 y=0 width=8 height=16 xoffset=1 yoffset=8 xadvance=12\n");
    // The same three glyphs in the binary format, in the order id, x, y, width, height, xoffset,
    // yoffset, xadvance. Keep the numbers equal to the text file above, as both cases expect the
    // same baseline.
    BinaryFnt::write(
        dir + "blocks_binary.fnt",
        BinaryFnt()
            .info(0, 0, 0, 0)
            .common(26)
            .page("glyphs.png")
            .chars({{97, 0, 0, 8, 12, 1, 8, 12}, {98, 10, 0, 8, 18, 1, 2, 12}, {112, 20, 0, 8, 16, 1, 8, 12}})
            .bytes());
    // A character map of 12 x 26 cells from 'a': 'a' and 'c' end on row 20 of their cell
    // ('c' taller), 'b' and 'd' on row 24.
    ASSERT_TRUE(writePng(dir + "cells.png", 24, 52, [](int x, int y) {
        // Two columns by two rows hold a and b above c and d. The row sets where the ink starts
        // and the column where it ends: pixel (14, 30) is in column 1, row 1 at (2, 4) of its
        // cell, which is inside the ink of 'd'. Ink in columns 2 to 9 of 12 keeps the letters
        // apart.
        const int column = x / 12, row = y / 26, cx = x % 12, cy = y % 26;
        const int top = row == 0 ? 8 : 2, bottom = column == 0 ? 20 : 24;
        const bool ink = cx >= 2 && cx < 10 && cy >= top && cy < bottom;
        return ink ? Color4B(255, 255, 255, 255) : Color4B(0, 0, 0, 0);
    }));
    const std::string ttf = gameFont("arlrdbd.ttf");
    struct Case {
        const char* what;
        std::function<Label*()> make;
        // One entry per inked letter. Spaces leave no ink, so "h x p n g" has five entries and not
        // nine.
        std::vector<bool> descends;  // per letter
        int baseline;                // the lowest row of a letter on the baseline; -1: any
    } cases[] = {
        {"TrueType",
         [&] { return Label::createWithTTF("h x p n g", ttf, 40); },
         {false, false, true, false, true},
         -1},
        // Placed at y 100, 26 high: the baseline is 20 below the top at 126.
        {"bitmap text",
         [] { return Label::createWithBMFont("blocks.fnt", "abpa"); },
         {false, false, true, false},
         106},
        {"bitmap binary",
         [] { return Label::createWithBMFont("blocks_binary.fnt", "abpa"); },
         {false, false, true, false},
         106},
        {"character map",
         [] { return Label::createWithCharMap("cells.png", 12, 26, 'a'); },
         {false, true, false, true},
         106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Label* label = c.make();
        ASSERT_NE(label, nullptr);
        // A character map label is created without a text, so it gets one here, a letter for each
        // cell.
        if (label->getLabelType() == LabelType::CHARMAP) label->setString("abcd");
        // With the anchor at the lower left corner, the label's bottom lies on row 100, which the
        // expected baseline of 106 relies on.
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(Vec2(10, 100));
        renderFrame(label);
        const std::vector<int> bottoms = letterBottoms(kWidth, kHeight);
        ASSERT_EQ(bottoms.size(), c.descends.size()) << "letters drawn apart";
        int baseline = c.baseline;
        for (size_t i = 0; i < bottoms.size(); ++i) {
            // Where the case gives no baseline, the first letter without a descender sets it: the
            // 'h' of the TrueType text. Once set it is no longer negative, so the later letters
            // are measured against it and do not replace it.
            if (!c.descends[i] && baseline < 0) baseline = bottoms[i];
        }
        for (size_t i = 0; i < bottoms.size(); ++i) {
            // The made-up glyphs with a descender end on row 102, below the limit of 104. Those
            // without must hit 106 exactly, while the TrueType letters may differ by one row.
            if (c.descends[i])
                EXPECT_LT(bottoms[i], baseline - 2) << "letter " << i << " reaches below the baseline";
            else
                EXPECT_NEAR(bottoms[i], baseline, c.baseline < 0 ? 1 : 0) << "letter " << i;
        }
    }
}

TEST_F(LabelTest, PurgedAtlasIsDroppedAndBuiltAgain) {
    Label* label = Label::createWithTTF("abc", gameFont("arlrdbd.ttf"), 20);
    ASSERT_NE(label, nullptr);
    // Lays the label out first, so that the purge meets an atlas and batch nodes in use.
    label->getContentSize();
    FontAtlas* atlas = label->getFontAtlas();
    // A disabled dispatcher would drop the event, and the label would keep its atlas.
    director->getEventDispatcher()->setEnabled(true);
    // The atlas travels as the event's data. The local pointer to it is not to be used after this
    // call.
    director->getEventDispatcher()->dispatchCustomEvent(Label::EVENT_PURGE_FONTATLAS, atlas);
    EXPECT_EQ(label->getFontAtlas(), nullptr) << "the pointer goes with the reference";
    EXPECT_TRUE(label->getBatchNodes().empty());
    // The atlas is gone; the next use builds a new one.
    EXPECT_EQ(renderFrame(label), 1);
    EXPECT_NE(label->getFontAtlas(), nullptr);
    // The rebuild works from what the label still knows of its font, so it comes back as a TTF
    // label without a new config.
    EXPECT_EQ(label->getLabelType(), LabelType::TTF);
    // Unlike a purge, a reset leaves the label with an atlas at once, with no frame in between.
    director->getEventDispatcher()->dispatchCustomEvent(Label::EVENT_RESET_FONTATLAS, label->getFontAtlas());
    EXPECT_NE(label->getFontAtlas(), nullptr);
}

namespace {

// Pixels of the drawn surface at least half white inside a rect (GL space, from the bottom).
int inkIn(const std::vector<uint8_t>& rgba, const Rect& r) {
    int ink = 0;
    // The upper limits are exclusive, and the + 1 takes in a pixel the rect covers in part: from
    // 4.5 to 12.2 the columns 4 to 12 are read. Clamping keeps the reads inside the buffer, and a
    // rect wholly off the surface counts 0.
    const int x0 = std::max(0, static_cast<int>(r.getMinX())),
              x1 = std::min(LabelTest::kWidth, static_cast<int>(r.getMaxX()) + 1);
    const int y0 = std::max(0, static_cast<int>(r.getMinY())),
              y1 = std::min(LabelTest::kHeight, static_cast<int>(r.getMaxY()) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            ink += rgba[(static_cast<size_t>(y) * LabelTest::kWidth + x) * 4] > 127 ? 1 : 0;
    }
    return ink;
}

}  // namespace

// Names a player chose come in any script: each language's face draws every character of
// a Chinese, an accented Latin and a mixed name, what it lacks from the Latin face or the
// whole Chinese collection.
TEST_F(LabelTest, NamesInAnyScriptDrawEveryCharacterInEveryLanguagesFace) {
    // The fallback list is static and so outlives this test; the current one is kept here to be
    // put back at the end.
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({gameFont("arlrdbd.ttf"), builtFile("bin/res/system_cjk.ttc")});
    const char* const faces[] = {"arlrdbd.ttf", "tecuyuanti.ttf", "fzzyft.ttf"};
    const char* const names[] = {"陳小龍", "Zoë Ångström", "Renée 龍"};
    for (const char* face : faces) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(face) + ": " + name);
            Label* label = Label::createWithTTF(name, gameFont(face), 28);
            ASSERT_NE(label, nullptr);
            label->setAnchorPoint(Vec2::ZERO);
            label->setPosition(Vec2(4, 100));
            renderFrame(label);
            std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            std::u16string text;
            // Letter indexes count UTF-16 units, not bytes: the three characters of the first name
            // are nine bytes in UTF-8 but three letters.
            ASSERT_TRUE(utf8ToUtf16(name, text));
            for (int i = 0; i < static_cast<int>(text.size()); ++i) {
                if (text[static_cast<size_t>(i)] == u' ') continue;
                Rect rect;
                // A missing rect is recorded and the loop goes on, so one run names every
                // character that fails.
                if (!label->getLetterRect(i, rect)) {
                    ADD_FAILURE() << "character " << i << " has no glyph";
                    continue;
                }
                // The rect is relative to the label, whose lower left corner was put at (4, 100).
                // The same offset turns it into surface pixels; change both together.
                rect.origin += Vec2(4, 100);
                EXPECT_GT(inkIn(rgba, rect), 4) << "character " << i << " is not inked";
            }
        }
    }
    FontFreeType::setFallbackFonts(before);
}

// A name of characters no face has (a private-use one, an emoji: a label's letters are
// UTF-16 units, and no face maps half of a pair) shows as the face's missing-glyph boxes with
// their advances, outlined too, one box to an emoji; in a mixed name the other letters keep
// their glyphs and the box stands between them.
TEST_F(LabelTest, CharactersInNoFaceShowAsTheMissingGlyphBox) {
    const std::vector<std::string> before = FontFreeType::getFallbackFonts();
    FontFreeType::setFallbackFonts({gameFont("arlrdbd.ttf"), builtFile("bin/res/system_cjk.ttc")});
    // The rect of each letter of the label drawn alone at (4, 100), with its ink; -1 for a
    // letter with no rect.
    struct Letter {
        Rect rect;
        int ink = -1;
    };
    auto draw = [&](const TTFConfig& config, const std::string& text) {
        std::vector<Letter> letters;
        Label* label = Label::createWithTTFConfig(config, text);
        // EXPECT and an explicit return, because a gtest ASSERT returns no value and cannot stand
        // in a lambda that returns one. The empty list then fails the size checks of the callers.
        EXPECT_NE(label, nullptr);
        if (!label) return letters;
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(Vec2(4, 100));
        renderFrame(label);
        std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Each unit adds an entry, with a rect or without, so the indexes in the result are those
        // of the text.
        for (int i = 0; i < label->getStringLength(); ++i) {
            Letter letter;
            if (label->getLetterRect(i, letter.rect)) {
                letter.rect.origin += Vec2(4, 100);
                letter.ink = inkIn(rgba, letter.rect);
            }
            letters.push_back(letter);
        }
        return letters;
    };
    for (const char* face : {"arlrdbd.ttf", "tecuyuanti.ttf"}) {
        for (int outline : {0, 2}) {
            SCOPED_TRACE(std::string(face) + " outline " + std::to_string(outline));
            const TTFConfig config(gameFont(face), 28, GlyphCollection::DYNAMIC, "", false, outline);
            // Four units: the private-use character is 0, the emoji's surrogate pair 1 and 2, the
            // last character 3. The box of the emoji belongs to the first half of the pair, and
            // the second half has no rect.
            const std::vector<Letter> missing = draw(config, "\uE000\U0001F600\uE001");
            ASSERT_EQ(missing.size(), 4u);
            for (int i : {0, 1, 3}) EXPECT_GT(missing[i].ink, 20) << "letter " << i;
            EXPECT_EQ(missing[2].ink, -1) << "the second half of the emoji";
            EXPECT_GT(missing[1].rect.getMinX(), missing[0].rect.getMinX() + 8) << "each box its own advance";
            EXPECT_GT(missing[3].rect.getMinX(), missing[1].rect.getMinX() + 8);

            // The two texts differ by the one character before the last, so the Chinese character
            // is letter 4 in the plain text and 5 in the mixed one.
            const std::vector<Letter> plain = draw(config, "Zo\u00eb \u9673");
            const std::vector<Letter> mixed = draw(config, "Zo\u00eb \uE000\u9673");
            ASSERT_EQ(plain.size(), 5u);
            ASSERT_EQ(mixed.size(), 6u);
            // These letters stand before the box, so neither their place nor their ink may change
            // at all.
            for (int i : {0, 1, 2}) {
                EXPECT_TRUE(mixed[i].rect.equals(plain[i].rect)) << "letter " << i;
                EXPECT_EQ(mixed[i].ink, plain[i].ink) << "letter " << i;
            }
            EXPECT_GT(mixed[4].ink, 20) << "the box";
            EXPECT_GT(mixed[5].ink, 20) << "the Chinese character after it";
            EXPECT_GT(mixed[5].rect.getMinX(), plain[4].rect.getMinX() + 8) << "moved on by the box";
        }
    }
    FontFreeType::setFallbackFonts(before);
}

}  // namespace ge2d::test
