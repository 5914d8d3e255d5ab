// The HUD: the back key, the tower-info lines, the top labels and what leaving reports.

#include "game/data/GameData.h"
#include "game/stage/Tower.h"
#include "game/display/zuButton.h"
#include "game/screens/ScreenFixture.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionManager.h"
#include "text/Label.h"

namespace screen_test {
namespace {

using HudTest = ScreenTest;

// Each row puts the screen in one state, presses the back key and checks what followed.
TEST_F(HudTest, BackKeyActsByWhatIsUpAndNeverGoesFurther) {
    // One row is one run: `arrange` brings the fresh screen into the state under test, and `check`
    // looks at the screen, the run and the recorded calls once the key has been pressed.
    struct Row {
        const char* name;
        int map;  // 0: the daily map
        std::function<void()> arrange;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"pause menu up: resume", kLevelMap,
         [this] {
             hud->pauseCallback();
             ASSERT_TRUE(game->IsPaused());
         },
         [this] {
             EXPECT_FALSE(game->IsPaused());
             EXPECT_FALSE(hud->IsPauseShown());
             EXPECT_TRUE(menus.empty());
         }},
        {"relive offer up: declined, removed, run settled", 0,
         [this] {
             frames(40);  // the start screen's listener is in
             tapNode(stage);
             loseRun();
             seconds(1.25f);
             ASSERT_NE(hud->GetReliveNode(), nullptr);
         },
         [this] {
             // The key has to count as a refusal: one "rejected" entry for slot 2, the offer's
             // node gone, and the run settled with its result showing. The empty `menus` below
             // proves that the same press did not also leave for the main menu.
             EXPECT_EQ(ads.Count("rejected", 2), 1);
             EXPECT_EQ(hud->GetReliveNode(), nullptr);
             EXPECT_TRUE(game->IsSettled());
             EXPECT_TRUE(hud->IsResultShown());
             EXPECT_TRUE(menus.empty());
         }},
        {"daily start screen: main menu", 0, [this] { ASSERT_TRUE(hud->IsWaitingForStart()); },
         [this] { EXPECT_EQ(menus, std::vector<bool>{false}); }},
        {"result shown: main menu", kLevelMap,
         [this] {
             game->FinishRun();
             ASSERT_TRUE(hud->IsResultShown());
         },
         [this] { EXPECT_EQ(menus, std::vector<bool>{false}); }},
        {"plain play: nothing", kLevelMap, [] {},
         [this] {
             EXPECT_TRUE(menus.empty());
             EXPECT_FALSE(game->IsPaused());
             EXPECT_FALSE(hud->IsPauseShown());
             EXPECT_FALSE(game->IsSettled());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both records belong to the fixture and keep growing, so without clearing them a row
        // would count the menu trips and ad calls of the rows before it.
        menus.clear();
        ads.calls.clear();
        ASSERT_NE(startRun(row.map ? row.map : dailyMap()), nullptr);
        row.arrange();
        // A failed ASSERT inside `arrange` returns only from that lambda. Without this test the
        // key would be pressed in a state that was never reached.
        if (HasFatalFailure()) return;
        // True is expected in every row, plain play included: the screen takes the key even when
        // it has nothing to do with it.
        EXPECT_TRUE(backKey());
        row.check();
        leave();
    }
}

TEST_F(HudTest, TowerInfoShowsTheUpgradeBonusAsWholePerCent) {
    // Percentages as the upgrade table stores them (a hair above, so 29 stays 29).
    const TowerConfig* record = data->GetTowerConfig(1, 1);
    ASSERT_NE(record, nullptr) << "the data set lacks a kind-1 level-1 tower";
    // Copied out before the loop, because each pass calls LoadAll and `record` is not read again
    // after that.
    const int attackOf1 = record->attack, rangeOf1 = record->range;
    // 0 covers the text without a bonus. In double arithmetic 0.29 * 100 and 0.57 * 100 come out
    // just below 29 and 57, so a plain cut to a whole number would show 28 and 56.
    for (int percent : {0, 1, 15, 29, 57, 100}) {
        SCOPED_TRACE(percent);
        // The table is cut down to one row, kind 1 at step 1, with a range bonus of 0. That is why
        // the range line further down must show the bare `rangeOf1`.
        files["upgrade.csv"] = "kind,step,atk,range,price\n1,1," + std::to_string(percent) + ",0,100\n";
        data->LoadAll();
        // For 0 per cent the step stays at 0, so no bonus row applies and the label must end after
        // the attack value, without a "+0%".
        data->SetUpgradeStep(1, percent ? 1 : 0);
        ASSERT_NE(startRun(kLevelMap), nullptr);
        ASSERT_TRUE(build(0, 1));
        hud->ShowTowerInfo(stage->GetTowerAt(0));
        // With an attack of 12, for example, 15 per cent gives the "atk" text followed by "12
        // +15%": the bonus stands beside the base value and is not added into it.
        const std::string expected = data->GetText("atk") + std::to_string(attackOf1) +
                                     (percent ? " +" + std::to_string(percent) + "%" : "");
        EXPECT_EQ(hud->GetInfoLabel(1)->getString(), expected);
        EXPECT_EQ(hud->GetInfoLabel(2)->getString(), data->GetText("atk_range") + std::to_string(rangeOf1))
            << "the step adds nothing to the range";
        EXPECT_EQ(hud->GetInfoLabel(0)->getString(), data->GetText("level") + "1");
        EXPECT_EQ(hud->GetInfoLabel(3)->getString(), data->GetText("101"));
        EXPECT_TRUE(hud->GetInfoPanel()->isVisible());
        hud->HideTowerInfo();
        EXPECT_FALSE(hud->GetInfoPanel()->isVisible());
        leave();
    }
}

TEST_F(HudTest, LevelLabelShowsWaveOfWaves) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    // The run starts before its first wave, so three calls bring the label to wave 3 of the map's
    // 12.
    for (int i = 0; i < 3; ++i) data->NextWave();
    EXPECT_EQ(hud->GetMainLabel()->getString(), "3/12" + data->GetText("wave_1"));
    // The expected label above is built from this same text, so it could not notice a lost leading
    // space. This line pins the space between the number and the word.
    EXPECT_EQ(data->GetText("wave_1"), " waves");
}

TEST_F(HudTest, DailyCoinLabelPopsOnlyWhenTheRunCoinsChange) {
    ASSERT_NE(startRun(dailyMap()), nullptr);
    // On the daily map the main label holds the run's coins and the wave has a label of its own;
    // in a level the same main label shows the waves.
    ge2d::Label* coins = hud->GetMainLabel();
    data->NextWave();
    EXPECT_EQ(hud->GetWaveLabel()->getString(), data->GetText("wave") + " 1");
    // The pop is a scale action on the label, so the number of running actions tells whether one
    // has started.
    EXPECT_EQ(coins->getActionManager()->getNumberOfRunningActionsInTarget(coins), 0)
        << "a wave alone must not pop the label";
    data->AddRunCoins(25);
    EXPECT_EQ(coins->getString(), "25");
    EXPECT_EQ(coins->getActionManager()->getNumberOfRunningActionsInTarget(coins), 1);
    // Long enough for the pop to end. The wave that follows must then find no action running and
    // the scale back at exactly 1, so that pops cannot add up to a larger label.
    frames(30);
    data->NextWave();
    EXPECT_EQ(coins->getActionManager()->getNumberOfRunningActionsInTarget(coins), 0);
    EXPECT_FLOAT_EQ(coins->getScale(), 1.0f);
}

TEST_F(HudTest, LeavingReportsEachOfferStillUpOnce) {
    struct Row {
        const char* name;
        int map;
        std::function<void()> open;
        // The number under which the offer is recorded, both when it comes up ("scene") and when
        // it is turned down ("rejected").
        int slot;
    };
    const std::vector<Row> rows = {
        {"daily result", 0, [this] { game->FinishRun(); }, 5},
        {"level passed", kLevelMap, [this] { game->FinishRun(); }, 4},
        {"video offer", 0, [this] { hud->ShowVideoAdBtn(); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ads.calls.clear();
        ASSERT_NE(startRun(row.map ? row.map : dailyMap()), nullptr);
        row.open();
        EXPECT_EQ(ads.Count("scene", row.slot), 1);
        leave();
        // The count is taken one frame after leaving, so a second report made as late as that
        // frame would be caught as well.
        frames(1);
        EXPECT_EQ(ads.Count("rejected", row.slot), 1);
        int rejected = 0;
        // `rfind` with position 0 matches only at the start of the string, which makes it a prefix
        // test. It counts refusals of every slot, so leaving must not report an offer that was not
        // up.
        for (const std::string& c : ads.calls) rejected += c.rfind("rejected", 0) == 0;
        EXPECT_EQ(rejected, 1);
    }
}

// The run's data outlives the screen and can still change after it. The test has no value to
// compare: it passes by getting through both changes without touching the dead labels.
TEST_F(HudTest, TheRunStateCallbackGoesWithItsHud) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    leave();
    frames(1);
    // The next wave after the screen is gone reaches no freed label.
    data->NextWave();
    data->AddRunCoins(3);
    SUCCEED();
}

}  // namespace
}  // namespace screen_test
