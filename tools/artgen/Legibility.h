#pragma once
// Words in art read at a glance in every language: their glyphs stay open (no emboldening,
// stroke or size fills the gaps between their strokes) and they stand out from what lies
// under them. Measured as the game's screen check measures its labels, on three pictures of
// an image: as drawn, without the word's fill (its outline, a drop under it and the rest of
// the drawing stay), and without the word.
//  - The word's colour is the commonest colour of the pixels where its fill was drawn (of
//    all it drew, where a stroke over the fill hides it whole).
//  - What lies under a pixel of the word is the picture without its fill there, but where
//    that shows the word's own colour (a stroke of the word in its colour, which is the word
//    itself) the picture without the word.
//  - Ink (Ink.h) is a pixel of the drawn picture at least half way from what lies under it
//    to the word's colour, both laid on the drawing's ground (what it says it is shown on,
//    else black under a light word and white under a dark one); a ground too near the
//    word's colour to tell is not ink.
//  - Open is the share of the area of the word's glyphs, as its face draws them plainly at
//    that size (TextMeasure::plainInk), that is not ink; the drawn word must keep
//    `leastOpen` of the plain word's figure.
//  - Contrast is the WCAG ratio of the word's colour to what lies under its ink, reached by
//    `readShare` of those pixels (Ink.h's reachedBy). A see-through ground counts as 1:1
//    unless the drawing says what it is shown on.

#include <string>
#include <vector>

#include "Drawing.h"
#include "Ink.h"
#include "Picture.h"

namespace artgen {

struct LegibilityRules {
    double leastOpen = 0.75;          // of the open share of the plain text
    double leastContrast = 3.0;       // for words of largeText points and more
    double leastContrastSmall = 4.5;  // for smaller words
    double largeText = 24;
    double readShare = 0.90;  // of the ground under the ink that must reach the contrast
    InkRules ink;             // half way to the word's colour; what cannot be told from it
};

// The pictures of one word of an image.
struct WordPictures {
    const Picture* drawn;    // the image
    const Picture* without;  // without the word (Show::withoutWord, or bare when it is alone)
    const Picture* under;    // without the word's fill (Show::underWord)
};

struct WordReading {
    Rgba colour;
    double open = 0;       // of the plain glyphs' area, as drawn
    double plainOpen = 0;  // as the face draws the text plainly
    double contrast = 0;
};

// The keyed words a probe picture (Show::probe) shows: (*shown)[i] for each of `count`.
std::vector<bool> wordsShown(const Picture& probe, int count);

// Reads a word from its pictures. `ground`, when given, is what the drawing's see-through
// parts are shown on. False with the reason when the pictures differ in size or do not show
// the word at all.
bool readWord(const WordPictures& pictures, const TextMeasure::Ink& plain, const Rgba* ground,
              const LegibilityRules& rules, WordReading* out, std::string* why);

}  // namespace artgen
