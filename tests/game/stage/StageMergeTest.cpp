// Merging three connected towers of one kind and level, the groups that do not form, bonus
// cells and their wrong-level marks, the stock tags, removal through the tower panel and
// the walls under pre-placed towers.

#include <gtest/gtest.h>

#include "StageFixture.h"
#include "game/stage/Tower.h"
#include "scene/Sprite.h"
#include "text/Label.h"

using namespace stage_test;

namespace {

// Drives a real stage through taps and direct stage calls, then compares what its different
// holders say afterwards: the tower list, the path finder's free cells, the stock in the game
// data, the labels, and the recorded sounds and screen calls. The fixture defines one map and
// makes a stage on it before each test; tests that need other tags, rewards or stocks copy that
// map under a neighbouring id and make the stage again. A merge takes two steps, first selecting a
// group and then choosing the cell that keeps its tower, so tests either tap twice or call
// SelectMergeGroup before MergeAt.
constexpr int kId = 106;

// The way runs along row 0 from the start (0, 0) to the end (8, 0); a wall on row 1 keeps
// the rest of the grid off it. Cell 60 (6, 6) is a wall with a pre-placed tower.
const MapPlan kMergeMap = {{
                               ".........",
                               ".........",
                               "......#..",
                               ".........",
                               ".........",
                               ".........",
                               ".........",
                               "#########",
                               "S.......E",
                           },
                           10,
                           20,
                           "5,5,-1",
                           {60, 37},
                           {},
                           {}};

class StageMerge : public StageTest {
protected:
    // A failed ASSERT leaves only the function it stands in, so a fatal failure in the base SetUp
    // has to be checked here before a map is defined on a half-made fixture.
    void SetUp() override {
        StageTest::SetUp();
        if (HasFatalFailure()) return;
        defineMap(kId, kMergeMap, {WavePlan{}});
        makeStage(kId);
        ASSERT_TRUE(built);
    }
    // Rows count from the bottom of the map text, nine cells to a row: cell(6, 6) is 6 + 6 * 9 =
    // 60, the pre-placed tower's cell.
    int cell(int column, int row) const { return column + row * 9; }
};

TEST_F(StageMerge, AnLOfThreeMergesOnTheTappedCellAndFreesTheOthers) {
    // Each build takes one from kind 2's stock, so 5 becomes 2; the pre-placed tower took none.
    for (int c : {cell(2, 4), cell(3, 4), cell(3, 5)}) ASSERT_TRUE(build(c, 2, 2));
    EXPECT_EQ(data->GetStock(2), 2);
    tapCell(cell(3, 5));
    // The vector comparison also fixes the order: cells 38, 39, 48, although 48 was the one
    // tapped.
    ASSERT_EQ(stage->GetMergeGroup(), (std::vector<int>{cell(2, 4), cell(3, 4), cell(3, 5)}));
    for (int c : stage->GetMergeGroup()) EXPECT_NE(stage->GetTowerAt(c)->GetRangeCircle(), nullptr);
    EXPECT_EQ(audio.effects.back(), 0);
    // The second tap picks the keeper, which need not be the cell that opened the selection.
    tapCell(cell(2, 4));
    Tower* keeper = stage->GetTowerAt(cell(2, 4));
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->GetLevel(), 3);
    EXPECT_EQ(keeper->GetRangeCircle(), nullptr);
    EXPECT_EQ(stage->GetTowers().size(), 2u);  // the keeper and the pre-placed one
    EXPECT_TRUE(stage->GetPathFinder()->IsCellFree(3, 4));
    EXPECT_TRUE(stage->GetPathFinder()->IsCellFree(3, 5));
    EXPECT_FALSE(stage->GetPathFinder()->IsCellFree(2, 4));
    EXPECT_TRUE(stage->GetMergeGroup().empty());
    EXPECT_EQ(audio.effects.back(), 2);
    EXPECT_EQ(data->GetStock(2), 2);  // a merge uses no stock and returns none
    tick(60);                         // the others flew into the keeper and left
    int towersOnStage = 0;
    // The merged towers leave GetTowers() at once but stay children of the stage until their
    // flight ends, so the nodes are counted only after the ticks.
    for (ge2d::Node* n : stage->getChildren()) towersOnStage += dynamic_cast<Tower*>(n) != nullptr;
    EXPECT_EQ(towersOnStage, 2);
    EXPECT_EQ(keeper->getScale(), 1.0f);  // back at full size after 0.9 s
}

