// Progress timer: the radial and bar vertex lists, percentage rules, and drawing that matches
// the sprite it shows.

#include <cmath>
#include <limits>
#include <vector>

#include "SpecialNodeTestSupport.h"
#include "scene/ProgressTimer.h"
#include "scene/Sprite.h"

namespace ge2d::test {
namespace {

// Checks a progress timer's vertex list as geometry in a unit square, then the pixels it draws.
// The tests wrap a sprite from square in a timer, set type, midpoint and rate, and set the
// percentage last, because only a changed percentage rebuilds the vertices. unitPoints scales the
// result back by 0.01, which fits only a 100 x 100 sprite, and expectPoints compares it with a
// tolerance. The white sprite lets a tint show unaltered.
class ProgressTimers : public SpecialNodeGLTest {
protected:
    // A 100 x 100 sprite: vertex positions are the unit-square points times 100.
    Sprite* square() {
        return Sprite::createWithTexture(
            makeTexture(100, 100, [](int, int) { return Color4B(255, 255, 255, 255); }));
    }
    static std::vector<Vec2> unitPoints(const ProgressTimer* timer) {
        std::vector<Vec2> points;
        for (int i = 0; i < timer->getVertexCount(); ++i)
            points.push_back(timer->getVertices()[i].vertices * 0.01f);
        return points;
    }
    static void expectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected) {
        // ASSERT_EQ leaves only this helper, which keeps the loop from reading past a shorter
        // list; the calling test goes on.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].x, expected[i].x, 1e-5f) << "vertex " << i;
            EXPECT_NEAR(actual[i].y, expected[i].y, 1e-5f) << "vertex " << i;
        }
    }
};

