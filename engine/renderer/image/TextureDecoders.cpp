// Index: little-endian readers; S3TC blocks (colour part, explicit and interpolated
// alpha); ATC blocks; ETC1 blocks; PVRTC (colours, modulation, bilinear upscale, twiddle).

#include "renderer/image/TextureDecoders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ge2d {

namespace {

constexpr int kBlockSide = 4;
constexpr int kBlockPixels = 16;

uint32_t le16(const unsigned char* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}
uint32_t le32(const unsigned char* p) {
    // Each byte is widened before its shift, since a byte promoted to int and shifted by 24 could
    // reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t le64(const unsigned char* p) {
    return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}
uint32_t be32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

int blocksFor(int pixels) {
    // Rounds up, so 5 pixels need 2 blocks and 0 pixels need none.
    return (pixels + kBlockSide - 1) / kBlockSide;
}

// Pixels of one 4 x 4 block as 32-bit words, R in the low byte, row by row.
using BlockPixels = uint32_t[kBlockPixels];

uint32_t packRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

void storeWord(unsigned char* p, uint32_t w) {
    // Writing byte by byte gives R, G, B, A in memory whatever the byte order of the host.
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

// Writes the part of a block that lies inside the image.
void storeBlock(const BlockPixels block, unsigned char* out, int width, int height, int bx, int by) {
    for (int y = 0; y < kBlockSide; ++y) {
        int py = by * kBlockSide + y;
        // Blocks on the right and bottom edges may overhang the image: at width 6 the second block
        // column writes only x = 4 and 5.
        if (py >= height) break;
        for (int x = 0; x < kBlockSide; ++x) {
            int px = bx * kBlockSide + x;
            if (px >= width) break;
            storeWord(out + (static_cast<size_t>(py) * width + px) * 4, block[y * kBlockSide + x]);
        }
    }
}

// ---- S3TC ----

void expand565(uint32_t c, uint32_t rgb[3]) {
    // Green has 6 bits and repeats its top bits below, so 63 becomes 255; the 5-bit channels are
    // only shifted, so 31 becomes 248.
    uint32_t g6 = c >> 5 & 63;
    rgb[0] = (c >> 11 & 31) << 3;
    rgb[1] = g6 << 2 | g6 >> 4;
    rgb[2] = (c & 31) << 3;
}

void decodeS3TCColour(const unsigned char* p, bool dxt1, BlockPixels out) {
    // A colour block is 8 bytes: two 565 end points, then sixteen 2-bit palette indices.
    uint32_t c0 = le16(p), c1 = le16(p + 2), indices = le32(p + 4);
    uint32_t a[3], b[3];
    expand565(c0, a);
    expand565(c1, b);
    uint32_t palette[4];
    palette[0] = packRgba(a[0], a[1], a[2], 255);
    palette[1] = packRgba(b[0], b[1], b[2], 255);
    // In DXT1 the order of the end points is itself a flag: c0 <= c1 selects one midpoint plus
    // transparent black. The other formats pass false, because their alpha comes from a separate
    // block and the order carries no meaning.
    if (dxt1 && c0 <= c1) {
        palette[2] = packRgba((a[0] + b[0]) >> 1, (a[1] + b[1]) >> 1, (a[2] + b[2]) >> 1, 255);
        palette[3] = 0;
    } else {
        uint32_t t[3], u[3];
        for (int i = 0; i < 3; ++i) {
            // Multiplying by 21 and shifting by 6 approximates a division by 3 from below: two end
            // points of 248 give 744 * 21 >> 6 = 244.
            t[i] = (2 * a[i] + b[i]) * 21 >> 6;
            u[i] = (a[i] + 2 * b[i]) * 21 >> 6;
        }
        palette[2] = packRgba(t[0], t[1], t[2], 255);
        palette[3] = packRgba(u[0], u[1], u[2], 255);
    }
    for (int i = 0; i < kBlockPixels; ++i) out[i] = palette[indices >> (2 * i) & 3];
}

void setAlpha(BlockPixels out, int i, uint32_t alpha) {
    // Replaces the top byte only, so the colours must already be in place; a colour decode run
    // afterwards would overwrite the alpha.
    out[i] = (out[i] & 0x00FFFFFFu) | alpha << 24;
}

// 16 four-bit alphas, scaled to bytes.
void applyExplicitAlpha(const unsigned char* p, BlockPixels out) {
    uint64_t bits = le64(p);
    // Times 17 repeats the nibble in both halves of the byte: 8 becomes 136 and 15 becomes 255.
    for (int i = 0; i < kBlockPixels; ++i) setAlpha(out, i, static_cast<uint32_t>(bits >> (4 * i) & 15) * 17);
}

// Two end points and 16 three-bit indices into eight (or six plus 0 and 255) values.
void applyInterpolatedAlpha(const unsigned char* p, BlockPixels out) {
    uint32_t a0 = p[0], a1 = p[1];
    uint32_t palette[8] = {a0, a1};
    // The order of the end points picks the palette. With 255 and 0, six steps are placed between
    // them, the first being 6 * 255 / 7 = 218. With 0 and 255, there are four steps, 51 to 204,
    // and the last two entries are fixed at 0 and 255.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i) palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // Drops the two end point bytes, leaving 48 bits of indices, three for each pixel.
    uint64_t bits = le64(p) >> 16;
    for (int i = 0; i < kBlockPixels; ++i) setAlpha(out, i, palette[bits >> (3 * i) & 7]);
}

// ---- ATC ----

void decodeATCColour(const unsigned char* p, uint32_t colourAlpha, BlockPixels out) {
    uint32_t c0 = le16(p), c1 = le16(p + 2), indices = le32(p + 4);
    // Two channels share one word, in bytes 0 and 2, and green sits apart in byte 1. The empty
    // bytes between them give the weighted sums room to grow without one channel carrying into the
    // next.
    uint32_t rb0 = (c0 & 31) << 3 | ((c0 >> 10 & 31) << 3) << 16;
    uint32_t g0 = ((c0 >> 4 & 63) << 2 | (c0 >> 8 & 3)) << 8;
    uint32_t rb1 = (c1 & 31) << 3 | ((c1 >> 11 & 31) << 3) << 16;
    uint32_t g1 = ((c1 >> 5 & 63) << 2 | (c1 >> 9 & 3)) << 8;
    uint32_t palette[4];
    // The top bit of c0 chooses the palette. Here the end points are entries 0 and 3 with the
    // blends between them, unlike S3TC, where they are entries 0 and 1.
    if (!(c0 & 0x8000)) {
        palette[0] = rb0 | g0 | colourAlpha;
        // After the shift by 6, fraction bits of the upper channel lie in byte 1; the mask removes
        // them before green is merged in.
        palette[1] =
            (((2 * rb0 + rb1) * 21 >> 6) & 0x00FF00FFu) | (((2 * g0 + g1) * 21 >> 6) & 0xFF00u) | colourAlpha;
        palette[2] =
            (((rb0 + 2 * rb1) * 21 >> 6) & 0x00FF00FFu) | (((g0 + 2 * g1) * 21 >> 6) & 0xFF00u) | colourAlpha;
        palette[3] = rb1 | g1 | colourAlpha;
    } else {
        // This entry ignores colourAlpha, so in the format without an alpha block index 0 stays
        // fully transparent black.
        palette[0] = 0;
        palette[1] = ((rb0 - (rb1 >> 2)) & 0x00FF00FEu) | ((g0 - (g1 >> 2)) & 0xFF00u) | colourAlpha;
        palette[2] = rb0 | g0 | colourAlpha;
        palette[3] = rb1 | g1 | colourAlpha;
    }
    for (int i = 0; i < kBlockPixels; ++i) out[i] = palette[indices >> (2 * i) & 3];
}

// ---- ETC1 ----

const int kEtc1Modifiers[8][4] = {{2, 8, -2, -8},       {5, 17, -5, -17},    {9, 29, -9, -29},
                                  {13, 42, -13, -42},   {18, 60, -18, -60},  {24, 80, -24, -80},
                                  {33, 106, -33, -106}, {47, 183, -47, -183}};

int expand4(uint32_t v) {
    // Repeats the nibble, so 10 becomes 170 and the full range 0 to 255 is reached.
    return static_cast<int>(v << 4 | v);
}
int expand5(uint32_t v) {
    // Refills the low three bits from the top ones: 16 becomes 132 and 31 becomes 255.
    return static_cast<int>(v << 3 | v >> 2);
}
// A 5-bit base plus a signed 3-bit delta; out-of-range sums wrap as the bits would.
int expandDelta(uint32_t base, uint32_t delta) {
    int d = static_cast<int>(delta & 7);
    // Reads the three bits as two's complement: 3 stays 3, 4 becomes -4 and 7 becomes -1.
    if (d >= 4) d -= 8;
    return expand5(static_cast<uint32_t>(static_cast<int>(base) + d) & 31);
}
unsigned char clampByte(int v) {
    return static_cast<unsigned char>(std::min(255, std::max(0, v)));
}

// The two halves of an ETC1 block, each with a base colour in bytes and a row number in
// kEtc1Modifiers.
struct Etc1Base {
    int rgb[2][3];
    int table[2];
};

Etc1Base readEtc1Base(uint32_t high) {
    Etc1Base base{};
    const int shifts[3] = {24, 16, 8};
    for (int c = 0; c < 3; ++c) {
        uint32_t byte = high >> shifts[c] & 0xFF;
        // Bit 1 selects how each colour byte is split. For 0x86 with the bit set, the base is 16
        // and the delta -2, giving 132 and 115 after expansion; with the bit clear, the nibbles 8
        // and 6 give 136 and 102.
        if (high & 2) {
            base.rgb[0][c] = expand5(byte >> 3);
            base.rgb[1][c] = expandDelta(byte >> 3, byte);
        } else {
            base.rgb[0][c] = expand4(byte >> 4);
            base.rgb[1][c] = expand4(byte & 15);
        }
    }
    base.table[0] = static_cast<int>(high >> 5 & 7);
    base.table[1] = static_cast<int>(high >> 2 & 7);
    return base;
}

// One block into 16 RGB pixels, row by row.
void etc1DecodeBlock(const unsigned char* in, unsigned char out[kBlockPixels][3]) {
    // ETC1 words are stored big-endian, unlike those of the other formats here.
    uint32_t high = be32(in), low = be32(in + 4);
    Etc1Base base = readEtc1Base(high);
    bool flip = high & 1;
    for (int x = 0; x < kBlockSide; ++x) {
        for (int y = 0; y < kBlockSide; ++y) {
            // Pixels are numbered down the columns, while the output runs along the rows. Pixel x
            // = 1, y = 2 is number 6, so its index takes its high bit from bit 22 and its low bit
            // from bit 6.
            int j = x * kBlockSide + y;
            int index = static_cast<int>((low >> (16 + j) & 1) << 1 | (low >> j & 1));
            // With flip set, the halves are the top and bottom two rows; otherwise they are the
            // left and right two columns.
            int sub = flip ? (y >= 2) : (x >= 2);
            int modifier = kEtc1Modifiers[base.table[sub]][index];
            // One modifier shifts all three channels, and the sum can leave the byte range at
            // either end, hence the clamp.
            for (int c = 0; c < 3; ++c) out[y * kBlockSide + x][c] = clampByte(base.rgb[sub][c] + modifier);
        }
    }
}

void storeEtc1Pixel(const unsigned char rgb[3], unsigned char* p, unsigned int bytesPerPixel) {
    if (bytesPerPixel == 3) {
        std::memcpy(p, rgb, 3);
        return;
    }
    unsigned int r = rgb[0], g = rgb[1], b = rgb[2];
    // Green straddles the two bytes. Its low three bits go here, and the cast cuts off the higher
    // ones, which the next byte takes from g >> 5.
    p[0] = static_cast<unsigned char>((g >> 2) << 5 | b >> 3);
    p[1] = static_cast<unsigned char>((r & 0xF8) | g >> 5);
}

// ---- PVRTC ----

struct PvrtcColour {
    int r, g, b, a;  // 5-bit colour channels, 4-bit alpha
};

int widen4(uint32_t v) {
    // Repeats the top bit at the bottom, so that 15 becomes 31 and matches the 5-bit scale of the
    // opaque form.
    return static_cast<int>(v << 1 | v >> 3);
}
int widen3(uint32_t v) {
    // The same for three bits: 4 becomes 18 and 7 becomes 31.
    return static_cast<int>(v << 2 | v >> 1);
}

// Colour A: the low half of the colour word; bit 0 is the block's mode flag.
PvrtcColour pvrtcColourA(uint32_t word) {
    // Bit 15 marks an opaque colour, with more colour bits and alpha 15. Otherwise three bits go
    // to alpha, doubled to an even value of at most 14. Blue is one bit shorter than in colour B,
    // because bit 0 is taken by the mode flag.
    if (word & 0x8000)
        return {static_cast<int>(word >> 10 & 31), static_cast<int>(word >> 5 & 31), widen4(word >> 1 & 15),
                15};
    return {widen4(word >> 8 & 15), widen4(word >> 4 & 15), widen3(word >> 1 & 7),
            static_cast<int>((word >> 12 & 7) << 1)};
}

// Colour B: the high half of the colour word.
PvrtcColour pvrtcColourB(uint32_t word) {
    if (word & 0x80000000u)
        return {static_cast<int>(word >> 26 & 31), static_cast<int>(word >> 21 & 31),
                static_cast<int>(word >> 16 & 31), 15};
    return {widen4(word >> 24 & 15), widen4(word >> 20 & 15), widen4(word >> 16 & 15),
            static_cast<int>((word >> 28 & 7) << 1)};
}

// A view over the encoded blocks, which it does not own. The pixel size it reports is that of the
// block grid, which can differ from the image's.
struct PvrtcGrid {
    const unsigned char* data;
    int blocksX, blocksY, blockW;
    int pixelsX() const { return blocksX * blockW; }
    int pixelsY() const { return blocksY * kBlockSide; }
    unsigned int count() const { return static_cast<unsigned int>(blocksX * blocksY); }
    // Modulation word and colour word of a block; coordinates wrap around the grid.
    void block(int bx, int by, uint32_t& modulation, uint32_t& colour) const {
        // The second modulo is needed for negative coordinates, since % keeps the sign: -1 in a
        // grid 8 blocks wide becomes 7.
        bx = ((bx % blocksX) + blocksX) % blocksX;
        by = ((by % blocksY) + blocksY) % blocksY;
        unsigned int index = pvrtcTwiddleIndex(blocksX, blocksY, bx, by);
        // With sides that are not powers of two, an address can pass the end: block (2, 2) of a 3
        // x 3 grid gets 12, but there are only 9 blocks. Such a block reads as zeros.
        if (index >= count()) {
            modulation = colour = 0;
            return;
        }
        modulation = le32(data + 8 * static_cast<size_t>(index));
        colour = le32(data + 8 * static_cast<size_t>(index) + 4);
    }
};

// Per pixel of the whole grid: the modulation weight in eighths and the punch-through flag.
struct PvrtcModulation {
    // These are indices into the weight tables; pvrtcWeight turns them into eighths.
    std::vector<uint8_t> value;  // 2-bit index (or 0/3 for one-bit pixels)
    std::vector<uint8_t>
        mode;  // 0 stored, 1 from four neighbours, 2 horizontal, 3 vertical, 4 punch-through block
};

// Eighths of colour B: 0 is pure A and 8 is pure B.
const int kStandardWeights[4] = {0, 3, 5, 8};
// Both middle entries are an even mix; index 2 also clears the pixel's alpha.
const int kPunchWeights[4] = {0, 4, 4, 8};

void unpackBlock4bpp(uint32_t modulation, uint32_t colour, int ox, int oy, int stride, PvrtcModulation& m) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            size_t at = static_cast<size_t>(oy + y) * stride + ox + x;
            m.value[at] = static_cast<uint8_t>(modulation >> (2 * (y * 4 + x)) & 3);
            // Bit 0 of the colour word applies to the whole block, so its 16 pixels share one
            // mode.
            m.mode[at] = (colour & 1) ? 4 : 0;
        }
}

