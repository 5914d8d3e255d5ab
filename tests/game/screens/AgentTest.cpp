// The advert glue of a run: showing an advert, and the reward and failure of each slot.

#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/screens/ScreenFixture.h"
#include "platform/Device.h"
#include "text/Label.h"

namespace screen_test {
namespace {

// The tests set RunOnScreen's pendingAdSlot by hand, call OnAdAwardSuccess or OnAdAwardFailed as
// the end of an advert would, and compare coins, tickets, the run's state and the profile on disk
// with what that slot should give. Either outcome must put the slot back to 0, so that one advert
// is not answered twice. SetCurrentGame(nullptr) plays the case where the run has left the screen:
// rewards to the profile are still paid, while those that act on the run do nothing.
class AgentTest : public ScreenTest {
protected:
    // The profile on disk is the one in memory: it was saved since the last change.
    bool saved() const {
        // The length is given because the block is binary: a zero byte would otherwise end the
        // string early.
        return profileOnDisk() == std::string(reinterpret_cast<const char*>(data->GetProfileBlock()),
                                              gamedefaults::kProfileSize);
    }
    // A change in memory only, so a later save shows.
    void unsavedChange() {
        // This coin stays in the totals, so callers that compare coins must allow for it.
        data->AddCoins(1);
        // Without this check a later saved() could pass although nothing was written.
        ASSERT_FALSE(saved());
    }
};

TEST_F(AgentTest, NoAdvertReadyLeavesThePendingSlot) {
    boxes.clear();
    // A slot other than the one asked for below, so that overwriting or clearing it would show.
    RunOnScreen::Get().pendingAdSlot = 4;
    ads.ready = false;
    EXPECT_FALSE(zuAgent::ShowVideoAd(3));
    EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 4);
    EXPECT_EQ(ads.Count("show", 3), 0);
    // The alert is the game's message box (no title).
    EXPECT_EQ(boxes, std::vector<std::string>{": " + data->GetText("ad_not_ready")});
    ads.ready = true;
    EXPECT_TRUE(zuAgent::ShowVideoAd(3));
    EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 3);
    EXPECT_EQ(ads.Count("show", 3), 1);
}

TEST_F(AgentTest, PlacementsBySlot) {
    EXPECT_EQ(zuAgent::GetAdSceneId(0), "");
    EXPECT_EQ(zuAgent::GetAdSceneId(7), "");
    for (int slot = 1; slot <= 6; ++slot) {
        EXPECT_EQ(zuAgent::GetAdSceneId(slot).size(), 19u);
        // Comparing with the lower slots only covers each pair once: slot 3 against 1 and 2.
        for (int other = 1; other < slot; ++other)
            EXPECT_NE(zuAgent::GetAdSceneId(slot), zuAgent::GetAdSceneId(other));
    }
}

TEST_F(AgentTest, RewardsBySlot) {
    struct Row {
        int slot;
        int runCoins;
        bool withScreen;
        int coins;    // added
        int tickets;  // after, from 4 of 5
    };
    // Slot 5 pays a tenth of the run's coins, rounded down: 57 gives 5 and 9 gives 0. Slots 0 and
    // 7 pay nothing. Slots 1 and 2 act on the run itself and have their own tests below.
    const Row rows[] = {
        {0, 0, true, 0, 4},  {3, 0, true, 666, 4},  {4, 0, true, 888, 4}, {4, 0, false, 888, 4},
        {5, 57, true, 5, 4}, {5, 9, true, 0, 4},    {5, 57, false, 5, 4}, {6, 0, true, 0, 5},
        {6, 0, false, 0, 5}, {3, 0, false, 666, 4}, {7, 0, true, 0, 4},   {0, 0, false, 0, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("slot " + std::to_string(row.slot) + (row.withScreen ? "" : " without a screen"));
        ASSERT_NE(startRun(kLevelMap), nullptr);
        data->GetRunState().runCoins = row.runCoins;
        // This comes before the current game is cleared, so the rows without a screen also have a
        // finished run behind them.
        if (row.slot == 4 || row.slot == 5) game->FinishRun();
        if (!row.withScreen) zuAgent::SetCurrentGame(nullptr);
        // Fills the tickets to the cap first; the one used next leaves room for slot 6 to give one
        // back.
        data->AddTickets(10);
        data->UseTicket();  // map 4 costs one: 4 of 5
        ASSERT_EQ(data->GetTickets(), 4);
        // Read after FinishRun, so coins the finish itself may add stay out of the difference.
        const int coins = data->GetCoins();
        const std::string shown = hud->GetRewardCoinLabel() ? hud->GetRewardCoinLabel()->getString() : "";
        RunOnScreen::Get().pendingAdSlot = row.slot;
        unsavedChange();
        zuAgent::OnAdAwardSuccess();
        // Holds for slots 0 and 7 too: a success saves even when it pays nothing.
        EXPECT_TRUE(saved());
        EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 0);
        // The extra 1 is the coin from unsavedChange.
        EXPECT_EQ(data->GetCoins() - coins - 1, row.coins);
        EXPECT_EQ(data->GetTickets(), row.tickets);
        if (hud->GetRewardCoinLabel()) {
            const std::string now = hud->GetRewardCoinLabel()->getString();
            // The label shows the run's own tenth plus the reward: slot 5 with 57 coins reads 5 +
            // 5 = 10. Without a screen the coins are paid but the text stays.
            if (row.withScreen && (row.slot == 4 || row.slot == 5))
                EXPECT_EQ(now, std::to_string(row.coins + row.runCoins / 10));
            else
                EXPECT_EQ(now, shown);
        }
        leave();
    }
}

