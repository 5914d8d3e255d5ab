// Monsters: walking along the corners at the wave's speed, corners without a lost frame,
// slows, damage and kill coins, arrivals, re-pathing from between two cells, the bars and a
// bad monster type.

#include <gtest/gtest.h>

#include "StageFixture.h"
#include "game/play/Monster.h"
#include "game/play/PlayEffects.h"
#include "platform/Device.h"
#include "scene/ProgressTimer.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"

using namespace stage_test;

namespace {

// The same id defines the map and builds the stage from it, so the two calls must agree.
constexpr int kId = 102;

// An open field of 9 by 9 cells with nothing in the way, so a test can hand a monster any corners
// it likes.
const MapSpec kOpenMap = {{
                              "S........",
                              ".........",
                              ".........",
                              ".........",
                              ".........",
                              ".........",
                              ".........",
                              ".........",
                              "........E",
                          },
                          10,
                          20,
                          "-1,-1,-1",
                          {},
                          {},
                          {}};

// The one wave defined here has round figures the tests count on: 100 points a second, 100 hit
// points (so damage reads as a percentage of the bar), 30 coins and size 40.
class MonsterTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this return the
        // stage would be built on a broken fixture.
        if (HasFatalFailure()) return;
        WaveSpec wave;
        wave.speed = 100;
        wave.hp = 100;
        wave.coins = 30;
        wave.size = 40;
        defineMap(kId, kOpenMap, {wave});
        makeStage(kId);
        ASSERT_TRUE(built);
        // Set after makeStage, on the run that stage uses; a test that builds another stage has to
        // set it again.
        data->GetRunState().waveIndex = 1;
    }

    // Cells are 78 points wide and high, so this serves columns and rows alike: centre(1) is 117.
    // Rows count upwards, as y does.
    static float centre(int i) { return (static_cast<float>(i) + 0.5f) * 78; }

    // A monster standing at (x, y) with corners (column, row)...
    Monster* monsterAt(float x, float y, const PathList& corners) {
        // RestoreMonster takes whole points, so the exact position is set afterwards. SetPath
        // comes last because the first waypoint depends on where the monster stands.
        stage->RestoreMonster(100, 0, static_cast<int>(x), static_cast<int>(y));
        Monster* m = stage->GetMonsters().back();
        m->setPosition(ge2d::Vec2(x, y));
        m->SetPath(corners);
        return m;
    }
};

TEST_F(MonsterTest, CrossesACellIn078SecondsAndLosesNoDistanceAtCorners) {
    // From the centre of (1, 1) right to (2, 1), then up to (2, 3): 78 + 156 points.
    Monster* m = monsterAt(centre(1), centre(1), {{1, 1}, {2, 1}, {2, 3}});
    // At 100 points a second a frame covers about 1.667 points, so corners and frames never line
    // up and each leg ends with some overshoot.
    const float total = 234, perFrame = 100 * kDt;
    // Nothing has moved yet, so the remaining distance is worked out by hand here; later reads
    // rely on Move keeping it current.
    m->UpdateRemaining();
    EXPECT_FLOAT_EQ(m->GetRemaining(), total);
    int frame = 0;
    for (; frame < 46; ++frame) m->Move(kDt);
    EXPECT_LT(m->getPositionX(), centre(2));  // 0.767 s: not yet across
    // 47 frames make 78.33 points. The monster is put on the corner itself and the 0.33 left over
    // is walked in the next frame, which is why the distance is compared from frame 48 on.
    m->Move(kDt), ++frame;                    // 0.783 s: on the corner
    EXPECT_EQ(m->getPosition(), ge2d::Vec2(centre(2), centre(1)));
    // Every later frame has walked frame * v * dt in all: the overshoot went into the new leg.
    for (; frame < 120; ++frame) {
        m->Move(kDt);
        EXPECT_NEAR(total - m->GetRemaining(), (frame + 1) * perFrame, 1e-3) << "frame " << frame + 1;
        EXPECT_FLOAT_EQ(m->getPositionX(), centre(2));
    }
    // The cap of 200 ends the loop if the monster never arrives. 140 frames cover 233.33 points,
    // so the 141st finishes the route.
    for (; frame < 200 && !m->IsDone(); ++frame) m->Move(kDt);
    EXPECT_TRUE(m->IsDone());
    EXPECT_EQ(frame, 141);  // 234 points at 100 a second: 2.34 s
}