TEST_F(ProgressTimers, RadialSweepsClockwiseFromTwelveOClock) {
    const Vec2 mid(0.5f, 0.5f), top(0.5f, 1);
    // The list holds the centre, the 12 o'clock point, the corners passed and the end of the
    // sweep. At 80 % the ray stands at 288 degrees and meets the left edge at y = 0.5 + 0.5 x
    // 0.309 / 0.951 = 0.662. At 90 % it has passed the corner (0, 1) and ends on the top edge.
    struct Case {
        float percentage;
        std::vector<Vec2> expected;
    } cases[] = {
        {0, {mid, top, top}},
        {25, {mid, top, {1, 1}, {1, 0.5f}}},
        {50, {mid, top, {1, 1}, {1, 0}, {0.5f, 0}}},
        {80, {mid, top, {1, 1}, {1, 0}, {0, 0}, {0, 0.66245985f}}},
        {90, {mid, top, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {0.13672874f, 1}}},
        {100, {mid, top, {1, 1}, {1, 0}, {0, 0}, {0, 1}, top}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        ProgressTimer* timer = ProgressTimer::create(square());
        // From 0 the first change rebuilds; 0 itself is set through another value.
        timer->setPercentage(c.percentage == 0 ? 10 : c.percentage);
        timer->setPercentage(c.percentage);
        expectPoints(unitPoints(timer), c.expected);
    }

    // Reversed, the sweep runs counter-clockwise.
    ProgressTimer* timer = ProgressTimer::create(square());
    timer->setReverseDirection(true);
    timer->setPercentage(25);
    expectPoints(unitPoints(timer), {mid, top, {0, 1}, {0, 0.5f}});

    // A midpoint moved between two rebuilds of one vertex count moves the centre too.
    timer = ProgressTimer::create(square());
    // At 30 % the sweep ends on the right edge near (1, 0.34), which takes four vertices, as many
    // as at 25 %. Rewriting only the end point would therefore leave the old centre in place.
    timer->setPercentage(30);
    timer->setMidpoint(Vec2(0.25f, 0.5f));
    timer->setPercentage(25);
    expectPoints(unitPoints(timer), {{0.25f, 0.5f}, {0.25f, 1}, {1, 1}, {1, 0.5f}});
}

TEST_F(ProgressTimers, BarGrowsFromItsMidpointAndSlidesBackInsideTheSquare) {
    // The bar is laid out around the midpoint and then shifted back into 0..1. For midpoint 0.9
    // and 40 % that is 0.7..1.1, moved by 0.1 to 0.6..1. A rate of 0 keeps the full extent on that
    // axis.
    struct Case {
        Vec2 midpoint, rate;
        float percentage;
        float minX, maxX, minY, maxY;
    } cases[] = {
        {{0, 0.5f}, {1, 0}, 50, 0, 0.5f, 0, 1},
        {{0.9f, 0.5f}, {1, 0}, 40, 0.6f, 1, 0, 1},
        {{0.5f, 0.5f}, {1, 1}, 50, 0.25f, 0.75f, 0.25f, 0.75f},
        {{0.5f, 0}, {0, 1}, 30, 0, 1, 0, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        ProgressTimer* timer = ProgressTimer::create(square());
        timer->setType(ProgressTimer::Type::BAR);
        timer->setMidpoint(c.midpoint);
        timer->setBarChangeRate(c.rate);
        timer->setPercentage(c.percentage);
        // (min x, max y), (min x, min y), (max x, max y), (max x, min y): one strip.
        expectPoints(unitPoints(timer),
                     {{c.minX, c.maxY}, {c.minX, c.minY}, {c.maxX, c.maxY}, {c.maxX, c.minY}});
    }
}

TEST_F(ProgressTimers, PercentageIsClampedAndAnUnchangedValueDoesNotRebuild) {
    struct Case {
        float set, stored;
    } cases[] = {{150, 100}, {-5, 0}, {std::numeric_limits<float>::quiet_NaN(), 100}, {42.5f, 42.5f}};
    for (const Case& c : cases) {
        ProgressTimer* timer = ProgressTimer::create(square());
        // A new timer stands at 0, so going to 7 first makes the clamped -5 a real change.
        timer->setPercentage(7);
        timer->setPercentage(c.set);
        EXPECT_EQ(timer->getPercentage(), c.stored) << c.set;
    }

    ProgressTimer* timer = ProgressTimer::create(square());
    timer->setType(ProgressTimer::Type::BAR);
    timer->setBarChangeRate(Vec2(1, 0));
    timer->setPercentage(50);
    timer->setMidpoint(Vec2(0, 0.5f));  // takes effect at the next rebuild
    timer->setPercentage(50);
    // The left end still belongs to the old midpoint: 0.5 - 0.25 = 0.25.
    EXPECT_NEAR(unitPoints(timer)[0].x, 0.25f, 1e-6f) << "rebuilt by an unchanged value";
    // Any different value rebuilds: around x = 0 the bar would span -0.2525..0.2525 and slides to
    // 0..0.505.
    timer->setPercentage(50.5f);
    EXPECT_NEAR(unitPoints(timer)[0].x, 0.0f, 1e-6f);
}

TEST_F(ProgressTimers, AfterATypeChangeNothingDrawsUntilTheNextChange) {
    ProgressTimer* timer = ProgressTimer::create(square());
    timer->setPosition(Vec2(128, 128));
    timer->setPercentage(60);
    EXPECT_EQ(renderFrame(timer), 1);
    timer->setType(ProgressTimer::Type::BAR);
    EXPECT_EQ(timer->getVertexCount(), 0);
    EXPECT_EQ(renderFrame(timer), 0);
    EXPECT_EQ(pixel(128, 128), (Pixel{0, 0, 0, 255}));
    // The type change dropped the radial vertices; 61 differs from 60, so it builds the bar's
    // strip of four.
    timer->setPercentage(61);
    EXPECT_EQ(renderFrame(timer), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 4);
}

TEST_F(ProgressTimers, ARadialSweepThatMeetsNoEdgeDrawsNothing) {
    LogCapture logs;
    ProgressTimer* timer = ProgressTimer::create(square());
    timer->setMidpoint(Vec2(0.5f, 1));  // 12 o'clock is the midpoint itself
    // With the midpoint on the top edge, the line from it to 12 o'clock has length 0. Turning it
    // gives no direction, so there is no edge to meet and the list stays empty.
    timer->setPercentage(30);
    EXPECT_EQ(timer->getVertexCount(), 0);
    EXPECT_EQ(renderFrame(timer), 0);
}

TEST_F(ProgressTimers, RadialQuarterShowsTheTopRightOfTheSpriteInItsColour) {
    ProgressTimer* timer = ProgressTimer::create(square());
    timer->setPosition(Vec2(128, 128));
    timer->setPercentage(25);
    timer->setColor(Color3B(255, 0, 0));
    timer->setOpacity(255);
    EXPECT_EQ(timer->getColor(), Color3B(255, 0, 0));
    // The colour was set after the percentage, so it has to reach vertices that already exist,
    // without a rebuild.
    EXPECT_EQ(timer->getVertices()[0].colors, Color4B(255, 0, 0, 255));
    renderFrame(timer);
    screenshot("radial25");
    EXPECT_EQ(pixel(160, 160), (Pixel{255, 0, 0, 255})) << "top right";
    for (auto [x, y] : {std::pair{100, 160}, {100, 100}, {160, 100}})
        EXPECT_EQ(pixel(x, y), (Pixel{0, 0, 0, 255})) << x << "," << y;
}

// At 100 % a bar covers the sprite exactly: the drawing must match the sprite's own, for a
// plain and for a turned texture rectangle.
TEST_F(ProgressTimers, FullBarMatchesTheSpriteAlsoForATurnedTextureRectangle) {
    const Color4B colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    // One colour per 32 x 32 quadrant makes a swapped or turned corner visible; texel (40, 10),
    // for example, takes index 1, green.
    Texture2D* texture =
        makeTexture(64, 64, [&](int x, int y) { return colours[(x < 32 ? 0 : 1) + (y < 32 ? 0 : 2)]; });
    texture->setAliasTexParameters();  // exact colours at the quadrant borders
    for (bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "turned" : "plain");
        Sprite* sprite = Sprite::createWithTextureRect(texture, Rect(0, 0, 64, 48), rotated);
        sprite->setPosition(Vec2(128, 128));
        sprite->setScale(2);
        renderFrame(sprite);
        // The sprite's pixels must be read now, since the timer's frame replaces them. The grid
        // has 14 x 14 samples.
        std::vector<Pixel> expected;
        for (int y = 72; y < 184; y += 8)
            for (int x = 72; x < 184; x += 8) expected.push_back(pixel(x, y));

        ProgressTimer* timer = ProgressTimer::create(sprite);
        timer->setType(ProgressTimer::Type::BAR);
        timer->setPercentage(100);
        // The timer is placed and scaled like the sprite was, so both frames cover the same
        // pixels.
        timer->setPosition(Vec2(128, 128));
        timer->setScale(2);
        renderFrame(timer);
        screenshot(rotated ? "bar_turned" : "bar_plain");
        // The loops run in the same order as when the samples were stored, so i pairs equal
        // positions.
        size_t i = 0;
        for (int y = 72; y < 184; y += 8)
            for (int x = 72; x < 184; x += 8) EXPECT_EQ(pixel(x, y), expected[i++]) << x << "," << y;
    }
}

}  // namespace
}  // namespace ge2d::test