TEST_F(StageMerge, GroupsOfMixedLevelsOrOfLevelNineDoNotForm) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> towers;  // (cell, level), kind 2
    };
    // Each row breaks one condition: equal levels, a level below nine, or connection. In the last
    // row column 4 is empty, which leaves only two towers touching.
    const Case cases[] = {
        {"two of level 2 and one of level 3", {{cell(2, 4), 2}, {cell(3, 4), 2}, {cell(4, 4), 3}}},
        {"three of level 9", {{cell(2, 4), 9}, {cell(3, 4), 9}, {cell(4, 4), 9}}},
        {"three of level 2, one apart", {{cell(2, 4), 2}, {cell(3, 4), 2}, {cell(5, 4), 2}}},
    };
    for (const Case& c : cases) {
        makeStage(kId);
        // The pairs hold cell then level, while PlacePresetTower takes kind, level, cell, hence
        // second before first.
        for (const auto& t : c.towers) stage->PlacePresetTower(2, t.second, t.first);
        EXPECT_FALSE(stage->SelectMergeGroup(2, 4)) << c.what;
        EXPECT_TRUE(stage->GetMergeGroup().empty()) << c.what;
    }
}

TEST_F(StageMerge, BonusCellsPayTheirStockOnceForTheRightLevel) {
    struct Case {
        const char* what;
        int tag, reward, level;
        std::string stocks;
        int paid;
        bool wrongMark;
    };
    // Tag 60 asks for level 4. A matching level can still pay nothing, with reward 65 or an
    // unlimited stock, and then the tag stays and no wrong-level mark appears.
    const Case cases[] = {
        {"tag 60, reward 70, level 4", 60, 70, 4, "5,5,-1", 5, false},
        {"reward 170", 60, 170, 4, "5,5,-1", 150, false},
        {"reward 65", 60, 65, 4, "5,5,-1", 0, false},
        {"level 3 on a level-4 tag", 60, 70, 3, "5,5,-1", 0, true},
        {"unlimited stock", 60, 70, 4, "5,-1,-1", 0, false},
    };
    const int c30 = cell(3, 3);
    for (const Case& c : cases) {
        MapPlan map = kMergeMap;
        map.stocks = c.stocks;
        map.tags = {c30, c.tag};
        map.rewards = {c30, c.reward};
        defineMap(kId + 1, map, {WavePlan{}});
        makeStage(kId + 1);
        ASSERT_NE(stage->GetBonusTag(c30), nullptr) << c.what;
        const int before = data->GetStock(2);
        ASSERT_TRUE(build(c30, 2, c.level)) << c.what;
        const int spent = before == -1 ? 0 : 1;
        // The tower is paid for as well as rewarded: the first row gives 5 - 1 + 5 = 9, the second
        // 5 - 1 + 150 = 154. An unlimited stock stays at -1.
        EXPECT_EQ(data->GetStock(2), before == -1 ? -1 : before - spent + c.paid) << c.what;
        EXPECT_EQ(stage->GetWrongLevelMark(c30) != nullptr, c.wrongMark) << c.what;
        EXPECT_EQ(stage->GetBonusTag(c30) == nullptr, c.paid > 0) << c.what;
        // rfind with position 0 asks whether the last call starts with "bonus"; the empty check
        // must come first because back() needs an element.
        const bool hudTold = !screen.calls.empty() && screen.calls.back().rfind("bonus", 0) == 0;
        EXPECT_EQ(hudTold, c.paid > 0) << c.what;
        if (c.paid > 0) {
            EXPECT_EQ(stage->GetStockLabel(2)->getString(), std::to_string(data->GetStock(2))) << c.what;
            // Once: destroyed and built again, the cell pays nothing more.
            const int stock = data->GetStock(2);
            stage->GetTowerAt(c30)->BeDestory();
            ASSERT_TRUE(build(c30, 2, c.level)) << c.what;
            // Destroying returns nothing, so only the rebuild's cost shows: 9 goes to 8 in the
            // first row.
            EXPECT_EQ(data->GetStock(2), stock - 1) << c.what;
        }
        // Drops this case's calls, so that an old "bonus" call cannot pass for one made by the
        // next case.
        screen.calls.clear();
    }
}