TEST_F(MonsterTest, SlowsTakeTheStrongerAndLastHalfASecond) {
    struct Case {
        const char* what;
        // Frames must ascend, since the frame counter only runs forward between hits.
        std::vector<std::pair<int, float>> hits;  // (frame, slow)
        float slowAfter;                          // slow after the hits
        int stillFrames;                          // frames after the last hit with the slow in force
    };
    // Half a second is 30 frames. A slow set at frame 0 and not renewed by a hit at frame 10 has
    // 20 left, of which 19 are measured; a stronger hit starts a new 30, of which 29 are measured.
    const Case cases[] = {
        {"0.5 halves the speed for 0.5 s", {{0, 0.5f}}, 0.5f, 29},
        {"a weaker 0.3 changes nothing", {{0, 0.5f}, {10, 0.3f}}, 0.5f, 19},
        {"an equal 0.5 neither replaces nor renews it", {{0, 0.5f}, {10, 0.5f}}, 0.5f, 19},
        {"a stronger 0.6 restarts it", {{0, 0.5f}, {10, 0.6f}}, 0.6f, 29},
        {"1 or more stops the monster", {{0, 1.7f}}, 1.0f, 29},
    };
    for (const Case& c : cases) {
        makeStage(kId);
        data->GetRunState().waveIndex = 1;
        // The straight route lets the x coordinate alone measure each step.
        Monster* m = monsterAt(centre(0), centre(4), {{0, 4}, {8, 4}});
        int frame = 0;
        for (const auto& hit : c.hits) {
            for (; frame < hit.first; ++frame) m->Move(kDt);
            // One point of damage out of 100 keeps the monster alive, so only the slow matters.
            m->Hit(1, hit.second);
        }
        EXPECT_FLOAT_EQ(m->GetSlow(), c.slowAfter) << c.what;
        ASSERT_NE(m->GetSlowMark(), nullptr);
        EXPECT_TRUE(m->GetSlowMark()->isVisible()) << c.what;
        for (int i = 0; i < c.stillFrames; ++i) {
            const float x = m->getPositionX();
            m->Move(kDt);
            // With a slow of 0.5 the step is about 0.833 points, and with 1.7, held to 1, it is 0.
            EXPECT_NEAR(m->getPositionX() - x, 100 * kDt * (1 - c.slowAfter), 1e-3)
                << c.what << " frame " << i;
        }
        // Two unmeasured moves carry the monster over the half-second mark, so rounding in the
        // summed frame times cannot decide the result.
        m->Move(kDt);
        m->Move(kDt);
        EXPECT_EQ(m->GetSlow(), 0.0f) << c.what;
        EXPECT_FALSE(m->GetSlowMark()->isVisible()) << c.what;
        const float x = m->getPositionX();
        m->Move(kDt);
        EXPECT_NEAR(m->getPositionX() - x, 100 * kDt, 1e-3) << c.what;
    }
}

