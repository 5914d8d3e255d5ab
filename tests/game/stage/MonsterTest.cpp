// Monsters on the stage: walking at the wave's speed, the slow's mark, damage and kill coins,
// arrivals, the bars and a bad monster type. The walking, slowing and re-pathing rules
// themselves are WalkRule's tables.

#include <gtest/gtest.h>

#include "StageFixture.h"
#include "game/stage/Monster.h"
#include "game/stage/PlayEffects.h"
#include "platform/Device.h"
#include "scene/ProgressTimer.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"

using namespace stage_test;

namespace {

constexpr int kId = 102;

const MapPlan kOpenMap = {{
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

class MonsterTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        if (HasFatalFailure()) return;
        WavePlan wave;
        wave.speed = 100;
        wave.hp = 100;
        wave.coins = 30;
        wave.size = 40;
        defineMap(kId, kOpenMap, {wave});
        makeStage(kId);
        ASSERT_TRUE(built);
        data->GetRunState().waveIndex = 1;
    }

    // A monster standing at (x, y) with corners (column, row)...
    Monster* monsterAt(float x, float y, const PathList& corners) {
        stage->RestoreMonster(100, 0, static_cast<int>(x), static_cast<int>(y));
        Monster* m = stage->GetMonsters().back();
        m->setPosition(ge2d::Vec2(x, y));
        m->SetPath(corners);
        return m;
    }
};

// Which slow takes hold and how long it lasts are WalkRule's; the monster walks slowed while
// its mark shows, and the mark goes with the slow.
TEST_F(MonsterTest, ASlowedMonsterWalksSlowerWhileItsMarkShows) {
    Monster* m = monsterAt(CellCentre(0), CellCentre(4), {{0, 4}, {8, 4}});
    m->Hit(1, 0.5f);
    ASSERT_NE(m->GetSlowMark(), nullptr);
    int slowed = 0;
    for (int i = 0; i < 40; ++i) {
        const bool shown = m->GetSlowMark()->isVisible();
        const float x = m->getPositionX();
        m->Move(kDt);
        const float step = m->getPositionX() - x;
        EXPECT_NEAR(step, 100 * kDt * (m->GetSlow() > 0 ? 0.5f : 1.0f), 1e-3) << "frame " << i;
        EXPECT_EQ(m->GetSlowMark()->isVisible(), m->GetSlow() > 0) << "frame " << i;
        slowed += shown && m->GetSlow() > 0;
    }
    EXPECT_EQ(slowed, 30);
    EXPECT_FALSE(m->GetSlowMark()->isVisible());
}

TEST_F(MonsterTest, KillCoinsArePaidOnceAndAnArrivalPaysNothing) {
    Monster* m = monsterAt(CellCentre(4), CellCentre(4), {{4, 4}, {8, 4}});
    EXPECT_FALSE(m->GetBar()->isVisible());  // hidden until the first damage
    m->Hit(40, 0);
    EXPECT_TRUE(m->GetBar()->isVisible());
    EXPECT_FLOAT_EQ(m->GetBar()->getPercentage(), 60);
    m->Hit(60, 0);
    EXPECT_TRUE(m->IsDone());
    EXPECT_EQ(m->GetHp(), 0);
    EXPECT_EQ(audio.effects.back(), 5);
    m->Hit(10, 0);
    m->Kill();
    EXPECT_EQ(data->GetRunState().runCoins, 30);
    // The 4 x 4 burst of the body's frame went to the stage.
    int bursts = 0;
    for (ge2d::Node* c : stage->getChildren()) bursts += dynamic_cast<zuParticleSplinter*>(c) != nullptr;
    EXPECT_EQ(bursts, 1);

    Monster* walker = monsterAt(CellCentre(7), CellCentre(0), {{7, 0}, {8, 0}});
    const int lives = data->GetRunState().lives;
    for (int i = 0; i < 60 && !walker->IsDone(); ++i) walker->Move(kDt);
    EXPECT_TRUE(walker->IsDone());
    EXPECT_EQ(data->GetRunState().lives, lives - 1);
    EXPECT_EQ(data->GetRunState().runCoins, 30);
}

TEST_F(MonsterTest, SizeSetsTheScaleAndTheBarsKeepTheirFloor) {
    Monster* m = monsterAt(CellCentre(4), CellCentre(4), {{4, 4}, {8, 4}});
    EXPECT_FLOAT_EQ(m->getScale(), 0.4f);
    EXPECT_FLOAT_EQ(m->GetBar()->getScale(), 0.58f);
    EXPECT_FLOAT_EQ(m->GetBarOffset(), 20.88f);
    m->Move(kDt);
    EXPECT_FLOAT_EQ(m->GetBar()->getPositionY(), m->getPositionY() + 20.88f);
    EXPECT_EQ(m->GetBar()->getParent(), stage);
}

TEST_F(MonsterTest, ATypeOutsideTheNineIsReportedAndDrawnAsType0) {
    boxes.clear();
    for (int type : {-1, 9}) {
        Monster* m = Monster::create();
        m->Init(type, 1, stage);
        EXPECT_EQ(m->GetType(), 0) << type;
        m->RemoveBars();
    }
    // The game's message box, title first.
    EXPECT_EQ(boxes, std::vector<std::string>(2, " config error : wave.csv error"));
}

}  // namespace
