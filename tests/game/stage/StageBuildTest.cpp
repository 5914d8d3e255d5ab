// Building on the stage: the kinds the menu offers, the refusal rules in their order, what a
// refusal leaves unchanged, the marks, the drag from the tower menu and its nine-slice base,
// cells only inside the grid, and selling a break on the start cell.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "StageFixture.h"
#include "game/stage/Monster.h"
#include "game/display/SoundManager.h"
#include "game/stage/Tower.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionManager.h"
#include "text/Label.h"
#include "ui/Scale9Sprite.h"

using namespace stage_test;

namespace {

// Start at the top left, end at the bottom right; a wall in column 1 leaves column 0 the
// only way down. Row 8 holds one cell of each special code: 3, 4, 8 (kind 1 only), 9 (kind
// 2) and 10 (kind 3).
const MapPlan kBuildMap = {{
                               "S#348.9a.",
                               ".#.......",
                               ".#.......",
                               ".#.......",
                               ".#.......",
                               ".#.......",
                               ".#.......",
                               ".#.......",
                               "........E",
                           },
                           10,
                           20,
                           "-1,0,-1",
                           {},
                           {},
                           {}};
constexpr int kId = 101;

class StageBuild : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        if (HasFatalFailure()) return;
        defineMap(kId, kBuildMap, {WavePlan{}});
        makeStage(kId);
        ASSERT_TRUE(built);
    }

    std::vector<bool> walkable() const {
        std::vector<bool> free;
        for (int cell = 0; cell < 81; ++cell)
            free.push_back(stage->GetPathFinder()->IsCellFree(cell % 9, cell / 9));
        return free;
    }
    int stocks() const { return data->GetStock(1) * 10000 + data->GetStock(2) * 100 + data->GetStock(3); }
};

TEST_F(StageBuild, TheTowerMenuStandsOnANineSliceBase) {
    ge2d::Node* menu = stage->GetTowerMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->getChildren().empty());
    // Corners drawn as they are: a nine-slice base at its size, not a picture stretched.
    auto* base = dynamic_cast<ge2d::ui::Scale9Sprite*>(menu->getChildren().at(0));
    ASSERT_NE(base, nullptr) << "the base is not a nine-slice sprite";
    EXPECT_EQ(base->getPreferredSize(), ge2d::Size(720, 167));
    EXPECT_FLOAT_EQ(base->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(base->getScaleY(), 1.0f);
}

// The menu shows and picks only the kinds its map offers (which they are is PlacementRule's):
// on map 2, green alone.
TEST_F(StageBuild, TheMenuOffersOnlyTheKindsOfItsMap) {
    defineMap(2, kBuildMap, {WavePlan{}});
    makeStage(2);
    ASSERT_TRUE(built);
    EXPECT_TRUE(stage->GetMenuPart(2)->isVisible());
    for (int kind : {3, 1}) {
        EXPECT_FALSE(stage->GetMenuPart(kind)->isVisible()) << kind;
        pickKind(kind);
        EXPECT_EQ(stage->GetSelectedKind(), 0) << kind;
    }
    pickKind(2);
    EXPECT_EQ(stage->GetSelectedKind(), 2);
}

TEST_F(StageBuild, TowersBuiltTogetherSoundOnceAndShareTheMix) {
    const int kBuilt = 0, kClick = 6;
    audio.effects.clear();
    audio.gains.clear();
    bool noWay = false;
    // Five in one frame, one more two frames on: one build sound.
    for (int column = 2; column <= 6; ++column) ASSERT_TRUE(stage->BuildTower(column, 3, 1, 1, noWay));
    tick(2);
    ASSERT_TRUE(stage->BuildTower(2, 5, 1, 1, noWay));
    EXPECT_EQ(audio.effects, std::vector<int>{kBuilt});
    // Another effect meanwhile shares the mix with it.
    SoundManager::GetInstance()->PlayEffect(kClick);
    ASSERT_EQ(audio.effects, (std::vector<int>{kBuilt, kClick}));
    EXPECT_FLOAT_EQ(audio.gains[0], 1.0f);
    EXPECT_FLOAT_EQ(audio.gains[1], 0.5f);
    // A few frames later each sounds again, alone and at full gain.
    tick(3);
    ASSERT_TRUE(stage->BuildTower(3, 5, 1, 1, noWay));
    ASSERT_EQ(audio.effects, (std::vector<int>{kBuilt, kClick, kBuilt}));
    EXPECT_FLOAT_EQ(audio.gains[2], 1.0f);
}

