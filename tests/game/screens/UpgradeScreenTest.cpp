// The upgrade screen: each panel's look along the steps of a kind, buying a step (and the
// tier it completes) with and without the coins, and what lands on disk.

#include "game/data/GameData.h"
#include "game/rules/GameTypes.h"
#include "game/data/ProfileCheck.h"
#include "game/data/ProfileLayout.h"
#include "game/display/zuButton.h"
#include "game/screens/ScreenFixture.h"
#include "game/screens/UpgradeLayer.h"
#include "scene/Sprite.h"
#include "text/Label.h"

namespace screen_test {
namespace {

// Drives the upgrade screen from profile bytes to taps and back to disk. A test writes a kind's
// step, tier and coins with useProfile, then calls showScreen, which builds a fresh layer in a
// running scene; the profile has to come first, because the layer shows what it finds when it is
// made. Taps on the panels' buttons are then checked against the labels, the game data and the
// saved bytes. The coin shop is replaced by a counter that hands back an empty node, so a refused
// purchase can be seen without the real shop.
class UpgradeScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        ge2d::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("common.plist");
        ScreenRoutes::Get().makeCoinShop = [this] {
            ++shops;
            return ge2d::Node::create();
        };
    }

    // Each kind has one byte for its step and one for its tier, at the base plus the kind, while
    // the coins take four bytes in the machine's order. The caller must pass a step and tier that
    // agree, tier = step / 10, as in step 13 with tier 1 or step 20 with tier 2.
    void useProfile(int kind, int step, int tier, int coins) {
        editProfile([&](std::string& bytes) {
            bytes[size_t(profile::kUpgradeStepBase + kind)] = char(step);
            bytes[size_t(profile::kTowerTierBase + kind)] = char(tier);
            std::memcpy(&bytes[profile::kCoins], &coins, 4);
        });
    }

    // The layer hangs under a node at (360, 640), so positions inside it count from there and can
    // be negative. Returns null when the layer can't be created, which is why callers assert on
    // the result. Pointers into an earlier screen should not be used after this call, since its
    // scene is replaced.
    UpgradeLayer* showScreen() {
        ge2d::Scene* scene = ge2d::Scene::create();
        ge2d::Node* menu = ge2d::Node::create();
        menu->setPosition(ge2d::Vec2(360, 640));
        scene->addChild(menu);
        screen = UpgradeLayer::create();
        if (!screen) return nullptr;
        menu->addChild(screen);
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        // Makes the scene change take place now instead of at the director's next loop; the one
        // frame after it lets the new scene run before the test looks.
        director->setNextScene();
        frames(1);
        return screen;
    }
    static int visiblePips(const UpgradeLayer::Panel& panel) {
        int n = 0;
        for (ge2d::Sprite* pip : panel.pips) n += pip->isVisible();
        return n;
    }

    // Held by the scene, not by the fixture, and overwritten by each showScreen.
    UpgradeLayer* screen = nullptr;
    // Counts the shops asked for. Nothing but the test itself sets it back to 0, so a loop over
    // cases has to do that each round.
    int shops = 0;
};