void unpackBlock2bpp(uint32_t modulation, uint32_t colour, int ox, int oy, int stride, PvrtcModulation& m) {
    if (!(colour & 1)) {
        for (int i = 0; i < 32; ++i) {
            size_t at = static_cast<size_t>(oy + i / 8) * stride + ox + i % 8;
            // One bit a pixel picks pure A or pure B, stored as index 3 because that is the entry
            // with weight 8.
            m.value[at] = (modulation >> i & 1) ? 3 : 0;
            m.mode[at] = 0;
        }
        return;
    }
    // Bit 0 chooses the fill of the unstored pixels: 0 all four neighbours; else bit 20
    // says vertical (1) or horizontal (0), and bit 21 lends its value to bit 20.
    uint8_t fill = 1;
    if (modulation & 1) {
        // The direction must be read before the next line overwrites bit 20. That bit is the low
        // half of the index of pixel (4, 2), which is why bit 21 has to stand in for it.
        fill = (modulation & (1u << 20)) ? 3 : 2;
        modulation = (modulation & (1u << 21)) ? modulation | 1u << 20 : modulation & ~(1u << 20);
    }
    // Bit 0 was spent on the fill choice, so the first pixel copies its high bit and can be only 0
    // or 3.
    modulation = (modulation & 2) ? modulation | 1u : modulation & ~1u;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            size_t at = static_cast<size_t>(oy + y) * stride + ox + x;
            // Only every other pixel, in a checkerboard, has a stored index; the 16 of them use up
            // the 32 bits in row order.
            if (((x ^ y) & 1) == 0) {
                m.value[at] = static_cast<uint8_t>(modulation & 3);
                m.mode[at] = 0;
                modulation >>= 2;
            } else {
                m.mode[at] = fill;
            }
        }
}