TEST_F(StageBuild, RefusalsInTheirOrderLeaveTheGridTheStockAndTheWayAlone) {
    struct Case {
        const char* what;
        int column, row, kind;
        bool noWay;
    };
    const Case cases[] = {
        {"1: no kind picked", 3, 4, 0, false},
        {"3: right of the grid", 9, 4, 3, false},
        {"3: the start cell", 0, 8, 3, false},
        {"3: the end cell", 8, 0, 3, false},
        {"4: code 3", 2, 8, 3, false},
        {"4: code 4", 3, 8, 3, false},
        {"4: code 8 is kind 1's", 4, 8, 3, false},
        {"4: code 10 is kind 3's", 7, 8, 1, false},
        {"6: the only way down", 0, 4, 3, true},
    };
    for (const Case& c : cases) {
        const std::vector<bool> before = walkable();
        const int stockBefore = stocks();
        bool noWay = !c.noWay;
        EXPECT_FALSE(stage->BuildTower(c.column, c.row, c.kind, 1, noWay)) << c.what;
        EXPECT_EQ(noWay, c.noWay) << c.what;
        EXPECT_EQ(walkable(), before) << c.what;
        EXPECT_EQ(stocks(), stockBefore) << c.what;
        EXPECT_TRUE(stage->GetTowers().empty()) << c.what;
    }
    // Success: the tower stands, blocks its cell and the kind's stock (unlimited) is kept.
    bool noWay = true;
    ASSERT_TRUE(stage->BuildTower(7, 8, 3, 1, noWay));
    EXPECT_FALSE(noWay);
    ASSERT_NE(stage->GetTowerAt(7 + 8 * 9), nullptr);
    EXPECT_FALSE(stage->GetPathFinder()->IsCellFree(7, 8));
    EXPECT_TRUE(stage->IsStarted());
    // 3: a cell that holds a tower.
    EXPECT_FALSE(stage->BuildTower(7, 8, 3, 1, noWay));
    EXPECT_EQ(stage->GetTowers().size(), 1u);
}

TEST_F(StageBuild, NoStockBlinksTheKindsLabelAndShowsTheToast) {
    ASSERT_NE(stage->GetStockLabel(2), nullptr);
    EXPECT_EQ(stage->GetStockLabel(2)->getString(), "0");
    EXPECT_EQ(stage->GetStockLabel(3), nullptr);  // unlimited: no tag
    bool noWay = false;
    EXPECT_FALSE(stage->BuildTower(5, 4, 2, 1, noWay));
    EXPECT_GT(director->getActionManager()->getNumberOfRunningActionsInTarget(stage->GetStockLabel(2)), 0);
    ge2d::Node* toast = zuDisplay::GetInstance()->NewTipNode("again");
    EXPECT_EQ(zuDisplay::GetInstance()->GetToastLabel()->getString(), "again");
    EXPECT_EQ(toast->getParent(), nullptr);  // taken from the stage it was shown on
}

TEST_F(StageBuild, TapsShowTheRefusalMarkOfTheRule) {
    tapCell(4 * 9 + 5);  // nothing picked yet: rule 1
    EXPECT_EQ(countChildrenNamed("refused"), 1);
    EXPECT_EQ(audio.effects.back(), 4);
    tick(40);
    pickKind(2);  // green: stock 0
    EXPECT_EQ(stage->GetSelectedKind(), 2);
    tapCell(4 * 9 + 5);
    EXPECT_EQ(countChildrenNamed("refused"), 1);
    tick(40);
    EXPECT_EQ(countChildrenNamed("refused"), 0);  // the mark fades and leaves
}

