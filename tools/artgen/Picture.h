#pragma once
// A drawn PNG read whole as RGBA, and the colour arithmetic the word checks share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Contrast.h"

namespace artgen {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;  // RGBA, rows from the top, not premultiplied

    Rgba at(int x, int y) const {
        const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }
};

// What a picture the rasteriser drew may take: far more than the tallest sheet it draws.
constexpr size_t kMostPictureBytes = 64 << 20;

// Reads a PNG through the tools' reader (a regular file of at most kMostPictureBytes). False
// when the file cannot be read so or is not a PNG.
bool loadPicture(const std::string& path, Picture* out);

// "#rrggbb".
std::string hex(const Rgba& c);

// A colour written "#rrggbb" (opaque); false for anything else.
bool parseHex(const std::string& text, Rgba* out);

}  // namespace artgen