// Within a tier the pips and the step label show step % 10, and the description key is kind * 100
// + tier + 1. Step 13 of kind 2 in tier 1 thus gives 3 pips, tier label "2" and text "202".
TEST_F(UpgradeScreenTest, APanelFollowsTheStepsOfItsKind) {
    struct Case {
        int step, tier, pips;
        const char* button;  // null: none
        const char* description;
    };
    // The button changes to btn_advance.png at 9 and 19, where the next step completes a tier, and
    // is gone at 20, the last step.
    const Case cases[] = {
        {0, 0, 0, "btn_upgrade.png", "201"},  {3, 0, 3, "btn_upgrade.png", "201"},
        {9, 0, 9, "btn_advance.png", "201"},  {10, 1, 0, "btn_upgrade.png", "202"},
        {13, 1, 3, "btn_upgrade.png", "202"}, {19, 1, 9, "btn_advance.png", "202"},
        {20, 2, 0, nullptr, "203"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        useProfile(2, c.step, c.tier, 0);
        ASSERT_NE(showScreen(), nullptr);
        UpgradeLayer::Panel& panel = screen->GetPanel(2);
        EXPECT_EQ(visiblePips(panel), c.pips);
        EXPECT_EQ(panel.tierLabel->getString(), std::to_string(c.tier + 1));
        EXPECT_EQ(panel.descriptionKey, c.description);
        EXPECT_EQ(panel.descriptionLabel->getString(), data->GetText(c.description));
        EXPECT_EQ(panel.stepLabel->getString(), data->GetTextWithNumber("level_1", c.step % 10));
        // With no step left to buy, both the button and the price are null, so the round ends
        // before the checks below read them.
        if (!c.button) {
            EXPECT_EQ(panel.buyButton, nullptr);
            EXPECT_EQ(panel.priceLabel, nullptr);
            continue;
        }
        ASSERT_NE(panel.buyButton, nullptr);
        EXPECT_EQ(panel.buyButton->getName(), c.button);
        // The price shown is that of the step to be bought, not of the one owned: at step 3 it
        // comes from the row for step 4.
        const UpgradeConfig* next = data->GetUpgradeConfig(2, c.step + 1);
        ASSERT_NE(next, nullptr) << "upgrade.csv lacks kind 2 step " << c.step + 1;
        EXPECT_EQ(panel.priceLabel->getString(), std::to_string(next->price));
    }
}

TEST_F(UpgradeScreenTest, BuyingTheNinthStepCompletesATier) {
    for (int kind = 1; kind <= 3; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const UpgradeConfig* next = data->GetUpgradeConfig(kind, 10);
        ASSERT_NE(next, nullptr);
        // Five coins more than the tenth step costs, so what is left shows that exactly the price
        // was taken.
        useProfile(kind, 9, 0, next->price + 5);
        ASSERT_NE(showScreen(), nullptr);
        int stepSeenByCoins = -1;
        // The listener notes the step at the moment the coins change. Reading 10 proves the step
        // rose first; 9 would mean the coins went first, and -1 that the listener never ran.
        data->AddCoinListener(screen->GetPanel(kind).node,
                              [&] { stepSeenByCoins = data->GetUpgradeStep(kind); });
        UpgradeLayer::Panel& panel = screen->GetPanel(kind);
        tapNode(panel.buyButton);
        EXPECT_EQ(stepSeenByCoins, 10) << "the coins went before the step rose";
        EXPECT_EQ(data->GetCoins(), 5);
        EXPECT_EQ(screen->GetCoinLabel()->getString(), "5");
        EXPECT_EQ(panel.tierLabel->getString(), "2");
        EXPECT_EQ(visiblePips(panel), 0);
        EXPECT_EQ(panel.descriptionKey, std::to_string(kind * 100 + 2));
        // Three frames in, the tier label is still in the middle of its pop, so its scale can be
        // caught above 2.
        frames(3);
        EXPECT_GT(panel.tierLabel->getScale(), 2.0f) << "the tier does not pop";
        const std::string disk = profileOnDisk();
        ASSERT_EQ(disk.size(), size_t(gamedefaults::kProfileSize));
        EXPECT_EQ(disk[size_t(profile::kUpgradeStepBase + kind)], 10);
        EXPECT_EQ(disk[size_t(profile::kTowerTierBase + kind)], 1);
        // The listener writes to a local of this round, so it has to go before the round ends; the
        // panel's node is the key it was added under.
        data->RemoveCoinListener(panel.node);
    }
}

// Each step bought, the first to the last of every kind: what the screen saves passes the
// profile's check untouched, the tiers the tenth and twentieth steps give among it.
TEST_F(UpgradeScreenTest, EveryProfileTheScreenSavesPassesTheCheckUntouched) {
    // The coins must last for all sixty purchases. If they ran out, the step byte on disk would
    // stay behind the loop's count and stop the test.
    editProfile([](std::string& bytes) {
        const int coins = 100000000;
        std::memcpy(&bytes[profile::kCoins], &coins, 4);
    });
    ASSERT_NE(showScreen(), nullptr);
    for (int kind = 1; kind <= 3; ++kind) {
        for (int step = 1; step <= 20; ++step) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", step " + std::to_string(step));
            // The button is fetched again for each purchase, because a step can change it, and
            // after the twentieth there is none. The check comes before the tap, so it last runs
            // at step 19, where a button is still due.
            ASSERT_NE(screen->GetPanel(kind).buyButton, nullptr);
            tapNode(screen->GetPanel(kind).buyButton);
            std::string disk = profileOnDisk();
            ASSERT_EQ(disk.size(), size_t(gamedefaults::kProfileSize));
            ASSERT_EQ(disk[size_t(profile::kUpgradeStepBase + kind)], step);
            // The check works on the copy read from disk and would mend it in place; a count of 0
            // fields means it found nothing to change. The size was asserted above, so taking the
            // address of the first byte is valid.
            const ProfileMend mend = MendProfile(reinterpret_cast<uint8_t*>(&disk[0]), disk.size());
            EXPECT_EQ(mend.fields, 0) << mend.first;
        }
    }
}

