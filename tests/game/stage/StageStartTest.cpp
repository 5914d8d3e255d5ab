// The start of a run on a built map (GameStage::StartRun), fresh and resumed from its
// snapshot: the towers that stand, the way's marks, the stock tags, and for a resumed run
// its monsters' ways, its lives and its bonus cells' wrong-level marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "StageFixture.h"
#include "game/stage/Monster.h"
#include "game/stage/Tower.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"
#include "text/Label.h"

using namespace stage_test;

namespace {

constexpr int kId = 109;
constexpr int kPresetCell = 60;  // (6, 6), a wall under a pre-placed tower
constexpr int kTagCell = 30;     // (3, 3), a floor cell that asks for level 4
constexpr int kCorner = 8;       // (8, 0), where the way turns up

// A corridor with one turn: from the start (0, 0) along row 0 to (8, 0), then up column 8
// to the end (8, 8). Walls everywhere else but the bonus cell.
const MapPlan kCorridorMap = {{
                                  "########E",
                                  "########.",
                                  "########.",
                                  "########.",
                                  "########.",
                                  "###.####.",
                                  "########.",
                                  "########.",
                                  "S........",
                              },
                              10,
                              20,
                              "5,5,-1",
                              {kPresetCell, 37},
                              {kTagCell, 60},
                              {kTagCell, 70}};

// The way's cells between the start and the end.
const std::vector<int> kWayCells = {1, 2, 3, 4, 5, 6, 7, 8, 17, 26, 35, 44, 53, 62, 71};

class StageStart : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        if (HasFatalFailure()) return;
        WavePlan wave;
        wave.hp = 1000000;  // no tower ends the wave before it is saved
        defineMap(kId, kCorridorMap, {wave, wave});
        makeStage(kId);
        ASSERT_TRUE(built);
    }

    // The cells under the way's visible marks, in order.
    std::vector<int> markedCells() const {
        ge2d::SpriteFrame* frame =
            ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName("path_tag.png");
        std::vector<int> cells;
        for (ge2d::Node* n : stage->getChildren()) {
            auto* mark = dynamic_cast<ge2d::Sprite*>(n);
            if (mark && mark->isVisible() && mark->isFrameDisplayed(frame))
                cells.push_back(GameStage::CellAt(mark->getPosition()));
        }
        std::sort(cells.begin(), cells.end());
        return cells;
    }

    // Each limited kind's tag shows its stock; the unlimited kind has none.
    void expectStockShown() const {
        for (int kind : {2, 3}) {
            ge2d::Label* label = stage->GetStockLabel(kind);
            ASSERT_NE(label, nullptr) << "kind " << kind;
            EXPECT_EQ(label->getString(), std::to_string(data->GetStock(kind))) << "kind " << kind;
        }
        EXPECT_EQ(stage->GetStockLabel(1), nullptr);
    }
};

TEST_F(StageStart, AFreshRunStandsThePresetTowersAndShowsTheWayAndTheStock) {
    EXPECT_NE(stage->GetTowerAt(kPresetCell), nullptr) << "the map's pre-placed tower";
    EXPECT_EQ(stage->GetTowers().size(), 1u);
    EXPECT_EQ(markedCells(), kWayCells);
    EXPECT_EQ(data->GetStock(2), 5);
    expectStockShown();
}

TEST_F(StageStart, AResumedRunStandsItsOwnTowersAndShowsItsMonstersLivesMarksAndStock) {
    // The player takes the pre-placed tower down, builds a level 3 on the level-4 bonus cell
    // and lets the first wave in; then the run is kept with a life count of its own.
    stage->GetTowerAt(kPresetCell)->BeDestory();
    ASSERT_TRUE(build(kTagCell, 2, 3));
    for (int frames = 0; stage->GetMonsters().size() < 2 && frames < 60 * 30; ++frames) step(1);
    ASSERT_EQ(stage->GetMonsters().size(), 2u) << "the first wave never came";
    data->GetRunState().lives = 7;
    data->SetCurrentStage(stage, stage);
    data->SaveRunSnapshot();

    resumeStage(kId);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(stage->GetTowerAt(kPresetCell), nullptr)
        << "the pre-placed tower the player took down came back";
    ASSERT_NE(stage->GetTowerAt(kTagCell), nullptr);
    EXPECT_NE(stage->GetWrongLevelMark(kTagCell), nullptr) << "the bonus cell's tower shows no wrong level";
    EXPECT_EQ(stage->GetLivesLabel()->getString(), "7");
    ASSERT_EQ(stage->GetMonsters().size(), 2u);
    for (const Monster* m : stage->GetMonsters()) {
        const std::vector<ge2d::Vec2>& way = m->GetWaypoints();
        EXPECT_NE(std::find(way.begin(), way.end(), CellCentreOf(kCorner)), way.end())
            << "a monster at (" << m->getPositionX() << ", " << m->getPositionY()
            << ") walks not by the turn of the way";
    }
    EXPECT_EQ(markedCells(), kWayCells);
    EXPECT_EQ(data->GetStock(2), 4);
    expectStockShown();
    data->SetCurrentStage(nullptr, nullptr);
}

}  // namespace
