// Image readers of compressed texture files: PVR v2 and v3, ETC1 in PKM (from Debian's
// etc1tool), S3TC in DDS (blocks from libsquish) and ATC in KTX. The configuration has
// gathered nothing here, so PVRTC, ETC1, S3TC, ATC and BGRA8888 all count as unsupported
// and everything compressed is decoded in software.

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>

#include "ImageTestSupport.h"
#include "support/TestEnv.h"
#include "renderer/image/Image.h"
#include "renderer/image/TextureDecoders.h"

namespace ge2d::test {
namespace {

using PF = Texture2D::PixelFormat;

// Owns the one reference from new Image() and gives it back on leaving scope, which also covers a
// failed ASSERT, since that returns from the test at once.
struct ImageHolder {
    Image* image = new Image();
    ~ImageHolder() { image->release(); }
    Image* operator->() const { return image; }
};

bool decode(Image* image, const Bytes& bytes) {
    return image->initWithImageData(bytes.data(), static_cast<ssize_t>(bytes.size()));
}

Bytes filled(size_t size, unsigned char value) {
    return Bytes(size, value);
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The low four bytes are the channel letters r, g, b and a from the lowest byte up; the high four
// give each channel 8 bits.
constexpr uint64_t kPVRv3RGBA8888 = 0x0808080861626772ULL;
constexpr uint64_t kPVRv3ETC1 = 6;

TEST(ImageCompressedFormats, PVRv2PlainLevelsPointIntoTheData) {
    // RGBA8888 4x4, 2x2 and 1x1, each level a different byte value.
    Bytes levels = join({filled(64, 0x11), filled(16, 0x22), filled(4, 0x33)});
    ImageHolder image;
    ASSERT_TRUE(decode(image.image, makePVRv2(4, 4, 0x12, levels)));
    EXPECT_EQ(image->getFileType(), Image::Format::PVR);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_FALSE(image->isUnpacked());
    EXPECT_FALSE(image->hasPremultipliedAlpha()) << "the process-wide PVR flag is off";
    ASSERT_EQ(image->getNumberOfMipmaps(), 3);
    // The levels start at offsets 0, 64 and 80. Testing the first and the last byte of each
    // catches a wrong start as well as a wrong length.
    const int lengths[3] = {64, 16, 4};
    const unsigned char values[3] = {0x11, 0x22, 0x33};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(image->getMipmaps()[i].len, lengths[i]);
        EXPECT_EQ(image->getMipmaps()[i].address[0], values[i]);
        EXPECT_EQ(image->getMipmaps()[i].address[lengths[i] - 1], values[i]);
    }

    // The setting is static and outlives this test, so it goes back to false at the end; the first
    // image above relies on that value.
    Image::setPVRImagesHavePremultipliedAlpha(true);
    ImageHolder premultiplied;
    ASSERT_TRUE(decode(premultiplied.image, makePVRv2(4, 4, 0x12, levels)));
    EXPECT_TRUE(premultiplied->hasPremultipliedAlpha());
    Image::setPVRImagesHavePremultipliedAlpha(false);
}

TEST(ImageCompressedFormats, PVRTCWithoutGLSupportIsDecodedLevelByLevel) {
    // Colour A fills the low 16 bits and colour B the high 16. Each has its opaque bit set and one
    // 5-bit channel at its maximum: A is 0xFC00, red, and B is 0x801F0000, blue.
    const uint32_t redA = 0x8000 | 31u << 10, blueB = 0x80000000u | 31u << 16;
    // 8x8 level of index 0 (colour A), then 4x4 of index 3 (colour B); both need 2x2 blocks.
    auto level = [&](uint32_t modulation) {
        // Four 8-byte blocks, each with its modulation word first and its colours second. As all
        // blocks carry the same colours, blending between neighbouring blocks changes nothing and
        // the level comes out flat.
        Bytes b(32);
        for (size_t at = 0; at < b.size(); at += 8) {
            putLE32(b, at, modulation);
            putLE32(b, at + 4, blueB | redA);
        }
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"version 2 PVRTC 4bpp", makePVRv2(8, 8, 0x19, join({level(0), level(0xFFFFFFFF)}))},
        {"version 3 PVRTC 4bpp RGBA", makePVRv3(8, 8, 3, 2, join({level(0), level(0xFFFFFFFF)}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, c.file));
        EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
        EXPECT_TRUE(image->isUnpacked());
        ASSERT_EQ(image->getNumberOfMipmaps(), 2);
        EXPECT_EQ(image->getMipmaps()[0].len, 8 * 8 * 4);
        EXPECT_EQ(image->getMipmaps()[1].len, 4 * 4 * 4);
        EXPECT_EQ(image->getData(), image->getMipmaps()[0].address);
        const unsigned char* l0 = image->getMipmaps()[0].address;
        const unsigned char* l1 = image->getMipmaps()[1].address;
        EXPECT_EQ(Bytes(l0, l0 + 4), (Bytes{255, 0, 0, 255}));
        // Byte 60 starts the last of the 16 pixels in the 4x4 level. Blue here shows that the
        // second level was read from its own blocks.
        EXPECT_EQ(Bytes(l1 + 60, l1 + 64), (Bytes{0, 0, 255, 255}));
    }
}

TEST(ImageCompressedFormats, PVRv3ETC1LevelsDecodeFromTheirOwnOffsets) {
    // Levels 8x8 (4 blocks), 4x4, 2x2 and 1x1 (one block each): a differently coloured
    // block set per level, ETC1 individual mode with red = green = blue = the level's base.
    auto block = [](int base4) {
        Bytes b(8, 0);
        // In individual mode each byte holds one channel's 4-bit base for both halves of the
        // block, so repeating the nibble colours the halves alike: base 5 gives 0x55, which is
        // also its value widened to 8 bits.
        b[0] = b[1] = b[2] = static_cast<unsigned char>(base4 << 4 | base4);
        return b;
    };
    auto repeat = [](const Bytes& b, int n) {
        Bytes out(b.size() * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            std::copy(b.begin(), b.end(), out.begin() + static_cast<long>(b.size()) * i);
        return out;
    };
    // One block is 8 bytes, so the levels start at 0, 32, 40 and 48.
    Bytes levels = join({repeat(block(1), 4), block(5), block(9), block(13)});
    // The metadata sits between the header and the levels. Were it not skipped, its 0xEE bytes
    // would be read as the first block and the colours would be off.
    Bytes metadata = filled(12, 0xEE);
    ImageHolder image;
    ASSERT_TRUE(decode(image.image, makePVRv3(8, 8, kPVRv3ETC1, 4, levels, 2, metadata)));
    EXPECT_EQ(image->getRenderFormat(), PF::RGB888);
    EXPECT_TRUE(image->hasPremultipliedAlpha()) << "flags bit 1";
    ASSERT_EQ(image->getNumberOfMipmaps(), 4);
    const int sides[4] = {8, 4, 2, 1};
    const int bases[4] = {0x11, 0x55, 0x99, 0xDD};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(::testing::Message() << "level " << i);
        const MipmapInfo& m = image->getMipmaps()[i];
        // The output is cropped to the level's size: the 2x2 level has 12 bytes and the 1x1 level
        // 3, though each comes from a block of 16 pixels.
        ASSERT_EQ(m.len, sides[i] * sides[i] * 3);
        // Table 0, index 0 adds 2 to every channel.
        EXPECT_EQ(m.address[0], bases[i] + 2);
        EXPECT_EQ(m.address[m.len - 1], bases[i] + 2);
    }
}

TEST(ImageCompressedFormats, PVRHeadersThatLieFailCleanly) {
    Bytes rgba4x4 = filled(64, 0x40);
    Bytes longLength = makePVRv2(4, 4, 0x12, rgba4x4);
    // Offset 20 is the data length in the version 2 header: it now claims 1000 bytes where 64
    // follow.
    putLE32(longLength, 20, 1000);
    // The 2x2 level would need 16 bytes and gets 6.
    Bytes cutLevel = makePVRv2(4, 4, 0x12, join({rgba4x4, filled(6, 0)}));
    Bytes manyLevels = makePVRv2(1, 1, 0x12, filled(17 * 4, 0));
    Bytes bigMeta = makePVRv3(4, 4, kPVRv3RGBA8888, 1, rgba4x4);
    // Offset 48 is the metadata size in the version 3 header.
    putLE32(bigMeta, 48, 100000);
    struct Case {
        const char* name;
        Bytes file;
    };
    // Several cases fall short by size: three RGBA levels of a 4x4 image need 64 + 16 + 4 = 84
    // bytes and get 64, and an 8x8 PVRTC level needs 32 and gets 16. With 50 bytes the first level
    // takes 32 and leaves 18 for a second that also needs 32.
    const Case cases[] = {
        {"v2 data length beyond the file", longLength},
        {"v2 unknown pixel type", makePVRv2(4, 4, 0x42, rgba4x4)},
        {"v2 BGRA8888 without GL support", makePVRv2(4, 4, 0x1A, rgba4x4)},
        {"v2 last level cut short", cutLevel},
        {"v2 more levels than an image holds", manyLevels},
        {"v2 zero width", makePVRv2(0, 4, 0x12, rgba4x4)},
        {"v2 no level data", makePVRv2(4, 4, 0x12, {})},
        {"v3 metadata beyond the file", bigMeta},
        {"v3 level count above 16", makePVRv3(4, 4, kPVRv3RGBA8888, 17, rgba4x4)},
        {"v3 S3TC pixel format", makePVRv3(4, 4, 7, 1, rgba4x4)},
        {"v3 levels cut short", makePVRv3(4, 4, kPVRv3RGBA8888, 3, rgba4x4)},
        {"v3 PVRTC level cut short", makePVRv3(8, 8, 3, 1, filled(16, 0))},
        // The first level decodes, the second is cut: the packed copy used to leak.
        {"v3 PVRTC second level cut short", makePVRv3(8, 8, 3, 3, filled(50, 0x5a))},
        {"v3 huge width", makePVRv3(1 << 20, 4, kPVRv3RGBA8888, 1, rgba4x4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ImageHolder image;
        EXPECT_FALSE(decode(image.image, c.file));
        EXPECT_EQ(log.countStartingWith("IMAGE: cannot decode"), 1);
        EXPECT_EQ(image->getData(), nullptr);
        EXPECT_EQ(image->getNumberOfMipmaps(), 0);
    }
}

TEST(ImageCompressedFormats, PKMFromEtc1toolDecodesAsEtc1toolDoes) {
    ASSERT_TRUE(runTool("command -v etc1tool")) << "etc1tool is missing: run scripts/setup";
    std::string dir = scratchDir();
    // Sizes that are and are not multiples of the 4 x 4 block.
    const int sizes[][2] = {{16, 8}, {13, 7}, {6, 6}};
    for (const auto& size : sizes) {
        int w = size[0], h = size[1];
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        std::string stem = dir + std::to_string(w) + "x" + std::to_string(h);
        ASSERT_TRUE(runConvert("-seed 7 -size " + std::to_string(w) + "x" + std::to_string(h) +
                               " plasma:fractal -depth 8 'PNG24:" + stem + ".png'"));
        ASSERT_TRUE(runTool("etc1tool '" + stem + ".png' --encode -o '" + stem + ".pkm'"));
        // The tool's own decoding of the same file is the reference, so the loss from encoding
        // cancels out and the pixels can be compared exactly.
        ASSERT_TRUE(runTool("etc1tool '" + stem + ".pkm' --decode -o '" + stem + "-etc1tool.png'"));
        Bytes reference = decodeWithImageMagick(stem + "-etc1tool.png");
        ASSERT_EQ(reference.size(), static_cast<size_t>(w * h * 4));

        ImageHolder image;
        ASSERT_TRUE(decode(image.image, readFileBytes(stem + ".pkm")));
        EXPECT_EQ(image->getFileType(), Image::Format::ETC);
        ASSERT_EQ(image->getRenderFormat(), PF::RGB888);
        EXPECT_TRUE(image->hasPremultipliedAlpha()) << "ETC1 keeps the construction value";
        ASSERT_EQ(image->getWidth(), w);
        ASSERT_EQ(image->getHeight(), h);
        // The image has 3 bytes per pixel and the reference 4, so the indices step differently and
        // the reference's alpha is skipped.
        for (int i = 0; i < w * h; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(image->getData()[i * 3 + c], reference[i * 4 + c]) << "pixel " << i;

        Bytes cut = readFileBytes(stem + ".pkm");
        // A 13x7 image is stored as 4 x 2 whole blocks, 64 bytes; taking off 8 removes exactly
        // one.
        cut.resize(cut.size() - 8);
        ImageHolder shortImage;
        EXPECT_FALSE(decode(shortImage.image, cut)) << "one block missing";
    }
}

TEST(ImageCompressedFormats, DDSFromLibsquishDecodesEveryLevel) {
    struct Case {
        const char* fourCC;
        int flags;
        int blockSize;
    };
    const Case cases[] = {
        {"DXT1", squish::kDxt1, 8}, {"DXT3", squish::kDxt3, 16}, {"DXT5", squish::kDxt5, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourCC);
        // 12 x 8 down to 1 x 1: 12x8, 6x4, 3x2, 1x1.
        const int sides[][2] = {{12, 8}, {6, 4}, {3, 2}, {1, 1}};
        Bytes blocks;
        std::vector<Bytes> expected;
        // Even the 3x2 and 1x1 levels take one whole block, so a file holds 6 + 2 + 1 + 1 = 10
        // blocks.
        for (const auto& s : sides) {
            Bytes level = squishCompress(patternRGBA(s[0], s[1], true), s[0], s[1], c.flags);
            blocks.insert(blocks.end(), level.begin(), level.end());
            // Compression is lossy, so the expected pixels are what libsquish gets back from its
            // own blocks, not the source pattern.
            expected.push_back(squishDecompress(level, s[0], s[1], c.flags));
        }
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, makeDDS(12, 8, c.fourCC, 4, blocks)));
        EXPECT_EQ(image->getFileType(), Image::Format::S3TC);
        EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
        EXPECT_FALSE(image->hasPremultipliedAlpha());
        ASSERT_EQ(image->getNumberOfMipmaps(), 4);
        EXPECT_EQ(image->getDataLen(), (12 * 8 + 6 * 4 + 3 * 2 + 1) * 4);
        for (int i = 0; i < 4; ++i) {
            const MipmapInfo& m = image->getMipmaps()[i];
            ASSERT_EQ(m.len, static_cast<int>(expected[i].size()));
            // Byte 3 of each pixel is alpha and has to match exactly; the tolerance covers the
            // colour bytes alone.
            for (int k = 0; k < m.len; ++k)
                // Colour rounding differs from libsquish's by up to 11 (see the decoder tests).
                ASSERT_NEAR(m.address[k], expected[i][k], k % 4 == 3 ? 0 : 11)
                    << "level " << i << " byte " << k;
        }
    }
}

TEST(ImageCompressedFormats, DDSEdgeCases) {
    Bytes blocks = squishCompress(patternRGBA(8, 8, false), 8, 8, squish::kDxt1);
    ImageHolder unknown;
    ASSERT_TRUE(decode(unknown.image, makeDDS(8, 8, "ABCD", 1, filled(64 * 4, 0x77))));
    EXPECT_EQ(Bytes(unknown->getData(), unknown->getData() + unknown->getDataLen()), Bytes(8 * 8 * 4, 0))
        << "an unknown code gives transparent black";

    ImageHolder noCount;
    ASSERT_TRUE(decode(noCount.image, makeDDS(8, 8, "DXT1", 0, blocks)));
    EXPECT_EQ(noCount->getNumberOfMipmaps(), 1) << "a level count below 1 counts as 1";

    Bytes whole = makeDDS(8, 8, "DXT1", 1, blocks);
    Bytes wide = whole;
    // Offset 16 is the width in a DDS file. At this value, even width times the height of 8 no
    // longer fits in a signed 32-bit int.
    putLE32(wide, 16, 0x7FFFFFFF);
    struct Case {
        const char* name;
        Bytes file;
    };
    // A DDS header is 128 bytes, so 100 are too few. The DXT1 data is 4 blocks, 32 bytes: the
    // second case lacks the last byte, and the third needs one more block, 40 bytes in all, for
    // its 4x4 level.
    const Case cases[] = {
        {"shorter than its header", Bytes(whole.begin(), whole.begin() + 100)},
        {"level data cut short", makeDDS(8, 8, "DXT1", 1, Bytes(blocks.begin(), blocks.end() - 1))},
        {"two levels, one present", makeDDS(8, 8, "DXT1", 2, blocks)},
        {"more levels than an image holds", makeDDS(8, 8, "DXT1", 17, blocks)},
        {"absurd width", wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder image;
        EXPECT_FALSE(decode(image.image, c.file));
        EXPECT_EQ(image->getData(), nullptr);
    }
}

// An ATC RGB block whose 16 pixels all take c0 = 0x7FFF | low bits (index 0).
Bytes atcBlock(uint32_t c0) {
    Bytes b(8, 0);
    putLE16(b, 0, c0);
    return b;
}

TEST(ImageCompressedFormats, KTXWithATCIsDecodedWithoutGLSupport) {
    // 8x8 (4 blocks) and 4x4 (1 block); key/value data between header and levels.
    Bytes level0 = join({atcBlock(0x7FFF), atcBlock(0x7FFF), atcBlock(0x7FFF), atcBlock(0x7FFF)});
    // 0x7C00 sets only the top five colour bits, so level 1 differs from level 0 and a read from
    // the wrong offset shows.
    Bytes level1 = atcBlock(0x7C00);
    Bytes keyValues = filled(24, 0x5A);
    ImageHolder image;
    ASSERT_TRUE(decode(image.image, makeKTX(8, 8, 0x8C92, {level0, level1}, keyValues)));
    EXPECT_EQ(image->getFileType(), Image::Format::ATITC);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    ASSERT_EQ(image->getNumberOfMipmaps(), 2);
    const MipmapInfo& m0 = image->getMipmaps()[0];
    const MipmapInfo& m1 = image->getMipmaps()[1];
    EXPECT_EQ(m0.len, 8 * 8 * 4);
    EXPECT_EQ(m1.len, 4 * 4 * 4);
    EXPECT_EQ(Bytes(m0.address + 4 * 63, m0.address + 4 * 64), (Bytes{248, 255, 248, 255}));
    EXPECT_EQ(Bytes(m1.address, m1.address + 4), (Bytes{0, 0, 248, 255}));

    Bytes longKeys = makeKTX(8, 8, 0x8C92, {level0}, keyValues);
    // Offset 60 is the length of the key/value data. Added to the 64-byte header in 32 bits,
    // 0xFFFFFFF0 would wrap round to 48, which lies inside the file, so the bounds check has to
    // hold without wrapping.
    putLE32(longKeys, 60, 0xFFFFFFF0);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"shorter than its header", filled(40, 0)},
        {"key/value data beyond the file", longKeys},
        {"level cut short", makeKTX(8, 8, 0x8C92, {Bytes(level0.begin(), level0.end() - 4)})},
        {"unknown format without its blocks", makeKTX(4096, 4096, 0x1234, {Bytes(16, 0)})},
        {"second level missing",
         [&] {
             Bytes f = makeKTX(8, 8, 0x8C92, {level0});
             // Offset 56 is the level count: the header now promises two levels while the file has
             // one.
             putLE32(f, 56, 2);
             return f;
         }()},
        {"more levels than an image holds",
         [&] {
             Bytes f = makeKTX(8, 8, 0x8C92, {level0});
             putLE32(f, 56, 17);
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.file;
        // The 40 zero bytes carry no KTX identifier, so they get its first four bytes here and can
        // be taken for a KTX file that ends too early. Files from makeKTX() already have 'K' as
        // their second byte and stay as they are.
        if (file.size() >= 4 && file[1] != 'K') std::copy_n("\xABKTX", 4, file.begin());
        ImageHolder bad;
        EXPECT_FALSE(decode(bad.image, file));
        EXPECT_EQ(bad->getData(), nullptr);
    }
}

}  // namespace
}  // namespace ge2d::test
