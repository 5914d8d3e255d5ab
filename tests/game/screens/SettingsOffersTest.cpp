// The settings screen (the sound switch, its place over the HUD) and the two advert
// offers: shown and declined, taken, and a reward while the offer is open.

#include "game/data/GameData.h"
#include "game/data/ProfileLayout.h"
#include "game/display/zuButton.h"
#include "game/screens/OfferLayers.h"
#include "game/screens/ScreenFixture.h"
#include "game/screens/SettingLayer.h"
#include "game/screens/UpgradeLayer.h"
#include "text/Label.h"

namespace screen_test {
namespace {

// Builds real layers under the headless director, drives them with taps and the back key, and
// reads the outcome from the profile file, the recorded audio and advert calls, and the node tree.
// A layer gets on screen either through `show`, which gives it a scene of its own, or from a
// button tapped on a HUD or panel already running. The profile is edited before the layer is
// created, so the layer starts from the edited values. Advert rewards arrive through the
// scheduler, so frames must run between the tap and the check.
class SettingsOffersTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // tested for here before going on.
        if (HasFatalFailure()) return;
        ge2d::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("common.plist");
        // The base set-up resets every route, so these makers have to be installed after it.
        ScreenRoutes::Get().makeSettings = [] { return static_cast<ge2d::Node*>(SettingLayer::create()); };
        ScreenRoutes::Get().makeCoinShop = [] { return static_cast<ge2d::Node*>(CoinBuyLayer::create()); };
    }

    // Depth first, the root itself included: the first match in child order wins, null when there
    // is none. `root` must not be null.
    static ge2d::Node* findNamed(ge2d::Node* root, const std::string& name) {
        if (root->getName() == name) return root;
        for (ge2d::Node* child : root->getChildren())
            if (ge2d::Node* hit = findNamed(child, name)) return hit;
        return nullptr;
    }

    // A scene whose centre node holds `layer`, as the menus place their panels.
    template <class T>
    T* show(T* layer) {
        ge2d::Scene* scene = ge2d::Scene::create();
        ge2d::Node* centre = ge2d::Node::create();
        centre->setPosition(ge2d::Vec2(360, 640));
        scene->addChild(centre);
        centre->addChild(layer);
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        // Makes the scene current at once; until then the director still holds the previous one,
        // or none.
        director->setNextScene();
        frames(30);  // popped in
        return layer;
    }
};

TEST_F(SettingsOffersTest, TheSoundSwitchFlipsTheProfileAndTheMusic) {
    editProfile([](std::string& bytes) { bytes[profile::kSoundOff] = 1; });
    SettingLayer* settings = show(SettingLayer::create());
    EXPECT_EQ(settings->GetSoundButton()->getName(), "audio_off.png");
    // Emptied so that the next comparison sees just what the tap plays.
    audio.music.clear();
    tapNode(settings->GetSoundButton());
    EXPECT_EQ(settings->GetSoundButton()->getName(), "audio_on.png");
    // Read back from the file, so the flip has to be saved and not merely held in memory.
    EXPECT_EQ(profileOnDisk()[profile::kSoundOff], 0);
    EXPECT_EQ(audio.music, std::vector<std::string>{"101.mp3"});
    tapNode(settings->GetSoundButton());
    EXPECT_EQ(profileOnDisk()[profile::kSoundOff], 1);
    EXPECT_EQ(audio.music.back(), "stop");
    EXPECT_EQ(settings->GetSoundButton()->getName(), "audio_off.png");
}

TEST_F(SettingsOffersTest, SettingsOpenedOverTheHudLieAboveIt) {
    ASSERT_NE(startRun(dailyMap()), nullptr);
    int zTop = 0;
    // Measured before the tap, so the settings layer itself does not raise the mark it is compared
    // with.
    for (ge2d::Node* child : hud->getChildren()) zTop = std::max(zTop, child->getLocalZOrder());
    const size_t before = hud->getChildrenCount();
    ge2d::Node* button = findNamed(hud, "setting.png");
    ASSERT_NE(button, nullptr) << "the HUD has no settings button";
    tapNode(button);
    ASSERT_EQ(hud->getChildrenCount(), before + 1);
    ge2d::Node* settings = nullptr;
    for (ge2d::Node* child : hud->getChildren())
        if (dynamic_cast<SettingLayer*>(child)) settings = child;
    ASSERT_NE(settings, nullptr);
    EXPECT_GE(settings->getLocalZOrder(), 100);
    EXPECT_GT(settings->getLocalZOrder(), zTop);
}

