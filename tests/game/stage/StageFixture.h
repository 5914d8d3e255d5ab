#pragma once
// A stage on a headless director: a 720 x 1280 design area on the shared GL context, the
// game's sheets, fonts and data set from the build's resource staging folder (files of the
// test's own override them by name), saves in a scratch folder and a recording sound
// facade. The stage is placed as the in-play screen places it and its scene is running, so
// touches travel the whole road from the GL view to the stage's listener.
//
// Helpers take points in world coordinates (y up), or cells; `step` runs the stage's
// per-frame step and the scheduler (actions, particles) for whole frames of 1/60 s.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "audio/SimpleAudioEngine.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Scheduler.h"
#include "core/files/FileUtils.h"
#include "core/files/OwnFiles.h"
#include "core/util/Configuration.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/stage/GameStage.h"
#include "game/display/SoundManager.h"
#include "game/display/zuDisplay.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderState.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"
#include "support/OffscreenDirector.h"
#include "support/TestEnv.h"

namespace stage_test {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kDesignWidth = 720, kDesignHeight = 1280;

inline std::string resDir() {
    return std::string(GE_RES_STAGE_DIR) + "/";
}

using ge2d::test::readText;

// Records the effects played, by number (the file name's 201.. minus 201), and their gains.
class EffectLog : public GEAudio::SimpleAudioEngine {
public:
    unsigned int playEffect(const char* file, bool, float, float, float gain) override {
        effects.push_back(std::atoi(file) - 201);
        gains.push_back(gain);
        return 1;
    }
    void preloadEffect(const char*) override {}
    void playBackgroundMusic(const char* file, bool) override { music.push_back(file); }
    void stopBackgroundMusic(bool) override { music.push_back("stop"); }
    void stopAllEffects() override {}
    std::vector<int> effects;
    std::vector<float> gains;
    std::vector<std::string> music;  // the files started, "stop" for a stop
};

// Records what the stage asks of the in-play screen and the HUD.
struct ScreenLog : public StagePlayScreen, public StageHud {
    bool IsPaused() const override { return paused; }
    void DoGameOver() override { ++gameOvers; }
    void ShowTowerInfo(Tower*) override { calls.push_back("info"); }
    void HideTowerInfo() override { calls.push_back("hide info"); }
    void ShowLastWaveTip() override { calls.push_back("last wave"); }
    void ShowTowerStockBonus(const ge2d::Vec2&, const ge2d::Vec2&, int kind, int, int count) override {
        calls.push_back("bonus " + std::to_string(kind) + " " + std::to_string(count));
    }
    void RemoveVideoAdButton() override { calls.push_back("remove ad"); }
    bool paused = false;
    int gameOvers = 0;
    std::vector<std::string> calls;
};

// 81 cell codes, row 0 first, from nine strings of nine characters written top row first
// (as the grid looks on screen): '.' 7, '#' 0 (wall), '3' 3 (walk only), '4' 4 (no floor),
// '8' '9' 'a' the
// kind-only codes 8, 9, 10, 'S' and 'E' walkable start and end.
inline std::string gridCodes(const std::vector<std::string>& rowsTopFirst, int* start, int* end) {
    std::vector<int> codes(81, 7);
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 9; ++c) {
            const char ch = rowsTopFirst[8 - r][c];
            const int cell = c + r * 9;
            int code = 7;
            if (ch == '#') code = 0;
            if (ch == '3') code = 3;
            if (ch == '4') code = 4;
            if (ch == '8') code = 8;
            if (ch == '9') code = 9;
            if (ch == 'a') code = 10;
            if (ch == 'S') *start = cell, code = 3;
            if (ch == 'E') *end = cell, code = 3;
            codes[cell] = code;
        }
    }
    std::string text;
    for (int i = 0; i < 81; ++i) text += (i ? "|" : "") + std::to_string(codes[i]);
    return text;
}

struct MapPlan {
    std::vector<std::string> grid;
    int breakSeconds = 10;
    int lives = 20;
    std::string stocks = "-1,-1,-1";          // kind 3, 2, 1
    std::vector<int> presets, tags, rewards;  // (cell, value) pairs
};

inline std::string layerRow(const std::vector<int>& pairs) {
    std::vector<int> layer(81, 0);
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) layer[pairs[i]] = pairs[i + 1];
    std::string text;
    for (int i = 0; i < 81; ++i) text += (i ? "|" : "") + std::to_string(layer[i]);
    return text + "\n";
}

