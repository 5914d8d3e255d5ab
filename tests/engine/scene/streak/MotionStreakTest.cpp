// The motion streak on the headless GL context: sizing from the fade time, recording and
// ageing points, stroking the polyline (with the untangling swap), and drawing.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/scene/sprites/SpriteTestSupport.h"
#include "renderer/image/ImageWriter.h"
#include "scene/streak/MotionStreak.h"

namespace ge2d::test {

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Whether segments PQ and RS cross at a point inside both.
bool segmentsCross(const Vec2& p, const Vec2& q, const Vec2& r, const Vec2& s) {
    auto side = [](const Vec2& a, const Vec2& b, const Vec2& c) { return (b - a).cross(c - a); };
    const float d1 = side(r, s, p), d2 = side(r, s, q), d3 = side(p, q, r), d4 = side(p, q, s);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

void expectNear(const Vec2& actual, const Vec2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

}  // namespace

class MotionStreakTest : public SpriteGLTest {
protected:
    MotionStreak* make(float fade, float minSegment = 1.0f, float stroke = 4.0f,
                       const Color3B& color = Color3B::WHITE) {
        return MotionStreak::createWithTexture(fade, minSegment, stroke, color,
                                               makeTexture(4, 4, solid(Color4B(255, 255, 255, 255))));
    }
};

TEST_F(MotionStreakTest, SizedFromTheFadeTime) {
    struct Case {
        float fade, minSegment, stroke;
        unsigned int maxPoints;
        float minSegmentSquared;
    } cases[] = {
        {0.5f, 1.0f, 4.0f, 32, 1.0f},
        {0.1f, 3.0f, 4.0f, 8, 9.0f},
        {1.0f, -1.0f, 10.0f, 62, 4.0f},  // -1: a fifth of the stroke
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        MotionStreak* s = make(c.fade, c.minSegment, c.stroke);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getMaxPoints(), c.maxPoints);
        EXPECT_EQ(s->getMinSegmentSquared(), c.minSegmentSquared);
    }
}

TEST_F(MotionStreakTest, RefusedWithoutTextureOrFadeTime) {
    LogCapture log;
    EXPECT_EQ(MotionStreak::create(0.5f, 1, 4, Color3B::WHITE, "no_such_bullet.png"), nullptr);
    EXPECT_EQ(log.count("STREAK: cannot load the texture \"no_such_bullet.png\""), 1u);
    EXPECT_EQ(MotionStreak::createWithTexture(0.5f, 1, 4, Color3B::WHITE, nullptr), nullptr);
    EXPECT_EQ(log.count("STREAK: no texture"), 1u);
    for (float fade : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e9f}) {
        EXPECT_EQ(make(fade), nullptr) << fade;
    }
    EXPECT_EQ(log.count("STREAK: fade time"), 4u);

    // A file that loads gives a streak with its texture.
    ASSERT_TRUE(writePng(dir + "bullet_1.png", 4, 4, solid(Color4B(255, 255, 255, 255))));
    MotionStreak* s = MotionStreak::create(0.5f, 1, 4, Color3B::WHITE, "bullet_1.png");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->getTexture(), nullptr);
}

TEST_F(MotionStreakTest, PositionMovesOnlyTheHead) {
    MotionStreak* s = make(0.5f);
    s->setColor(Color3B(10, 20, 30));
    s->setPosition(Vec2(30, 40));
    s->setPositionZ(5);
    EXPECT_EQ(s->getPosition(), Vec2(30, 40));
    EXPECT_EQ(s->getPosition3D(), Vec3(30, 40, 5));
    s->setPositionX(7);
    s->setPositionY(8);
    float x = 0, y = 0;
    s->getPositionXY(&x, &y);
    EXPECT_EQ(Vec2(x, y), Vec2(7, 8));
    EXPECT_EQ(s->getPositionX(), 7);
    EXPECT_EQ(s->getPositionY(), 8);
    const Mat4& local = s->getNodeToParentTransform();
    EXPECT_EQ(local.m[12], 0.0f);
    EXPECT_EQ(local.m[13], 0.0f);

    // Opacity belongs to the points' life alone.
    s->setOpacity(100);
    s->setOpacityModifyRGB(true);
    EXPECT_EQ(s->getOpacity(), 0);
    EXPECT_FALSE(s->isOpacityModifyRGB());
}