int wrapped(int v, int n) {
    return ((v % n) + n) % n;
}

// The weight (eighths) of one pixel and whether it is punched through.
int pvrtcWeight(const PvrtcModulation& m, int x, int y, int w, int h, bool& punch) {
    size_t at = static_cast<size_t>(y) * w + x;
    punch = false;
    auto valueAt = [&](int px, int py) {
        // Neighbours are read as stored indices. Block and grid sides are even, so the
        // checkerboard continues across block borders and around the edges, and the neighbours of
        // a filled pixel are stored ones.
        return kStandardWeights[m.value[static_cast<size_t>(wrapped(py, h)) * w + wrapped(px, w)]];
    };
    switch (m.mode[at]) {
        case 4:
            punch = m.value[at] == 2;
            return kPunchWeights[m.value[at]];
        case 1:
            // Averages weights, not indices, rounding to nearest: neighbours 8, 5, 3 and 0 give
            // (16 + 2) / 4 = 4.
            return (valueAt(x - 1, y) + valueAt(x + 1, y) + valueAt(x, y - 1) + valueAt(x, y + 1) + 2) / 4;
        case 2:
            return (valueAt(x - 1, y) + valueAt(x + 1, y) + 1) / 2;
        case 3:
            return (valueAt(x, y - 1) + valueAt(x, y + 1) + 1) / 2;
        default:
            return kStandardWeights[m.value[at]];
    }
}

