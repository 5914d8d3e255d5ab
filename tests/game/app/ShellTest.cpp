// The game from launch in-process: the design size of a frame, the logo and the first
// screen, the nested background entries, the ticket clock guard, and the saved run resumed
// (or dropped) at the next launch.

#include <ctime>
#include <filesystem>
#include <fstream>

#include "AppSession.h"
#include "core/files/UserDefault.h"
#include "core/base/MissJournal.h"
#include "game/data/DataUtils.h"
#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/data/GameTables.h"
#include "game/data/ProfileLayout.h"
#include "game/data/RunSnapshot.h"
#include "game/display/zuButton.h"
#include "game/screens/Hud.h"
#include "game/screens/LevelLayer.h"
#include "game/screens/MainScene.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/ShellServices.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuGame.h"
#include "game/screens/zuLogo.h"
#include "scene/SpriteFrameCache.h"
#include "tools/gamedata/DataSet.h"

namespace kolva::test {
namespace {

TEST(ShellDesignSize, HeightIs1280AndTheWidthFollowsTheFrame) {
    struct Case {
        float w, h, designW;
    };
    // A frame without height (a window being made or minimised) gets width 0, not a division
    // by zero.
    for (const Case& c : {Case{1125, 2436, 591.133f}, Case{1536, 2048, 960}, Case{360, 640, 720},
                          Case{2048, 1536, 1706.667f}, Case{720, 0, 0}, Case{720, -1, 0}}) {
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
        ShellServices clocks;
        clocks.uptime = [this] { return uptime; };
        clocks.bootTime = [this] { return bootTime; };
        ShellServices::Install(clocks);
        installGameServices(GameDataServices{});
        ge2d::UserDefault* prefs = ge2d::UserDefault::getInstance();
        for (const char* key : {"uptime", "time", "boottime"}) prefs->deleteValueForKey(key);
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

    // The game's services with the test's wall clock, the one the ticket timer and the guard
    // both read.
    void installGameServices(GameDataServices services) {
        services.now = [this] { return wall; };
        GameData::GetInstance()->SetServices(services);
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
    // One ticket spent, so the ticket timer runs.
    data->SetCurrentMapId(gamedefaults::kFreeMapsUpTo + 1);
    ASSERT_TRUE(data->UseTicket());
    ASSERT_FALSE(data->IsTicketFull());
    data->SetTicketTime(wall - 100);
    lifeCycle(Kind::ENTER_BACKGROUND);
    // Ten minutes ahead on the wall clock, two on the machine's.
    wall += 600;
    uptime += 120;
    lifeCycle(Kind::ENTER_FOREGROUND);
    EXPECT_EQ(data->GetTicketTime(), wall);
    // The ticket timer reads the clock the guard read: its period has just begun.
    EXPECT_EQ(data->UpdateTicketTimer(), 0);

    // A restart in between (boot time moved) leaves the period alone.
    const int32_t before = data->GetTicketTime();
    lifeCycle(Kind::ENTER_BACKGROUND);
    wall += 600;
    uptime = 100;
    bootTime += 1100;
    lifeCycle(Kind::ENTER_FOREGROUND);
    EXPECT_EQ(data->GetTicketTime(), before);
}

// A cold start: the last session went to the background (the clock keys) and the game was
// closed; the clock moves before the next launch. The guard runs once the logo has loaded
// the profile it guards, so the ticket period in the file restarts at now; after a machine
// restart the file's period stands.
struct ClosedClock {
    const char* name;
    int wallAhead, uptimeAhead, bootAhead;
    bool restarts;
};

void PrintTo(const ClosedClock& c, std::ostream* os) {
    *os << c.name;
}

class ShellColdStart : public ShellSession, public ::testing::WithParamInterface<ClosedClock> {};

TEST_P(ShellColdStart, AClockMovedAheadWhileTheGameWasClosedRestartsTheTicketPeriodAtLaunch) {
    const ClosedClock& c = GetParam();
    ge2d::UserDefault* prefs = ge2d::UserDefault::getInstance();
    prefs->setIntegerForKey("uptime", uptime);
    prefs->setIntegerForKey("time", wall);
    prefs->setIntegerForKey("boottime", bootTime);
    prefs->flush();
    const int32_t saved = wall - 100;
    std::string profile(259, '\0');
    profile[profile::kLevelStateBase + 1] = 1;
    profile[profile::kTickets] = 2;
    profile[profile::kTicketCap] = 5;
    writeLE32(reinterpret_cast<uint8_t*>(&profile[profile::kTicketTime]), saved);
    std::ofstream(dir + "kolva.data", std::ios::binary)
        .write(profile.data(), std::streamsize(profile.size()));
    wall += c.wallAhead;
    uptime += c.uptimeAhead;
    bootTime += c.bootAhead;

    launchOnProfile();
    ASSERT_TRUE(pastLogo());
    EXPECT_EQ(GameData::GetInstance()->GetTicketTime(), c.restarts ? wall : saved);
    EXPECT_EQ(
        logLines("APP: the clock moved 600 s ahead in the background; the ticket period restarts").size(),
        c.restarts ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ShellColdStart,
                         ::testing::Values(ClosedClock{"ten minutes ahead, two on the machine", 600, 120, 0,
                                                       true},
                                           ClosedClock{"a restart in between", 600, -4000, 1100, false}));

TEST_F(ShellSession, ASavedDailyRunOfAnotherDayIsDroppedAtLaunch) {
    // Today is the 1st: today's daily map is the first; the saved run is of the second.
    GameDataServices services;
    services.dayOfMonth = [] { return 1; };
    installGameServices(services);
    RunSnapshot saved;
    saved.mapId = gamedefaults::kDailyMapBase + 1;
    saved.countdown = 3;
    saved.startCell = 9;
    saved.endCell = 71;
    saved.towers.push_back({1, 1, 20});
    const std::vector<uint8_t> bytes = encodeRunSnapshot(saved);
    std::ofstream(dir + "kolva4.data", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    launchOnProfile();
    ASSERT_TRUE(pastLogo());
    ASSERT_GE(GameData::GetInstance()->dailyMapCount, 2)
        << "the data set has one daily map: no other day to save";
    EXPECT_EQ(menus, std::vector<bool>{false}) << "the main menu, not the run";
    EXPECT_EQ(find<zuGame>(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir + "kolva4.data"));
    EXPECT_EQ(logLines("GAMEDATA: the saved run of daily map").size(), 1u);
}

// The whole game as a player meets it, on the real routes: a profile where levels 1 to 3
// are passed and 4 is open, the logo, the main menu, the level list, level 4 won with the
// generator's defence, the result panel, and back to the menu.
class WholeGame : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        if (HasFatalFailure()) return;
        ScreenRoutes::Get() = ScreenRoutes{};
        ge2d::clearMissJournal();
    }
    void TearDown() override {
        AppSession::TearDown();
        ScreenRoutes::Get() = ScreenRoutes{};
    }

    // The profile file as a player's device would hold it.
    void writeProfile() {
        std::string bytes(gamedefaults::kProfileSize, '\0');
        for (int level = 1; level <= 3; ++level) bytes[size_t(profile::kLevelStateBase + level)] = 4;
        bytes[size_t(profile::kLevelStateBase + 4)] = 1;
        bytes[size_t(profile::kTickets)] = 5;
        bytes[size_t(profile::kTicketCap)] = 5;
        const uint32_t now = uint32_t(std::time(nullptr));
        for (int i = 0; i < 4; ++i) bytes[size_t(profile::kTicketTime + i)] = char((now >> (8 * i)) & 0xff);
        bytes[size_t(profile::kCoins)] = 100;
        std::ofstream(dir + "kolva.data", std::ios::binary) << bytes;
    }

    // A node's anchor point in design (world) coordinates.
    static ge2d::Vec2 worldOf(ge2d::Node* node) {
        return node->getParent()->convertToWorldSpace(node->getPosition());
    }

    // Builds the generator's defence for `mapId` on the running stage.
    void buildDefence(GameStage* stage, int mapId) {
        const std::string res = options.resourceRoot + "/res/";
        dataset::MapDesign design;
        design.id = mapId;
        const std::string mapCsv = ge2d::FileUtils::getInstance()->getStringFromFile(res + "map4.csv");
        const std::string waveCsv = ge2d::FileUtils::getInstance()->getStringFromFile(res + "wave4.csv");
        ASSERT_TRUE(parseMap(splitCsv(mapCsv, ','), design.map)) << "missing or bad " << res << "map4.csv";
        parseWaves(splitCsv(waveCsv, ','), design.waves);
        ASSERT_FALSE(design.waves.empty()) << "missing or bad " << res << "wave4.csv";
        const auto plan = dataset::referenceTowers(design, dataset::towerTable());
        ASSERT_FALSE(plan.empty());
        for (const dataset::ReferenceTower& t : plan) {
            ASSERT_EQ(t.level, 1) << "the fixture's towers are of tier 0";
            bool noWay = false;
            ASSERT_TRUE(
                stage->BuildTower(t.cell % 9, t.cell / 9, t.kind, stage->GetBuildLevel(t.kind), noWay))
                << "the stage refuses kind " << t.kind << " on cell " << t.cell;
        }
    }

    // Fraction of the probed design points whose colour differs from the first: a blank or
    // one-colour screen gives 0.
    double variety(const std::vector<ge2d::Vec2>& probes) const {
        const auto first = pixel(probes.front().x, probes.front().y);
        int differ = 0;
        for (const ge2d::Vec2& p : probes)
            if (!near(pixel(p.x, p.y), first[0], first[1], first[2], 12)) ++differ;
        return double(differ) / double(probes.size());
    }
    std::vector<ge2d::Vec2> grid() const {
        std::vector<ge2d::Vec2> out;
        for (float y = 60; y < 1280; y += 120)
            for (float x = 60; x < 720; x += 120) out.emplace_back(x, y);
        return out;
    }
};

TEST_F(WholeGame, FromTheLogoThroughLevelFourWonBackToTheMainMenu) {
    writeProfile();
    launchGame(runSettings(false));
    ge2d::FileUtils::getInstance()->setWritablePath(dir);
    ASSERT_NE(find<zuLogo>(), nullptr) << "the launch shows no logo";
    frames(60);
    screenshot("whole_logo.png");
    EXPECT_GT(variety(grid()), 0.0) << "the logo screen is one colour";

    ASSERT_TRUE(framesUntil([&] { return find<MainScene>() != nullptr; }, 400))
        << "no main menu after the logo";
    MainScene* menu = find<MainScene>();
    frames(60);  // the buttons' entrance
    screenshot("whole_menu.png");
    EXPECT_GT(variety(grid()), 0.1) << "the main menu is nearly one colour";
    GameData* data = GameData::GetInstance();
    ASSERT_EQ(data->GetOpenLevelCount(), 4) << "the profile fixture was not read";
    const int coins = data->GetCoins();
    EXPECT_EQ(coins, 100);
    EXPECT_EQ(data->GetTickets(), 5);

    tap(worldOf(menu->GetLevelButton()));
    ASSERT_TRUE(framesUntil([&] { return LevelLayer::GetCurrent() != nullptr; }, 60))
        << "the level list never opened";
    frames(30);
    screenshot("whole_list.png");
    EXPECT_GT(variety(grid()), 0.1) << "the level list is nearly one colour";
    LevelLayer* list = LevelLayer::GetCurrent();
    ASSERT_NE(list->GetLevelButton(3), nullptr);
    tap(worldOf(list->GetLevelButton(3)));

    ASSERT_TRUE(framesUntil([&] { return find<zuGame>() != nullptr; }, 120)) << "level 4 never started";
    zuGame* game = find<zuGame>();
    EXPECT_EQ(data->GetCurrentMapId(), 4);
    EXPECT_EQ(data->GetTickets(), 4) << "starting a level spends a ticket";
    frames(200);  // past the ready-go
    buildDefence(game->GetStage(), 4);
    ASSERT_FALSE(HasFatalFailure());
    frames(2);
    screenshot("whole_run.png");
    EXPECT_GT(variety(grid()), 0.1) << "the run is nearly one colour";

    // The stage steps at the frame's pace; a few extra steps a frame shorten the wait. Nobody
    // looks until the result has popped up below.
    for (int f = 0; f < 20000 && !game->GetHud()->IsResultShown(); ++f) {
        if (!game->IsPaused())
            for (int i = 0; i < 15; ++i) game->GetStage()->UpdateStage(1.0f / 60);
        undrawnFrames(1);
    }
    ASSERT_TRUE(game->GetHud()->IsResultShown()) << "level 4 never ended";
    const PassStage_s run = data->GetRunState();
    ASSERT_GT(run.lives, 0) << "level 4 was lost";
    frames(150);  // the panel's pop and the stars
    screenshot("whole_result.png");
    EXPECT_GT(variety(grid()), 0.1) << "the result is nearly one colour";

    tap(game->GetHud()->GetResultPanel()->convertToWorldSpace(ge2d::Vec2(-111, -320)));
    ASSERT_TRUE(framesUntil([&] { return find<MainScene>() != nullptr; }, 120))
        << "the menu button led nowhere";
    frames(60);
    screenshot("whole_menu_again.png");
    EXPECT_GT(variety(grid()), 0.1);

    EXPECT_GT(data->GetLevelState(3), 1) << "level 4 is not passed";
    EXPECT_EQ(data->GetLevelState(4), 1) << "level 5 is not open";
    EXPECT_EQ(data->GetTickets(), 4);
    EXPECT_EQ(data->GetCoins(), coins + int(run.runCoins * 0.1));
    EXPECT_FALSE(std::filesystem::exists(dir + "kolva4.data")) << "a settled run was kept";
    // What the profile file says, not only memory.
    std::ifstream in(dir + "kolva.data", std::ios::binary);
    const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(onDisk.size(), size_t(gamedefaults::kProfileSize));
    EXPECT_GT(onDisk[size_t(profile::kLevelStateBase + 4)], 1);
    EXPECT_EQ(onDisk[size_t(profile::kLevelStateBase + 5)], 1);
    EXPECT_EQ(onDisk[size_t(profile::kTickets)], 4);
    std::string misses;
    for (const ge2d::MissRecord& m : ge2d::missJournal()) misses += m.module + " " + m.name + "\n";
    EXPECT_TRUE(misses.empty()) << "missing resources:\n" << misses;
}

}  // namespace
}  // namespace kolva::test
