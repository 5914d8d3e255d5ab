// Colour and gradient layers: corner colours and what reaches the screen.

#include <cmath>

#include "SpecialNodeTestSupport.h"
#include "scene/Layer.h"

namespace ge2d::test {
namespace {

using LayerColorDraw = SpecialNodeGLTest;

TEST_F(LayerColorDraw, HalfRedCoversTheWindowOverBlackAndFollowsOpacityAndRotation) {
    LayerColor* layer = LayerColor::createWithColor(Color4B(255, 0, 0, 128));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getContentSize(), Size(kWidth, kHeight));
    EXPECT_EQ(layer->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_EQ(layer->getDescription(), "<LayerColor | Tag = -1>");

    EXPECT_EQ(renderFrame(layer), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 4);
    for (auto [x, y] : {std::pair{0, 0}, {255, 255}, {128, 40}}) {
        const Pixel p = pixel(x, y);
        EXPECT_EQ(p[0], 128) << x << "," << y;
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 0);
    }

    layer->setOpacity(64);
    EXPECT_FLOAT_EQ(layer->getSquareColors()[3].a, 64 / 255.0f);
    renderFrame(layer);
    EXPECT_EQ(pixel(10, 10)[0], 64);

    // Turned a quarter about its centre, a 100 x 40 layer stands upright: the corners are
    // moved on the processor, the program applies only the projection.
    LayerColor* bar = LayerColor::createWithColorAndSize(Color4B(0, 255, 0, 255), 100, 40);
    bar->setPosition(Vec2(78, 108));  // centre (128, 128)
    bar->setRotation(90);
    renderFrame(bar);
    screenshot("rotated");
    EXPECT_EQ(pixel(128, 170)[1], 255) << "inside, above the centre";
    EXPECT_EQ(pixel(128, 90)[1], 255) << "inside, below the centre";
    EXPECT_EQ(pixel(170, 128)[1], 0) << "where the unturned bar would be";
    EXPECT_EQ(pixel(128, 185)[1], 0) << "beyond the turned bar";
}

TEST_F(LayerColorDraw, GradientCornersFollowDirectionAndCompression) {
    // Start white, end black: each corner's red is its t (1 at the start, 0 at the end).
    struct Case {
        Vec2 along;
        bool compressed;
        float t[4];  // bottom-left, bottom-right, top-left, top-right
    } cases[] = {
        {Vec2(0, -1), true, {0, 0, 1, 1}},
        {Vec2(1, 0), true, {1, 0, 1, 0}},
        {Vec2(0, 0), true, {1, 1, 1, 1}},  // no direction: the plain start colour
        {Vec2(1, 2), true, {1, 2 / 3.0f, 1 / 3.0f, 0}},
        {Vec2(1, 2), false, {0.97434165f, 0.65811388f, 0.34188612f, 0.02565835f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.along.x) + ", " + std::to_string(c.along.y) +
                     (c.compressed ? " compressed" : ""));
        LayerGradient* layer =
            LayerGradient::createWithColors(Color4B(255, 255, 255, 255), Color4B(0, 0, 0, 255));
        layer->setCompressedInterpolation(c.compressed);
        layer->setVector(c.along);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(layer->getSquareColors()[i].r, c.t[i], 1e-6f) << "corner " << i;
            EXPECT_FLOAT_EQ(layer->getSquareColors()[i].a, 1.0f);
        }
    }
}

TEST_F(LayerColorDraw, GradientMixesOpacitiesAndDrawsFromStartToEnd) {
    LayerGradient* layer =
        LayerGradient::createWithColors(Color4B(0, 0, 255, 255), Color4B(255, 0, 0, 0), Vec2(1, 0));
    EXPECT_EQ(layer->getDescription(), "<LayerGradient | Tag = -1>");
    EXPECT_EQ(layer->getStartColor(), Color3B(0, 0, 255));
    EXPECT_FLOAT_EQ(layer->getSquareColors()[0].a, 1.0f);  // left: start opacity
    EXPECT_FLOAT_EQ(layer->getSquareColors()[1].a, 0.0f);  // right: end opacity
    layer->setOpacity(51);
    EXPECT_FLOAT_EQ(layer->getSquareColors()[0].a, 0.2f);

    layer->setOpacity(255);
    layer->setEndOpacity(255);
    renderFrame(layer);
    screenshot("gradient");
    const Pixel left = pixel(0, 128), right = pixel(255, 128), middle = pixel(128, 128);
    EXPECT_GE(left[2], 254) << describe(left);
    EXPECT_LE(left[0], 1) << describe(left);
    EXPECT_GE(right[0], 254) << describe(right);
    EXPECT_LE(right[2], 1) << describe(right);
    // Linear in between (the rasteriser's interpolation rounds by one step at most).
    EXPECT_NEAR(middle[0], 128, 2) << describe(middle);
    EXPECT_NEAR(middle[2], 127, 2) << describe(middle);
}

}  // namespace
}  // namespace ge2d::test