TEST_F(SettingsOffersTest, AnOfferClosedUntouchedIsShownThenDeclinedOnce) {
    // Slot 6 is the ticket offer, slot 3 the coin offer; the calls are cleared each round so that
    // each counts its own.
    for (int slot : {6, 3}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        ads.calls.clear();
        OfferLayer* offer =
            slot == 6 ? static_cast<OfferLayer*>(TicketBuyLayer::create()) : CoinBuyLayer::create();
        show(offer);
        EXPECT_EQ(ads.Count("scene", slot), 1);
        EXPECT_TRUE(backKey());
        EXPECT_EQ(ads.Count("rejected", slot), 1);
        EXPECT_EQ(offer->getParent(), nullptr);
    }
}

TEST_F(SettingsOffersTest, APressedOfferIsNeverDeclined) {
    // With no advert ready the press still marks the offer taken though nothing is shown, and that
    // mark alone keeps the close from reporting a rejection.
    ads.ready = false;
    TicketBuyLayer* offer = show(TicketBuyLayer::create());
    tapNode(offer->GetVideoButton());
    EXPECT_TRUE(offer->IsOfferTaken());
    EXPECT_EQ(ads.Count("show", 6), 0) << "no advert was ready";
    tapNode(offer->GetCloseButton());
    EXPECT_EQ(ads.Count("rejected", 6), 0);
    EXPECT_EQ(offer->getParent(), nullptr);
}

TEST_F(SettingsOffersTest, ARewardWhileTheOfferIsOpenReachesTheScreenBelow) {
    editProfile([](std::string& bytes) {
        const int32_t coins = 10;
        // Coins are a four-byte integer inside a byte string, so they are copied in; the ticket
        // count and cap are single bytes.
        std::memcpy(&bytes[profile::kCoins], &coins, 4);
        bytes[profile::kTickets] = 3;
        bytes[profile::kTicketCap] = 5;
    });
    ads.ready = true;
    UpgradeLayer* upgrades = show(UpgradeLayer::create());
    tapNode(upgrades->GetAddButton());
    CoinBuyLayer* coins = nullptr;
    for (ge2d::Node* child : upgrades->getChildren())
        if (auto* c = dynamic_cast<CoinBuyLayer*>(child)) coins = c;
    ASSERT_NE(coins, nullptr) << "the add button opened no coin offer";
    // The offer was opened by the tap and not by `show`, so its pop-in is waited for here.
    frames(30);
    tapNode(coins->GetVideoButton());
    frames(3);  // the scripted advert rewards on the next frame
    // 10 coins and a reward of 666.
    EXPECT_EQ(data->GetCoins(), 676);
    // The upgrade screen was not reopened, so its label must have been refreshed by the reward.
    EXPECT_EQ(upgrades->GetCoinLabel()->getString(), "676");

    // This replaces the scene that held the upgrade screen; the profile still has its 3 tickets,
    // and 3 + 2 lands exactly on the cap.
    TicketBuyLayer* tickets = show(TicketBuyLayer::create());
    tapNode(tickets->GetVideoButton());
    frames(3);
    EXPECT_EQ(data->GetTickets(), 5) << "two tickets, within the cap of 5";
}

TEST_F(SettingsOffersTest, HelpFromTheSettingsLiesAboveThemAndClosesBackToThem) {
    ge2d::Node* help = nullptr;
    // A bare node stands for the help, kept in a local captured by reference, so the route is good
    // only within this test.
    ScreenRoutes::Get().makeHelp = [&help](const std::function<void()>&) {
        help = ge2d::Node::create();
        return help;
    };
    SettingLayer* settings = show(SettingLayer::create());
    ge2d::Scene* scene = director->getRunningScene();
    tapNode(settings->GetHelpButton());
    ASSERT_NE(help, nullptr) << "the help button opened nothing";
    // Being a direct child of the scene makes it a sibling of the centre node, so their z orders
    // can be compared.
    EXPECT_EQ(help->getParent(), scene);
    // The settings lie in the scene's centre node: the help is drawn after them.
    EXPECT_GT(help->getLocalZOrder(), settings->getParent()->getLocalZOrder());
    // The help closes itself; the settings are still there, and still take the back key.
    ge2d::Node* centre = settings->getParent();
    help->removeFromParent();
    frames(1);
    ASSERT_EQ(centre->getChildrenCount(), 1u);
    EXPECT_EQ(centre->getParent(), scene);
    EXPECT_TRUE(backKey());
    frames(1);
    // Counted on the centre node, which outlives the settings layer it held.
    EXPECT_EQ(centre->getChildrenCount(), 0u) << "the back key left the settings open";
}

}  // namespace
}  // namespace screen_test
