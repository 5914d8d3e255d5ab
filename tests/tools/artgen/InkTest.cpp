// The ink measure the art tool and the screen-layout check share: which pixels are a word's
// ink, the plain ink of a glyph image (shrunk by a step as a smaller frame shows it), the
// open share, and the contrast most of a word's pixels reach.

#include "tools/artgen/Ink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct InkCase {
    const char* what;
    Rgb under, drawn, colour;
    double share, opacity;
    bool ink, told;
};

// A white word on the art's plum (107, 91, 149) unless the row says otherwise.
const InkCase kInkCases[] = {
    {"the word's own colour", {107, 91, 149}, {255, 255, 255}, {255, 255, 255}, 0.5, 1, true, true},
    {"an edge half covered", {0, 0, 0}, {100, 100, 100}, {200, 200, 200}, 0.5, 1, true, true},
    {"an edge mostly covered", {107, 91, 149}, {196, 182, 211}, {255, 255, 255}, 0.5, 1, true, true},
    {"an edge a little covered", {107, 91, 149}, {166, 150, 192}, {255, 255, 255}, 0.5, 1, false, true},
    {"past the word's colour", {0, 0, 0}, {250, 250, 250}, {200, 200, 200}, 0.5, 1, true, true},
    {"away from the word's colour", {107, 91, 149}, {60, 50, 90}, {255, 255, 255}, 0.5, 1, false, true},
    {"a ground too near to tell", {200, 200, 200}, {227, 227, 227}, {227, 227, 227}, 0.5, 1, false, false},
    {"a ground just far enough", {200, 200, 200}, {248, 200, 200}, {248, 200, 200}, 0.5, 1, true, true},
    // A label fading in at half its opacity reaches half as far.
    {"a faded word a third of the way", {0, 0, 0}, {60, 60, 60}, {180, 180, 180}, 0.5, 0.5, true, true},
    {"a faded word a fifth of the way", {0, 0, 0}, {36, 36, 36}, {180, 180, 180}, 0.5, 0.5, false, true},
    {"a quarter of the way, asked a quarter", {0, 0, 0}, {50, 50, 50}, {200, 200, 200}, 0.25, 1, true, true},
};

TEST(ArtGenInk, APixelHalfWayOrMoreTowardTheWordsColourIsInk) {
    for (const InkCase& c : kInkCases) {
        SCOPED_TRACE(c.what);
        artgen::InkRules rules;
        rules.share = c.share;
        bool told = false;
        EXPECT_EQ(artgen::isInk(c.drawn, c.under, c.colour, rules, c.opacity, &told), c.ink);
        EXPECT_EQ(told, c.told);
    }
}

// FreeType's glyph image: coverage 0-255, rows `pitch` bytes apart.
struct Bitmap {
    const unsigned char* buffer;
    unsigned width, rows;
    int pitch;
};

TEST(ArtGenInk, PlainInkIsHalfCoveredPixelsOfTheGlyphImageShrunkByTheStep) {
    // 5 x 3 coverage in rows of 6 bytes: the last byte of a row is padding, full to be seen
    // if it were read.
    const unsigned char coverage[] = {
        255, 255, 255, 255, 128, 255,  //
        255, 255, 0,   0,   127, 255,  //
        0,   0,   255, 0,   255, 255,  //
    };
    const Bitmap glyph{coverage, 5, 3, 6};
    struct {
        int step;
        long ink, area;
    } const cases[] = {
        {1, 9, 15},  // 128 is half covered, 127 is not
        // 3 x 2 blocks of 2 x 2: 1020 and 510 (half) are ink; 255, 0, 255 are not, nor is the
        // lone 255 of the last block, the mean of four pixels of which three lie outside.
        {2, 2, 6},
        // 2 x 1 blocks of 3 x 3: 1530 is ink, 765 is not (the mean of nine pixels, three of
        // them outside, not of the six inside).
        {3, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        artgen::PlainInk ink;
        artgen::addPlainInk(glyph, c.step, &ink);
        EXPECT_EQ(ink.ink, c.ink);
        EXPECT_EQ(ink.area, c.area);
    }
    EXPECT_DOUBLE_EQ(artgen::openShare(9, 15), 6.0 / 15);
    EXPECT_DOUBLE_EQ(artgen::openShare(20, 15), 0) << "ink past the plain area leaves nothing open";
    EXPECT_DOUBLE_EQ(artgen::openShare(0, 0), 0);
}

TEST(ArtGenInk, TheContrastReachedIsThatOfTheWeakestTenthOfTheWord) {
    // Pixels under a word, some on a pale patch (1.5:1), the rest on its plate (7:1): up to
    // a tenth may be weak, no more. Exactly a tenth is the bound a rounding once crossed.
    struct Case {
        int pixels, weak;
        double reached;
    };
    for (const Case& c : {Case{20, 0, 7.0},
                          {20, 1, 7.0},
                          {20, 2, 7.0},
                          {20, 3, 1.5},
                          {20, 19, 1.5},
                          {10, 1, 7.0},
                          {10, 2, 1.5}}) {
        SCOPED_TRACE(std::to_string(c.weak) + " weak pixels of " + std::to_string(c.pixels));
        std::vector<double> ratios(size_t(c.pixels), 7.0);
        for (int i = 0; i < c.weak; ++i) ratios[size_t(c.pixels - 1 - i)] = 1.5;
        EXPECT_DOUBLE_EQ(artgen::reachedBy(ratios, 0.9, 1.0), c.reached);
    }
    EXPECT_DOUBLE_EQ(artgen::reachedBy({}, 0.9, 1.0), 1.0) << "no pixel: the value given for none";
}

}  // namespace
