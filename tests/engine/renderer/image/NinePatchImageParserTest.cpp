// Cap insets read from the marker pixels of ".9.png" images.

#include <gtest/gtest.h>

#include <initializer_list>

#include "ImageTestSupport.h"
#include "renderer/image/Image.h"
#include "renderer/image/NinePatchImageParser.h"

namespace ge2d::test {
namespace {

struct ImageHolder {
    Image* image = new Image();
    ~ImageHolder() { image->release(); }
    Image* operator->() const { return image; }
};

// A transparent RGBA image with opaque marker pixels at the given (x, y) positions.
void makeMarked(Image* image, int w, int h, std::initializer_list<std::pair<int, int>> markers) {
    Bytes pixels(static_cast<size_t>(w) * h * 4, 0);
    for (auto [x, y] : markers) pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] = 255;
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 0, w, h, 8, false));
}

void expectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

TEST(NinePatchImageParser, RecognisesNinePatchNames) {
    struct Case {
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"a.9.png", true},  {"ui/button.9.png", true}, {".9.png", false},
        {"a.9.PNG", false}, {"a.png", false},          {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NinePatchImageParser::isNinePatchImage(c.path), c.expected) << c.path;
}

TEST(NinePatchImageParser, ReadsTheMarkerRunsOfAWholeImage) {
    ImageHolder image;
    makeMarked(image.image, 10, 10, {{3, 0}, {4, 0}, {5, 0}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}});
    NinePatchImageParser parser(image.image, Rect(0, 0, 10, 10), false);
    expectRect(parser.parseCapInset(1.0f), 3, 2, 3, 5);
    expectRect(parser.parseCapInset(2.0f), 1.5f, 1, 1.5f, 2.5f);
}

TEST(NinePatchImageParser, ImagesWithoutMarkersOrNotRGBAGiveZero) {
    ImageHolder blank;
    makeMarked(blank.image, 8, 8, {});
    expectRect(NinePatchImageParser(blank.image, Rect(0, 0, 8, 8), false).parseCapInset(1.0f), 0, 0, 0, 0);

    // The same marker bytes read as RGB888 must not be scanned at 4 bytes a pixel.
    ImageHolder rgb;
    Bytes tga(18, 0);
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 24;
    tga.resize(18 + 4 * 4 * 3, 255);
    ASSERT_TRUE(rgb->initWithImageData(tga.data(), static_cast<ssize_t>(tga.size())));
    ASSERT_EQ(rgb->getRenderFormat(), Texture2D::PixelFormat::RGB888);
    expectRect(NinePatchImageParser(rgb.image, Rect(0, 0, 4, 4), false).parseCapInset(1.0f), 0, 0, 0, 0);

    expectRect(NinePatchImageParser().parseCapInset(1.0f), 0, 0, 0, 0);
}

TEST(NinePatchImageParser, ReadsARotatedFrameOfASheet) {
    // Frame (4, 2) of 6 x 8 points, stored rotated: 8 pixels wide and 6 high in the sheet.
    // Top row of the stored region marks 2..4, its right column (x = 11) marks 1..3.
    ImageHolder sheet;
    makeMarked(sheet.image, 20, 12, {{6, 2}, {7, 2}, {8, 2}, {11, 3}, {11, 4}, {11, 5}, {0, 0}, {19, 11}});
    NinePatchImageParser parser;
    parser.setSpriteFrameInfo(sheet.image, Rect(4, 2, 6, 8), true);
    expectRect(parser.parseCapInset(1.0f), 4, 3, 3, 3);
}

TEST(NinePatchImageParser, ScansStayInsideTheFrameAndTheImage) {
    ImageHolder image;
    // Runs that reach the frame's right and bottom edges end there.
    makeMarked(image.image, 10, 10, {{7, 0}, {8, 0}, {9, 0}, {0, 8}, {0, 9}});
    expectRect(NinePatchImageParser(image.image, Rect(0, 0, 10, 10), false).parseCapInset(1.0f), 7, 8, 3, 2);
    // A frame larger than the image is clipped to it.
    expectRect(NinePatchImageParser(image.image, Rect(0, 0, 40, 40), false).parseCapInset(1.0f), 7, 8, 3, 2);
    // A frame outside the image has nothing to scan.
    expectRect(NinePatchImageParser(image.image, Rect(12, 0, 4, 4), false).parseCapInset(1.0f), 0, 0, 0, 0);
}

}  // namespace
}  // namespace ge2d::test
