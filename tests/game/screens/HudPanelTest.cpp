// The panels around a run: stars and the failed panel, the best-score mark, the coin and
// video offers, the relive offer.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

#include "game/data/GameData.h"
#include "game/data/ProfileLayout.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/ScreenFixture.h"
#include "scene/Sprite.h"
#include "text/Label.h"

namespace screen_test {
namespace {

using HudPanelTest = ScreenTest;

// The rows sit on the edges: reaching a threshold earns its stars, and one life less drops to the
// next result. So 12 lives show level_res_4 but 11 show level_res_3, and 5 still pass where 4
// fail.
TEST_F(HudPanelTest, LivesPickTheStarsOrTheFailedPanel) {
    // Thresholds 5, 12 and 18 lives.
    const struct {
        int lives;
        const char* shows;
    } rows[] = {{18, "level_res_5.png"}, {12, "level_res_4.png"}, {11, "level_res_3.png"},
                {5, "level_res_3.png"},  {4, "gameover"},         {0, "gameover"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lives);
        ASSERT_NE(startRun(kLevelMap), nullptr);
        data->GetRunState().lives = row.lives;
        game->FinishRun();
        ge2d::Node* panel = hud->GetResultPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(countNamed(panel, row.shows), 1);
        const bool failed = std::string(row.shows) == "gameover";
        EXPECT_EQ(hud->IsLevelOfferUp(), !failed);
        // The second argument is the ad slot; in these tests 4 is the level offer, 2 the relive
        // offer and 1 the video button of a run. A passed level reports its offer once, a failed
        // one never.
        EXPECT_EQ(ads.Count("scene", 4), failed ? 0 : 1);
        // The record is shared by all rows, so it is emptied for the next count. The decline that
        // leave() then adds does no harm, since only "scene" calls are counted here.
        ads.calls.clear();
        leave();
    }
}

// With a first threshold of 0, comparing lives with thresholds alone would let 0 lives pass, as 0
// reaches 0. A run without lives must fail before any threshold is looked at.
TEST_F(HudPanelTest, ZeroLivesFailEvenWhenTheFirstThresholdIsZero) {
    stage_test::MapPlan map;
    map.grid = OpenGrid();
    files["map7.csv"] = stage_test::mapCsv(map);
    // Thresholds 0, 12, 18.
    const std::string key = ",5,12,18,";
    // Edits the finished map text in place. If the thresholds were not written as in the key, find
    // would give npos and replace would throw, so the test cannot go on with an unchanged map.
    files["map7.csv"].replace(files["map7.csv"].find(key), key.size(), ",0,12,18,");
    files["wave7.csv"] = stage_test::wavesCsv({stage_test::WavePlan{}});
    ASSERT_NE(startRun(7), nullptr);
    // Confirms that the edited threshold was really loaded; otherwise the result below would say
    // nothing about the zero case.
    ASSERT_EQ(data->GetRunState().thresholds[0], 0);
    data->GetRunState().lives = 0;
    game->FinishRun();
    EXPECT_EQ(countNamed(hud->GetResultPanel(), "gameover"), 1);
    EXPECT_FALSE(hud->IsLevelOfferUp());
}

TEST_F(HudPanelTest, BestMarkOnlyAboveTheStoredBest) {
    for (int coins : {99, 100, 101}) {
        SCOPED_TRACE(coins);
        // Set anew in each pass, so that a best stored by an earlier run cannot shift the
        // comparison. Against 100, the scores 99 and 100 show no mark and 101 does.
        data->SetBestScore(100);
        ASSERT_NE(startRun(dailyMap()), nullptr);
        data->GetRunState().runCoins = coins;
        game->FinishRun();
        EXPECT_EQ(countNamed(hud->GetResultPanel(), "break_best.png"), coins > 100 ? 1 : 0);
        leave();
    }
}

TEST_F(HudPanelTest, AnOfferLeftOrClosedIsDeclinedOnceATakenOneNever) {
    // Untouched level offer: declined when the screen goes.
    ASSERT_NE(startRun(kLevelMap), nullptr);
    game->FinishRun();
    leave();
    // The decline is counted only after the screen is gone, since leaving is what declines an
    // offer nobody touched.
    EXPECT_EQ(ads.Count("rejected", 4), 1);

    // Taken level offer: never declined.
    ads.calls.clear();
    ads.outcome = ScriptedAdService::Outcome::Silent;
    ASSERT_NE(startRun(kLevelMap), nullptr);
    game->FinishRun();
    frames(30);
    tapNode(hud->GetCoinOfferButton());
    EXPECT_EQ(ads.Count("show", 4), 1);
    // Taking the offer ends it at the tap, without waiting for a reward. That is why leaving
    // afterwards finds nothing to decline.
    EXPECT_FALSE(hud->IsLevelOfferUp());
    leave();
    EXPECT_EQ(ads.Count("rejected", 4), 0);

    // Closed relive offer: declined once, and the run settles once.
    ads.calls.clear();
    ASSERT_NE(startRun(dailyMap()), nullptr);
    hud->ShowRelive();
    ge2d::Node* panel = hud->GetReliveNode();
    ASSERT_NE(panel, nullptr);
    zuButton* close = nullptr;
    // The close button is picked out by its place: a button left of the panel's middle line, where
    // x is below 0. Moving it to the other side would end the test at the assertion below.
    for (ge2d::Node* c : panel->getChildren()) {
        auto* b = dynamic_cast<zuButton*>(c);
        if (b && b->getPositionX() < 0) close = b;
    }
    ASSERT_NE(close, nullptr);
    frames(30);
    tapNode(close);
    EXPECT_EQ(ads.Count("rejected", 2), 1);
    EXPECT_EQ(hud->GetReliveNode(), nullptr);
    EXPECT_TRUE(game->IsSettled());
    leave();
    // Counted again after leaving: the closed offer must not be declined a second time when the
    // screen goes.
    EXPECT_EQ(ads.Count("rejected", 2), 1);
}

// The second call must keep the panel that is already up and must not report the offer again, or
// one game over would count as two offers.
TEST_F(HudPanelTest, SecondGameOverOpensNoSecondReliveOffer) {
    ASSERT_NE(startRun(dailyMap()), nullptr);
    hud->ShowRelive();
    ge2d::Node* first = hud->GetReliveNode();
    hud->ShowRelive();
    EXPECT_EQ(hud->GetReliveNode(), first);
    EXPECT_EQ(ads.Count("scene", 2), 1);
    int panels = 0;
    for (ge2d::Node* c : hud->getChildren()) panels += c == first;
    EXPECT_EQ(panels, 1);
}

TEST_F(HudPanelTest, TheReliveTipIsCentredUnderItsTitle) {
    ASSERT_NE(startRun(dailyMap()), nullptr);
    hud->ShowRelive();
    ASSERT_NE(hud->GetReliveNode(), nullptr);
    auto* tip = dynamic_cast<ge2d::Label*>(hud->GetReliveNode()->getChildByName("relive_tip"));
    ASSERT_NE(tip, nullptr);
    // Lines of different widths: each one's middle on the panel's middle line.
    tip->setString("Watch a video and go on\nwith 10 lives");
    // Letters by line (the line their middle falls in): leftmost and rightmost x.
    std::map<int, std::pair<float, float>> lines;
    // Each line is measured by its own letters. A tip centred only as a block, with its lines
    // aligned left, would pass a check of the whole label but fail here on the shorter line.
    for (int i = 0; i < tip->getStringLength(); ++i) {
        ge2d::Rect r;
        // Characters that draw nothing, such as the line break, have no usable box and would
        // distort the extents.
        if (!tip->getLetterRect(i, r) || r.size.width <= 0) continue;
        const int line = int(std::floor((tip->getContentSize().height - r.getMidY()) / tip->getLineHeight()));
        const float x0 = tip->convertToWorldSpace(r.origin).x, x1 = x0 + r.size.width;
        // The first letter of a line enters its own edges, and the two lines below then change
        // nothing. Later letters leave the entry in place and only widen it.
        auto [extent, fresh] = lines.try_emplace(line, x0, x1);
        extent->second.first = std::min(extent->second.first, x0);
        extent->second.second = std::max(extent->second.second, x1);
    }
    ASSERT_EQ(lines.size(), 2u);
    // The panel's own origin is its middle line, so converting zero gives the x that every line's
    // middle must match within 3 units.
    const float middle = hud->GetReliveNode()->convertToWorldSpace(ge2d::Vec2::ZERO).x;
    for (const auto& [row, extent] : lines) EXPECT_NEAR((extent.first + extent.second) / 2, middle, 3) << row;
}

// A tenth of the run's coins is paid and the rest dropped: 57 gives 5. The reward is added to that
// and does not replace it, so 888 makes 893, and the offer button is hidden once paid.
TEST_F(HudPanelTest, RewardCoinsAddTheRunTenth) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    data->GetRunState().lives = 20;
    data->GetRunState().runCoins = 57;
    game->FinishRun();
    EXPECT_EQ(hud->GetRewardCoinLabel()->getString(), "5");
    hud->ShowRewardCoins(888);
    EXPECT_EQ(hud->GetRewardCoinLabel()->getString(), "893");
    EXPECT_FALSE(hud->GetCoinOfferButton()->isVisible());
}

// The decline belongs to the end of the slide and not to its start: at 20.2 s the button is still
// there and nothing is declined, and by 20.7 s it is gone and declined once.
TEST_F(HudPanelTest, UnusedVideoOfferSlidesAwayAfterTwentySecondsDeclinedOnce) {
    ASSERT_NE(startRun(dailyMap()), nullptr);
    hud->ShowVideoAdBtn();
    hud->ShowVideoAdBtn();  // at most one
    EXPECT_EQ(ads.Count("scene", 1), 1);
    ASSERT_NE(hud->GetVideoAdButton(), nullptr);
    seconds(20.2f);
    EXPECT_NE(hud->GetVideoAdButton(), nullptr) << "still sliding out";
    EXPECT_EQ(ads.Count("rejected", 1), 0);
    seconds(0.5f);
    EXPECT_EQ(hud->GetVideoAdButton(), nullptr);
    EXPECT_EQ(ads.Count("rejected", 1), 1);
    EXPECT_FALSE(hud->IsVideoOfferUp());
    leave();
    EXPECT_EQ(ads.Count("rejected", 1), 1);
}

TEST_F(HudPanelTest, VideoOfferTakenIsNeverDeclined) {
    ads.outcome = ScriptedAdService::Outcome::Silent;
    ASSERT_NE(startRun(dailyMap()), nullptr);
    hud->ShowVideoAdBtn();
    seconds(0.5f);
    tapNode(hud->GetVideoAdButton());
    EXPECT_EQ(ads.Count("show", 1), 1);
    EXPECT_FALSE(hud->IsVideoOfferUp());
    // Well past the moment when an unused offer slides away and is declined, so a timer still
    // running after the tap would show up in the count below.
    seconds(21);
    EXPECT_EQ(hud->GetVideoAdButton(), nullptr);
    leave();
    EXPECT_EQ(ads.Count("rejected", 1), 0);
    // And the reward's removal is harmless without a button.
    ASSERT_NE(startRun(dailyMap()), nullptr);
    hud->RemoveVideoAdButton();
    EXPECT_EQ(hud->GetVideoAdButton(), nullptr);
}

TEST_F(HudPanelTest, VideoOfferNotReadyStaysUp) {
    ads.ready = false;
    ASSERT_NE(startRun(dailyMap()), nullptr);
    hud->ShowVideoAdBtn();
    seconds(0.5f);
    tapNode(hud->GetVideoAdButton());
    EXPECT_EQ(ads.Count("show", 1), 0);
    EXPECT_TRUE(hud->IsVideoOfferUp());
    // No ad was started, so no slot may be left waiting for an answer.
    EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 0);
}

