// The game from launch in-process: the design size of a frame, the logo and the first
// screen, the nested background entries, the ticket clock guard, and the saved run resumed
// (or dropped) at the next launch.

#include <filesystem>

#include "AppSession.h"
#include "core/files/UserDefault.h"
#include "game/play/GameData.h"
#include "game/play/GameStage.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuGame.h"
#include "game/screens/zuLogo.h"
#include "scene/SpriteFrameCache.h"

namespace kolva::test {
namespace {

TEST(ShellDesignSize, HeightIs1280AndTheWidthFollowsTheFrame) {
    struct Case {
        float w, h, designW;
    };
    for (const Case& c : {Case{1125, 2436, 591.133f}, Case{1536, 2048, 960}, Case{360, 640, 720},
                          Case{2048, 1536, 1706.667f}}) {
        const ge2d::Size design = AppDelegate::DesignSize(ge2d::Size(c.w, c.h));
        EXPECT_NEAR(design.width, c.designW, 0.01f) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(design.height, 1280);
    }
}

class ShellSession : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        if (HasFatalFailure()) return;
        ScreenRoutes::Get() = ScreenRoutes{};
        ScreenRoutes::Get().openMainMenu = [this](bool levelList) { menus.push_back(levelList); };
        AgentClocks clocks;
        clocks.uptime = [this] { return uptime; };
        clocks.wall = [this] { return wall; };
        clocks.bootTime = [this] { return bootTime; };
        zuAgent::SetClocks(clocks);
        ge2d::UserDefault* prefs = ge2d::UserDefault::getInstance();
        for (const char* key : {"uptime", "time", "boottime"}) prefs->deleteValueForKey(key);
    }
    void TearDown() override {
        AppSession::TearDown();
        ScreenRoutes::Get() = ScreenRoutes{};
        zuAgent::SetClocks(AgentClocks{});
    }

    // Launches the game on the test's profile folder; the logo has not loaded anything yet.
    void launchOnProfile() {
        launchGame(runSettings(false));
        ge2d::FileUtils::getInstance()->setWritablePath(dir);
    }
    AppDelegate* delegate() const { return static_cast<AppDelegate*>(app.get()); }
    // Frames until the logo has handed over (2 s, the load, the 1 s fade).
    bool pastLogo() {
        return framesUntil([&] { return !menus.empty() || find<zuLogo>() == nullptr; }, 400);
    }

    std::vector<bool> menus;
    int uptime = 5000, wall = 1700000000, bootTime = 1699995000;
};

TEST_F(ShellSession, TheLogoLoadsTheGameThenTheMainMenuOpens) {
    launchOnProfile();
    ASSERT_NE(find<zuLogo>(), nullptr) << "the launch shows no logo";
    frames(60);
    screenshot("logo.png");
    // White around, the logo's drawing in the middle.
    EXPECT_TRUE(near(pixel(10, 10), 255, 255, 255));
    EXPECT_TRUE(near(pixel(710, 1270), 255, 255, 255));
    int drawn = 0;
    for (float x = 260; x <= 460; x += 20)
        if (!near(pixel(x, 640), 255, 255, 255, 10)) ++drawn;
    EXPECT_GE(drawn, 3) << "the middle of the logo screen is blank";
    EXPECT_EQ(ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName("btn_video_ad.png"), nullptr)
        << "the sheets load after the logo's 2 s, not before";

    ASSERT_TRUE(pastLogo()) << "the logo never left";
    EXPECT_EQ(menus, std::vector<bool>{false});
    EXPECT_NE(ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName("btn_video_ad.png"), nullptr);
    EXPECT_TRUE(delegate()->IsLaunched());
}

TEST_F(ShellSession, NestedBackgroundEntriesSaveOnceAndRestartOnTheLastReturn) {
    using Kind = ge2d::platform::InputAction::Kind;
    // The first screen is a run of level 4, so there is a run to keep.
    ScreenRoutes::Get().openMainMenu = [](bool) {
        GameData::GetInstance()->SetCurrentMapId(4);
        if (zuGame* game = zuGame::create()) ge2d::Director::getInstance()->replaceScene(game->GetScene());
    };
    launchOnProfile();
    ASSERT_TRUE(pastLogo());
    frames(200);  // past the ready-go
    zuGame* game = find<zuGame>();
    ASSERT_NE(game, nullptr) << "no run on screen";
    // A run starts with its first tower; only a started run is kept.
    bool noWay = false;
    for (int cell = 0; cell < 81 && !game->GetStage()->IsStarted(); ++cell)
        game->GetStage()->BuildTower(cell % 9, cell / 9, 1, 1, noWay);
    ASSERT_TRUE(game->GetStage()->IsStarted()) << "no tower could be built on map 4";
    auto* director = static_cast<ge2d::DisplayLinkDirector*>(ge2d::Director::getInstance());
    const std::string snapshot = dir + "kolva4.data";

    // The platform host sends one entry at a time; a second one comes straight to the delegate.
    lifeCycle(Kind::ENTER_BACKGROUND);
    EXPECT_TRUE(std::filesystem::exists(snapshot)) << "the first background entry saves the run";
    EXPECT_TRUE(director->isAnimationStopped());
    std::filesystem::remove(snapshot);
    wall += 30;
    delegate()->applicationDidEnterBackground();
    EXPECT_FALSE(std::filesystem::exists(snapshot)) << "a nested entry saves again";
    EXPECT_EQ(ge2d::UserDefault::getInstance()->getIntegerForKey("time"), wall)
        << "a nested entry refreshes the keys";
    EXPECT_EQ(delegate()->GetBackgroundDepth(), 2);

    delegate()->applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimationStopped()) << "the first of two returns restarts";
    lifeCycle(Kind::ENTER_FOREGROUND);
    EXPECT_FALSE(director->isAnimationStopped());
    delegate()->applicationWillEnterForeground();  // unpaired: nothing
    EXPECT_EQ(delegate()->GetBackgroundDepth(), 0);
    EXPECT_EQ(logLines("APP: background").size(), 1u);
    EXPECT_EQ(logLines("APP: foreground").size(), 1u);
}

TEST_F(ShellSession, AClockMovedAheadInTheBackgroundRestartsTheTicketPeriod) {
    using Kind = ge2d::platform::InputAction::Kind;
    launchOnProfile();
    ASSERT_TRUE(pastLogo());
    GameData* data = GameData::GetInstance();
    data->SetTicketTime(wall - 100);
    lifeCycle(Kind::ENTER_BACKGROUND);
    // Ten minutes ahead on the wall clock, two on the machine's.
    wall += 600;
    uptime += 120;
    lifeCycle(Kind::ENTER_FOREGROUND);
    EXPECT_EQ(data->GetTicketTime(), wall);

    // A restart in between (boot time moved) leaves the period alone.
    const int32_t before = data->GetTicketTime();
    lifeCycle(Kind::ENTER_BACKGROUND);
    wall += 600;
    uptime = 100;
    bootTime += 1100;
    lifeCycle(Kind::ENTER_FOREGROUND);
    EXPECT_EQ(data->GetTicketTime(), before);
}

}  // namespace
}  // namespace kolva::test