inline std::string mapCsv(const MapPlan& m) {
    int start = 0, end = 80;
    const std::string codes = gridCodes(m.grid, &start, &end);
    return codes + "," + std::to_string(m.breakSeconds) + "," + std::to_string(m.lives) + ",5,12,18," +
           std::to_string(start) + "," + std::to_string(end) + "," + m.stocks + "\n" + layerRow(m.presets) +
           layerRow(m.tags) + layerRow(m.rewards);
}

struct WavePlan {
    int hp = 100, speed = 100, size = 100, coins = 10, count = 5, intervalMs = 1500, type = 0;
};

inline std::string wavesCsv(const std::vector<WavePlan>& waves) {
    std::string text = "wave,hp,speed,size,coins,count,interval_ms,type\n";
    int n = 1;
    for (const WavePlan& w : waves) {
        text += std::to_string(n++) + "," + std::to_string(w.hp) + "," + std::to_string(w.speed) + "," +
                std::to_string(w.size) + "," + std::to_string(w.coins) + "," + std::to_string(w.count) + "," +
                std::to_string(w.intervalMs) + "," + std::to_string(w.type) + "\n";
    }
    return text;
}

// The design area as the view's frame, on the shared director fixture; touches are fed in
// through the view by the test.
class StageTest : public ge2d::test::DirectorGLTest {
protected:
    StageTest() : DirectorGLTest(designArea()) {}

    void SetUp() override {
        DirectorGLTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(readText(resDir() + "common.plist").empty())
            << "no game resources in " << resDir() << ": build the target assets first";
        view = glView;
        view->setDesignResolutionSize(kDesignWidth, kDesignHeight, ge2d::ResolutionPolicy::NO_BORDER);
        director->setProjection(ge2d::Director::Projection::_2D);
        ge2d::FileUtils::getInstance()->setSearchPaths({resDir()});
        ge2d::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("common.plist");
        ASSERT_NE(ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName("t0_0.png"), nullptr)
            << "common.plist in " << resDir() << " lacks the tower frames";
        folder = ge2d::test::scratchDir();
        data = GameData::CreateInstance(runFiles);
        GameDataServices& s = services;
        s.readFile = [this](const std::string& name) {
            const auto it = files.find(name);
            if (it != files.end()) return it->second;
            return readText(!name.empty() && name[0] == '/' ? name : resDir() + name);
        };
        s.writablePath = [this] { return folder; };
        s.languageCode = [] { return static_cast<int>(GameLanguage::English); };
        s.messageBox = [this](const std::string& m, const std::string& t, const std::string&,
                              const std::string&,
                              const std::function<void(int)>&) { boxes.push_back(t + ": " + m); };
        s.now = [] { return 1700000000; };
        s.dayOfMonth = [] { return 1; };
        data->SetServices(s);
        data->LoadAll();
        SoundManager::DestroyInstance();
        SoundManager::GetInstance()->SetAudioEngine(&audio);
        SoundManager::GetInstance()->PreloadEffects();
        zuDisplay::DestroyInstance();
    }

    void TearDown() override {
        DirectorGLTest::TearDown();
        ResetPlayLayer();
        ge2d::SpriteFrameCache::destroyInstance();
    }

    // A fresh run of `mapId` on a stage placed, built and running as the in-play screen
    // does it (pre-placed towers, path marks and stock tags included).
    GameStage* makeStage(int mapId, bool linked = true) { return placeStage(mapId, linked, false); }
    // The run of `mapId` the data keeps (SaveRunSnapshot), resumed on a new stage as the
    // in-play screen resumes one: the map built, the stage linked and made the data's, the
    // snapshot loaded, the run started. `resumed` says whether the snapshot loaded (when not,
    // the run starts afresh).
    GameStage* resumeStage(int mapId) { return placeStage(mapId, true, true); }