TEST_F(StageBuild, AMonsterOnTheCellOrTrappedBehindItRefuses) {
    const float cx = CellCentre(8), cy = CellCentre(7);  // cell 71
    struct Case {
        const char* what;
        float mx, my;
        bool built, noWay;
    };
    // A monster on the column line of cell 71, above it: 77 points off it stands on the cell,
    // 78 points off it is in the next cell and may walk down past it... unless the new tower
    // shuts it in (cell 79 is built first in the last case).
    const Case cases[] = {
        {"77 points above", cx, cy + 77, false, false},
        {"78 points above", cx, cy + 78, true, false},
    };
    for (const Case& c : cases) {
        GameStage* s = makeStage(kId);
        s->RestoreMonster(50, 0, static_cast<int>(c.mx), static_cast<int>(c.my));
        bool noWay = !c.noWay;
        EXPECT_EQ(s->BuildTower(8, 7, 3, 1, noWay), c.built) << c.what;
        EXPECT_EQ(noWay, c.noWay) << c.what;
    }
    GameStage* s = makeStage(kId);
    s->RestoreMonster(50, 0, static_cast<int>(cx), static_cast<int>(cy + 78));
    bool noWay = false;
    ASSERT_TRUE(s->BuildTower(7, 8, 3, 1, noWay));  // left of the monster
    const bool freeBefore = s->GetPathFinder()->IsCellFree(8, 7);
    EXPECT_FALSE(s->BuildTower(8, 7, 3, 1, noWay)) << "the monster would be shut in";
    EXPECT_TRUE(noWay);
    EXPECT_EQ(s->GetPathFinder()->IsCellFree(8, 7), freeBefore);
}

// After a build every walking monster holds the path a search from its own cell gives, also
// where several stand on one cell or on cells of one row or column.
TEST_F(StageBuild, ABuildGivesEveryMonsterTheWayFromItsOwnCell) {
    const std::pair<int, int> cells[] = {{0, 2}, {0, 5}, {0, 5}, {4, 3}, {4, 3}, {2, 3}, {6, 8}, {4, 7}};
    for (const auto& [column, row] : cells)
        stage->RestoreMonster(50, 0, static_cast<int>(CellCentre(column)), static_cast<int>(CellCentre(row)));
    bool noWay = false;
    ASSERT_TRUE(stage->BuildTower(4, 4, 1, 1, noWay));  // below the monsters on (4, 3)
    ASSERT_EQ(stage->GetMonsters().size(), std::size(cells));
    for (size_t i = 0; i < std::size(cells); ++i) {
        Monster* m = stage->GetMonsters()[i];
        const std::vector<ge2d::Vec2> held = m->GetWaypoints();
        PathList corners;
        const int end = stage->GetEndCell();
        ASSERT_TRUE(
            stage->GetPathFinder()->FindPath(cells[i].first, cells[i].second, end % 9, end / 9, corners));
        m->SetPath(corners);
        EXPECT_EQ(held, m->GetWaypoints()) << "monster " << i;
    }
}

TEST_F(StageBuild, DragsFromTheMenuBuildUnderThePreviewOnly) {
    // A drag shorter than 20 points: no preview, nothing built, no mark.
    const ge2d::Vec2 m = menuPoint(3);
    touch("down", m.x, m.y);
    touch("move", m.x + 12, m.y + 12);
    EXPECT_EQ(stage->GetDragPreview(), nullptr);
    touch("up", m.x + 12, m.y + 12);
    EXPECT_TRUE(stage->GetTowers().empty());
    EXPECT_EQ(countChildrenNamed("refused") + countChildrenNamed("noway"), 0);
    // A preview above the grid: nothing built, no mark.
    dragTo(3, ge2d::Vec2(351, 740));
    EXPECT_TRUE(stage->GetTowers().empty());
    EXPECT_EQ(countChildrenNamed("refused") + countChildrenNamed("noway"), 0);
    EXPECT_EQ(stage->GetDragPreview(), nullptr);
    EXPECT_FALSE(stage->GetCellHighlight()->isVisible());
    // A preview over cell 40 builds there; the highlight showed the cell on the way.
    const ge2d::Vec2 c40(CellCentre(4), CellCentre(4));
    const ge2d::Vec2 from = menuPoint(3);
    const ge2d::Vec2 end = stage->convertToWorldSpace(ge2d::Vec2(c40.x, c40.y - 150));
    touch("down", from.x, from.y);
    touch("move", end.x, end.y);
    ASSERT_NE(stage->GetDragPreview(), nullptr);
    EXPECT_TRUE(stage->GetCellHighlight()->isVisible());
    EXPECT_EQ(stage->GetCellHighlight()->getPosition(), c40);
    touch("up", end.x, end.y);
    EXPECT_NE(stage->GetTowerAt(40), nullptr);
}

