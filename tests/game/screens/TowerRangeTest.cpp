// The tower panel of a long press: where its destroy button sits, the size of its range
// circle, and what destroying sounds like.

#include "game/data/GameData.h"
#include "game/stage/Tower.h"
#include "game/display/zuButton.h"
#include "game/screens/ScreenFixture.h"
#include "game/screens/TowerRange.h"

namespace screen_test {
namespace {

using TowerRangeTest = ScreenTest;

// Each test starts a run on the level map, puts a tower on the grid and looks at the panel, which
// is made directly, through Make, or by a long press on the screen. The destroy button sits 39
// points from the tower on both axes and turns inward at the far edges: column 8 gives x = -39,
// row 8 gives y = -39, and the middle cell keeps +39 for both.
TEST_F(TowerRangeTest, DestroyButtonSitsAtTheCellCornerInsideTheGrid) {
    const struct {
        int column, row;
        float x, y;
    } rows[] = {{0, 0, 39, 39}, {8, 0, -39, 39}, {0, 8, 39, -39}, {8, 8, -39, -39}, {4, 4, 39, 39}};
    ASSERT_NE(startRun(kLevelMap), nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.column) + "," + std::to_string(row.row));
        // Cells count along the rows of nine columns: column 4, row 4 is 4 + 4 * 9 = 40, the cell
        // the later tests build on.
        const int cell = row.column + row.row * 9;
        if (!stage->GetTowerAt(cell)) {
            bool noWay = false;
            stage->BuildTower(row.column, row.row, 1, 1, noWay);
        }
        Tower* tower = stage->GetTowerAt(cell);
        ASSERT_NE(tower, nullptr);
        TowerRange* panel = TowerRange::create();
        panel->InitWith(tower, stage, nullptr);
        EXPECT_EQ(panel->GetDestroyButton()->getPosition(), ge2d::Vec2(row.x, row.y));
        EXPECT_FALSE(panel->GetDestroyButton()->clickSound);
    }
}

TEST_F(TowerRangeTest, CircleIsTwiceTheRangeWithTheUpgrade) {
    // A range of 150 for each kind and level leaves the upgrade step as the only thing that can
    // change the circle. Kind 2 gains 20 % at step 1: 150 * 1.2 = 180, drawn 360 wide; at step 0
    // it is 300.
    std::string towers = "type,spare,level,attack,interval,range,effect,speed,splash\n";
    for (int kind = 1; kind <= 3; ++kind) {
        for (int level = 1; level <= 9; ++level) {
            towers += std::to_string(kind) + ",0," + std::to_string(level) + ",10,0.5,150,0.2,600,60\n";
        }
    }
    files["tower.csv"] = towers;
    files["upgrade.csv"] = "kind,step,atk,range,price\n2,1,0,20,100\n";
    for (int step : {0, 1}) {
        SCOPED_TRACE(step);
        data->LoadAll();
        data->SetUpgradeStep(2, step);
        ASSERT_NE(startRun(kLevelMap), nullptr);
        ASSERT_TRUE(build(40, 2));
        Tower* tower = stage->GetTowerAt(40);
        TowerRange* panel = TowerRange::create();
        panel->InitWith(tower, stage, nullptr);
        ge2d::Node* circle = panel->GetCircle();
        ASSERT_GT(circle->getContentSize().width, 0) << "common.plist lacks range_1.png";
        EXPECT_NEAR(circle->getContentSize().width * circle->getScaleX(), step ? 360 : 300, 0.01);
        leave();
    }
}

TEST_F(TowerRangeTest, DestroyingPlaysOnlyTheDestructionOnce) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    seconds(2.6f);  // the stage shows after the banner
    ASSERT_TRUE(build(40, 1));
    Tower* tower = stage->GetTowerAt(40);
    int closed = 0;
    ge2d::Node* panel = TowerRange::Make(tower, stage, [&closed] { ++closed; });
    panel->setPosition(tower->getPosition());
    stage->addChildWithZOrder(panel, 1000);
    // Building has made sounds of its own, so the list is emptied just before the tap; a click
    // sound from the button would show as a second entry beside the 3.
    audio.effects.clear();
    tapNode(static_cast<TowerRange*>(panel)->GetDestroyButton());
    EXPECT_EQ(audio.effects, std::vector<int>{3});
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(stage->GetTowerAt(40), nullptr);
    frames(30);
}

TEST_F(TowerRangeTest, LongPressOpensThePanelOfTheScreen) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    seconds(2.6f);
    ASSERT_TRUE(build(40, 1));
    const ge2d::Vec2 p = worldOfCell(40);
    touch("down", p.x, p.y);
    // The finger rests on the cell for 0.7 s without moving, and the panel must still be open
    // after it lifts.
    seconds(0.7f);
    touch("up", p.x, p.y);
    ASSERT_NE(stage->GetTowerPanel(), nullptr);
    EXPECT_NE(dynamic_cast<TowerRange*>(stage->GetTowerPanel()), nullptr);
    EXPECT_TRUE(hud->GetInfoPanel()->isVisible());
}

}  // namespace
}  // namespace screen_test
