// The in-play screen: its openings, the end of a run, settling, the relive, the share image
// and the decorations.

#include "game/data/GameData.h"
#include "game/stage/Monster.h"
#include "game/screens/ScreenFixture.h"
#include "scene/RenderTexture.h"
#include "scene/Sprite.h"
#include "renderer/Texture2D.h"
#include "support/AssertCatcher.h"
#include "text/Label.h"

namespace screen_test {
namespace {

using GameScreenTest = ScreenTest;

TEST_F(GameScreenTest, FreshLevelRunHidesTheStageUnderTheReadyBanner) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    EXPECT_FALSE(game->IsPaused());
    EXPECT_FALSE(stage->isVisible());
    // The harness steps 60 frames a second. 137 frames end at 2.28 s and three more at 2.33 s, so
    // the stage has to appear within those three frames.
    frames(137);  // 2.28 s
    EXPECT_FALSE(stage->isVisible());
    frames(3);
    EXPECT_TRUE(stage->isVisible());
    // This reaches about 2.73 s, so the menu's slide is over and its height is the resting one.
    seconds(0.4f);
    EXPECT_FLOAT_EQ(stage->GetTowerMenu()->getPositionY(), -238);
    EXPECT_EQ(audio.effects, (std::vector<int>{10, 10})) << "the ready and go sounds";
}

TEST_F(GameScreenTest, AMapThatDoesNotLoadOpensNoScreenAndAssertsNothing) {
    // A damaged map in the pack is bad input, not a broken invariant: the screen is not made
    // (its opener logs that the run cannot start) and nothing asserts.
    const std::string good = files["map4.csv"];
    files["map4.csv"] = "not,a,map\n";
    // Declared before the failed start and alive until the test ends, so it covers both starts.
    ge2d::test::AssertCatcher caught;
    EXPECT_EQ(startRun(kLevelMap), nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"map config not found: map4.csv"}));
    EXPECT_EQ(zuAgent::GetCurrentGame(), nullptr);
    EXPECT_EQ(director->getRunningScene(), nullptr) << "a screen without its map was shown";

    // The same map is started again in the same process, so anything the failed attempt left
    // behind would show up here.
    files["map4.csv"] = good;
    ASSERT_NE(startRun(kLevelMap), nullptr) << "the failed start left state that stops the next";
    frames(60);
    EXPECT_NE(stage->GetTowerMenu(), nullptr);
    // The streamed front() runs only when the check fails, which means the list has an element. It
    // would be undefined on an empty list.
    EXPECT_TRUE(caught.messages().empty()) << caught.messages().front();
}

TEST_F(GameScreenTest, ResumedRunOpensPausedInThePauseMenu) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    // Lets the banner and the menu's slide finish before the build.
    seconds(2.6f);
    ASSERT_TRUE(build(40, 1));
    seconds(12);  // the first wave is on
    ASSERT_GE(data->GetRunState().waveIndex, 1);
    data->GetRunState().lives = 7;  // a count no fresh run of the map shows
    // The snapshot has to follow the change of lives and precede leave(), or the 7 would not be in
    // the kept run.
    data->SaveRunSnapshot();
    const int wave = data->GetRunState().waveIndex;
    leave();

    ASSERT_NE(startRun(kLevelMap), nullptr);
    ASSERT_TRUE(game->IsResumed());
    EXPECT_TRUE(game->IsPaused());
    EXPECT_TRUE(hud->IsPauseShown());
    EXPECT_TRUE(stage->isVisible());
    EXPECT_EQ(data->GetRunState().waveIndex, wave);
    // Reads the label rather than the run state, to show that the stage drew itself from the kept
    // run.
    EXPECT_EQ(stage->GetLivesLabel()->getString(), "7") << "the stage started the kept run afresh";
    const uint64_t frozen = stage->StateHash();
    seconds(2);
    EXPECT_EQ(stage->StateHash(), frozen) << "the stage moved while paused";
    hud->resumeCallback();
    EXPECT_FALSE(game->IsPaused());
    seconds(1);
    EXPECT_NE(stage->StateHash(), frozen);
}

