// The software decoders of compressed texture blocks: S3TC, ATC, ETC1 and PVRTC.

#include <gtest/gtest.h>
#include <squish.h>

#include <array>
#include <functional>
#include <cstdlib>

#include "ImageTestSupport.h"
#include "renderer/image/TextureDecoders.h"

namespace ge2d::test {
namespace {

using Pixel = std::array<int, 4>;

// Rows are taken as tightly packed, so width must be that of the whole image: (2, 1) in a 4-wide
// image is pixel 6, byte 24. Nothing checks that the pixel lies inside the buffer.
Pixel pixelAt(const Bytes& rgba, int width, int x, int y) {
    const unsigned char* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// An 8-byte colour part: two 5:6:5 end points and one 2-bit index for all 16 pixels.
Bytes colourPart(uint32_t c0, uint32_t c1, uint32_t index) {
    Bytes b(8, 0);
    putLE16(b, 0, c0);
    putLE16(b, 2, c1);
    uint32_t indices = 0;
    // Repeats the index in every pair of bits, so the word is 0xAAAAAAAA for index 2 and
    // 0xFFFFFFFF for index 3. With all pixels alike, a test may look at any of them.
    for (int i = 0; i < 16; ++i) indices |= (index & 3) << (2 * i);
    putLE32(b, 4, indices);
    return b;
}

// Takes its first argument by value, so the caller's bytes stay as they are. Blocks with alpha are
// built with the alpha part first and the colour part after it.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// DXT3 alpha part: the same nibble for all 16 pixels.
Bytes explicitAlpha(uint32_t nibble) {
    Bytes b(8, 0);
    // Two pixels share a byte: nibble 0xA becomes 0xAA, which is also the alpha the decoder should
    // give, 10 * 17 = 170. The nibble must be at most 0xF.
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(nibble | nibble << 4);
    return b;
}

// DXT5 alpha part: two end points and the same 3-bit index for all pixels.
Bytes interpolatedAlpha(int a0, int a1, uint64_t index) {
    Bytes b(8, 0);
    b[0] = static_cast<unsigned char>(a0);
    b[1] = static_cast<unsigned char>(a1);
    uint64_t bits = 0;
    // 16 indices of 3 bits take 48 bits, so a 32-bit word would be too small. They fill bytes 2 to
    // 7, lowest byte first.
    for (int i = 0; i < 16; ++i) bits |= (index & 7) << (3 * i);
    for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<unsigned char>(bits >> (8 * i));
    return b;
}

Pixel decodeS3TCBlock(const Bytes& block, S3TCDecodeFlag mode) {
    // The 0xCD fill makes a pixel the decoder leaves out differ from the expected colours.
    Bytes out(4 * 4 * 4, 0xCD);
    s3tcDecode(block.data(), out.data(), 4, 4, mode);
    return pixelAt(out, 4, 2, 1);
}

TEST(TextureDecoders, S3TCBlocksFollowTheRoundingRules) {
    struct Case {
        const char* name;
        Bytes block;
        S3TCDecodeFlag mode;
        Pixel expected;
    };
    // Full 5-bit channels give 31 << 3 = 248, full green gives 255. Thirds are computed as x21>>6:
    // two thirds of 248 is 2 * 248 * 21 >> 6 = 162, one third is 81. The mean of 0 and 248 is 124,
    // and that of 0 and 255 is cut to 127. Eight-value alpha at index 2 is (6 * 200 + 100) / 7 =
    // 185, six-value alpha (4 * 100 + 200) / 5 = 120. The order of the end points selects the
    // mode, both for DXT1 colours and for DXT5 alpha.
    const Case cases[] = {
        {"565 white expands red and blue by shift only",
         colourPart(0xFFFF, 0x0000, 0),
         S3TCDecodeFlag::DXT1,
         {248, 255, 248, 255}},
        {"DXT1 three-colour mode, index 2 is the mean",
         colourPart(0x0000, 0xFFFF, 2),
         S3TCDecodeFlag::DXT1,
         {124, 127, 124, 255}},
        {"DXT1 three-colour mode, index 3 is transparent black",
         colourPart(0x0000, 0xFFFF, 3),
         S3TCDecodeFlag::DXT1,
         {0, 0, 0, 0}},
        {"DXT3 index 2 is one third",
         concat(explicitAlpha(0xF), colourPart(0xFFFF, 0x0000, 2)),
         S3TCDecodeFlag::DXT3,
         {162, 167, 162, 255}},
        {"DXT3 index 3 is two thirds",
         concat(explicitAlpha(0xF), colourPart(0xFFFF, 0x0000, 3)),
         S3TCDecodeFlag::DXT3,
         {81, 83, 81, 255}},
        {"DXT3 keeps four colours when c0 <= c1",
         concat(explicitAlpha(0xA), colourPart(0x0000, 0xFFFF, 3)),
         S3TCDecodeFlag::DXT3,
         {162, 167, 162, 170}},
        {"DXT5 eight-value alpha",
         concat(interpolatedAlpha(200, 100, 2), colourPart(0xFFFF, 0, 0)),
         S3TCDecodeFlag::DXT5,
         {248, 255, 248, 185}},
        {"DXT5 six-value alpha",
         concat(interpolatedAlpha(100, 200, 2), colourPart(0xFFFF, 0, 0)),
         S3TCDecodeFlag::DXT5,
         {248, 255, 248, 120}},
        {"DXT5 six-value alpha index 6 is 0",
         concat(interpolatedAlpha(100, 200, 6), colourPart(0xFFFF, 0, 0)),
         S3TCDecodeFlag::DXT5,
         {248, 255, 248, 0}},
        {"DXT5 six-value alpha index 7 is 255",
         concat(interpolatedAlpha(100, 200, 7), colourPart(0xFFFF, 0, 0)),
         S3TCDecodeFlag::DXT5,
         {248, 255, 248, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeS3TCBlock(c.block, c.mode), c.expected);
    }
}

TEST(TextureDecoders, S3TCAgreesWithLibsquish) {
    struct Case {
        int flags;
        S3TCDecodeFlag mode;
        int width, height;
    };
    // 10 x 6 and 3 x 2 are not multiples of 4, so their edge blocks are only partly inside the
    // image.
    const Case cases[] = {
        {squish::kDxt1, S3TCDecodeFlag::DXT1, 16, 12}, {squish::kDxt3, S3TCDecodeFlag::DXT3, 16, 12},
        {squish::kDxt5, S3TCDecodeFlag::DXT5, 16, 12}, {squish::kDxt5, S3TCDecodeFlag::DXT5, 10, 6},
        {squish::kDxt1, S3TCDecodeFlag::DXT1, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << static_cast<int>(c.mode) << " " << c.width << "x" << c.height);
        Bytes source = patternRGBA(c.width, c.height, c.mode != S3TCDecodeFlag::DXT1);
        Bytes blocks = squishCompress(source, c.width, c.height, c.flags);
        // Partial blocks are stored whole: 10 x 6 takes 3 * 2 blocks of 16 bytes, 96 in all, and 3
        // x 2 a single block of 8.
        ASSERT_EQ(blocks.size(),
                  blockEncodedSize(c.width, c.height, c.mode == S3TCDecodeFlag::DXT1 ? 8 : 16));
        Bytes expected = squishDecompress(blocks, c.width, c.height, c.flags);
        Bytes ours(expected.size(), 0xCD);
        s3tcDecode(blocks.data(), ours.data(), c.width, c.height, c.mode);
        for (size_t i = 0; i < ours.size(); ++i) {
            // libsquish widens 5- and 6-bit channels with bit replication (up to 7 more)
            // and divides its thirds by 3; these decoders shift only and use x21>>6 (up to
            // 4 less near 255), so colours may differ by up to 11. Alphas must match.
            int tolerance = i % 4 == 3 ? 0 : 11;
            ASSERT_NEAR(ours[i], expected[i], tolerance) << "byte " << i;
        }
    }
}

TEST(TextureDecoders, BlockDecodersWriteOnlyInsideTheImage) {
    // 6 x 6 needs 2 x 2 blocks; every pixel of the image is written, nothing past it.
    const int w = 6, h = 6;
    Bytes dxt1;
    for (int i = 0; i < 4; ++i) dxt1 = concat(dxt1, colourPart(0xFFFF, 0x0000, 0));
    Bytes dxt5;
    for (int i = 0; i < 4; ++i)
        dxt5 = concat(dxt5, concat(interpolatedAlpha(255, 0, 0), colourPart(0xFFFF, 0, 0)));
    Bytes atc;
    // 0x7FFF rather than 0xFFFF, because a set bit 15 in c0 would switch ATC to its other mode and
    // make index 0 all zero.
    for (int i = 0; i < 4; ++i) atc = concat(atc, colourPart(0x7FFF, 0xFFFF, 0));

    // The two decoders take different flag types; wrapping each call lets one loop check them all.
    // The wrappers hold the block data by reference, so they must not outlive this test.
    struct Case {
        const char* name;
        std::function<void(unsigned char*)> decode;
        Pixel inside;
    };
    const Case cases[] = {
        {"S3TC DXT1",
         [&](unsigned char* out) { s3tcDecode(dxt1.data(), out, w, h, S3TCDecodeFlag::DXT1); },
         {248, 255, 248, 255}},
        {"S3TC DXT5",
         [&](unsigned char* out) { s3tcDecode(dxt5.data(), out, w, h, S3TCDecodeFlag::DXT5); },
         {248, 255, 248, 255}},
        {"ATC RGB",
         [&](unsigned char* out) { atitcDecode(atc.data(), out, w, h, ATITCDecodeFlag::ATC_RGB); },
         {248, 255, 248, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image takes 6 * 6 * 4 = 144 bytes. The 64 after it are a guard as large as one
        // decoded block, and must keep their fill.
        Bytes out(w * h * 4 + 64, 0xCD);
        c.decode(out.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(pixelAt(out, w, x, y), c.inside) << x << "," << y;
        for (size_t i = w * h * 4; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCD) << "written past the image";
    }
}

// ATC numbers its colours differently from S3TC: in four-colour mode index 0 is c0, 1 and 2 are
// the steps between, and 3 is c1, where S3TC has c1 at index 1. Index 1 here gives the same 162
// and 167 as index 2 does there. c0 has 5 bits for green, since bit 15 holds the mode, yet a full
// field still gives 255. The alpha parts are those of DXT3 and DXT5: nibble 5 gives 5 * 17 = 85.
TEST(TextureDecoders, ATCColoursFollowTheirOwnLayout) {
    struct Case {
        const char* name;
        Bytes block;
        ATITCDecodeFlag mode;
        Pixel expected;
    };
    // c0 = 0x7FFF: bit 15 clear, every channel field full.
    const Case cases[] = {
        {"c0 in four-colour mode",
         colourPart(0x7FFF, 0x0000, 0),
         ATITCDecodeFlag::ATC_RGB,
         {248, 255, 248, 255}},
        {"c1 is 5:6:5", colourPart(0x7FFF, 0xFFFF, 3), ATITCDecodeFlag::ATC_RGB, {248, 255, 248, 255}},
        {"one third towards c1",
         colourPart(0x7FFF, 0x0000, 1),
         ATITCDecodeFlag::ATC_RGB,
         {162, 167, 162, 255}},
        {"bit 15 of c0 makes index 0 all zero",
         colourPart(0xFFFF, 0xFFFF, 0),
         ATITCDecodeFlag::ATC_RGB,
         {0, 0, 0, 0}},
        {"bit 15 of c0 makes index 2 be c0",
         colourPart(0xFFFF, 0x0000, 2),
         ATITCDecodeFlag::ATC_RGB,
         {248, 255, 248, 255}},
        {"explicit alpha",
         concat(explicitAlpha(0x5), colourPart(0x7FFF, 0, 0)),
         ATITCDecodeFlag::ATC_EXPLICIT_ALPHA,
         {248, 255, 248, 85}},
        {"interpolated alpha",
         concat(interpolatedAlpha(200, 100, 2), colourPart(0x7FFF, 0, 0)),
         ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA,
         {248, 255, 248, 185}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(64, 0xCD);
        atitcDecode(c.block.data(), out.data(), 4, 4, c.mode);
        EXPECT_EQ(pixelAt(out, 4, 1, 3), c.expected);
    }
}

// An ETC1 block in individual mode with 4-bit base colours, table indices and one
// pixel index (msb, lsb) for all pixels.
Bytes etc1Individual(int r1, int g1, int b1, int r2, int g2, int b2, int table1, int table2, bool flip,
                     int pixelIndex) {
    Bytes b(8, 0);
    b[0] = static_cast<unsigned char>(r1 << 4 | r2);
    b[1] = static_cast<unsigned char>(g1 << 4 | g2);
    b[2] = static_cast<unsigned char>(b1 << 4 | b2);
    // Bit 1 stays clear, which is what selects individual mode. Tables 0 and 7 without flip give 7
    // << 2 = 0x1C, with flip 0x1D. Colours must fit in 4 bits and tables in 3, as nothing masks
    // them.
    b[3] = static_cast<unsigned char>(table1 << 5 | table2 << 2 | (flip ? 1 : 0));
    // ETC1 keeps the high and low index bits of the 16 pixels in two separate 16-bit halves. Index
    // 1 sets only the low half, index 3 sets both.
    uint32_t msb = (pixelIndex >> 1) ? 0xFFFF : 0, lsb = (pixelIndex & 1) ? 0xFFFF : 0;
    putBE16(b, 4, msb);
    putBE16(b, 6, lsb);
    return b;
}

TEST(TextureDecoders, ETC1BlocksDecodeBothSubblocks) {
    // Left subblock base 0x88 with table 0, right base 0x44 with table 7.
    Bytes block = etc1Individual(8, 8, 8, 4, 4, 4, 0, 7, false, 1);
    Bytes rgb(4 * 4 * 3, 0);
    ASSERT_EQ(etc1DecodeImage(block.data(), rgb.data(), 4, 4, 3, 12), 0);
    EXPECT_EQ(rgb[0], 0x88 + 8) << "index 1 adds the large modifier";
    // Byte 9 is pixel (3, 0), in the right half. The 4-bit base 4 widens to 4 * 17 = 0x44 = 68,
    // and the large modifier of table 7 brings it to 251, still without clamping.
    EXPECT_EQ(rgb[3 * 3], 0x44 + 183) << "right subblock";

    Bytes flipped = etc1Individual(8, 8, 8, 4, 4, 4, 0, 7, true, 3);
    ASSERT_EQ(etc1DecodeImage(flipped.data(), rgb.data(), 4, 4, 3, 12), 0);
    EXPECT_EQ(rgb[0], 0x88 - 8) << "top subblock of a flipped block";
    // Byte 36 is the first pixel of row 3. Index 3 subtracts the large modifier: 68 - 183 = -115,
    // so the channel has to stop at 0.
    EXPECT_EQ(rgb[3 * 12], 0) << "bottom subblock clamps at 0";

    // Differential mode: base 5-bit 16 (-> 132) and delta -1 (-> 15 -> 123).
    Bytes diff(8, 0);
    // The low three bits are a signed delta, so 7 means -1. A 5-bit value widens by repeating its
    // top bits: 16 gives 128 + 4 = 132, 15 gives 120 + 3 = 123. The zero index bytes then pick the
    // small modifier of table 0, +2.
    for (int c = 0; c < 3; ++c) diff[c] = static_cast<unsigned char>(16 << 3 | 7);
    diff[3] = 2;  // differential, tables 0 and 0, no flip
    ASSERT_EQ(etc1DecodeImage(diff.data(), rgb.data(), 4, 4, 3, 12), 0);
    EXPECT_EQ(rgb[0], 132 + 2);
    EXPECT_EQ(rgb[3 * 3], 123 + 2);
}

TEST(TextureDecoders, ETC1ClipsPartialBlocksAndPacks565) {
    Bytes blocks;
    for (int i = 0; i < 4; ++i) blocks = concat(blocks, etc1Individual(15, 8, 0, 15, 8, 0, 0, 0, false, 0));
    // 6 x 6 reads 2 x 2 blocks and writes only the 36 pixels inside the image.
    Bytes rgb(6 * 6 * 3 + 32, 0xCD);
    ASSERT_EQ(etc1DecodeImage(blocks.data(), rgb.data(), 6, 6, 3, 18), 0);
    for (int i = 0; i < 36; ++i) {
        // Base 15, 8, 0 widens to 255, 136, 0, and index 0 of table 0 adds 2 to each: red is
        // clamped at 255, green becomes 138, blue 2.
        ASSERT_EQ(rgb[i * 3], 255);
        ASSERT_EQ(rgb[i * 3 + 1], 0x88 + 2);
        ASSERT_EQ(rgb[i * 3 + 2], 2);
    }
    // The image ends at byte 108; the 32 bytes behind it must be untouched.
    for (size_t i = 6 * 6 * 3; i < rgb.size(); ++i) ASSERT_EQ(rgb[i], 0xCD);

    Bytes packed(6 * 6 * 2, 0);
    ASSERT_EQ(etc1DecodeImage(blocks.data(), packed.data(), 6, 6, 2, 12), 0);
    // R 255, G 138, B 2: byte 0 = (G >> 2) << 5 | B >> 3, byte 1 = (R & 0xF8) | G >> 5.
    EXPECT_EQ(packed[0], static_cast<unsigned char>((138 >> 2) << 5 | 2 >> 3));
    EXPECT_EQ(packed[1], (255 & 0xF8) | 138 >> 5);
    // A pixel size of 4 must be refused before anything is written: packed holds 72 bytes, while 6
    // rows of 24 would need 144.
    EXPECT_EQ(etc1DecodeImage(blocks.data(), packed.data(), 6, 6, 4, 24), -1);
}

// A PVRTC texture whose blocks all carry the same words.
Bytes uniformPvrtc(int width, int height, bool is2bpp, uint32_t modulation, uint32_t colour) {
    // PVRTC blends the colours of neighbouring blocks. With every block the same, the blend
    // changes nothing, and a pixel depends only on its modulation and the two colours.
    Bytes b(pvrtcEncodedSize(width, height, is2bpp));
    for (size_t at = 0; at < b.size(); at += 8) {
        putLE32(b, at, modulation);
        putLE32(b, at + 4, colour);
    }
    return b;
}

TEST(TextureDecoders, PVRTCMixesColoursAAndBByModulation) {
    // Colour A sits in the low half of the colour word and colour B in the high half, each with an
    // opaque flag as its top bit. Bit 0 of the word is the mode bit, which is why the
    // punch-through case adds 1.
    const uint32_t redA = 0x8000 | 31u << 10;           // opaque 5:5:4, red full
    const uint32_t blueB = 0x80000000u | 31u << 16;     // opaque 5:5:5, blue full
    // The opaque flag, bit 15, is left clear. Alpha 7 becomes 14 in four bits and then 14 * 17 =
    // 238, so full alpha bits do not reach 255, while the full red does.
    const uint32_t translucentA = 7u << 12 | 15u << 8;  // alpha 3 bits full, red 4 bits full
    struct Case {
        const char* name;
        bool is2bpp;
        uint32_t modulation;
        uint32_t colour;
        Pixel expected;
    };
    // Mixed values are rounded to the nearest: 255 * 5/8 = 159.4 gives 159, 255 * 3/8 = 95.6 gives
    // 96, and half of 255 gives 128. Punch-through changes index 2 from 5/8 to one half and sets
    // alpha to 0.
    const Case cases[] = {
        {"index 0 is colour A", false, 0x00000000, blueB | redA, {255, 0, 0, 255}},
        {"index 3 is colour B", false, 0xFFFFFFFF, blueB | redA, {0, 0, 255, 255}},
        {"index 1 weighs B by 3/8", false, 0x55555555, blueB | redA, {159, 0, 96, 255}},
        {"index 2 weighs B by 5/8", false, 0xAAAAAAAA, blueB | redA, {96, 0, 159, 255}},
        {"punch-through index 2 is half and transparent",
         false,
         0xAAAAAAAA,
         blueB | redA | 1,
         {128, 0, 128, 0}},
        {"translucent colour A", false, 0x00000000, blueB | translucentA, {255, 0, 0, 238}},
        {"2 bpp one bit a pixel, set", true, 0xFFFFFFFF, blueB | redA, {0, 0, 255, 255}},
        {"2 bpp one bit a pixel, clear", true, 0x00000000, blueB | redA, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 4 x 2 blocks at 4 bpp and 2 x 2 at 2 bpp, where a block is 8 pixels wide.
        const int w = 16, h = 8;
        Bytes data = uniformPvrtc(w, h, c.is2bpp, c.modulation, c.colour);
        Bytes out(w * h * 4, 0xCD);
        pvrtcDecompress(data.data(), w, h, out.data(), c.is2bpp);
        EXPECT_EQ(pixelAt(out, w, 5, 3), c.expected);
        EXPECT_EQ(pixelAt(out, w, 0, 0), c.expected) << "the grid wraps at the edges";
    }
}

TEST(TextureDecoders, PVRTC2bppFillsUnstoredPixelsFromTheirNeighbours) {
    const uint32_t colour = 0x80000000u | 31u << 16 | 0x8000 | 31u << 10 | 1;  // checkerboard mode
    // Stored values: rows 0 and 2 hold 3 (weight 8), rows 1 and 3 hold 0. Bit 0 set picks
    // horizontal or vertical fill by bit 20.
    struct Case {
        const char* name;
        uint32_t modulation;
        Pixel atRow1;  // unstored pixel (0, 1)
    };
    // Each byte is one row of the block, lowest byte first. Clearing bit 20 turns 0xFF into 0xEF
    // and changes the fill direction. Pixel (0, 1) then takes its weight from row 1, all 0, and
    // shows colour A; with the bit set it takes weight 8 from rows 0 and 2 and shows colour B.
    const Case cases[] = {
        {"vertical fill takes rows 0 and 2", 0x00FF00FF, {0, 0, 255, 255}},
        {"horizontal fill takes row 1", 0x00EF00FF, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = uniformPvrtc(16, 8, true, c.modulation, colour);
        Bytes out(16 * 8 * 4, 0xCD);
        pvrtcDecompress(data.data(), 16, 8, out.data(), true);
        EXPECT_EQ(pixelAt(out, 16, 0, 1), c.atRow1);
        EXPECT_EQ(pixelAt(out, 16, 0, 0), (Pixel{0, 0, 255, 255})) << "stored pixel of row 0";
    }
}

TEST(TextureDecoders, PVRTCBlocksAreAddressedInMortonOrder) {
    struct Case {
        unsigned xSize, ySize, x, y, index;
    };
    // The bits of y and x alternate, y lowest, so (0, 1) is 1 and (1, 0) is 2. On an uneven grid
    // only the bits of the shorter side are interleaved and the rest of the longer side goes on
    // top. For 8 x 2 and block (5, 1), the low bits give 1 + 2 = 3, the remaining x bits 5 >> 1 =
    // 2 add 2 << 2 = 8, together 11. The 2 x 8 case mirrors it.
    const Case cases[] = {
        {4, 4, 0, 0, 0}, {4, 4, 0, 1, 1},  {4, 4, 1, 0, 2},  {4, 4, 1, 1, 3},
        {4, 4, 2, 0, 8}, {4, 4, 3, 3, 15}, {8, 2, 5, 1, 11}, {2, 8, 1, 5, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pvrtcTwiddleIndex(c.xSize, c.ySize, c.x, c.y), c.index)
            << c.xSize << "x" << c.ySize << " block " << c.x << "," << c.y;
}

}  // namespace
}  // namespace ge2d::test