TEST_F(UpgradeScreenTest, TooFewCoinsOpenTheCoinOfferAndExactlyThePriceBuys) {
    const UpgradeConfig* next = data->GetUpgradeConfig(1, 4);
    ASSERT_NE(next, nullptr) << "upgrade.csv lacks kind 1 step 4";
    const int price = next->price;  // the tables are read again with each profile
    struct Case {
        int coins;
        bool bought;
    } cases[] = {{1, false}, {price - 1, false}, {price, true}};
    // One coin, one less than the price and exactly the price: the last two pin down the
    // comparison, since a test for more than the price would refuse the third.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.coins) + " coins for " + std::to_string(price));
        shops = 0;
        useProfile(1, 3, 0, c.coins);
        ASSERT_NE(showScreen(), nullptr);
        // Counted once the screen is up, so that the difference after the tap is only what the tap
        // added.
        const size_t before = screen->getChildrenCount();
        tapNode(screen->GetPanel(1).buyButton);
        EXPECT_EQ(shops, c.bought ? 0 : 1);
        if (!c.bought) {
            EXPECT_EQ(screen->getChildrenCount(), before + 2) << "the offer and the toast";
        }
        EXPECT_EQ(data->GetUpgradeStep(1), c.bought ? 4 : 3);
        EXPECT_EQ(data->GetCoins(), c.bought ? 0 : c.coins);
    }
}

TEST_F(UpgradeScreenTest, TheOfferTagShowsOnlyWhenACoinAdvertIsReady) {
    useProfile(1, 0, 0, 0);
    ads.ready = false;
    ASSERT_NE(showScreen(), nullptr);
    EXPECT_EQ(screen->GetOfferTag(), nullptr);
    // The tag is decided when the screen is made, so a change in readiness needs a new screen to
    // be seen.
    ads.ready = true;
    ASSERT_NE(showScreen(), nullptr);
    ASSERT_NE(screen->GetOfferTag(), nullptr);
    tapNode(screen->GetAddButton());
    // The tag is hidden rather than removed, so the getter still answers with a node after the
    // tap.
    EXPECT_FALSE(screen->GetOfferTag()->isVisible());
    EXPECT_EQ(shops, 1);
}

TEST_F(UpgradeScreenTest, TheAttackTextCarriesTheStepsBonusAsAWholePercentage) {
    // Kind 1 at step 5 adds 15 % to the attack and nothing to the range.
    std::string table = "kind,step,attack,range,price\n";
    // Only the row for kind 1, step 5 carries 15 and 0; the others hold 3 and 1, so a bonus taken
    // from a wrong row would read +3% or add a bonus to the range.
    for (int kind = 1; kind <= 3; ++kind)
        for (int step = 1; step <= 20; ++step)
            table += std::to_string(kind) + "," + std::to_string(step) + "," +
                     (kind == 1 && step == 5 ? "15,0" : "3,1") + ",100\n";
    files["upgrade.csv"] = table;
    const TowerConfig* tower = nullptr;
    for (int step : {0, 5}) {
        SCOPED_TRACE("step " + std::to_string(step));
        useProfile(1, step, 0, 0);
        // Fetched inside the loop, after useProfile, because the tables are read again there and a
        // pointer from the round before may no longer hold.
        tower = data->GetTowerConfig(1, 1);
        ASSERT_NE(tower, nullptr);
        ASSERT_NE(showScreen(), nullptr);
        const UpgradeLayer::Panel& panel = screen->GetPanel(1);
        const std::string attack = data->GetText("atk") + std::to_string(tower->attack);
        const std::string range = data->GetText("atk_range") + std::to_string(tower->range);
        // A bonus of 0 adds no text at all: step 0 shows the bare attack, and the range stays bare
        // at both steps.
        EXPECT_EQ(panel.attackLabel->getString(), step ? attack + "  +15%" : attack);
        EXPECT_EQ(panel.rangeLabel->getString(), range);
    }
}