// The daily result in each language, with a new best of any width a run can count.
class HudResultLanguageTest : public ScreenTest {
protected:
    void TearDown() override {
        ScreenTest::TearDown();
        zuDisplay::DestroyInstance();  // it read this test's language
    }
    // Writes the four bytes straight into the saved profile at the field's offset, leaving its
    // length as it is. The tests call it before startRun, so that the run's result is compared
    // with this value.
    void setBestScore(int32_t best) {
        editProfile(
            [best](std::string& bytes) { std::memcpy(&bytes[profile::kBestScore], &best, sizeof best); });
    }
    LanguageApp app;
};

// The new-best burst lands beside the run's score and covers none of its figures, from one
// figure to the most a run can count, in each language's face; and the score stays on the
// panel, clear of its rim.
TEST_F(HudResultLanguageTest, TheNewBestBurstCoversNoFigureOfTheScore) {
    const int32_t scores[] = {7, 888, 8888, 88888, 888888, 8888888, std::numeric_limits<int32_t>::max()};
    // The figures must keep within 257 - 12 = 245 units on either side of the panel's middle.
    constexpr float kPanelHalfWidth = 257, kRim = 12;
    for (const ScreenLanguage& language : kScreenLanguages) {
        ASSERT_NO_FATAL_FAILURE(useLanguage(app, language.type));
        for (const int32_t score : scores) {
            SCOPED_TRACE(std::string(language.name) + ", score " + std::to_string(score));
            // Half the score is below it for every entry, even 7 / 2 = 3, so each run is a new
            // best and the burst must appear.
            setBestScore(score / 2);
            ASSERT_NE(startRun(dailyMap()), nullptr);
            data->GetRunState().runCoins = score;
            game->FinishRun();
            seconds(1.5f);  // the panel popped in, the burst dropped and settled
            ge2d::Node* panel = hud->GetResultPanel();
            ASSERT_NE(panel, nullptr);
            ge2d::Node* burst = panel->getChildByName("break_best.png");
            auto* figures = dynamic_cast<ge2d::Label*>(panel->getChildByName("result_score"));
            ASSERT_TRUE(burst && figures) << "no burst or no score on the panel";
            // Pins the text to the bare digits, so that each index in the loop below is one figure
            // of the score.
            ASSERT_EQ(figures->getString(), std::to_string(score));
            const ge2d::Rect box = burst->getBoundingBox();
            // The bounding box is given in the panel's coordinates. Its corner is moved to world
            // coordinates, like the letters' corners below, and its size is kept, which is right
            // once the panel has settled at full size.
            const ge2d::Rect burstBox(panel->convertToWorldSpace(box.origin), box.size);
            const float middle = panel->convertToWorldSpace(ge2d::Vec2::ZERO).x;
            int drawn = 0;
            for (int i = 0; i < figures->getStringLength(); ++i) {
                ge2d::Rect r;
                if (!figures->getLetterRect(i, r) || r.size.width <= 0) continue;
                ++drawn;
                const ge2d::Rect letter(figures->convertToWorldSpace(r.origin), r.size);
                EXPECT_FALSE(letter.intersectsRect(burstBox))
                    << "figure " << i << " [" << letter.getMinX() << ", " << letter.getMaxX()
                    << "] under the burst from " << burstBox.getMinX();
                EXPECT_GE(letter.getMinX(), middle - kPanelHalfWidth + kRim)
                    << "figure " << i << " on the rim";
                EXPECT_LE(letter.getMaxX(), middle + kPanelHalfWidth - kRim)
                    << "figure " << i << " on the rim";
            }
            // The loop skips letters without a box, so figures that were never drawn would pass
            // unseen. This count makes them a failure.
            EXPECT_EQ(drawn, figures->getStringLength()) << "figures not drawn";
            leave();
        }
    }
}