TEST_F(AgentTest, BuildLevelRewardActsOnTheRunOnScreenOnly) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    hud->ShowVideoAdBtn();
    ASSERT_NE(hud->GetVideoAdButton(), nullptr);
    RunOnScreen::Get().pendingAdSlot = 1;
    unsavedChange();
    zuAgent::OnAdAwardSuccess();
    for (int kind = 1; kind <= 3; ++kind) EXPECT_EQ(stage->GetBuildLevel(kind), 5);
    EXPECT_EQ(hud->GetVideoAdButton(), nullptr) << "the offer was taken";
    EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 0);
    EXPECT_TRUE(saved());
    leave();
    ASSERT_NE(startRun(kLevelMap), nullptr);
    hud->ShowVideoAdBtn();
    zuAgent::SetCurrentGame(nullptr);
    RunOnScreen::Get().pendingAdSlot = 1;
    zuAgent::OnAdAwardSuccess();
    // The new run starts at level 1, so a reward that reached it would show as 5.
    EXPECT_EQ(stage->GetBuildLevel(1), 1);
    EXPECT_NE(hud->GetVideoAdButton(), nullptr);
    EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 0);
}

TEST_F(AgentTest, ReliveRewardRevivesTheRunOnScreenOnly) {
    ASSERT_NE(startRun(dailyMap()), nullptr);
    loseRun();
    // The relive offer appears only some time after the loss.
    seconds(1.25f);
    ASSERT_NE(hud->GetReliveNode(), nullptr);
    RunOnScreen::Get().pendingAdSlot = 2;
    zuAgent::OnAdAwardSuccess();
    EXPECT_EQ(data->GetRunState().relives, 1);
    EXPECT_GT(data->GetRunState().lives, 0);
    EXPECT_EQ(hud->GetReliveNode(), nullptr);
    EXPECT_FALSE(game->IsSettled());
    EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 0);

    // Left before the reward came: nothing to revive, and nothing breaks.
    zuAgent::SetCurrentGame(nullptr);
    RunOnScreen::Get().pendingAdSlot = 2;
    zuAgent::OnAdAwardSuccess();
    // Still 1 from the first reward; a second revival would make it 2.
    EXPECT_EQ(data->GetRunState().relives, 1);
    EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 0);
}

TEST_F(AgentTest, FailureEndsOnlyAReliveAdvertsRunAndSavesNothing) {
    struct Row {
        int slot;
        bool withScreen;
        bool ends;
    } rows[] = {{1, true, false}, {2, true, true}, {4, true, false}, {2, false, false}, {0, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.slot) + (row.withScreen ? "" : " without a screen"));
        ASSERT_NE(startRun(dailyMap()), nullptr);
        if (!row.withScreen) zuAgent::SetCurrentGame(nullptr);
        RunOnScreen::Get().pendingAdSlot = row.slot;
        const int coins = data->GetCoins();
        unsavedChange();
        zuAgent::OnAdAwardFailed();
        EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 0);
        EXPECT_EQ(game->IsSettled(), row.ends);
        // Checked only where the run goes on, since settling a run may change coins and save by
        // itself.
        if (!row.ends) {
            EXPECT_FALSE(saved());
            EXPECT_EQ(data->GetCoins(), coins + 1);
        }
        leave();
    }
}

}  // namespace
}  // namespace screen_test