int floorDiv(int a, int b) {
    // Rounds down for negative values too: -1 / 4 must give block -1, where plain division would
    // give 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Colours A and B of one pixel, upscaled bilinearly from the four nearest block centres,
// as bytes.
void pvrtcInterpolateColours(const PvrtcGrid& grid, int x, int y, int colourA[4], int colourB[4]) {
    // Block colours belong to block centres, so the position is shifted by half a block. In 4 bit
    // mode pixel (1, 1) becomes (-1, -1), which lies in block (-1, -1) at fraction (3, 3); the
    // corner weights are 1, 3, 3 and 9, the 9 going to block (0, 0).
    int cx = x - grid.blockW / 2, cy = y - kBlockSide / 2;
    int bx = floorDiv(cx, grid.blockW), by = floorDiv(cy, kBlockSide);
    int fx = cx - bx * grid.blockW, fy = cy - by * kBlockSide;
    int weights[4] = {(grid.blockW - fx) * (kBlockSide - fy), fx * (kBlockSide - fy), (grid.blockW - fx) * fy,
                      fx * fy};
    int sumA[4] = {0, 0, 0, 0}, sumB[4] = {0, 0, 0, 0};
    for (int corner = 0; corner < 4; ++corner) {
        uint32_t modulation, colour;
        // The corner's low bit steps right and its high bit steps down, matching the order of
        // weights; block() wraps whatever falls outside.
        grid.block(bx + (corner & 1), by + (corner >> 1), modulation, colour);
        PvrtcColour a = pvrtcColourA(colour), b = pvrtcColourB(colour);
        int wa[4] = {a.r, a.g, a.b, a.a}, wb[4] = {b.r, b.g, b.b, b.a};
        for (int c = 0; c < 4; ++c) {
            sumA[c] += wa[c] * weights[corner];
            sumB[c] += wb[c] * weights[corner];
        }
    }
    int total = grid.blockW * kBlockSide;
    for (int c = 0; c < 4; ++c) {
        // The corner weights add up to total, so this is the largest sum possible. Doubling both
        // sides below adds a rounding half: a 5-bit sum of 248 out of 496 becomes 128.
        int maxValue = (c == 3 ? 15 : 31) * total;
        colourA[c] = (sumA[c] * 255 * 2 + maxValue) / (2 * maxValue);
        colourB[c] = (sumB[c] * 255 * 2 + maxValue) / (2 * maxValue);
    }
}

}  // namespace

