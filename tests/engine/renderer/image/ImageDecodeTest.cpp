// Image: format detection, PNG files written by ImageMagick, wrapped images, raw pixels
// and the handling of data that is not an image.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ImageTestSupport.h"
#include "support/TestEnv.h"
#include "core/base/Ref.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageContainers.h"

namespace ge2d::test {
namespace {

using PF = Texture2D::PixelFormat;

// An Image that the test owns and releases.
struct ImageHolder {
    // The destructor also runs when a failed ASSERT returns from the test early, so the image is
    // released on that path too. Do not copy a holder: both copies would release the same image.
    Image* image = new Image();
    ~ImageHolder() { image->release(); }
    Image* operator->() const { return image; }
};

bool decode(Image* image, const Bytes& bytes) {
    return image->initWithImageData(bytes.data(), static_cast<ssize_t>(bytes.size()));
}

Bytes withPrefix(std::initializer_list<unsigned char> prefix, size_t size) {
    // Bytes after the prefix are zero. The size must be at least the prefix length, since the copy
    // below does not check it.
    Bytes b(size, 0);
    std::copy(prefix.begin(), prefix.end(), b.begin());
    return b;
}

TEST(ImageDecode, DetectsTheKindFromTheFirstBytes) {
    Bytes pvr3 = withPrefix({'P', 'V', 'R', 3}, 52);
    Bytes pvr2(52, 0);
    // Version 2 carries its mark at byte 44, near the end of the 52-byte header, whereas version 3
    // has it at the start.
    std::memcpy(pvr2.data() + 44, "PVR!", 4);
    // Big-endian 16-bit sizes follow the mark: encoded 8 x 8 at bytes 8 to 11, active 6 x 5 at
    // bytes 12 to 15. The encoded sizes are the active ones rounded up to whole blocks of four
    // pixels, so 6 and 5 both give 8.
    Bytes pkm = withPrefix({'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 8, 0, 8, 0, 6, 0, 5}, 16);
    Bytes pkmTooWide = pkm;
    pkmTooWide[9] = 12;  // encoded width 12 for an active width of 6
    struct Case {
        const char* name;
        Bytes bytes;
        Image::Format expected;
    };
    // Some rows come in pairs around a length limit. The PNG signature needs at least one byte
    // after it, so 9 bytes pass and 8 do not; a version 3 PVR is accepted at 52 bytes and refused
    // at 51.
    const Case cases[] = {
        {"PNG signature and one byte", withPrefix({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 9),
         Image::Format::PNG},
        {"PNG signature alone", withPrefix({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 8),
         Image::Format::UNKNOWN},
        {"JPEG", withPrefix({0xFF, 0xD8}, 5), Image::Format::JPG},
        {"TIFF little-endian", withPrefix({'I', 'I', 0x2A, 0}, 5), Image::Format::TIFF},
        {"TIFF big-endian", withPrefix({'M', 'M', 0, 0x2A}, 5), Image::Format::TIFF},
        {"WebP", withPrefix({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 13), Image::Format::WEBP},
        {"PVR version 3", pvr3, Image::Format::PVR},
        {"PVR version 2", pvr2, Image::Format::PVR},
        {"PVR version 3 shorter than its header", withPrefix({'P', 'V', 'R', 3}, 51), Image::Format::UNKNOWN},
        {"PKM", pkm, Image::Format::ETC},
        {"PKM with an encoded width too large", pkmTooWide, Image::Format::UNKNOWN},
        {"DDS", withPrefix({'D', 'D', 'S'}, 3), Image::Format::S3TC},
        {"KTX", withPrefix({0xAB, 'K', 'T', 'X'}, 4), Image::Format::ATITC},
        {"one byte", {0x42}, Image::Format::UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), static_cast<ssize_t>(c.bytes.size())), c.expected);
    }
}

TEST(ImageDecode, PngFilesFromImageMagickDecodeAsImageMagickReadsThem) {
    struct Case {
        const char* name;
        // The output prefix must be the last word, after a space if options come before it,
        // because the loop splits the string at its last space.
        std::string options;  // convert options, output prefix included
        PF format;
        bool premultiplied;
        bool greySource = false;  // 16-bit grey from a colour source would round differently
    };
    const Case cases[] = {
        {"RGBA", "PNG32:", PF::RGBA8888, true},
        {"RGB", "-alpha off PNG24:", PF::RGB888, false},
        {"4-bit palette with partial transparency", "-type PaletteAlpha PNG:", PF::RGBA8888, true},
        {"palette with binary transparency", "PNG8:", PF::RGBA8888, true},
        {"grey", "-alpha off -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 PNG:", PF::I8,
         false},
        {"1-bit grey",
         "-alpha off -colorspace Gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1 PNG:",
         PF::I8, false},
        {"grey with alpha",
         "-colorspace Gray -define png:color-type=4 -define png:bit-depth=8 PNG:", PF::AI88, false},
        {"16-bit RGBA", "-depth 16 PNG64:", PF::RGBA8888, true},
        {"16-bit grey", "-alpha off -colorspace Gray -depth 16 -define png:color-type=0 PNG:", PF::I8, false,
         true},
        {"interlaced RGBA", "-interlace PNG PNG32:", PF::RGBA8888, true},
    };
    // With a width of 7, a row of 1-bit or 4-bit pixels does not end on a byte boundary, so an
    // error in unpacking the end of a row shows up.
    const int w = 7, h = 5;
    std::string dir = scratchDir();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir + "case" + std::to_string(n++) + ".png";
        // Without a space, rfind gives npos, and adding 1 wraps to 0, so "PNG32:" is all prefix
        // and the options are empty. "-alpha off PNG24:" splits into "PNG24:" and "-alpha off ",
        // trailing space included.
        std::string prefix = c.options.substr(c.options.rfind(' ') + 1);
        std::string options = c.options.substr(0, c.options.size() - prefix.size());
        Bytes source = patternRGBA(w, h, true);
        if (c.greySource)
            for (size_t i = 0; i < source.size(); i += 4) source[i + 1] = source[i + 2] = source[i];
        ASSERT_TRUE(makeImageWithImageMagick(source, w, h, options, prefix + file));
        Bytes reference = decodeWithImageMagick(file);
        // The reference has four channels whatever the PNG's own colour type: 7 * 5 * 4 = 140
        // bytes.
        ASSERT_EQ(reference.size(), static_cast<size_t>(w * h * 4));

        ImageHolder image;
        ASSERT_TRUE(decode(image.image, readFileBytes(file)));
        // Format and size are ASSERTs because the pixel loop below picks its comparison and its
        // offsets from them.
        ASSERT_EQ(image->getRenderFormat(), c.format);
        EXPECT_EQ(image->getFileType(), Image::Format::PNG);
        EXPECT_EQ(image->hasPremultipliedAlpha(), c.premultiplied);
        ASSERT_EQ(image->getWidth(), w);
        ASSERT_EQ(image->getHeight(), h);
        const unsigned char* ours = image->getData();
        // Rows are taken to be packed without padding, so the byte count over 35 pixels gives the
        // channels: 140 bytes mean 4, 105 mean 3, 70 mean 2 and 35 mean 1.
        int channels = static_cast<int>(image->getDataLen() / (w * h));
        for (int i = 0; i < w * h; ++i) {
            const unsigned char* ref = reference.data() + i * 4;
            const unsigned char* got = ours + i * channels;
            unsigned a = ref[3];
            switch (c.format) {
                case PF::RGBA8888:
                    // Premultiplying is colour * (alpha + 1) >> 8, rounded down: 200 at alpha 128
                    // gives 25800 >> 8 = 100. Alpha 255 leaves the colour unchanged and alpha 0
                    // gives 0. Another rounding would fail this exact comparison.
                    for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], ref[k] * (a + 1) >> 8) << "pixel " << i;
                    ASSERT_EQ(got[3], ref[3]) << "pixel " << i;
                    break;
                case PF::RGB888:
                    for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], ref[k]) << "pixel " << i;
                    break;
                case PF::I8:
                    // For a grey image the reference repeats the grey value in red, green and
                    // blue, so comparing red is enough.
                    ASSERT_EQ(got[0], ref[0]) << "pixel " << i;
                    break;
                default:
                    // This is the AI88 case: grey first, then alpha. The grey is compared
                    // unscaled, in line with the table's false for premultiplied.
                    ASSERT_EQ(got[0], ref[0]) << "pixel " << i;
                    ASSERT_EQ(got[1], ref[3]) << "pixel " << i;
                    break;
            }
        }
    }
}