// The run stands still while at least one owner has a hold, and an owner can release only its own.
TEST_F(GameScreenTest, EachPauseOwnerHoldsTheRunOnItsOwn) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    game->HoldPause(zuGame::kPauseGuide);
    hud->pauseCallback();
    hud->pauseCallback();  // a second tap on pause is still one hold of the menu
    hud->resumeCallback();
    EXPECT_TRUE(game->IsPaused()) << "resuming from the menu released the guide's hold";
    game->ReleasePause(zuGame::kPauseHelp);  // it holds nothing: no effect on the others
    EXPECT_TRUE(game->IsPaused());
    game->ReleasePause(zuGame::kPauseGuide);
    // Also proves that the double tap counted once: with two menu holds and one resume, a hold
    // would be left here and the run would stay paused.
    EXPECT_FALSE(game->IsPaused());
    game->ReleasePause(zuGame::kPauseGuide);
    // If holds were one shared sum, the spare release would make it -1 and this hold would bring
    // it to 0, leaving the run unpaused.
    game->HoldPause(zuGame::kPauseHelp);
    EXPECT_TRUE(game->IsPaused()) << "a release without a hold went below zero";
}

// A relive is offered only on a daily map, with fewer than two used and an advert ready. Each
// later row changes one of these conditions from the first row.
TEST_F(GameScreenTest, EndOfRunByMapRelivesAndAdvert) {
    const struct {
        const char* name;
        bool daily;
        int relives;
        bool ready;
        bool offersRelive;
    } rows[] = {
        {"daily, none used, advert ready", true, 0, true, true},
        {"daily, two used, advert ready", true, 2, true, false},
        {"daily, none used, no advert", true, 0, false, false},
        {"level", false, 0, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ads.ready = row.ready;
        ASSERT_NE(startRun(row.daily ? dailyMap() : kLevelMap), nullptr);
        // Set before the loss, because the choice between offer and result depends on it.
        data->GetRunState().relives = row.relives;
        loseRun();
        EXPECT_TRUE(game->IsPaused());
        ASSERT_NE(hud->GetCoverNode(), nullptr);
        frames(70);  // 1.17 s
        EXPECT_EQ(hud->GetReliveNode(), nullptr);
        EXPECT_FALSE(hud->IsResultShown());
        // 75 frames make 1.25 s. The cover is up at once, but the offer or the result comes only
        // between 1.17 s and here.
        frames(5);
        EXPECT_EQ(hud->GetReliveNode() != nullptr, row.offersRelive);
        EXPECT_EQ(hud->IsResultShown(), !row.offersRelive);
        // An offered relive keeps the run open, so nothing is settled until the player has
        // answered.
        EXPECT_EQ(game->IsSettled(), !row.offersRelive);
        leave();
    }
}

TEST_F(GameScreenTest, DailyRunSettlesItsCoinsAndScoreOnce) {
    data->SetBestScore(1000);
    const int coins = data->GetCoins();
    ASSERT_NE(startRun(dailyMap()), nullptr);
    data->GetRunState().runCoins = 1234;
    game->FinishRun();
    game->FinishRun();
    // A tenth of the run's coins is paid, fraction dropped: 1234 / 10 gives 123. Settling twice
    // would have paid 246.
    EXPECT_EQ(data->GetCoins(), coins + 123);
    EXPECT_EQ(scores, std::vector<int>{1234});
    EXPECT_EQ(data->GetBestScore(), 1234);
}

TEST_F(GameScreenTest, RatingPromptOnlyAtTheSecondUnratedDailyRun) {
    ASSERT_TRUE(data->IsUnrated());
    std::vector<int> promptsAfter;
    for (int run = 1; run <= 3; ++run) {
        ASSERT_NE(startRun(dailyMap()), nullptr);
        game->FinishRun();
        // Records the running total, not the prompts of this run, so 0, 1, 1 means a single
        // prompt, at the second run.
        promptsAfter.push_back(ratePrompts);
        leave();
    }
    EXPECT_EQ(promptsAfter, (std::vector<int>{0, 1, 1}));
}

TEST_F(GameScreenTest, ReliveRestoresTenLivesClearsAndPaysTheBoard) {
    ASSERT_NE(startRun(dailyMap()), nullptr);
    stage->RestoreMonster(100, 0, 117, 351);
    stage->RestoreMonster(100, 0, 195, 351);
    const int coinsBefore = data->GetRunState().runCoins;
    // Read before the loss, as the base for the 30 s that the relive adds.
    const float breakBefore = stage->GetBreakCountdown();
    loseRun();
    seconds(1.25f);
    ASSERT_NE(hud->GetReliveNode(), nullptr);
    hud->reliveCallback();
    // Checked before a frame passes: the advert has been asked for, but its reward has not yet
    // been given.
    EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 2);
    frames(1);  // the advert's reward arrives
    EXPECT_EQ(data->GetRunState().lives, 10);
    EXPECT_EQ(data->GetRunState().relives, 1);
    EXPECT_EQ(hud->GetReliveNode(), nullptr);
    EXPECT_EQ(hud->GetCoverNode(), nullptr);
    EXPECT_FALSE(game->IsPaused());
    // Cleared monsters may still be in the list, so the test asks that each is done, not that the
    // list is empty.
    for (Monster* m : stage->GetMonsters()) EXPECT_TRUE(m->IsDone());
    EXPECT_GT(data->GetRunState().runCoins, coinsBefore);
    // The tolerance of 0.05 s is three frames of countdown.
    EXPECT_NEAR(stage->GetBreakCountdown(), breakBefore + 30, 0.05);
    EXPECT_FALSE(game->IsSettled());
}