size_t blockEncodedSize(int width, int height, int blockSize) {
    if (width <= 0 || height <= 0 || blockSize <= 0) return 0;
    // A 5 x 5 level with 8-byte blocks takes 2 * 2 * 8 = 32 bytes. The factors are widened first,
    // so the product is not computed in int.
    return static_cast<size_t>(blocksFor(width)) * static_cast<size_t>(blocksFor(height)) *
           static_cast<size_t>(blockSize);
}

size_t pvrtcEncodedSize(int width, int height, bool is2bpp) {
    int blockW = is2bpp ? 8 : 4;
    // Divides rounding down, then applies the minimum of two. pvrtcDecompress builds its grid by
    // the same rule, and the two must stay in step.
    size_t across = static_cast<size_t>(std::max(width / blockW, 2));
    size_t down = static_cast<size_t>(std::max(height / kBlockSide, 2));
    return across * down * 8;
}

void s3tcDecode(const unsigned char* encodeData, unsigned char* decodeData, int pixelsWidth, int pixelsHeight,
                S3TCDecodeFlag type) {
    int blockSize = type == S3TCDecodeFlag::DXT1 ? 8 : 16;
    const unsigned char* block = encodeData;
    BlockPixels pixels;
    for (int by = 0; by < blocksFor(pixelsHeight); ++by) {
        for (int bx = 0; bx < blocksFor(pixelsWidth); ++bx, block += blockSize) {
            if (type == S3TCDecodeFlag::DXT1) {
                decodeS3TCColour(block, true, pixels);
            } else {
                // The alpha half comes first in the 16 bytes and the colour half second, but
                // colour is decoded first because it writes whole words.
                decodeS3TCColour(block + 8, false, pixels);
                if (type == S3TCDecodeFlag::DXT3)
                    applyExplicitAlpha(block, pixels);
                else
                    applyInterpolatedAlpha(block, pixels);
            }
            storeBlock(pixels, decodeData, pixelsWidth, pixelsHeight, bx, by);
        }
    }
}