// The bytes with one more chunk right after the IHDR chunk (which ends at byte 33).
Bytes withChunkAfterHeader(const Bytes& png, const char* type, const Bytes& data, uint32_t length) {
    // A PNG chunk is a length, a type, the data and a CRC. The 33 bytes kept in front are the
    // 8-byte signature plus the IHDR chunk: 4 + 4 + 13 + 4 = 25.
    Bytes chunk(8);
    putBE32(chunk, 0, length);
    std::memcpy(chunk.data() + 4, type, 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    Bytes out(33 + chunk.size());
    std::copy(png.begin(), png.begin() + 33, out.begin());
    std::copy(chunk.begin(), chunk.end(), out.begin() + 33);
    if (data.size() != length) return out;  // a length that the data does not back
    // The CRC covers the type and the data but not the length field, so it starts four bytes into
    // the chunk.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
    Bytes tail(4);
    putBE32(tail, 0, static_cast<uint32_t>(crc));
    out.insert(out.end(), tail.begin(), tail.end());
    // With the rest of the file behind it and a correct CRC, the new chunk is the sole difference
    // from the whole PNG, so a failure must come from that chunk.
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

TEST(ImageDecode, DamagedPngFailsWithOneLogLineAndAnEmptyImage) {
    std::string file = scratchDir() + "whole.png";
    ASSERT_TRUE(makeImageWithImageMagick(patternRGBA(16, 16, true), 16, 16, "", "PNG32:" + file));
    Bytes whole = readFileBytes(file);
    Bytes badCrc = whole;
    // The chunk after IHDR starts at byte 33 with four length bytes and four type bytes, so byte
    // 40 is the last letter of its type. Flipping it leaves a value that is no letter, and the
    // chunk's CRC no longer matches.
    badCrc[40] ^= 0xFF;  // inside the first data chunk
    Bytes comment(1200 * 1024, 'x');
    // Eight bytes are copied to include the terminating zero, which separates the keyword from the
    // text in a tEXt chunk.
    std::memcpy(comment.data(), "Comment", 8);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* why;  // in the log line, when it matters
    };
    const Case cases[] = {
        {"cut after the header", Bytes(whole.begin(), whole.begin() + 40), ""},
        {"cut in the image data", Bytes(whole.begin(), whole.end() - 30), ""},
        {"damaged chunk", badCrc, ""},
        // 41 bytes declaring a 2 GB text chunk: refused before libpng would allocate it.
        {"text chunk longer than the data", withChunkAfterHeader(whole, "tEXt", {}, 0x7fffffff),
         "chunk tEXt runs past the end of the data"},
        {"text chunk over the chunk limit",
         withChunkAfterHeader(whole, "tEXt", comment, uint32_t(comment.size())), "chunk data is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case counts just its own log lines.
        LogCapture log;
        ImageHolder image;
        EXPECT_FALSE(decode(image.image, c.bytes));
        EXPECT_EQ(log.countStartingWith("IMAGE: cannot decode"), 1);
        // An empty reason means that the wording of the log line is left open for this case.
        if (*c.why) {
            bool named = false;
            for (const std::string& line : log.lines())
                named = named || line.find(c.why) != std::string::npos;
            EXPECT_TRUE(named) << c.why;
        }
        // A failed decode must leave no pixels and no size behind, even where the header was read
        // correctly before the damage.
        EXPECT_EQ(image->getData(), nullptr);
        EXPECT_EQ(image->getDataLen(), 0);
        EXPECT_EQ(image->getWidth(), 0);
    }
}

TEST(ImageDecode, DataThatIsNoImageFails) {
    struct Case {
        const char* name;
        Bytes bytes;
        Image::Format fileType;
    };
    const Case cases[] = {
        {"one byte", {0x42}, Image::Format::UNKNOWN},
        {"four bytes", {1, 2, 3, 4}, Image::Format::UNKNOWN},
        {"PNG signature alone", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Image::Format::UNKNOWN},
        {"JPEG", withPrefix({0xFF, 0xD8, 0xFF, 0xE0}, 64), Image::Format::JPG},
        {"TIFF", withPrefix({'I', 'I', 0x2A, 0}, 64), Image::Format::TIFF},
        {"WebP", withPrefix({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 64), Image::Format::WEBP},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd',
                       ',', ' ', 'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'},
         Image::Format::UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder image;
        EXPECT_FALSE(decode(image.image, c.bytes));
        // The detected type stays set when decoding fails: 64 bytes with a JPEG mark and no
        // picture still report JPG. Data without a known mark reports UNKNOWN.
        EXPECT_EQ(image->getFileType(), c.fileType);
    }
    ImageHolder image;
    // Both halves of the input are checked: a null pointer with a length, then a valid pointer
    // with length 0.
    EXPECT_FALSE(image->initWithImageData(nullptr, 10));
    EXPECT_FALSE(image->initWithImageData(Bytes{1}.data(), 0));
}

Bytes gzipOf(const Bytes& input) {
    // compressBound allows for the small zlib wrapper; the extra 64 bytes cover the larger gzip
    // header and trailer, so one deflate call can finish.
    uLongf bound = compressBound(static_cast<uLong>(input.size())) + 64;
    Bytes out(bound);
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes gezOf(const Bytes& input, char kind) {
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    Bytes out(16 + size, 0);
    // The size goes in as the room behind the 16-byte header and comes back as the bytes written,
    // so the resize below must come after this call.
    compress(out.data() + 16, &size, input.data(), static_cast<uLong>(input.size()));
    out.resize(16 + size);
    std::memcpy(out.data(), "GEZ", 3);
    out[3] = static_cast<unsigned char>(kind);
    putBE32(out, 12, static_cast<uint32_t>(input.size()));
    // Enciphering comes last, once the length is in the header, because it runs over the finished
    // container. Compression type and version stay zero, and version 0 is valid for both kinds.
    if (kind == 'p') applyGEZKeyStream(out.data(), out.size(), getGEZKey());
    return out;
}

TEST(ImageDecode, WrappedImagesDecodeAsTheImageInside) {
    std::string file = scratchDir() + "inner.png";
    ASSERT_TRUE(makeImageWithImageMagick(patternRGBA(9, 4, false), 9, 4, "", "PNG24:" + file));
    Bytes png = readFileBytes(file);
    // The unwrapped PNG is decoded first to give the expected pixels, so the loop checks the
    // wrapping and not the PNG decoder.
    ImageHolder plain;
    ASSERT_TRUE(decode(plain.image, png));
    Bytes expected(plain->getData(), plain->getData() + plain->getDataLen());

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {{"gzip", gzipOf(png)}, {"GEZ!", gezOf(png, '!')}, {"GEZp", gezOf(png, 'p')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, c.bytes));
        // The reported type is that of the image inside; the wrapper leaves no trace in it.
        EXPECT_EQ(image->getFileType(), Image::Format::PNG);
        EXPECT_EQ(Bytes(image->getData(), image->getData() + image->getDataLen()), expected);
    }

    Bytes broken = gezOf(png, '!');
    // The version is a big-endian 16-bit number at byte 6, so its low byte is at 7.
    broken[6] = 0;
    broken[7] = 3;  // version 3
    LogCapture log;
    ImageHolder image;
    EXPECT_FALSE(decode(image.image, broken));
    EXPECT_EQ(log.countStartingWith("IMAGE: cannot decode"), 1);
}

TEST(ImageDecode, RawPixelsAreCopiedAsRGBA8888) {
    Bytes pixels = patternRGBA(2, 3, true);
    ImageHolder image;
    // A width of 0 is refused, and the same object must still accept valid pixels in the next
    // call. 24 is the byte count of 2 x 3 pixels at four bytes each.
    EXPECT_FALSE(image->initWithRawData(pixels.data(), 24, 0, 3, 8, true));
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 24, 2, 3, 8, true));
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_FALSE(image->isCompressed());
    EXPECT_EQ(image->getFileType(), Image::Format::UNKNOWN);
    // The pixels come back unchanged although they are marked as premultiplied: the flag is
    // recorded and the colours are not multiplied again.
    EXPECT_EQ(Bytes(image->getData(), image->getData() + image->getDataLen()), pixels);
}

TEST(ImageDecode, ReadsFilesThroughFileUtils) {
    std::string file = scratchDir() + "file.png";
    ASSERT_TRUE(makeImageWithImageMagick(patternRGBA(3, 3, true), 3, 3, "", "PNG32:" + file));
    ImageHolder image;
    ASSERT_TRUE(image->initWithImageFile(file));
    // The path given is already a full one, and it must be kept as it was passed.
    EXPECT_EQ(image->getFilePath(), file);
    EXPECT_EQ(image->getWidth(), 3);

    LogCapture log;
    ImageHolder missing;
    // A file that cannot be read is logged as "cannot read", apart from the "cannot decode" used
    // for bad contents.
    EXPECT_FALSE(missing->initWithFullPath(scratchDir() + "missing.png"));
    EXPECT_EQ(log.countStartingWith("IMAGE: cannot read"), 1);
}

}  // namespace
}  // namespace ge2d::test