TEST_F(GameScreenTest, FailedReliveAdvertSettlesOnceAndRemovesTheOffer) {
    ads.outcome = ScriptedAdService::Outcome::Fail;
    ASSERT_NE(startRun(dailyMap()), nullptr);
    data->GetRunState().runCoins = 50;
    loseRun();
    seconds(1.25f);
    ASSERT_NE(hud->GetReliveNode(), nullptr);
    hud->reliveCallback();
    frames(1);
    EXPECT_TRUE(game->IsSettled());
    EXPECT_EQ(hud->GetReliveNode(), nullptr);
    // Whatever still asks afterwards changes nothing.
    EXPECT_TRUE(backKey());
    // The run is already settled, so neither call may report a second score or use up a relive.
    game->FinishRun();
    game->Relive();
    EXPECT_EQ(scores, std::vector<int>{50});
    EXPECT_EQ(data->GetRunState().relives, 0);
}

TEST_F(GameScreenTest, ShareImageIsMadeOncePerScreen) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    ge2d::RenderTexture* image = game->RenderShareImage();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->getTexture(), nullptr);
    EXPECT_EQ(image->getTexture()->getPixelsWide(), 720);
    EXPECT_EQ(image->getTexture()->getPixelsHigh(), 1020);
    // A repeat call returns null instead of the first image, so a caller must keep the one it got.
    EXPECT_EQ(game->RenderShareImage(), nullptr);
}

TEST_F(GameScreenTest, FloatersAreRecycledNotDuplicated) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    seconds(60);
    const size_t count = game->GetFloaters().size();
    // At 20 to 80 points a second a shape needs at most 65 s to leave a 1280-point screen;
    // one starts every 1.2 s, so the list stops growing well before 60 shapes.
    EXPECT_GT(count, 5u);
    // 65 s at one shape every 1.2 s is about 54 shapes, so 56 leaves a little room.
    EXPECT_LE(count, 56u);
    for (const zuGame::Floater& f : game->GetFloaters()) {
        EXPECT_GE(f.vy, 20);
        EXPECT_LT(f.vy, 80);
        EXPECT_GE(f.vx, -10);
        EXPECT_LT(f.vx, 10);
    }
    // Every shape is out of the screen: the next spawn reuses one.
    for (const zuGame::Floater& f : game->GetFloaters()) f.sprite->setPositionY(2000);
    // Longer than the 1.2 s between spawns, so one falls inside it. With every shape above the
    // screen, an unchanged count means an old one was reused.
    seconds(1.3f);
    EXPECT_EQ(game->GetFloaters().size(), count);
    int atBottom = 0;
    // The comparison adds 0 or 1. Shapes left near 2000 keep rising, so only one sent back to the
    // bottom can be below 200.
    for (const zuGame::Floater& f : game->GetFloaters()) atBottom += f.sprite->getPositionY() < 200;
    EXPECT_EQ(atBottom, 1);
}

}  // namespace
}  // namespace screen_test
