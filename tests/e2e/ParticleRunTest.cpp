// Runs the particle showcase headless and reads its screenshots: each effect's pixels lie
// where its own parameters allow and nowhere else, the burst and the streak are gone by the
// second shot, and a replay (same seed) draws the very same frames.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game/app/scenes/ParticleEffects.h"
#include "ProgramRun.h"

namespace {

using namespace ge2d::test::e2e;
using ge2d::test::DecodedImage;
using ge2d::test::decodePng;
namespace fx = kolva::particles;

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top first

    bool load(const std::string& path) {
        DecodedImage image = decodePng(path);
        width = image.width;
        height = image.height;
        rgba = std::move(image.rgba);
        return image.ok();
    }
    // Design points, origin bottom left (the surface is the design area, one pixel a point).
    const uint8_t* at(int x, int yUp) const {
        return &rgba[(static_cast<size_t>(height - 1 - yUp) * width + x) * 4];
    }
    bool isBackground(int x, int yUp) const {
        return colourWithin(at(x, yUp), {fx::kBackground.r, fx::kBackground.g, fx::kBackground.b}, 0);
    }
};

// Where every pixel that is not background lies.
struct Census {
    int burst = 0, ring = 0, streak = 0, stray = 0;
    std::string firstStray;
};

Census takeCensus(const Shot& shot) {
    // One pixel of slack for the rasteriser's coverage of edges.
    const float burstReach = fx::burstReach() + 1;
    const float ringInner = fx::kRingRadius - fx::quadReach(fx::kRingSize) - 1;
    const float ringOuter = fx::kRingRadius + fx::quadReach(fx::kRingSize) + 1;
    const float streakHalf = fx::kStreakStroke / 2 + 1;
    Census c;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.isBackground(x, y)) continue;
            const float px = x + 0.5f, py = y + 0.5f;
            const float toBurst = std::hypot(px - fx::kBurstCentre.x, py - fx::kBurstCentre.y);
            const float toRing = std::hypot(px - fx::kRingCentre.x, py - fx::kRingCentre.y);
            if (toBurst <= burstReach) {
                ++c.burst;
            } else if (toRing >= ringInner && toRing <= ringOuter) {
                ++c.ring;
            } else if (std::fabs(py - fx::kStreakFrom.y) <= streakHalf &&
                       px >= fx::kStreakFrom.x - streakHalf && px <= fx::kStreakTo.x + streakHalf) {
                ++c.streak;
            } else {
                if (c.stray++ == 0) c.firstStray = std::to_string(x) + ", " + std::to_string(y);
            }
        }
    }
    return c;
}

class ParticleRun : public ProgramRun {
protected:
    // 20 frames (a third of a second: all three effects on screen), then 100 more (the burst
    // and the streak gone). Two shots: NAME-early.png and NAME-late.png.
    RunResult run(const std::string& name, const std::string& extra = "") {
        const std::string script = dir + name + ".txt";
        std::ofstream(script) << "wait 20\nscreenshot " << dir << name << "-early.png\n"
                              << "wait 100\nscreenshot " << dir << name << "-late.png\n";
        return runProgram(kSkipUnread + "--scene particles --script " + script + " " + extra,
                          dir + name + "-home");
    }
};

TEST_F(ParticleRun, EffectsStayInTheirBoundsAndFinish) {
    const RunResult r = run("first");
    ASSERT_EQ(r.status, 0) << r.output;
    Shot early, late;
    ASSERT_TRUE(early.load(dir + "first-early.png")) << "missing screenshot " << dir << "first-early.png";
    ASSERT_TRUE(late.load(dir + "first-late.png")) << "missing screenshot " << dir << "first-late.png";
    ASSERT_EQ(early.width, 720);
    ASSERT_EQ(early.height, 1280);

    const Census a = takeCensus(early);
    EXPECT_GT(a.burst, 1000);
    EXPECT_GT(a.ring, 1000);
    EXPECT_GT(a.streak, 500);
    EXPECT_EQ(a.stray, 0) << "first at " << a.firstStray;
    // Behind the head (a third of the way along after 20 frames) the streak is unbroken.
    for (int x = 110; x <= 240; x += 10) {
        EXPECT_FALSE(early.isBackground(x, static_cast<int>(fx::kStreakFrom.y))) << "streak at x " << x;
    }
    EXPECT_TRUE(early.isBackground(400, static_cast<int>(fx::kStreakFrom.y))) << "ahead of the head";
    // The ring's centre stays clear.
    EXPECT_TRUE(early.isBackground(static_cast<int>(fx::kRingCentre.x), static_cast<int>(fx::kRingCentre.y)));

    const Census b = takeCensus(late);
    EXPECT_EQ(b.burst, 0);
    EXPECT_GT(b.ring, 1000);
    EXPECT_EQ(b.streak, 0);
    EXPECT_EQ(b.stray, 0) << "first at " << b.firstStray;

    // The burst left its parent once, between the two shots.
    const std::vector<std::string> left = linesStartingWith(r.output, "SHOWCASE: burst left its parent");
    ASSERT_EQ(left.size(), 1u) << r.output;
    int frame = 0;
    ASSERT_EQ(std::sscanf(left[0].c_str(), "SHOWCASE: burst left its parent in frame %d", &frame), 1);
    EXPECT_GT(frame, 20);
    EXPECT_LT(frame, 120);
    const size_t leftAt = r.output.find(left[0]);
    EXPECT_GT(leftAt, r.output.find("screenshot: " + dir + "first-early.png"));
    EXPECT_LT(leftAt, r.output.find("screenshot: " + dir + "first-late.png"));
}

TEST_F(ParticleRun, AReplayDrawsTheSameFramesAndTheSeedChangesThem) {
    const RunResult one = run("one"), two = run("two"), seeded = run("seeded", "--seed 99");
    ASSERT_EQ(one.status, 0) << one.output;
    ASSERT_EQ(two.status, 0) << two.output;
    ASSERT_EQ(seeded.status, 0) << seeded.output;
    for (const char* when : {"-early.png", "-late.png"}) {
        SCOPED_TRACE(when);
        Shot a, b, c;
        ASSERT_TRUE(a.load(dir + "one" + when)) << "missing screenshot";
        ASSERT_TRUE(b.load(dir + "two" + when)) << "missing screenshot";
        ASSERT_TRUE(c.load(dir + "seeded" + when)) << "missing screenshot";
        EXPECT_TRUE(a.rgba == b.rgba) << "same seed, different frames";
        EXPECT_FALSE(a.rgba == c.rgba) << "another seed, same particles";
    }
    EXPECT_EQ(linesStartingWith(one.output, "SHOWCASE:"), linesStartingWith(two.output, "SHOWCASE:"));
}

}  // namespace
