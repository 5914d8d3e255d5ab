// The Targa reader: ImageMagick's files, hand-made headers, and headers that lie.

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "support/TestEnv.h"
#include "renderer/image/Image.h"

namespace ge2d::test {
namespace {

using PF = Texture2D::PixelFormat;

// Owns one Image for a scope. The destructor calls release() even when a fatal ASSERT leaves the
// test early. Pass image.image to helpers and never copy the holder: a copy would hold the same
// pointer and release it a second time.
struct ImageHolder {
    Image* image = new Image();
    ~ImageHolder() { image->release(); }
    Image* operator->() const { return image; }
};

bool decode(Image* image, const Bytes& bytes) {
    return image->initWithImageData(bytes.data(), static_cast<ssize_t>(bytes.size()));
}

// Copies the pixels into a vector so that one comparison covers both length and content. Call it
// only after a decode that succeeded, since a failed one leaves getData() null.
Bytes dataOf(Image* image) {
    return Bytes(image->getData(), image->getData() + image->getDataLen());
}

// Rows of an RGBA image in the other order.
Bytes flipped(const Bytes& rgba, int width, int height, int bpp) {
    Bytes out(rgba.size());
    // Here bpp counts bytes, not bits: a row of 5 pixels at 3 bytes is 15 bytes. Row y lands on
    // row height - 1 - y, so with 3 rows the middle one stays where it is.
    size_t row = static_cast<size_t>(width) * bpp;
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba.begin() + static_cast<long>(row * y), row,
                    out.begin() + static_cast<long>(row * (height - 1 - y)));
    return out;
}

TEST(ImageTarga, ImageMagickFilesKeepTheirStoredRowOrder) {
    const int w = 5, h = 3;
    Bytes source = patternRGBA(w, h, true);
    Bytes rgb;
    // Keeps three bytes of every four, dropping alpha, so the 60 bytes of the 5 x 3 source become
    // the 45 that the 24-bit case expects.
    for (size_t i = 0; i < source.size(); i += 4)
        rgb.insert(rgb.end(), source.begin() + i, source.begin() + i + 3);
    std::string dir = scratchDir();
    struct Case {
        const char* name;
        std::string options;
        PF format;
        const Bytes* expected;
    };
    const Case cases[] = {
        {"32-bit uncompressed", "-compress None", PF::RGBA8888, &source},
        {"32-bit run-length", "-compress RLE", PF::RGBA8888, &source},
        {"24-bit run-length", "-alpha off -compress RLE", PF::RGB888, &rgb},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to its own numbered file, so it cannot pick up the output of the case
        // before it.
        std::string file = dir + "case" + std::to_string(n++) + ".tga";
        ASSERT_TRUE(makeImageWithImageMagick(source, w, h, c.options, "tga:" + file));
        Bytes bytes = readFileBytes(file);
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, bytes));
        EXPECT_EQ(image->getFileType(), Image::Format::TGA);
        EXPECT_EQ(image->getRenderFormat(), c.format);
        EXPECT_FALSE(image->hasPremultipliedAlpha());
        // Rows come out in file order, reversed when descriptor bit 5 is set.
        int bpp = c.format == PF::RGBA8888 ? 4 : 3;
        // Byte 17 is the image descriptor. The bit is read from the file just made instead of
        // being assumed, because ImageMagick decides the row order when it writes.
        bool bit5 = (bytes[17] & 0x20) != 0;
        EXPECT_EQ(dataOf(image.image), bit5 ? flipped(*c.expected, w, h, bpp) : *c.expected);
    }
}

