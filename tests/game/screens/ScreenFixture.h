#pragma once
// The in-play screen on the stage fixture's headless director: a level map (id 4, twelve
// waves, stars at 5, 12 and 18 lives) and today's daily map of the test's own, a scripted
// advert service, the platform calls and the ways out recorded. `frames` runs whole frames
// of the scheduler (the screen's update, actions and the advert outcomes).

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "director/Application.h"
#include "game/stage/StageFixture.h"
#include "game/data/GameLanguage.h"
#include "game/display/zuDisplay.h"
#include "game/screens/Hud.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/ScriptedAdService.h"
#include "game/screens/ShellServices.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuGame.h"
#include "game/screens/zuGameCenter.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventKeyboard.h"

namespace screen_test {

using stage_test::kDt;

constexpr int kLevelMap = 4;

inline std::vector<std::string> OpenGrid() {
    return {".........", ".........", ".........", ".........", "S.......E",
            ".........", ".........", ".........", "........."};
}

// The application in one of the game's languages, which the screens' faces follow.
class LanguageApp : public ge2d::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    ge2d::LanguageType getCurrentLanguage() override { return language; }
    ge2d::LanguageType language = ge2d::LanguageType::ENGLISH;
};

// The three languages the game speaks, with their names in test traces.
struct ScreenLanguage {
    ge2d::LanguageType type;
    const char* name;
};
constexpr ScreenLanguage kScreenLanguages[] = {{ge2d::LanguageType::ENGLISH, "en"},
                                               {ge2d::LanguageType::CHINESE, "zh_CN"},
                                               {ge2d::LanguageType::CHINESE_TRADITIONAL, "zh_TW"}};

class ScreenTest : public stage_test::StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        if (HasFatalFailure()) return;
        zuGameCenter::Create(runFiles);
        // The panels' worded buttons and banners are on the language's sheet.
        ge2d::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("english.plist");
        ASSERT_NE(ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName("btn_video_ad.png"), nullptr)
            << "english.plist in " << stage_test::resDir() << " lacks the panels' buttons";
        stage_test::MapPlan map;
        map.grid = OpenGrid();
        defineMap(kLevelMap, map,
                  std::vector<stage_test::WavePlan>(12, stage_test::WavePlan{100, 100, 100, 10, 1}));
        defineMap(data->dailyMapId, map, std::vector<stage_test::WavePlan>(3, stage_test::WavePlan{}));
        ShellServices shell;
        shell.ads = &ads;
        shell.reportScore = [this](int score) { scores.push_back(score); };
        ShellServices::Install(shell);
        data->SetShowRatePrompt([this] { ++ratePrompts; });
        ScreenRoutes& routes = ScreenRoutes::Get();
        routes = ScreenRoutes{};
        routes.openMainMenu = [this](bool levelList) { menus.push_back(levelList); };
        routes.startCurrentMap = [this] { ++mapStarts; };
    }

    void TearDown() override {
        StageTest::TearDown();
        ResetShellLayer();
    }

    // Starts a run of the map as the map starter does, and shows its scene.
    zuGame* startRun(int mapId) {
        data->SetCurrentMapId(mapId);
        game = zuGame::create();
        if (!game) return nullptr;
        stage = game->GetStage();
        hud = game->GetHud();
        if (director->getRunningScene())
            director->replaceScene(game->GetScene());
        else
            director->runWithScene(game->GetScene());
        director->setNextScene();
        audio.effects.clear();
        return game;
    }
    int dailyMap() const { return data->dailyMapId; }

    // Rewrites the profile file with `edit` and loads it as at start-up.
    void editProfile(const std::function<void(std::string& bytes)>& edit) {
        std::string bytes(reinterpret_cast<const char*>(data->GetProfileBlock()), gamedefaults::kProfileSize);
        edit(bytes);
        std::ofstream(folder + gamedefaults::kProfileName, std::ios::binary) << bytes;
        data->LoadAll();
    }
    std::string profileOnDisk() const {
        std::ifstream in(folder + gamedefaults::kProfileName, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The screens made from now on speak `language`, as the program does when started in it:
    // its text table, its sheet of worded pictures and its face. Between screens.
    void useLanguage(LanguageApp& app, ge2d::LanguageType language) {
        app.language = language;
        const int code = static_cast<int>(language);
        services.languageCode = [code] { return code; };
        data->SetServices(services);
        data->LoadAll();
        zuDisplay::DestroyInstance();
        // A sheet loaded first keeps its frames: the worded ones are reloaded from the language's.
        ge2d::SpriteFrameCache::destroyInstance();
        ge2d::SpriteFrameCache* frames = ge2d::SpriteFrameCache::getInstance();
        frames->addSpriteFramesWithFile("common.plist");
        const char* sheet = ByLanguage(code, "english.plist", "chinese.plist", "cnt.plist");
        frames->addSpriteFramesWithFile(sheet);
        ASSERT_NE(frames->getSpriteFrameByName("break_best.png"), nullptr)
            << sheet << " in " << stage_test::resDir() << " lacks the worded pictures";
    }

    // Replaces the running scene with an empty one: the screen is left.
    void leave() {
        director->replaceScene(ge2d::Scene::create());
        director->setNextScene();
        game = nullptr, hud = nullptr, stage = nullptr;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) director->getScheduler()->update(kDt);
    }
    // Frames for `seconds` of play, rounded up.
    void seconds(float s) { frames(static_cast<int>(s * 60 + 0.999f)); }

    // The back key; true when the event went no further.
    bool backKey() {
        ge2d::EventKeyboard event(ge2d::EventKeyboard::KeyCode::KEY_BACK, true);
        director->getEventDispatcher()->dispatchEvent(&event);
        return event.isStopped();
    }

    // Lives run out; the stage tells the screen at its next step.
    void loseRun() {
        data->GetRunState().lives = 0;
        frames(1);
    }

    // A click on a button, as a tap in its middle.
    void tapNode(ge2d::Node* node) {
        const ge2d::Vec2 p = node->getParent()->convertToWorldSpace(node->getPosition());
        touch("down", p.x, p.y);
        touch("up", p.x, p.y);
    }

    static int countNamed(ge2d::Node* root, const std::string& name) {
        if (!root) return 0;
        int n = root->getName() == name;
        for (ge2d::Node* c : root->getChildren()) n += countNamed(c, name);
        return n;
    }

    zuGame* game = nullptr;
    Hud* hud = nullptr;
    ScriptedAdService ads;
    std::vector<int> scores;
    int ratePrompts = 0;
    std::vector<bool> menus;
    int mapStarts = 0;
};

}  // namespace screen_test
