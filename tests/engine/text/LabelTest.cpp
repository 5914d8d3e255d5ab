// Labels: programs by kind and effect, dirty rules, clipping, letters, drawing commands,
// refused text and purged atlases.

#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "scene/events/EventDispatcher.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/TextureAtlas.h"
#include "scene/SpriteBatchNode.h"

namespace ge2d::test {

using LabelTest = TextGLTest;

namespace {

std::string programOf(Label* label) {
    GLProgramState* state = label->getGLProgramState();
    if (!state) return "";
    for (const char* name :
         {"ShaderLabelDFNormal", "ShaderLabelDFGlow", "ShaderLabelNormal", "ShaderLabelOutline",
          "ShaderPositionTextureColor", "ShaderPositionTextureColor_noMVP"}) {
        if (GLProgramState::getOrCreateWithGLProgramName(name)->getGLProgram() == state->getGLProgram())
            return name;
    }
    return "other";
}

}  // namespace

TEST_F(LabelTest, KindAndEffectChooseTheProgram) {
    ASSERT_TRUE(writePng(dir + "glyphs.png", 32, 32, solid(Color4B(255, 255, 255, 255))));
    writeText(dir + "font.fnt",
              "common lineHeight=26 base=20 scaleW=32 scaleH=32 pages=1\npage id=0 file=\"glyphs.png\"\n"
              "char id=65 x=2 y=4 width=10 height=12 xoffset=1 yoffset=3 xadvance=11\n");
    const std::string ttf = gameFont("arlrdbd.ttf");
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
             l->enableGlow(Color4B(255, 255, 0, 255));
             return l;
         },
         "ShaderLabelDFGlow"},
        {"TTF outline disabled",
         [&] {
             Label* l =
                 Label::createWithTTFConfig(TTFConfig(ttf, 20, GlyphCollection::DYNAMIC, "", false, 1), "A");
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

TEST_F(LabelTest, EmptySameAndRefusedTexts) {
    Texture2D* texture = makeTexture(16, 16, solid(Color4B(255, 255, 255, 255)));
    Label* label = fakeFontLabel(texture);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_EQ(renderFrame(label), 0);
    EXPECT_EQ(label->getLastDrawCommand(), nullptr);

    label->setString("ab");
    EXPECT_EQ(label->getContentSize(), Size(20, 20));
    // Change the font under the label: only a relayout would see it.
    FontLetterDefinition wide;
    label->getFontAtlas()->getLetterDefinitionForChar(u'a', wide);
    wide.xAdvance = 30;
    label->getFontAtlas()->addLetterDefinition(u'a', wide);
    label->setString("ab");
    EXPECT_EQ(label->getContentSize(), Size(20, 20)) << "the same text does not lay out again";
    label->setString("aab");
    EXPECT_EQ(label->getContentSize(), Size(70, 20));

    LogCapture log;
    label->setString("b\xC3(");
    EXPECT_EQ(label->getString(), "aab") << "invalid UTF-8 is refused whole";
    EXPECT_EQ(label->getUTF16String(), u"aab");
    EXPECT_EQ(log.count("LABEL:"), 1u);
}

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
    label->setDimensions(0, 50);  // room for two and a half, from the top
    EXPECT_EQ(label->getContentSize(), Size(10, 50));
    ASSERT_EQ(label->getBatchNodes().size(), 1u);
    TextureAtlas* atlas = label->getBatchNodes().at(0)->getTextureAtlas();
    ASSERT_EQ(atlas->getTotalQuads(), 3);
    auto heightOf = [&](int i) {
        const V3F_C4B_T2F_Quad& q = atlas->getQuads()[i];
        return q.tl.vertices.y - q.bl.vertices.y;
    };
    EXPECT_FLOAT_EQ(heightOf(0), 20);
    EXPECT_FLOAT_EQ(heightOf(1), 20);
    EXPECT_FLOAT_EQ(heightOf(2), 10) << "the third line keeps the part above the bottom";
    EXPECT_FLOAT_EQ(atlas->getQuads()[2].bl.vertices.y, 0);

    label->setDimensions(0, 30);
    label->setVerticalAlignment(TextVAlignment::BOTTOM);
    label->getContentSize();
    // Bottom-aligned: the first line lies wholly above the top and is dropped, the second
    // keeps its lower half.
    ASSERT_EQ(atlas->getTotalQuads(), 2);
    EXPECT_FLOAT_EQ(heightOf(0), 10);
    EXPECT_FLOAT_EQ(atlas->getQuads()[0].tl.vertices.y, 30);
    EXPECT_FLOAT_EQ(heightOf(1), 20);
}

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
    label->setString("a b\n#c");
    LabelLetter* space = label->getLetter(1);
    ASSERT_NE(space, nullptr) << "a space is an empty letter";
    EXPECT_EQ(space->getTextureAtlas(), nullptr);
    EXPECT_EQ(label->getLetter(3), nullptr) << "newline";
    EXPECT_EQ(label->getLetter(4), nullptr) << "missing character";
    EXPECT_EQ(label->getLetter(99), nullptr);
    LabelLetter* c = label->getLetter(5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(label->getLetter(5), c) << "handed out once";
    EXPECT_FALSE(c->isVisible());

    // Moving the letter rewrites its quad in the page batch.
    TextureAtlas* atlas = label->getBatchNodes().at(0)->getTextureAtlas();
    const int index = label->getLettersInfo()[5].atlasIndex;
    const float before = atlas->getQuads()[index].bl.vertices.x;
    c->setPosition(c->getPosition() + Vec2(7, 0));
    renderFrame(label);
    EXPECT_FLOAT_EQ(atlas->getQuads()[index].bl.vertices.x, before + 7);

    // A shorter text drops letters past its end.
    label->setString("a");
    label->getContentSize();
    EXPECT_EQ(label->getChildrenCount(), 0);

    Label* system = Label::createWithSystemFont("ab", "Helvetica", 12);
    EXPECT_EQ(system->getLetter(0), nullptr);
    EXPECT_EQ(label->getDescription(), "<Label | Tag = -1, Label = >a");
}

TEST_F(LabelTest, PurgedAtlasIsDroppedAndBuiltAgain) {
    Label* label = Label::createWithTTF("abc", gameFont("arlrdbd.ttf"), 20);
    ASSERT_NE(label, nullptr);
    label->getContentSize();
    FontAtlas* atlas = label->getFontAtlas();
    director->getEventDispatcher()->setEnabled(true);
    director->getEventDispatcher()->dispatchCustomEvent(Label::EVENT_PURGE_FONTATLAS, atlas);
    EXPECT_EQ(label->getFontAtlas(), nullptr) << "the pointer goes with the reference";
    EXPECT_TRUE(label->getBatchNodes().empty());
    // The atlas is gone; the next use builds a new one.
    EXPECT_EQ(renderFrame(label), 1);
    EXPECT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getLabelType(), LabelType::TTF);
    director->getEventDispatcher()->dispatchCustomEvent(Label::EVENT_RESET_FONTATLAS, label->getFontAtlas());
    EXPECT_NE(label->getFontAtlas(), nullptr);
}

}  // namespace ge2d::test