TEST_F(UpgradeScreenTest, TheScrollingTipCrossesThreeTimesOnTheFirstFiveOpenings) {
    useProfile(2, 3, 0, 0);
    ASSERT_NE(showScreen(), nullptr);
    ge2d::Label* tip = screen->GetScrollingTip();
    ASSERT_NE(tip, nullptr) << "no tip on the first opening";
    EXPECT_EQ(tip->getString(), data->GetText("tip_1"));
    // The tip starts 690 points right of the layer's origin and ends 690 left of it, so one
    // crossing covers 1380 points.
    EXPECT_EQ(tip->getPosition(), ge2d::Vec2(360 + 330, 450));
    const ge2d::Vec2 left(-(360 + 330), 450);
    // Frame by frame for 35 s: leftward all the way, back to the right twice, then still.
    int jumps = 0;
    float lowest = tip->getPositionX(), previous = lowest;
    // 35 * 60 = 2100 frames. A move of more than 100 points to the right counts as a jump back to
    // the start; in each other frame the tip may only stand still or go left.
    for (int frame = 0; frame < 35 * 60; ++frame) {
        frames(1);
        const float x = tip->getPositionX();
        if (x > previous + 100)
            ++jumps;
        else
            EXPECT_LE(x, previous) << "frame " << frame;
        lowest = std::min(lowest, x);
        previous = x;
    }
    EXPECT_EQ(jumps, 2) << "three crossings are two jumps back";
    EXPECT_NEAR(lowest, left.x, 1);
    EXPECT_EQ(tip->getPosition(), left) << "the tip rests at the left end";

    // Four more openings show it; the sixth does not.
    for (int opening = 2; opening <= 6; ++opening) {
        // The profile is not written again in this loop, so the count of showings carries over
        // from the first opening: openings 2 to 5 use up the five, and the sixth finds none left.
        ASSERT_NE(showScreen(), nullptr);
        EXPECT_EQ(screen->GetScrollingTip() != nullptr, opening <= 5) << "opening " << opening;
    }
}

TEST_F(UpgradeScreenTest, TheTipPicksItsTextOrStaysAway) {
    // Step 9 is one short of a tier and gets tip_2, step 3 in the first tier gets tip_1, and step
    // 12, past the first tier, gets none.
    const struct {
        int step, tier;
        const char* tip;  // null: none
    } rows[] = {{9, 0, "tip_2"}, {3, 0, "tip_1"}, {12, 1, nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE("step " + std::to_string(row.step));
        useProfile(3, row.step, row.tier, 0);
        ASSERT_NE(showScreen(), nullptr);
        ge2d::Label* tip = screen->GetScrollingTip();
        if (!row.tip) {
            EXPECT_EQ(tip, nullptr);
            continue;
        }
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->getString(), data->GetText(row.tip));
        EXPECT_EQ(tip->getPositionX(), 360 + (row.tip == std::string("tip_2") ? 230 : 330));
    }

    // The ninth step's tip has its own count of five showings; then the first tip takes over.
    useProfile(3, 9, 0, 0);
    // The rows above have already shown both tips, so both counts are set back to 0 for the five
    // openings of tip_2 to start afresh.
    editProfile([](std::string& bytes) { bytes[profile::kTip1Count] = bytes[profile::kTip2Count] = 0; });
    for (int opening = 1; opening <= 6; ++opening) {
        ASSERT_NE(showScreen(), nullptr);
        ASSERT_NE(screen->GetScrollingTip(), nullptr) << "opening " << opening;
        EXPECT_EQ(screen->GetScrollingTip()->getString(), data->GetText(opening <= 5 ? "tip_2" : "tip_1"))
            << "opening " << opening;
    }
}

}  // namespace
}  // namespace screen_test
