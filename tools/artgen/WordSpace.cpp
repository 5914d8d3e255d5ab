#include "WordSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "Picture.h"

namespace artgen {

namespace {

constexpr int kInkDifference = 24;   // a channel this far from the bare drawing is ink
constexpr int kOpaque = 128;         // alpha from which a pixel is a mark
constexpr double kSameColour = 1.3;  // contrast ratio up to which a colour is the ground

bool isInk(const Rgba& drawn, const Rgba& bare) {
    return std::abs(drawn.r - bare.r) > kInkDifference || std::abs(drawn.g - bare.g) > kInkDifference ||
           std::abs(drawn.b - bare.b) > kInkDifference || std::abs(drawn.a - bare.a) > kInkDifference;
}

}  // namespace

bool checkWordSpace(const Picture& drawn, const Picture& bare, int margin, std::string* why) {
    if (drawn.width != bare.width || drawn.height != bare.height || drawn.bytes.empty()) {
        *why = "the picture without words is not the image's size";
        return false;
    }
    const int w = drawn.width, h = drawn.height;
    std::vector<bool> ink(static_cast<size_t>(w) * h);
    std::map<uint32_t, int> under;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba b = bare.at(x, y);
            if (!isInk(drawn.at(x, y), b)) continue;
            ink[static_cast<size_t>(y) * w + x] = true;
            ++under[(uint32_t(b.r) << 24) | (uint32_t(b.g) << 16) | (uint32_t(b.b) << 8) | uint32_t(b.a)];
        }
    }
    if (under.empty()) return true;
    const uint32_t most = std::max_element(under.begin(), under.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
    const Rgba ground{int(most >> 24), int((most >> 16) & 255), int((most >> 8) & 255), int(most & 255)};
    if (ground.a < kOpaque) return true;
    // A sign beside a word (on its line, to its left or right) reads as part of it unless it
    // keeps twice the margin; a border or a light line above or below keeps the margin.
    const int beside = 2 * margin;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!ink[static_cast<size_t>(y) * w + x]) continue;
            for (int qy = std::max(0, y - margin); qy <= std::min(h - 1, y + margin); ++qy) {
                const int reach = qy == y ? beside : margin;
                for (int qx = std::max(0, x - reach); qx <= std::min(w - 1, x + reach); ++qx) {
                    if (ink[static_cast<size_t>(qy) * w + qx]) continue;
                    const Rgba mark = bare.at(qx, qy);
                    if (mark.a < kOpaque || contrast(mark, ground) <= kSameColour) continue;
                    *why = "a mark (" + hex(mark) + ") at " + std::to_string(qx) + "," + std::to_string(qy) +
                           " comes within " + std::to_string(reach) + " points of the words (on " +
                           hex(ground) + ") at " + std::to_string(x) + "," + std::to_string(y);
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace artgen