// Without a new best there is no burst: the run's score stands in the middle of the panel,
// whatever its width, in each language's face.
TEST_F(HudResultLanguageTest, WithoutANewBestTheScoreStaysInTheMiddle) {
    const int32_t scores[] = {7, 8888, std::numeric_limits<int32_t>::max()};
    // The figures' ink sits a little off the middle of their advances.
    constexpr float kInkSlack = 6;
    for (const ScreenLanguage& language : kScreenLanguages) {
        ASSERT_NO_FATAL_FAILURE(useLanguage(app, language.type));
        for (const int32_t score : scores) {
            SCOPED_TRACE(std::string(language.name) + ", score " + std::to_string(score));
            // The best equals the score, the closest case that is still no new best, because only
            // a higher score counts.
            setBestScore(score);
            ASSERT_NE(startRun(dailyMap()), nullptr);
            data->GetRunState().runCoins = score;
            game->FinishRun();
            seconds(1.5f);  // the panel popped in and settled
            ge2d::Node* panel = hud->GetResultPanel();
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->getChildByName("break_best.png"), nullptr) << "a burst without a new best";
            auto* figures = dynamic_cast<ge2d::Label*>(panel->getChildByName("result_score"));
            ASSERT_NE(figures, nullptr) << "no score on the panel";
            ASSERT_EQ(figures->getString(), std::to_string(score));
            // The extents start the wrong way round, so the first drawn figure sets both. If none
            // is drawn, left stays above right and the assertion after the loop catches it.
            float left = 1e9f, right = -1e9f;
            for (int i = 0; i < figures->getStringLength(); ++i) {
                ge2d::Rect r;
                if (!figures->getLetterRect(i, r) || r.size.width <= 0) continue;
                left = std::min(left, figures->convertToWorldSpace(r.origin).x);
                // The far corner is converted as a point of its own, so the right edge is correct
                // even if the label is scaled.
                right = std::max(right, figures->convertToWorldSpace(r.origin + ge2d::Vec2(r.size)).x);
            }
            ASSERT_LT(left, right) << "no figure drawn";
            const float middle = panel->convertToWorldSpace(ge2d::Vec2::ZERO).x;
            // Figures from 300 to 428 have their middle at 364; beside a panel middle of 360 that
            // is 4 off and passes, while more than 6 fails.
            EXPECT_NEAR((left + right) / 2, middle, kInkSlack)
                << "figures from " << left << " to " << right << ", the panel's middle at " << middle;
            leave();
        }
    }
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

class HudTicketTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        stage_test::MapPlan map;
        map.grid = OpenGrid();
        defineMap(5, map, {stage_test::WavePlan{}});
        // Stands in for the shop with an empty node and counts the openings, so a refusal can be
        // checked without the real shop screen.
        ScreenRoutes::Get().makeTicketShop = [this] {
            ++shops;
            return ge2d::Node::create();
        };
    }
    // Spends every ticket on a map that costs one.
    void spendAllTickets() {
        // UseTicket charges for the current map, so the id is switched for the spending and put
        // back afterwards. On a map that costs nothing the loop would never end.
        const int id = data->GetCurrentMapId();
        data->SetCurrentMapId(4);
        while (data->UseTicket()) {
        }
        data->SetCurrentMapId(id);
    }
    int shops = 0;
};

TEST_F(HudTicketTest, NextLevelSpendsATicketOrOpensTheShop) {
    // Makes 7 the last level: from 5 there is a next level to pay for, while from 7 the way leads
    // to the daily map, which starts without a ticket.
    data->levelCount = 7;
    const struct {
        const char* name;
        int map;
        bool broke;
        int nextMap;  // 0: today's daily map
        bool starts;
    } rows[] = {
        {"a ticket", 5, false, 6, true},
        {"no ticket", 5, true, 5, false},
        {"the last level, no ticket", 7, true, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Tickets carry over between rows, so each row is stocked first and emptied only if it is
        // to have none.
        data->AddTickets(10);
        if (row.broke) spendAllTickets();
        const int tickets = data->GetTickets();
        ASSERT_NE(startRun(5), nullptr);
        // The run is started on map 5, which the fixture defines, and only the id is changed
        // afterwards. NextMap goes by the id, so map 7 needs no map data here.
        data->SetCurrentMapId(row.map);
        // Cleared after startRun, so that only what NextMap sets off is counted.
        mapStarts = shops = 0;
        hud->NextMap();
        EXPECT_EQ(data->GetCurrentMapId(), row.nextMap ? row.nextMap : dailyMap());
        EXPECT_EQ(mapStarts, row.starts ? 1 : 0);
        EXPECT_EQ(shops, row.starts ? 0 : 1);
        // Only the move to map 6 costs a ticket. The refusal and the free daily map leave the
        // number as it was.
        EXPECT_EQ(data->GetTickets(), tickets - (row.nextMap == 6 ? 1 : 0));
        // The refusal says why, on the run's screen.
        ge2d::Label* toast = zuDisplay::GetInstance()->GetToastLabel();
        // The label can exist without being shown, so it counts only when it hangs in a box that
        // is itself a child of this run's HUD. The parent is tested first because a label off the
        // screen may have none.
        const bool toastShown = toast && toast->getParent() && toast->getParent()->getParent() == hud;
        EXPECT_EQ(toastShown, !row.starts);
        if (!row.starts && toast) {
            EXPECT_EQ(toast->getString(), data->GetText("no_ticket"));
        }
        leave();
    }
}

// A replay needs a ticket just as the next level does. Without one the map starter is not called
// and the shop opens once, and in both cases the current map stays 5.
TEST_F(HudTicketTest, RestartSpendsATicketOrOpensTheShop) {
    for (bool broke : {false, true}) {
        SCOPED_TRACE(broke ? "no ticket" : "a ticket");
        data->AddTickets(10);
        if (broke) spendAllTickets();
        ASSERT_NE(startRun(5), nullptr);
        mapStarts = shops = 0;
        hud->Restart();
        EXPECT_EQ(mapStarts, broke ? 0 : 1);
        EXPECT_EQ(shops, broke ? 1 : 0);
        EXPECT_EQ(data->GetCurrentMapId(), 5);
        leave();
    }
}

}  // namespace
}  // namespace screen_test