TEST_F(MonsterTest, KillCoinsArePaidOnceAndAnArrivalPaysNothing) {
    Monster* m = monsterAt(centre(4), centre(4), {{4, 4}, {8, 4}});
    EXPECT_FALSE(m->GetBar()->isVisible());  // hidden until the first damage
    m->Hit(40, 0);
    EXPECT_TRUE(m->GetBar()->isVisible());
    EXPECT_FLOAT_EQ(m->GetBar()->getPercentage(), 60);
    m->Hit(60, 0);
    EXPECT_TRUE(m->IsDone());
    EXPECT_EQ(m->GetHp(), 0);
    EXPECT_EQ(audio.effects.back(), 5);
    // The monster is already done, so neither a further hit nor a direct Kill may pay the 30 coins
    // again.
    m->Hit(10, 0);
    m->Kill();
    EXPECT_EQ(data->GetRunState().runCoins, 30);
    // The 4 x 4 burst of the body's frame went to the stage.
    int bursts = 0;
    for (ge2d::Node* c : stage->getChildren()) bursts += dynamic_cast<zuParticleSplinter*>(c) != nullptr;
    EXPECT_EQ(bursts, 1);

    Monster* walker = monsterAt(centre(7), centre(0), {{7, 0}, {8, 0}});
    const int lives = data->GetRunState().lives;
    // One cell of 78 points takes 47 frames, well inside the cap of 60.
    for (int i = 0; i < 60 && !walker->IsDone(); ++i) walker->Move(kDt);
    EXPECT_TRUE(walker->IsDone());
    EXPECT_EQ(data->GetRunState().lives, lives - 1);
    EXPECT_EQ(data->GetRunState().runCoins, 30);
}

TEST_F(MonsterTest, ARepathFromPastTheCentreGoesOnUnlessItMustTurnBack) {
    struct Case {
        const char* what;
        PathList corners;
        ge2d::Vec2 firstWaypoint;
    };
    // 10 points right of the centre of (3, 4), walking right.
    const Case cases[] = {
        {"on along the way it was going", {{3, 4}, {6, 4}}, {centre(6), centre(4)}},
        {"back to the centre first", {{3, 4}, {0, 4}}, {centre(3), centre(4)}},
        {"a turn: back to the centre first", {{3, 4}, {3, 8}}, {centre(3), centre(4)}},
    };
    for (const Case& c : cases) {
        // The monster stands at x 283, the centre being 273. Going on to the right it can skip
        // that centre, but turning up from here would leave it 10 points off the column.
        Monster* m = monsterAt(centre(3) + 10, centre(4), {{3, 4}, {8, 4}});
        m->SetPath(c.corners);
        EXPECT_EQ(m->GetWaypoints().front(), c.firstWaypoint) << c.what;
        m->SetPath({{3, 4}});  // fewer than two corners: kept
        EXPECT_EQ(m->GetWaypoints().front(), c.firstWaypoint) << c.what;
    }
}

TEST_F(MonsterTest, SizeSetsTheScaleAndTheBarsKeepTheirFloor) {
    Monster* m = monsterAt(centre(4), centre(4), {{4, 4}, {8, 4}});
    EXPECT_FLOAT_EQ(m->getScale(), 0.4f);
    EXPECT_FLOAT_EQ(m->GetBar()->getScale(), 0.58f);
    // The bar's scale stays at 0.58 although the body's is 0.4, and the offset follows the bar: 36
    // * 0.58 = 20.88.
    EXPECT_FLOAT_EQ(m->GetBarOffset(), 20.88f);
    m->Move(kDt);
    EXPECT_FLOAT_EQ(m->GetBar()->getPositionY(), m->getPositionY() + 20.88f);
    // The bar is a child of the stage, not of the monster, so Move has to carry it along.
    EXPECT_EQ(m->GetBar()->getParent(), stage);
}

TEST_F(MonsterTest, ATypeOutsideTheNineIsReportedAndDrawnAsType0) {
    // Drops anything reported during set-up, so the final count of two is one message for each bad
    // type.
    boxes.clear();
    for (int type : {-1, 9}) {
        Monster* m = Monster::create();
        m->Init(type, 1, stage);
        EXPECT_EQ(m->GetType(), 0) << type;
        // The bars hang on the stage rather than on the monster, so they are taken off explicitly.
        m->RemoveBars();
    }
    // The game's message box, title first.
    EXPECT_EQ(boxes, std::vector<std::string>(2, " config error : wave.csv error"));
}

}  // namespace
