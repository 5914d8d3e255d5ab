// The program's adverts end to end in-process: the advert showcase on the real director, the
// SDK started by the host with its hosts on the loopback server, a tap on the button, the
// demo card counted down on the virtual clock and closed. What the game hears (the reward
// delegate) and what the server receives (the advert counters) are checked for a card
// watched to the end and for one closed early.

#include "AppSession.h"
#include "game/data/GameSettings.h"
#include "game/app/adverts/DemoAdCard.h"
#include "game/app/scenes/AdCardScene.h"

namespace kolva::test {
namespace {

struct Outcome {
    const char* name;
    int closeAfterFrames;  // after the card went up
    const char* rewardLine;
    const char* sceneLine;
    size_t completes;  // "ad_adcomplete" counters
    const char* playtime;
};

class AdCardSession : public AppSession, public ::testing::WithParamInterface<Outcome> {};

TEST_P(AdCardSession, ATapShowsTheDemoCardAndItsOutcomeReachesTheGameAndTheServer) {
    const Outcome& o = GetParam();
    answerEverything();
    launch(makeAdCardScene, runSettings(true));
    ASSERT_TRUE(framesUntil([&] { return logHas("ADCARD: advert ready for slot 3"); }))
        << "the SDK never preloaded from its shipped list";
    GameSettings settings;
    ASSERT_TRUE(loadGameSettings(&settings));
    const std::string placement = settings.idForSlot(3);

    tap(kAdCardButtonX, kAdCardButtonY);
    frames(2);
    DemoAdCard* card = find<DemoAdCard>();
    ASSERT_NE(card, nullptr) << "no demo card after the tap";
    EXPECT_TRUE(logHas("ADCARD: showing slot 3 (" + placement + ")"));
    // A second tap lands on the card, not on the button under it.
    tap(kAdCardButtonX, kAdCardButtonY);
    frames(o.closeAfterFrames - 2);
    tap(card->closeButtonCentre());
    frames(3);
    EXPECT_EQ(find<DemoAdCard>(), nullptr);

    EXPECT_EQ(logLines("ADS: shown"), std::vector<std::string>{"ADS: shown unityads"});
    EXPECT_EQ(logLines("ADS: reward"), std::vector<std::string>{o.rewardLine});
    EXPECT_EQ(logLines("ADS: closed"), std::vector<std::string>{"ADS: closed unityads"});
    EXPECT_EQ(logLines("ADCARD: re"), std::vector<std::string>{o.sceneLine});
    EXPECT_EQ(logLines("ADCARD: showing").size(), 1u);

    ASSERT_TRUE(pumpUntil([&] { return !counters("ad_adfinish").empty(); }))
        << "no ad_adfinish reached the server";
    settle();
    const auto shows = counters("ad_adshow");
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0]["scene"], placement);
    const auto views = counters("ad_adview");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]["display"], "1");
    EXPECT_EQ(views[0]["platform"], "5");
    EXPECT_EQ(views[0]["scene"], placement);
    EXPECT_EQ(counters("ad_adcomplete").size(), o.completes);
    const auto finishes = counters("ad_adfinish");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0]["bykill"], "no");
    EXPECT_EQ(finishes[0]["adname"], "unityads");
    EXPECT_EQ(finishes[0]["playtime"], o.playtime);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AdCardSession,
    ::testing::Values(Outcome{"watched", 320, "ADS: reward unityads", "ADCARD: rewards 1", 1, "5"},
                      Outcome{"closedEarly", 90, "ADS: reward refused unityads (no error)",
                              "ADCARD: refusals 1", 0, "1"}),
    [](const ::testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

using AdCardOffline = AppSession;

TEST_F(AdCardOffline, WithoutHostsTheShippedListServesTheGamesPlacementsAndTheCardIsDrawn) {
    launch(makeAdCardScene, runSettings(false));
    ASSERT_TRUE(framesUntil([&] { return logHas("ADCARD: advert ready for slot 3"); }))
        << "the SDK never preloaded from its shipped list";
    GameSettings settings;
    ASSERT_TRUE(loadGameSettings(&settings));
    for (int slot = 1; slot <= GameSettings::kSlots; ++slot)
        EXPECT_TRUE(WQSDK::couldShowAd(settings.idForSlot(slot))) << "slot " << slot;
    EXPECT_FALSE(WQSDK::couldShowAd("Xx0000000000000000x"));
    screenshot("button.png");
    EXPECT_TRUE(near(pixel(40, 40), 40, 96, 110)) << "the showcase's background";
    EXPECT_TRUE(near(pixel(kAdCardButtonX - 210, kAdCardButtonY + 55), 246, 178, 42)) << "the button";

    tap(kAdCardButtonX, kAdCardButtonY);
    frames(90);
    DemoAdCard* card = find<DemoAdCard>();
    ASSERT_NE(card, nullptr);
    screenshot("card.png");
    EXPECT_TRUE(near(pixel(40, 40), 20, 24, 38)) << "the card covers the screen";
    const ge2d::Vec2 close = card->closeButtonCentre();
    EXPECT_TRUE(near(pixel(close.x, close.y - 25), 27, 129, 201)) << "the close button's disc";
    EXPECT_TRUE(near(pixel(close.x, close.y), 255, 255, 255)) << "the cross at its centre";
    // The countdown runs on the frames: 300 of them are 5 seconds.
    frames(209);
    EXPECT_FALSE(card->isCompleted());
    frames(1);
    EXPECT_TRUE(card->isCompleted());
    frames(2);
    EXPECT_EQ(logLines("ADS: reward"), std::vector<std::string>{"ADS: reward unityads"});
    screenshot("done.png");
    tap(close);
    frames(3);
    screenshot("after.png");
    EXPECT_TRUE(near(pixel(40, 40), 40, 96, 110)) << "the showcase is back";
    EXPECT_TRUE(logHas("ADCARD: rewards 1"));
}

}  // namespace
}  // namespace kolva::test
