// The game's side of the ad SDK in-process, on a run of the in-play screen: the launch's
// advert choice (the SDK as the game's service and delegates, or the scripted double without
// the SDK), and a show the SDK cannot make reaching the game as a refusal, so a failed relive
// advert settles its run, once.

#include "AppSession.h"
#include "ads/WQSDK.h"
#include "game/app/PlayStart.h"
#include "game/app/adverts/AdHost.h"
#include "game/app/adverts/AdvertChoice.h"
#include "game/app/adverts/DemoAdCard.h"
#include "game/data/GameData.h"
#include "game/screens/zuAgent.h"

namespace kolva::test {
namespace {

class AdvertGlueRun : public AppSession {
protected:
    void launchRun(const std::string& mode) {
        ASSERT_TRUE(chooseAdverts(mode)) << mode;
        launch(levelFourRun, runSettings(false));
        ASSERT_NE(zuAgent::GetCurrentGame(), nullptr) << "no run on screen";
    }
    // Frames until the SDK has preloaded from its shipped list and can show the slot (its
    // transfers end between frames, so the count of frames does not hang on the load).
    bool sdkReadyFor(int slot, int limit = 3000) {
        return framesUntil(
            [&] { return AdHost::isRunning() && WQSDK::couldShowAd(zuAgent::GetAdSceneId(slot)); }, limit);
    }
};

struct FailedShow {
    const char* name;
    const char* mode;
    int slot;
    bool knownPlacement;  // false: the SDK has no record of the placement shown
    size_t runOvers;
};

void PrintTo(const FailedShow& c, std::ostream* os) {
    *os << c.name;
}

class AdvertGlueFailedShow : public AdvertGlueRun, public ::testing::WithParamInterface<FailedShow> {};

TEST_P(AdvertGlueFailedShow, AShowTheSdkCannotMakeReachesTheGameAsARefusal) {
    const FailedShow& c = GetParam();
    launchRun(c.mode);
    ASSERT_TRUE(sdkReadyFor(c.slot)) << "the SDK never preloaded from its shipped list";
    GameData* data = GameData::GetInstance();
    const int tickets = data->GetTickets(), coins = data->GetCoins();
    if (c.knownPlacement) {
        ASSERT_TRUE(zuAgent::ShowVideoAd(c.slot));
    } else {
        RunOnScreen::Get().pendingAdSlot = c.slot;
        WQSDK::showAd("Zz0NoSuchPlacement0");
    }
    ASSERT_EQ(RunOnScreen::Get().pendingAdSlot, c.slot)
        << "settled inside the tap, not by the SDK's callback";
    ASSERT_TRUE(framesUntil([&] { return RunOnScreen::Get().pendingAdSlot == 0; }, 60))
        << "the failed show never reached the game";
    frames(30);
    EXPECT_EQ(find<DemoAdCard>(), nullptr);
    EXPECT_EQ(logLines("ADS: show failed").size(), 1u);
    EXPECT_EQ(logLines("GAME: run over:").size(), c.runOvers);
    EXPECT_EQ(logLines("GAME: relive").size(), 0u);
    EXPECT_EQ(data->GetTickets(), tickets);
    EXPECT_EQ(data->GetCoins(), coins);
}

INSTANTIATE_TEST_SUITE_P(Shows, AdvertGlueFailedShow,
                         ::testing::Values(FailedShow{"RefusedRelive", "sdk-refuse", 2, true, 1},
                                           FailedShow{"RefusedTickets", "sdk-refuse", 6, true, 0},
                                           FailedShow{"UnknownPlacementRelive", "sdk", 2, false, 1}),
                         [](const ::testing::TestParamInfo<FailedShow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AdvertGlueRun, TheSdkServesTheGameAndAWatchedCardRewardsIt) {
    launchRun("sdk");
    ASSERT_TRUE(sdkReadyFor(6)) << "the SDK never preloaded from its shipped list";
    GameData* data = GameData::GetInstance();
    while (data->UseTicket()) {
    }
    ASSERT_TRUE(zuAgent::ShowVideoAd(6));
    frames(2);
    DemoAdCard* card = find<DemoAdCard>();
    ASSERT_NE(card, nullptr) << "no demo card for the ticket advert";
    frames(300);
    tap(card->closeButtonCentre());
    ASSERT_TRUE(framesUntil([&] { return RunOnScreen::Get().pendingAdSlot == 0; }, 60))
        << "no reward reached the game";
    EXPECT_EQ(data->GetTickets(), 2);
    EXPECT_EQ(logLines("ADS: reward unityads").size(), 1u);
    EXPECT_TRUE(logLines("ADS: show failed").empty());
}

// The adverts are preloaded only once the SDK says it started: a start that answers
// failure (the SDK's own start-up still runs underneath) leaves them unloaded, so no show is
// offered; one that answers success preloads as before.
class AdvertGlueStart : public AdvertGlueRun, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        AdHost::setSdkStarter(nullptr);
        AdvertGlueRun::TearDown();
    }
};

TEST_P(AdvertGlueStart, AdvertsArePreloadedOnlyAfterTheSdkStarted) {
    const bool answer = GetParam();
    AdHost::setSdkStarter(
        [answer](WQInitCallback done) { WQSDK::initSDK([done, answer](bool) { done(answer); }); });
    launchRun("sdk");
    const bool ready = sdkReadyFor(6, answer ? 3000 : 600);
    EXPECT_EQ(logLines("ADS: WQSDK init ").size(), 1u);
    EXPECT_EQ(logLines(answer ? "ADS: WQSDK init success" : "ADS: WQSDK init fail").size(), 1u);
    EXPECT_EQ(ready, answer) << "adverts ready to show";
    EXPECT_EQ(logLines("ADS: preload").empty(), !answer);
}

INSTANTIATE_TEST_SUITE_P(Answers, AdvertGlueStart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Started" : "StartFailed");
                         });

TEST_F(AdvertGlueRun, AScriptedModeServesTheGameWithoutStartingTheSdk) {
    EXPECT_FALSE(chooseAdverts("sometimes"));
    EXPECT_EQ(chosenAdverts(), "sdk") << "an unknown mode replaced the choice";
    launchRun("ready");
    frames(5);
    EXPECT_FALSE(AdHost::isRunning());
    EXPECT_TRUE(logLines("ADS: WQSDK").empty());
    EXPECT_EQ(logLines("ADS: scripted adverts"),
              std::vector<std::string>{"ADS: scripted adverts (ready); the SDK is not started"});
    GameData* data = GameData::GetInstance();
    while (data->UseTicket()) {
    }
    ASSERT_TRUE(zuAgent::ShowVideoAd(6));
    frames(2);
    EXPECT_EQ(data->GetTickets(), 2);
}

}  // namespace
}  // namespace kolva::test