    GameStage* placeStage(int mapId, bool linked, bool resume) {
        data->SetCurrentMapId(mapId);
        data->ResetRun();
        scene = ge2d::Scene::create();
        stage = GameStage::create();
        stage->setPosition(ge2d::Vec2((kDesignWidth - 702) * 0.5f, kDesignHeight - 702 - 255));
        built = stage->BuildMap(mapId);
        if (linked) {
            stage->SetPlayScreen(&screen);
            stage->SetHud(&screen);
        }
        scene->addChild(stage);
        resumed = false;
        if (built && resume) {
            data->SetCurrentStage(stage, stage);
            resumed = data->LoadRunSnapshot();
        }
        // A map that did not build is left unstarted, as every host leaves it.
        if (built) stage->StartRun(resumed ? GameStage::RunStart::Resumed : GameStage::RunStart::Fresh);
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        director->setNextScene();
        // The tower menu where it rests once it has slid in.
        if (stage->GetTowerMenu()) stage->GetTowerMenu()->setPositionY(-238);
        audio.effects.clear();
        return stage;
    }

    // A map of the test's own under id `mapId`.
    void defineMap(int mapId, const MapPlan& map, const std::vector<WavePlan>& waves) {
        files["map" + std::to_string(mapId) + ".csv"] = mapCsv(map);
        files["wave" + std::to_string(mapId) + ".csv"] = wavesCsv(waves);
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            stage->UpdateStage(kDt);
            director->getScheduler()->update(kDt);
        }
    }
    // Actions and particles only, as while the run is paused.
    void tick(int frames = 1) {
        for (int i = 0; i < frames; ++i) director->getScheduler()->update(kDt);
    }

    // --- touches, world points with y up ---
    void touch(const char* phase, float x, float y) {
        const intptr_t id = 1;
        const float vx = x, vy = kDesignHeight - y;
        const std::string p = phase;
        if (p == "down") view->handleTouchesBegin(1, &id, &vx, &vy);
        if (p == "move") view->handleTouchesMove(1, &id, &vx, &vy);
        if (p == "up") view->handleTouchesEnd(1, &id, &vx, &vy);
        if (p == "cancel") view->handleTouchesCancel(1, &id, &vx, &vy);
    }
    ge2d::Vec2 worldOfCell(int cell) const { return stage->convertToWorldSpace(CellCentreOf(cell)); }
    void tapCell(int cell) {
        const ge2d::Vec2 p = worldOfCell(cell);
        touch("down", p.x, p.y);
        touch("up", p.x, p.y);
    }
    ge2d::Vec2 menuPoint(int kind) const {
        ge2d::Node* mark = stage->GetPressMark(kind);
        return mark->getParent()->convertToWorldSpace(mark->getPosition());
    }
    void pickKind(int kind) {
        const ge2d::Vec2 p = menuPoint(kind);
        touch("down", p.x, p.y);
        touch("up", p.x, p.y);
    }
    // Drags a kind from the menu so that the preview (150 points above the finger) ends on
    // the stage point `to`.
    void dragTo(int kind, const ge2d::Vec2& to) {
        const ge2d::Vec2 from = menuPoint(kind);
        const ge2d::Vec2 end = stage->convertToWorldSpace(ge2d::Vec2(to.x, to.y - 150));
        touch("down", from.x, from.y);
        for (int i = 1; i <= 5; ++i) {
            touch("move", from.x + (end.x - from.x) * i / 5, from.y + (end.y - from.y) * i / 5);
        }
        touch("up", end.x, end.y);
    }
    // Builds directly, as the touch handlers do; true when built.
    bool build(int cell, int kind, int level = 1) {
        bool noWay = false;
        return stage->BuildTower(cell % 9, cell / 9, kind, level, noWay);
    }
    int countChildrenNamed(const std::string& name) const {
        int n = 0;
        for (ge2d::Node* c : stage->getChildren()) n += c->getName() == name;
        return n;
    }

    ge2d::test::OffscreenGLView* view = nullptr;
    ge2d::Scene* scene = nullptr;
    GameStage* stage = nullptr;
    bool built = false;
    bool resumed = false;
    ge2d::files::OwnFiles runFiles;  // the test's run's
    GameData* data = nullptr;
    std::string folder;
    std::map<std::string, std::string> files;
    std::vector<std::string> boxes;
    // The services installed, for a test that installs them again with one changed.
    GameDataServices services;
    EffectLog audio;
    ScreenLog screen;

private:
    static Setup designArea() {
        Setup setup;
        setup.frame = ge2d::Size(kDesignWidth, kDesignHeight);
        setup.gpuInfo = true;
        setup.projection2D = false;  // after the design resolution
        return setup;
    }
};

}  // namespace stage_test
