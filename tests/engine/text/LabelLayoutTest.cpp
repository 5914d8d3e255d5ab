// The layout of atlas labels, on a fake font with round letter sizes, at content scale 1
// and 2: wrapping at words and between CJK characters, empty lines, alignment, line steps.

#include <gtest/gtest.h>

#include "TextTestSupport.h"

namespace ge2d::test {

// Runs each case once per content scale, given as the parameter. The table holds pixels, while the
// label is set and read in points, so a pixel value is divided by the scale on its way in and
// again when compared: 40 pixels are 40 points at scale 1 and 20 at scale 2.
class LabelLayout : public TextGLTest, public ::testing::WithParamInterface<float> {};

namespace {

struct Letter {
    int index;
    int line;
    float x;  // pixels
};

// Line spacing is the one length here that is not divided by the scale, so a case with spacing has
// other proportions at scale 2 than at scale 1.
struct LayoutCase {
    const char* what;
    std::u16string text;
    float maxWidth;  // pixels; 0 = no wrapping
    float labelWidth;
    TextHAlignment align;
    float lineSpacing;  // points
    int lines;
    std::vector<float> lineWidths;  // pixels
    std::vector<Letter> letters;
    // Indexes whose letter info must be marked not valid: newlines, \r and characters the font
    // lacks.
    std::vector<int> placeholders;
    float labelHeight = 0;  // pixels; 0 = the text's own height
    TextVAlignment vAlign = TextVAlignment::TOP;
    float textTop = 0;  // pixels above the content's bottom; 0 = the content's top
};

}  // namespace

TEST_P(LabelLayout, PlacesLettersOnLines) {
    const float s = GetParam();
    director->setContentScaleFactor(s);
    Texture2D* texture = makeTexture(16, 16, solid(Color4B(255, 255, 255, 255)));
    const LayoutCase cases[] = {
        {"wraps before the word that does not fit; the space stays on line 1",
         u"ab cd",
         40,
         0,
         TextHAlignment::LEFT,
         0,
         2,
         {20, 20},
         {{0, 0, 0}, {1, 0, 10}, {2, 0, 20}, {3, 1, 0}, {4, 1, 10}},
         {}},
        {"an overlong word stays whole on its line",
         u"abcdefgh",
         40,
         0,
         TextHAlignment::LEFT,
         0,
         1,
         {80},
         {{0, 0, 0}, {7, 0, 70}},
         {}},
        {"CJK wraps between any two characters",
         u"中文中文",
         50,
         0,
         TextHAlignment::LEFT,
         0,
         2,
         {40, 40},
         {{0, 0, 0}, {1, 0, 20}, {2, 1, 0}, {3, 1, 20}},
         {}},
        {"two newlines leave an empty line",
         u"a\n\nb",
         0,
         0,
         TextHAlignment::LEFT,
         0,
         3,
         {10, 0, 10},
         {{0, 0, 0}, {3, 2, 0}},
         {1, 2}},
        {"missing characters and \\r take no space",
         u"a#\rb",
         0,
         0,
         TextHAlignment::LEFT,
         0,
         1,
         {20},
         {{0, 0, 0}, {3, 0, 10}},
         {1, 2}},
        {"right alignment offsets each line by the fixed width minus its own",
         u"ab\nabcd",
         0,
         60,
         TextHAlignment::RIGHT,
         0,
         2,
         {20, 40},
         {{0, 0, 40}, {3, 1, 20}},
         {2}},
        {"centre alignment halves the offset",
         u"ab",
         0,
         60,
         TextHAlignment::CENTER,
         0,
         1,
         {20},
         {{0, 0, 20}},
         {}},
        {"line spacing in points adds to each line step",
         u"a\nb\nc",
         0,
         0,
         TextHAlignment::LEFT,
         5,
         3,
         {10, 10, 10},
         {{0, 0, 0}, {2, 1, 0}, {4, 2, 0}},
         {1, 3}},
        {"vertical centre puts the text's middle on the label's middle",
         u"a\nb",
         0,
         0,
         TextHAlignment::LEFT,
         0,
         2,
         {10, 10},
         {{0, 0, 0}, {2, 1, 0}},
         {1},
         100,
         TextVAlignment::CENTER,
         70},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        Label* label = fakeFontLabel(texture);
        ASSERT_NE(label, nullptr);
        label->setAlignment(c.align, c.vAlign);
        // One fixed side is enough to set the dimensions; the other is passed as 0, which leaves
        // it to follow the text.
        if (c.labelWidth > 0 || c.labelHeight > 0) label->setDimensions(c.labelWidth / s, c.labelHeight / s);
        if (c.maxWidth > 0) label->setMaxLineWidth(c.maxWidth / s);
        label->setLineSpacing(c.lineSpacing);
        std::string utf8;
        // Units from 0x80 up are written as three bytes, which is right from U+0800 on, surrogates
        // aside: U+4E2D becomes E4 B8 AD. Keep the table's texts to ASCII and such characters; an
        // accented Latin letter takes two bytes in UTF-8.
        for (char16_t ch : c.text) {
            if (ch < 0x80) {
                utf8 += static_cast<char>(ch);
            } else {
                utf8 += static_cast<char>(0xE0 | (ch >> 12));
                utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
        label->setString(utf8);
        const Size size = label->getContentSize();

        EXPECT_EQ(label->getStringNumLines(), c.lines);
        // Stops the test on a wrong line count, since the loop below indexes the label's widths by
        // the expected ones.
        ASSERT_EQ(label->getLinesWidth().size(), c.lineWidths.size());
        for (size_t i = 0; i < c.lineWidths.size(); ++i)
            EXPECT_FLOAT_EQ(label->getLinesWidth()[i], c.lineWidths[i] / s) << "line " << i;
        const float lineStep = FakeFont::kLine / s + c.lineSpacing;
        // Spacing stands between lines, so n lines have n - 1 gaps: three lines with a spacing of
        // 5 are 70 points high at scale 1 and 40 at scale 2.
        const float height = c.lines * FakeFont::kLine / s + (c.lines - 1) * c.lineSpacing;
        EXPECT_FLOAT_EQ(label->getTextDesiredHeight(), height);
        float longest = 0;
        for (float w : c.lineWidths) longest = std::max(longest, w);
        // A fixed side gives the content size as it is; a free side takes the longest line or the
        // height of the text.
        EXPECT_EQ(size, Size(c.labelWidth > 0 ? c.labelWidth / s : longest / s,
                             c.labelHeight > 0 ? c.labelHeight / s : height));
        const float textTop = c.textTop > 0 ? c.textTop / s : size.height;
        const auto& info = label->getLettersInfo();
        for (const Letter& l : c.letters) {
            ASSERT_LT(static_cast<size_t>(l.index), info.size());
            EXPECT_TRUE(info[l.index].valid) << "letter " << l.index;
            EXPECT_EQ(info[l.index].lineIndex, l.line) << "letter " << l.index;
            Rect rect;
            ASSERT_TRUE(label->getLetterRect(l.index, rect)) << "letter " << l.index;
            EXPECT_FLOAT_EQ(rect.origin.x, l.x / s) << "letter " << l.index;
            // Top of the letter: the text's top, one line step down per line.
            EXPECT_NEAR(rect.origin.y + rect.size.height, textTop - l.line * lineStep, 1e-4)
                << "letter " << l.index;
        }
        for (int p : c.placeholders) EXPECT_FALSE(info[p].valid) << "placeholder " << p;
    }
}

// Halving the table's whole pixel values is exact in floating point, so scale 2 adds no rounding
// to the expected numbers.
INSTANTIATE_TEST_SUITE_P(Scales, LabelLayout, ::testing::Values(1.0f, 2.0f));

}  // namespace ge2d::test