// The green highlight under a dragged tower promises the build. On every cell of a shipped
// map with rocks, stones, path-only and kind-only tiles, a tower of one kind after another
// is dragged there: the highlight shows exactly when lifting the finger builds. The towers
// that stand close the way more and more, so the way's refusals come up as well.
TEST_F(StageBuild, ThePreviewsHighlightAgreesWithTheBuildOnEveryCellOfAShippedMap) {
    constexpr int kShippedMap = 9;
    makeStage(kShippedMap);
    ASSERT_TRUE(built) << "map " << kShippedMap << " of the data set does not load";
    std::map<std::string, int> answers;
    for (int cell = 0; cell < 81; ++cell) {
        const int kind = 1 + cell % 3;
        const ge2d::Vec2 from = menuPoint(kind);
        const ge2d::Vec2 centre(CellCentre(cell % 9), CellCentre(cell / 9));
        const ge2d::Vec2 end = stage->convertToWorldSpace(ge2d::Vec2(centre.x, centre.y - 150));
        touch("down", from.x, from.y);
        touch("move", end.x, end.y);
        ASSERT_NE(stage->GetDragPreview(), nullptr) << "cell " << cell;
        const bool green = stage->GetCellHighlight()->isVisible();
        if (green) {
            EXPECT_EQ(stage->GetCellHighlight()->getPosition(), centre) << "cell " << cell;
        }
        ++answers[PlaceAnswerName(stage->CheckPlacement(cell % 9, cell / 9, kind))];
        const bool stoodBefore = stage->GetTowerAt(cell) != nullptr;
        touch("up", end.x, end.y);
        const bool builtHere = !stoodBefore && stage->GetTowerAt(cell) != nullptr;
        EXPECT_EQ(green, builtHere) << "cell " << cell << " (code " << stage->GetCellCode(cell % 9, cell / 9)
                                    << ", kind " << kind << ")";
        tick(40);  // refusal marks fade
    }
    // The map gave the rule's answers a workout: builds, foreign and blocked tiles, the ends.
    for (const char* answer : {"ok", "wrong tile", "start or end"})
        EXPECT_GT(answers[answer], 0) << "no cell answered \"" << answer << "\"";
}

// The platform cancels every touch when the window loses focus. A cancelled drag leaves no
// preview, no highlight and no kind behind: the next touch builds only where it lands, and
// a drag that never showed its preview cannot lend its kind to a later touch on the grid.
TEST_F(StageBuild, ACancelledDragBuildsNothingLater) {
    MapPlan limited = kBuildMap;
    limited.stocks = "5,5,5";
    defineMap(kId + 1, limited, {WavePlan{}});
    // The preview rests over cell 13, (4, 1).
    const ge2d::Vec2 c13(CellCentre(4), CellCentre(1));
    struct Case {
        const char* what;
        bool preview;  // the drag went far enough to show its preview
        int tapCell;   // then a tap here (-1: none)
        int dragCell;  // or a touch that begins on this cell and moves up a cell
    };
    const Case cases[] = {
        {"a preview, then a tap elsewhere", true, 3 + 5 * 9, -1},
        {"a preview, then a drag on the grid", true, -1, 6 + 3 * 9},
        {"no preview yet, then a drag on the grid", false, -1, 6 + 3 * 9},
    };
    for (const Case& c : cases) {
        makeStage(kId + 1);
        const ge2d::Vec2 under13 = stage->convertToWorldSpace(ge2d::Vec2(c13.x, c13.y - 150));
        const int stockBefore = data->GetStock(3);
        const ge2d::Vec2 from = menuPoint(3);
        touch("down", from.x, from.y);
        touch("move", c.preview ? under13.x : from.x + 12, c.preview ? under13.y : from.y + 12);
        ASSERT_EQ(stage->GetDragPreview() != nullptr, c.preview) << c.what;
        ASSERT_EQ(stage->GetCellHighlight()->isVisible(), c.preview) << c.what;
        touch("cancel", under13.x, under13.y);
        EXPECT_EQ(stage->GetDragPreview(), nullptr) << c.what;
        EXPECT_FALSE(stage->GetCellHighlight()->isVisible()) << c.what;
        if (c.tapCell >= 0) {
            tapCell(c.tapCell);
            // The tap builds the selected kind where it lands, and only there.
            EXPECT_NE(stage->GetTowerAt(c.tapCell), nullptr) << c.what;
            EXPECT_EQ(stage->GetTowers().size(), 1u) << c.what;
        } else {
            const ge2d::Vec2 p = worldOfCell(c.dragCell);
            touch("down", p.x, p.y);
            touch("move", p.x, p.y + 78);
            EXPECT_EQ(stage->GetDragPreview(), nullptr) << c.what << ": a preview of the cancelled kind";
            touch("up", p.x, p.y + 78);
            EXPECT_TRUE(stage->GetTowers().empty()) << c.what;
        }
        EXPECT_EQ(stage->GetTowerAt(13), nullptr) << c.what << ": built under the cancelled preview";
        EXPECT_EQ(data->GetStock(3), stockBefore - (c.tapCell >= 0 ? 1 : 0)) << c.what;
    }
}

