/*
 * Steps through a PNG by the lengths its chunks declare, reading only each chunk's header and the
 * two sizes in IHDR; data and CRCs are passed over unread. The result is cleared first and filled
 * as the walk goes, so a false return may still leave a width and height in it. Data that ends on
 * a chunk boundary before IEND is accepted, with complete left false, so a caller that needs the
 * whole image must look at that flag too.
 */
#include "core/util/PngChunks.h"

#include <cstring>

namespace ge2d {

namespace {

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A chunk type as text for a message: letters stay, anything else becomes '?'.
std::string typeText(const unsigned char* p) {
    std::string t;
    for (int i = 0; i < 4; ++i) {
        const bool letter = (p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= 'a' && p[i] <= 'z');
        t += letter ? char(p[i]) : '?';
    }
    return t;
}

}  // namespace

bool walkPngChunks(const unsigned char* data, size_t size, PngChunkWalk* walk, std::string* why) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    *walk = PngChunkWalk{};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        *why = "not a PNG";
        return false;
    }
    size_t at = 8;
    bool first = true;
    while (at < size) {
        // The subtraction cannot wrap: the length check below keeps each step within size.
        if (size - at < 8) {
            *why = "chunk header cut off";
            return false;
        }
        const uint32_t length = bigEndian32(data + at);
        const unsigned char* type = data + at + 4;
        // Length and type, the data, then its CRC; the length is at most 2^31 - 1.
        if (length > 0x7fffffffu || size - at - 8 < 4 || length > size - at - 12) {
            *why = "chunk " + typeText(type) + " runs past the end of the data";
            return false;
        }
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) {
                *why = "no IHDR chunk first";
                return false;
            }
            walk->width = bigEndian32(data + at + 8);
            walk->height = bigEndian32(data + at + 12);
            first = false;
        }
        // Twelve bytes frame the data, so a 13-byte IHDR takes the walk from 8 to 33.
        at += 12 + size_t(length);
        if (std::memcmp(type, "IEND", 4) == 0) {
            walk->complete = true;
            break;
        }
    }
    // Reached when the data ends right after the signature.
    if (first) {
        *why = "no IHDR chunk first";
        return false;
    }
    return true;
}

}  // namespace ge2d
