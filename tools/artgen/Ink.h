#pragma once
// What counts as a word's ink, and the figures read from it: the one measure the art tool
// holds picture words to and the screen-layout check holds labels to (header-only, so the
// check's test program needs nothing of the tool's).
//  - Ink is a pixel drawn at least `share` of the way (half, unless asked otherwise) from
//    the pixel under it, without the word, to the word's colour: an edge the word only
//    partly covers counts as soon as it leans toward the word. Where the word's colour and
//    the pixel under it are nearer than `tellApart` the two cannot be told apart: not ink.
//  - Plain ink is a glyph image's ink as its face draws it plainly: pixels at least half
//    covered; `step` shrinks the image first, each pixel the mean of step x step of its own
//    (a frame drawn smaller than the design), over the area of the shrunk image.
//  - Open is the share of the glyphs' plain area that is not ink (none when the ink is more).
//  - A contrast a word reaches is the ratio that `share` of its pixels reach or beat: the
//    weakest grounds under the word decide, not the strongest.
// Colours are anything with 0-255 channels r, g and b, opaque (alpha, if any, left aside).

#include <algorithm>
#include <cmath>
#include <vector>

namespace artgen {

struct InkRules {
    double share = 0.5;  // of the way from the pixel under the word to the word's colour
    int tellApart = 48;  // RGB distance under which the word's colour is the ground's
};

// Whether `drawn`, over `under` without the word, is the ink of a word of `colour` drawn at
// `opacity` (0 to 1: a word fading in reaches only that share of the way). `told`, when
// given, is set where the word's colour and `under` can be told apart.
template <class Colour>
bool isInk(const Colour& drawn, const Colour& under, const Colour& colour, const InkRules& rules = {},
           double opacity = 1.0, bool* told = nullptr) {
    const long dr = colour.r - under.r, dg = colour.g - under.g, db = colour.b - under.b;
    const long span = dr * dr + dg * dg + db * db;
    if (span < long(rules.tellApart) * rules.tellApart) return false;
    if (told) *told = true;
    const long toward =
        long(drawn.r - under.r) * dr + long(drawn.g - under.g) * dg + long(drawn.b - under.b) * db;
    return double(toward) >= rules.share * opacity * double(span);
}

struct PlainInk {
    long ink = 0;   // pixels at least half covered
    long area = 0;  // of the glyphs' images
};

// Adds one glyph image's plain ink, shrunk by `step` (1: as drawn). `Bitmap` has FreeType's
// fields: an 8-bit coverage `buffer`, `width`, `rows` and `pitch` (bytes from row to row).
template <class Bitmap>
void addPlainInk(const Bitmap& bitmap, int step, PlainInk* out) {
    step = std::max(1, step);
    const int fullWidth = int(bitmap.width), fullRows = int(bitmap.rows);
    const int width = (fullWidth + step - 1) / step, rows = (fullRows + step - 1) / step;
    out->area += long(width) * rows;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int gy = y * step; gy < std::min(fullRows, (y + 1) * step); ++gy) {
                for (int gx = x * step; gx < std::min(fullWidth, (x + 1) * step); ++gx)
                    sum += bitmap.buffer[long(gy) * bitmap.pitch + gx];
            }
            out->ink += 2 * sum >= 255 * step * step ? 1 : 0;
        }
    }
}

// The share of `area` that `ink` leaves open, 0 to 1.
inline double openShare(long ink, long area) {
    return area <= 0 ? 0.0 : std::max(0.0, 1.0 - double(ink) / double(area));
}

// The value that `share` of `values` reach or beat; `none` when there are none.
inline double reachedBy(std::vector<double> values, double share, double none) {
    if (values.empty()) return none;
    std::sort(values.begin(), values.end());
    // Counted as the values that must reach it: 1 - 0.9 is a hair under 0.1 in binary, and
    // an index of ten values times that rounds down onto the weak one.
    const double needed = std::ceil(double(values.size()) * share - 1e-9);
    const size_t reaching = static_cast<size_t>(std::max(needed, 1.0));
    return values[values.size() - std::min(reaching, values.size())];
}

}  // namespace artgen
