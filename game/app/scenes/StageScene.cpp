/*
 * Sets up one run of a map and steps it frame by frame until it ends. makeStageScene loads the
 * game data, builds the map and links stage, screen node and GameData to one another before it
 * starts the run. After that the screen node's update drives the stage. DoGameOver sets the flag
 * that stops the stepping and makes IsPaused answer true.
 */
#include "game/app/scenes/StageScene.h"

#include <new>

#include "core/base/Log.h"
#include "director/Director.h"
#include "game/app/AppDelegate.h"
#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/display/zuDisplay.h"
#include "game/rules/Waves.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/SpriteFrameCache.h"

namespace kolva {

using namespace ge2d;

namespace {

constexpr float kMenuRestY = -238;
constexpr float kGridTopMargin = 255;

// Steps the stage every frame until the run ends, and logs the end once.
class BareStageScreen : public Node, public StagePlayScreen {
public:
    static BareStageScreen* create(GameStage* stage) {
        auto* screen = new (std::nothrow) BareStageScreen();
        if (!screen) return nullptr;
        screen->init();
        screen->_stage = stage;
        screen->autorelease();
        return screen;
    }

    // There is no other pause here: only a finished run counts as paused.
    bool IsPaused() const override { return _over; }

    void DoGameOver() override {
        if (_over) return;
        _over = true;
        const PassStage_s& run = GameData::GetInstance()->GetRunState();
        logMessage("STAGE: run over: map %d, wave %d of %d, %d lives, %d run coins, %s",
                   GameData::GetInstance()->GetCurrentMapId(), run.waveIndex,
                   GameData::GetInstance()->GetWaveCount(), run.lives, run.runCoins,
                   RunWon(run.lives, run.thresholds[0]) ? "won" : "lost");
    }

    void onEnter() override {
        Node::onEnter();
        scheduleUpdate();
    }

    void update(float dt) override {
        if (!_over && _stage) _stage->UpdateStage(dt);
    }

private:
    GameStage* _stage = nullptr;
    bool _over = false;
};

}  // namespace

Scene* makeStageScene(int mapId) {
    // The game's data and art live in the resource pack, mounted as the game's launch does it.
    AppDelegate::MountResources();
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("common.plist");

    GameData* data = GameData::GetInstance();
    data->LoadAll();
    data->SetCurrentMapId(mapId);
    // The reset comes before BuildMap because GameData::LoadMap writes the map's lives, thresholds
    // and stock into the run state, which a later reset could lose.
    data->ResetRun();

    Scene* scene = Scene::create();
    if (!scene) return nullptr;
    zuDisplay* display = zuDisplay::GetInstance();
    scene->addChildWithZOrder(LayerColor::createWithColor(display->GetBackgroundColor()), -2);

    GameStage* stage = GameStage::create();
    const Size visible = Director::getInstance()->getVisibleSize();
    // The width left over is split evenly between both sides; vertically, the grid's top edge lies
    // kGridTopMargin below the top of the visible area.
    stage->setPosition(Vec2((visible.width - GameStage::kColumns * GameStage::kCellSize) * 0.5f,
                            visible.height - GameStage::kRows * GameStage::kCellSize - kGridTopMargin));
    if (!stage->BuildMap(mapId)) {
        logMessage("STAGE: cannot start map %d", mapId);
        return nullptr;
    }
    BareStageScreen* screen = BareStageScreen::create(stage);
    // Both links are made before StartRun, so whatever the start looks up through GameData or the
    // play screen is already in place.
    data->SetCurrentStage(stage, stage);
    stage->SetPlayScreen(screen);
    scene->addChild(screen);
    scene->addChildWithZOrder(stage, 0);
    stage->StartRun(GameStage::RunStart::Fresh);
    // The tower menu where it rests once it has slid in.
    if (Node* menu = stage->GetTowerMenu()) menu->setPositionY(kMenuRestY);
    logMessage("STAGE: map %d, %d waves, %d lives", mapId, data->GetWaveCount(), data->GetRunState().lives);
    return scene;
}

}  // namespace kolva