TEST(ImageTarga, HandMadeFilesOfEachKind) {
    // Targa stores a pixel as blue, green, red, so the stored bytes 1, 2, 3 must come out as 3, 2,
    // 1.
    Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, 24-bit
    Bytes rgbFromBgr = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    Bytes grey = {10, 20, 30, 40, 50, 60};    // 3 x 2
    Bytes rgb5a1 = {0x12, 0x34, 0x56, 0x78};  // 2 x 1, used as stored
    // Run of 3 pixels then a raw packet of 1 pixel, 2 x 2 at 24 bits.
    Bytes rle = {0x82, 1, 2, 3, 0x00, 4, 5, 6};
    // A packet head with its top bit set repeats one pixel, low seven bits plus one times: 0x82
    // gives 2 + 1 = 3 copies. Without the top bit the pixels follow one by one, so 0x00 announces
    // a single raw pixel.
    Bytes rleExpected = {3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4};
    // The data ends after the first packet: the rest stays zero.
    Bytes rleShort = {0x81, 1, 2, 3, 0x01, 4, 5};
    // 0x81 fills two pixels. 0x01 then announces two raw pixels, 6 bytes, but just 2 bytes are
    // left, so nothing of that packet is taken and the last 6 bytes of the image stay zero.
    Bytes rleShortExpected = {3, 2, 1, 3, 2, 1, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        Bytes file;
        PF format;
        Bytes expected;
    };
    // The makeTGA arguments run type, width, height, bits per pixel, descriptor, pixels. Type 2 is
    // true colour, 3 is grey and 10 is run-length true colour.
    const Case cases[] = {
        {"24-bit true colour", makeTGA(2, 2, 2, 24, 0, bgr), PF::RGB888, rgbFromBgr},
        {"top-first rows are reversed", makeTGA(2, 2, 2, 24, 0x20, bgr), PF::RGB888,
         flipped(rgbFromBgr, 2, 2, 3)},
        {"ID field is skipped", makeTGA(2, 2, 2, 24, 0, bgr, {'h', 'e', 'l', 'l', 'o'}), PF::RGB888,
         rgbFromBgr},
        {"8-bit grey", makeTGA(3, 3, 2, 8, 0, grey), PF::I8, grey},
        {"16-bit stays as stored", makeTGA(2, 2, 1, 16, 0, rgb5a1), PF::RGB5A1, rgb5a1},
        {"run-length packets", makeTGA(10, 2, 2, 24, 0, rle), PF::RGB888, rleExpected},
        {"run-length data cut short", makeTGA(10, 2, 2, 24, 0, rleShort), PF::RGB888, rleShortExpected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, c.file));
        EXPECT_EQ(image->getRenderFormat(), c.format);
        EXPECT_EQ(dataOf(image.image), c.expected);
    }
}

TEST(ImageTarga, HeadersThatLieFailCleanly) {
    // Exactly the 12 bytes that a 2 x 2 image at 24 bits needs, so the cases built on that size
    // fail for the field they bend and not for missing data.
    Bytes pixels(2 * 2 * 3, 9);
    Bytes colourMapped = makeTGA(2, 2, 2, 24, 0, pixels);
    // The map would take 200 * 3 = 600 bytes, while the whole file has 18 + 12 = 30.
    colourMapped[1] = 1;  // a colour map of 200 entries of 24 bits that is not there
    colourMapped[5] = 200;
    colourMapped[7] = 24;
    struct Case {
        const char* name;
        Bytes file;
    };
    // Negative sizes are stored as 16-bit values, -2 as 0xFFFE. Packet 0x84 announces 5 pixels for
    // an image of 4, and 0x01 announces 2 for an image of 1. The last case claims 32767 * 32767 *
    // 4 = 4294705156 bytes from a file of 23, so it has to be refused by its size before the
    // pixels are unpacked.
    const Case cases[] = {
        {"negative width", makeTGA(2, -2, 2, 24, 0, pixels)},
        {"negative height", makeTGA(2, 2, -1, 24, 0, pixels)},
        {"zero width", makeTGA(2, 0, 2, 24, 0, pixels)},
        {"colour-mapped type", makeTGA(1, 2, 2, 8, 0, pixels)},
        {"8-bit true colour", makeTGA(2, 2, 2, 8, 0, pixels)},
        {"16-bit grey", makeTGA(3, 2, 2, 16, 0, pixels)},
        {"uncompressed data cut short", makeTGA(2, 2, 2, 24, 0, Bytes(pixels.begin(), pixels.end() - 1))},
        {"colour map past the end", colourMapped},
        {"run-length packet past the image", makeTGA(10, 2, 2, 24, 0, {0x84, 1, 2, 3})},
        {"raw packet past the image", makeTGA(10, 1, 1, 24, 0, {0x01, 1, 2, 3, 4, 5, 6})},
        {"shorter than a header", Bytes(17, 0)},
        {"run-length image beyond the decode limit", makeTGA(10, 32767, 32767, 32, 0, {0x00, 1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the decode and anew for each case, so the count below covers one failure:
        // exactly one message, neither silence nor a repeat.
        LogCapture log;
        ImageHolder image;
        EXPECT_FALSE(decode(image.image, c.file));
        EXPECT_EQ(image->getData(), nullptr);
        EXPECT_EQ(log.countStartingWith("IMAGE: cannot decode"), 1);
    }
}

}  // namespace
}  // namespace ge2d::test