void atitcDecode(const unsigned char* encodeData, unsigned char* decodeData, int pixelsWidth,
                 int pixelsHeight, ATITCDecodeFlag type) {
    int blockSize = type == ATITCDecodeFlag::ATC_RGB ? 8 : 16;
    const unsigned char* block = encodeData;
    BlockPixels pixels;
    for (int by = 0; by < blocksFor(pixelsHeight); ++by) {
        for (int bx = 0; bx < blocksFor(pixelsWidth); ++bx, block += blockSize) {
            if (type == ATITCDecodeFlag::ATC_RGB) {
                decodeATCColour(block, 0xFF000000u, pixels);
            } else {
                // Alpha can start at 0 here, because one of the two alpha steps below replaces it
                // in all 16 pixels.
                decodeATCColour(block + 8, 0, pixels);
                if (type == ATITCDecodeFlag::ATC_EXPLICIT_ALPHA)
                    applyExplicitAlpha(block, pixels);
                else
                    applyInterpolatedAlpha(block, pixels);
            }
            storeBlock(pixels, decodeData, pixelsWidth, pixelsHeight, bx, by);
        }
    }
}

int etc1DecodeImage(const unsigned char* in, unsigned char* out, unsigned int width, unsigned int height,
                    unsigned int bytesPerPixel, unsigned int stride) {
    // Rejected before anything is written; storeEtc1Pixel relies on this, treating whatever is not
    // 3 as 2.
    if (bytesPerPixel != 2 && bytesPerPixel != 3) return -1;
    unsigned char block[kBlockPixels][3];
    for (unsigned int by = 0; by < (height + 3) / 4; ++by) {
        for (unsigned int bx = 0; bx < (width + 3) / 4; ++bx, in += 8) {
            etc1DecodeBlock(in, block);
            for (unsigned int y = 0; y < 4 && by * 4 + y < height; ++y) {
                // Rows advance by stride, so padding bytes at a row's end are left untouched.
                unsigned char* row = out + static_cast<size_t>(by * 4 + y) * stride;
                for (unsigned int x = 0; x < 4 && bx * 4 + x < width; ++x)
                    storeEtc1Pixel(block[y * 4 + x], row + static_cast<size_t>(bx * 4 + x) * bytesPerPixel,
                                   bytesPerPixel);
            }
        }
    }
    return 0;
}