TEST_F(StageMerge, AMergeOnABonusCellPaysForTheNewLevel) {
    MapPlan map = kMergeMap;
    map.tags = {cell(2, 4), 59};  // asks for level 3
    map.rewards = {cell(2, 4), 68};
    defineMap(kId + 2, map, {WavePlan{}});
    makeStage(kId + 2);
    for (int c : {cell(2, 4), cell(3, 4), cell(3, 5)}) ASSERT_TRUE(build(c, 2, 2));
    // Level 2 stands on a cell asking for 3, so the mark shows and nothing is paid: the stock is
    // just 5 - 3 = 2.
    EXPECT_NE(stage->GetWrongLevelMark(cell(2, 4)), nullptr);
    EXPECT_EQ(data->GetStock(2), 2);
    ASSERT_TRUE(stage->SelectMergeGroup(2, 4));
    ASSERT_TRUE(stage->MergeAt(cell(2, 4)));
    EXPECT_EQ(stage->GetWrongLevelMark(cell(2, 4)), nullptr);
    // The merge raises the keeper to level 3, which clears the mark and pays 3: 2 + 3 = 5.
    EXPECT_EQ(data->GetStock(2), 5);
}

TEST_F(StageMerge, DestroyingFreesTheCellAndGivesNoStockBack) {
    ASSERT_TRUE(build(cell(4, 4), 2));
    const int stock = data->GetStock(2);
    Tower* t = stage->GetTowerAt(cell(4, 4));
    t->BeDestory();
    EXPECT_EQ(stage->GetTowerAt(cell(4, 4)), nullptr);
    EXPECT_TRUE(stage->GetPathFinder()->IsCellFree(4, 4));  // while the image still fades
    EXPECT_EQ(data->GetStock(2), stock);
    EXPECT_EQ(audio.effects.back(), 3);
    // The cell takes a new tower straight away, without waiting for the fade.
    EXPECT_TRUE(build(cell(4, 4), 2));
}

TEST_F(StageMerge, APrePlacedTowerOnAWallLeavesTheWall) {
    Tower* preset = stage->GetTowerAt(cell(6, 6));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->GetKind(), 2);
    EXPECT_EQ(preset->GetLevel(), 2);
    EXPECT_EQ(data->GetStock(2), 5);  // no stock used
    preset->BeDestory();
    EXPECT_FALSE(stage->GetPathFinder()->IsCellFree(6, 6));
    // Merged away, the same.
    makeStage(kId);
    // Two level-2 towers below the pre-placed one complete a column of three. Keeping (6, 4)
    // empties both other cells, but only the floor cell (6, 5) becomes free.
    ASSERT_TRUE(build(cell(6, 5), 2, 2));
    ASSERT_TRUE(build(cell(6, 4), 2, 2));
    ASSERT_TRUE(stage->SelectMergeGroup(6, 4));
    ASSERT_TRUE(stage->MergeAt(cell(6, 4)));
    EXPECT_FALSE(stage->GetPathFinder()->IsCellFree(6, 6));
    EXPECT_TRUE(stage->GetPathFinder()->IsCellFree(6, 5));
}

TEST_F(StageMerge, ARewardedLevelBuildsTheNextTowerOfEachKindThenReturns) {
    // The picked kind is the one the later tap builds, so only kind 2's level falls back to 1.
    pickKind(2);
    stage->SetAllBuildLevels(5);
    EXPECT_EQ(stage->GetLevelLabel(1)->getString(), "5");
    EXPECT_EQ(screen.calls.back(), "remove ad");
    tapCell(cell(4, 4));
    ASSERT_NE(stage->GetTowerAt(cell(4, 4)), nullptr);
    EXPECT_EQ(stage->GetTowerAt(cell(4, 4))->GetLevel(), 5);
    EXPECT_EQ(stage->GetBuildLevel(2), 1);
    EXPECT_EQ(stage->GetBuildLevel(3), 5);  // the other kinds keep it until they are built
    EXPECT_EQ(stage->GetLevelLabel(2)->getString(), "1");
}

}  // namespace