TEST_F(MotionStreakTest, RecordsTheHeadOncePerFrameWhenItMovesFarEnough) {
    MotionStreak* s = make(0.5f, 2.0f);
    s->update(kFrame);
    s->update(kFrame);
    EXPECT_EQ(s->getPointCount(), 0u) << "no point before the first position";

    s->setColor(Color3B(200, 100, 50));
    struct Step {
        Vec2 head;
        unsigned int points;
    } steps[] = {
        {Vec2(0, 0), 1},    {Vec2(1, 0), 1},     // closer than the minimum segment of 2
        {Vec2(3, 0), 2},    {Vec2(4.9f, 0), 2},  // 1.9 from the last point
        {Vec2(1.5f, 2), 2},  // 2.5 from the last point, but also from the last but one (< 2 x 2)
        {Vec2(6, 0), 3},
    };
    for (const Step& step : steps) {
        s->setPosition(step.head);
        s->update(kFrame);
        EXPECT_EQ(s->getPointCount(), step.points) << step.head.x;
    }
    const Color4B* colours = s->getStripColors();
    EXPECT_EQ(colours[4], Color4B(200, 100, 50, 255));
    EXPECT_EQ(colours[5], Color4B(200, 100, 50, 255));
    // Texture coordinates run along the strip in steps of 1 / points.
    const Tex2F* tex = s->getStripTexCoords();
    EXPECT_FLOAT_EQ(tex[4].u, 0.0f);
    EXPECT_FLOAT_EQ(tex[4].v, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(tex[5].u, 1.0f);
    EXPECT_FLOAT_EQ(tex[5].v, 2.0f / 3.0f);
}

TEST_F(MotionStreakTest, AStillHeadFadesAway) {
    MotionStreak* s = make(0.5f);
    s->setPosition(Vec2(10, 10));
    s->update(kFrame);
    s->setPosition(Vec2(20, 10));
    s->update(kFrame);
    ASSERT_EQ(s->getPointCount(), 2u);
    // Half the fade time later both points are at half life (less one frame for the first).
    s->update(0.25f);
    EXPECT_EQ(s->getPointCount(), 2u);
    EXPECT_FLOAT_EQ(s->getPointLife()[1], 0.5f);
    EXPECT_EQ(s->getStripColors()[2].a, 127);
    EXPECT_EQ(s->getStripColors()[3].a, 127);
    // The older point dies first; the survivor moves down with its colour and vertices.
    const Vec2 survivorLeft = s->getStripVertices()[2];
    s->update(0.25f - kFrame / 2);
    ASSERT_EQ(s->getPointCount(), 1u);
    EXPECT_EQ(s->getPoints()[0], Vec2(20, 10));
    EXPECT_EQ(s->getStripVertices()[0], survivorLeft);
    EXPECT_EQ(s->getStripColors()[0].r, 255);
    // The survivor dies too; the still head is recorded afresh as a single point, which
    // draws nothing.
    s->update(kFrame);
    ASSERT_EQ(s->getPointCount(), 1u);
    EXPECT_EQ(s->getPointLife()[0], 1.0f);
    EXPECT_EQ(renderFrame(s), 0);
}

TEST_F(MotionStreakTest, StrokeDirectionByTurn) {
    const float h = 2.0f;  // half of stroke 4
    const float r = h / std::sqrt(2.0f);
    struct Case {
        const char* what;
        std::vector<Vec2> points;
        Vec2 middle;  // the direction of the middle point's vertices, up to the side
    } cases[] = {
        // Straight on (180 degrees): across the chord.
        {"collinear", {Vec2(0, 0), Vec2(10, 0), Vec2(20, 0)}, Vec2(0, h)},
        // A right angle (between 70 and 170 degrees): along the bisector.
        {"right angle", {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10)}, Vec2(-r, r)},
        // A hairpin (under 70 degrees): across the bisector.
        {"hairpin", {Vec2(0, 1), Vec2(10, 0), Vec2(0, -1)}, Vec2(0, h)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Vec2> v(2 * c.points.size());
        vertexLineToPolygon(c.points.data(), 2 * h, v.data(), 0, static_cast<unsigned int>(c.points.size()));
        const Vec2 p = c.points[1];
        const Vec2 a = v[2] - p, b = v[3] - p;
        // The two vertices sit either side of the point, at half the stroke.
        expectNear(a, Vec2() - b);
        const bool sameSide = std::fabs(a.x - c.middle.x) < 1e-3f && std::fabs(a.y - c.middle.y) < 1e-3f;
        const bool otherSide = std::fabs(a.x + c.middle.x) < 1e-3f && std::fabs(a.y + c.middle.y) < 1e-3f;
        EXPECT_TRUE(sameSide || otherSide) << a.x << ", " << a.y;
    }
}

// Straight on, the middle point's sides come out of the stroking swapped relative to the
// first point's; the untangling swaps them back so the strip's sides stay apart.
TEST_F(MotionStreakTest, UntanglingKeepsTheSidesApart) {
    const std::vector<Vec2> straight = {Vec2(0, 0), Vec2(10, 0), Vec2(20, 0)};
    std::vector<Vec2> v(6);
    vertexLineToPolygon(straight.data(), 4, v.data(), 0, 3);
    const std::vector<Vec2> expected = {Vec2(0, -2), Vec2(0, 2),   Vec2(10, -2),
                                        Vec2(10, 2), Vec2(20, -2), Vec2(20, 2)};
    for (size_t i = 0; i < v.size(); ++i) expectNear(v[i], expected[i]);

    struct Case {
        const char* what;
        std::vector<Vec2> points;
    } cases[] = {
        {"straight", straight},
        {"zigzag", {Vec2(0, 0), Vec2(10, 10), Vec2(20, 0), Vec2(30, 10), Vec2(40, 0)}},
        {"spiral",
         {Vec2(0, 0), Vec2(20, 0), Vec2(20, 20), Vec2(5, 20), Vec2(5, 5), Vec2(15, 5), Vec2(15, 15)}},
        {"back and forth", {Vec2(0, 0), Vec2(30, 0), Vec2(0, 3), Vec2(30, 6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<unsigned int>(c.points.size());
        // Both ways of stroking: all at once, and point by point as the streak records them.
        std::vector<Vec2> whole(2 * n), incremental(2 * n);
        vertexLineToPolygon(c.points.data(), 4, whole.data(), 0, n);
        vertexLineToPolygon(c.points.data(), 4, incremental.data(), 0, 2);
        for (unsigned int i = 2; i < n; ++i)
            vertexLineToPolygon(c.points.data(), 4, incremental.data(), i, 1);
        for (const std::vector<Vec2>* strip : {&whole, &incremental}) {
            for (unsigned int i = 0; i + 1 < n; ++i) {
                const std::vector<Vec2>& s = *strip;
                EXPECT_FALSE(segmentsCross(s[2 * i], s[2 * i + 2], s[2 * i + 1], s[2 * i + 3]))
                    << "segment " << i << (strip == &whole ? " (whole)" : " (incremental)");
            }
        }
    }
}

TEST_F(MotionStreakTest, LineIntersection) {
    struct Case {
        const char* what;
        Vec2 a, b, c, d;
        bool meets;
        float s;
    } cases[] = {
        {"crossing halfway", Vec2(0, 0), Vec2(10, 0), Vec2(5, -5), Vec2(5, 5), true, 0.5f},
        {"beyond B", Vec2(0, 0), Vec2(10, 0), Vec2(20, -1), Vec2(20, 1), true, 2.0f},
        {"behind A", Vec2(0, 0), Vec2(0, 10), Vec2(-1, -5), Vec2(1, -5), true, -0.5f},
        {"slanted", Vec2(1, 1), Vec2(3, 3), Vec2(0, 4), Vec2(4, 0), true, 0.5f},
        {"parallel", Vec2(0, 0), Vec2(10, 0), Vec2(0, 1), Vec2(10, 1), false, 0},
        {"A equals B", Vec2(2, 2), Vec2(2, 2), Vec2(0, 1), Vec2(10, 1), false, 0},
        {"C equals D", Vec2(0, 0), Vec2(10, 0), Vec2(3, 3), Vec2(3, 3), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float s = -99.0f;
        EXPECT_EQ(vertexLineIntersect(c.a.x, c.a.y, c.b.x, c.b.y, c.c.x, c.c.y, c.d.x, c.d.y, &s), c.meets);
        if (c.meets) {
            EXPECT_NEAR(s, c.s, 1e-5f);
        }
    }
}

TEST_F(MotionStreakTest, WholeStrokeModeMatchesTheStrokingOfAllPoints) {
    MotionStreak* s = make(1.0f);
    s->setIncrementalStroke(false);
    const std::vector<Vec2> path = {Vec2(0, 0), Vec2(10, 0), Vec2(20, 5), Vec2(25, 15)};
    for (const Vec2& p : path) {
        s->setPosition(p);
        s->update(kFrame);
    }
    ASSERT_EQ(s->getPointCount(), 4u);
    std::vector<Vec2> expected(8);
    vertexLineToPolygon(s->getPoints(), 4, expected.data(), 0, 4);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(s->getStripVertices()[i], expected[i]) << i;
}

TEST_F(MotionStreakTest, DrawsAStripOnceItHasTwoPoints) {
    MotionStreak* s = make(1.0f, 1.0f, 16.0f, Color3B(255, 0, 0));
    s->setPosition(Vec2(40, 128));
    s->update(kFrame);
    EXPECT_EQ(renderFrame(s), 0) << "one point";
    for (float x = 60; x <= 220; x += 20) {
        s->setPosition(Vec2(x, 128));
        s->update(kFrame);
    }
    EXPECT_EQ(renderFrame(s), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), static_cast<ssize_t>(2 * s->getPointCount()));

    std::vector<uint8_t> shot(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, shot.data());
    EXPECT_TRUE(writeRGBAToPNG(dir + "streak.png", shot.data(), kWidth, kHeight, true));
    using Px = std::array<uint8_t, 4>;
    // Red along the path, fading toward the older end; nothing beside it.
    const Px head = readPixel(215, 128), tail = readPixel(45, 128);
    EXPECT_GT(head[0], 240);
    EXPECT_EQ(head[1], 0);
    EXPECT_GT(head[3], tail[3]);
    EXPECT_GT(tail[0], 0);
    EXPECT_EQ(readPixel(128, 128 + 12), (Px{0, 0, 0, 0}));
    EXPECT_EQ(readPixel(128, 128 - 12), (Px{0, 0, 0, 0}));
    EXPECT_EQ(readPixel(235, 128), (Px{0, 0, 0, 0}));
}

}  // namespace ge2d::test