unsigned int pvrtcTwiddleIndex(unsigned int xSize, unsigned int ySize, unsigned int x, unsigned int y) {
    unsigned int minSide = std::min(xSize, ySize);
    unsigned int twiddled = 0, bit = 1, shift = 0;
    // Interleaves only as many bits as the shorter side has. In a 4 x 4 grid, x = 3 and y = 1 give
    // 1 + 2 + 8 = 11.
    for (unsigned int src = 1; src < minSide; src <<= 1, bit <<= 2, ++shift) {
        if (y & src) twiddled |= bit;
        if (x & src) twiddled |= bit << 1;
    }
    // Bits of the longer side beyond the square part follow unchanged.
    unsigned int rest = (ySize < xSize ? x : y) >> shift;
    // In a grid 8 wide and 2 high, x = 5 and y = 1 give 3 from the square part and 2 << 2 from the
    // rest: 11.
    return twiddled | rest << (2 * shift);
}

void pvrtcDecompress(const unsigned char* data, int width, int height, unsigned char* out, bool is2bpp) {
    if (width <= 0 || height <= 0) return;
    PvrtcGrid grid{data, 0, 0, is2bpp ? 8 : 4};
    grid.blocksX = std::max(width / grid.blockW, 2);
    grid.blocksY = std::max(height / kBlockSide, 2);
    int w = grid.pixelsX(), h = grid.pixelsY();
    PvrtcModulation m;
    m.value.assign(static_cast<size_t>(w) * h, 0);
    m.mode.assign(static_cast<size_t>(w) * h, 0);
    // The whole grid is unpacked before any pixel is output, since a filled pixel may need
    // neighbours from blocks to its right or below.
    for (int by = 0; by < grid.blocksY; ++by)
        for (int bx = 0; bx < grid.blocksX; ++bx) {
            uint32_t modulation, colour;
            grid.block(bx, by, modulation, colour);
            if (is2bpp)
                unpackBlock2bpp(modulation, colour, bx * 8, by * 4, w, m);
            else
                unpackBlock4bpp(modulation, colour, bx * 4, by * 4, w, m);
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The grid can be narrower than the image: width 10 in 4 bit mode gives 2 blocks, 8
            // pixels, so columns 8 and 9 repeat columns 0 and 1.
            int gx = x % w, gy = y % h;
            int a[4], b[4];
            pvrtcInterpolateColours(grid, gx, gy, a, b);
            bool punch;
            int weight = pvrtcWeight(m, gx, gy, w, h, punch);
            unsigned char* p = out + (static_cast<size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<unsigned char>((a[c] * (8 - weight) + b[c] * weight + 4) / 8);
            // Comes after the blend, which has just written an alpha; the colour bytes stay as
            // mixed.
            if (punch) p[3] = 0;
        }
}

}  // namespace ge2d