TEST_F(StageBuild, PointsOutsideTheGridAreNoCells) {
    pickKind(3);
    struct Case {
        const char* what;
        float x, y;  // stage points
    };
    const Case cases[] = {
        {"right of row 0 (once column 0 of row 1)", 710, 39},
        {"left of row 4 (once column 0)", -5, 351},
        {"below row 0", 351, -5},
    };
    for (const Case& c : cases) {
        const ge2d::Vec2 w = stage->convertToWorldSpace(ge2d::Vec2(c.x, c.y));
        touch("down", w.x, w.y);
        touch("up", w.x, w.y);
        EXPECT_TRUE(stage->GetTowers().empty()) << c.what;
        EXPECT_EQ(GameStage::CellAt(ge2d::Vec2(c.x, c.y)), -1) << c.what;
    }
    EXPECT_EQ(GameStage::CellAt(ge2d::Vec2(701.9f, 701.9f)), 80);
    EXPECT_EQ(GameStage::CellAt(ge2d::Vec2(0, 0)), 0);
}

TEST_F(StageBuild, TheStartCellSellsTheRestOfABreak) {
    // Before the first tower there is no break to sell: the tap is an ordinary refusal.
    pickKind(3);
    tapCell(72);
    EXPECT_EQ(data->GetRunState().runCoins, 0);
    ASSERT_TRUE(build(5 * 9 + 5, 3));
    step(168);  // 2.8 s of the 10 s break
    EXPECT_NEAR(stage->GetBreakCountdown(), 7.2f, 1e-4);
    tapCell(72);
    EXPECT_EQ(data->GetRunState().runCoins, 80);
    EXPECT_EQ(stage->GetBreakCountdown(), 0.0f);
    std::string shown;
    for (ge2d::Node* child : stage->getChildren()) {
        if (child->getLocalZOrder() != 100) continue;
        for (ge2d::Node* inner : child->getChildren()) {
            if (auto* label = dynamic_cast<ge2d::Label*>(inner)) shown = label->getString();
        }
    }
    EXPECT_EQ(shown, "+8");
    EXPECT_FALSE(stage->IsWaveRunning());
    step(1);
    EXPECT_TRUE(stage->IsWaveRunning());
    EXPECT_EQ(data->GetRunState().waveIndex, 1);
}

TEST_F(StageBuild, AfterALevelsLastWaveTheStartCellPaysNothing) {
    ASSERT_TRUE(build(5 * 9 + 5, 3));
    data->GetRunState().waveIndex = data->GetWaveCount();  // every wave sent
    pickKind(3);
    tapCell(72);
    EXPECT_EQ(data->GetRunState().runCoins, 0);
}

}  // namespace
