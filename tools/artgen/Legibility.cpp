/*
 * Measures how readable a rendered word is by comparing pictures of the same image pixel by pixel.
 * readWord first finds the word's colour from where the pictures differ, then walks the pixels
 * again, works out what lies beneath each, and collects the contrast there wherever the pixel
 * counts as ink. wordsShown is a separate test that finds words by the exact colour each was given
 * in a probe picture.
 */
#include "Legibility.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "Ink.h"

namespace artgen {

namespace {

constexpr int kDiffers = 24;  // a channel this far apart: the word's own pixel

uint32_t packed(const Rgba& c) {
    return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
}

// Alpha is compared as well, so a see-through pixel differs from an opaque one of the same colour.
// A gap of exactly kDiffers is still no difference.
bool differs(const Rgba& a, const Rgba& b) {
    return std::abs(a.r - b.r) > kDiffers || std::abs(a.g - b.g) > kDiffers ||
           std::abs(a.b - b.b) > kDiffers || std::abs(a.a - b.a) > kDiffers;
}

// The commonest opaque colour where the drawn picture differs from `other`; false when it
// does not.
bool wordColour(const Picture& drawn, const Picture& other, Rgba* out) {
    std::map<uint32_t, long> counts;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const Rgba d = drawn.at(x, y);
            if (d.a == 255 && differs(d, other.at(x, y))) ++counts[packed(d)];
        }
    }
    if (counts.empty()) return false;
    // Smoothed edges scatter over many blended colours while a flat fill gathers on one, so the
    // highest count finds the fill. On a tie the lowest packed value wins, as the map is ordered
    // by it.
    const uint32_t most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
    *out = Rgba{int(most >> 16), int((most >> 8) & 255), int(most & 255), 255};
    return true;
}

Rgba over(const Rgba& p, const Rgba& ground) {
    const double a = p.a / 255.0;
    // Adding 0.5 before the cut to int rounds to the nearest: 200 at alpha 51 over 0 gives 40. The
    // ground's own alpha is not looked at, and the result is opaque.
    auto mix = [a](int top, int under) { return int(top * a + under * (1 - a) + 0.5); };
    return Rgba{mix(p.r, ground.r), mix(p.g, ground.g), mix(p.b, ground.b), 255};
}

long distance2(const Rgba& a, const Rgba& b) {
    const long dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

std::vector<bool> wordsShown(const Picture& probe, int count) {
    std::vector<bool> shown(static_cast<size_t>(count), false);
    std::map<uint32_t, int> index;
    for (int i = 0; i < count; ++i) index[probeColour(i)] = i;
    for (int y = 0; y < probe.height; ++y) {
        for (int x = 0; x < probe.width; ++x) {
            const Rgba p = probe.at(x, y);
            // Only an exact, opaque match counts, so a blended edge pixel cannot pass for a word.
            if (p.a != 255) continue;
            if (auto it = index.find(packed(p)); it != index.end())
                shown[static_cast<size_t>(it->second)] = true;
        }
    }
    return shown;
}

bool readWord(const WordPictures& pictures, const TextMeasure::Ink& plain, const Rgba* ground,
              const LegibilityRules& rules, WordReading* out, std::string* why) {
    const Picture &drawn = *pictures.drawn, &without = *pictures.without, &under = *pictures.under;
    // Later loops read all three pictures at the drawn one's coordinates, so the sizes must agree
    // before any pixel is touched.
    for (const Picture* picture : {&without, &under}) {
        if (picture->width != drawn.width || picture->height != drawn.height || drawn.bytes.empty()) {
            *why = "its pictures differ in size";
            return false;
        }
    }
    // A stroke over the fill in the fill's colour may hide the fill's own edge: then the
    // word's colour is the commonest of all it drew.
    if (plain.area <= 0 ||
        !(wordColour(drawn, under, &out->colour) || wordColour(drawn, without, &out->colour))) {
        *why = "shows none of its letters";
        return false;
    }
    const Rgba& colour = out->colour;
    const Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255};
    // Without a given ground, the one that contrasts more with the word is taken: a white word
    // reaches 21 on black but 1 on white, so black is used.
    const Rgba laidOn = ground ? *ground : contrast(colour, black) > contrast(colour, white) ? black : white;
    // Squared to match distance2, which spares a root for each pixel.
    const long tell = long(rules.ink.tellApart) * rules.ink.tellApart;
    long inked = 0;
    std::vector<double> ratios;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const Rgba u = under.at(x, y);
            const Rgba lies = u.a == 255 && distance2(u, colour) < tell ? without.at(x, y) : u;
            if (!isInk(over(drawn.at(x, y), laidOn), over(lies, laidOn), colour, rules.ink)) continue;
            ++inked;
            ratios.push_back(ground          ? contrast(colour, over(lies, *ground))
                             : lies.a == 255 ? contrast(colour, lies)
                                             : 1.0);
        }
    }
    // Both shares are taken of the same plain area, so the caller can compare them directly.
    out->plainOpen = openShare(plain.ink, plain.area);
    out->open = openShare(inked, plain.area);
    out->contrast = reachedBy(std::move(ratios), rules.readShare, 1.0);
    return true;
}

}  // namespace artgen
