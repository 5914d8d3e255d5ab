/*
 * Builds the play screen for the current map, drives its stage every frame and settles the run
 * once. init puts stage and HUD into a new scene, starts a fresh or a restored run and wires the
 * HUD's buttons back to this object. update advances the stage only while no owner holds a pause.
 * DoGameOver freezes the run, waits a moment, then either offers a relive or calls FinishRun;
 * Relive undoes the freeze, while FinishRun pays out, saves and closes the run for good. The
 * screen also moves the background floaters and renders the map picture for sharing.
 */
#include "game/screens/zuGame.h"

#include <cmath>

#include "core/base/Log.h"
#include "core/util/Utils.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/stage/GameStage.h"
#include "game/display/SoundManager.h"
#include "game/stage/Tower.h"
#include "game/display/zuDisplay.h"
#include "game/rules/Waves.h"
#include "game/screens/Hud.h"
#include "game/screens/Level1Guide.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/TowerRange.h"
#include "game/screens/zuAgent.h"
#include "game/screens/ShellServices.h"
#include "scene/Layer.h"
#include "scene/RenderTexture.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"

using namespace ge2d;

namespace {

constexpr float kStageTopMargin = 255;
constexpr float kBannerTopMargin = 190;
constexpr float kGameOverDelay = 1.2f;
constexpr float kReadyGoSeconds = 2.3f;
constexpr float kFloaterPeriod = 1.2f;
// The desktop shows no advert banner: the stage keeps its place below the top margin.
constexpr int kNoBanner = 0;

// A uniform number in [0, 1) from the shell's random source.
float Uniform() {
    return ShellServices::Get().uniform();
}

// One line per pause and resume with the stage's state, so a replay can show that a paused
// run stood still.
void LogStageState(const char* what, const GameStage* stage) {
    logMessage("GAME: %s, stage state %016llx", what, static_cast<unsigned long long>(stage->StateHash()));
}

}  // namespace

zuGame* zuGame::create() {
    zuGame* game = new (std::nothrow) zuGame();
    // Only a finished screen goes to the autorelease pool; one whose init fails is deleted by hand
    // below, so the two must not both happen.
    if (game && game->init()) {
        game->autorelease();
        return game;
    }
    delete game;
    return nullptr;
}

zuGame::~zuGame() {
    // Rewards and shares that arrive after the screen is gone must not reach it.
    if (zuAgent::GetCurrentGame() == this) zuAgent::SetCurrentGame(nullptr);
    // Balances the retain in RenderShareImage; the board exists only if a picture was rendered.
    if (m_shareBoard) m_shareBoard->release();
}

// Fails only when the base node or the map fails, and both come before the stage is given to
// GameData or the screen to zuAgent.
bool zuGame::init() {
    if (!Node::init()) return false;
    GameData* data = GameData::GetInstance();
    zuDisplay* display = zuDisplay::GetInstance();
    const Size visible = Director::getInstance()->getVisibleSize();
    const int mapId = data->GetCurrentMapId();
    const bool level = mapId < gamedefaults::kDailyMapBase;

    // Must come before LoadRunSnapshot, or it would wipe the run just restored.
    data->ResetRun();
    m_scene = Scene::create();
    m_scene->addChild(this);
    addChildWithZOrder(LayerColor::createWithColor(display->GetBackgroundColor()), -2);

    m_stage = GameStage::create();
    const float gridW = GameStage::kColumns * GameStage::kCellSize,
                gridH = GameStage::kRows * GameStage::kCellSize;
    // Centres the grid across the screen and leaves kStageTopMargin above it; y is the grid's
    // lower edge.
    m_stage->setPosition(Vec2((visible.width - gridW) * 0.5f, visible.height - gridH - kStageTopMargin));
    // A map that does not load is logged by the stage; the screen is not made and its
    // opener says the run cannot start.
    if (!m_stage->BuildMap(mapId)) {
        removeFromParent();  // create() deletes a screen that fails; its scene must let go
        return false;
    }
    data->SetCurrentStage(m_stage, m_stage);
    m_stage->SetPlayScreen(this);
    m_stage->SetTowerPanelMaker(&TowerRange::Make);
    m_stage->SetGuideMaker(&Level1Guide::Make);
    addChildWithZOrder(m_stage, 0);

    // A restored run was already reported as started, so the start report and the guide are for
    // fresh runs only.
    m_resumed = data->LoadRunSnapshot();
    if (!m_resumed) {
        zuAgent::OnLevelStart(mapId);
        m_stage->StartGuide(mapId);
    }
    m_stage->StartRun(m_resumed ? GameStage::RunStart::Resumed : GameStage::RunStart::Fresh);

    m_hud = Hud::create();
    m_hud->setPosition(Vec2(display->GetCenterX(), display->GetCenterY()));
    WireHud();
    addChildWithZOrder(m_hud, 10);
    // The stage gets its HUD only here, so BuildMap and StartRun have run before this screen
    // handed it one.
    m_stage->SetHud(m_hud);

    zuAgent::SetCurrentGame(this);
    if (level) SetAdBanner(kNoBanner, true);

    if (m_resumed) {
        m_hud->ShowTopPanel();
        m_stage->OnAdBannerChange(false, false);
        // A restored run waits under the pause menu. The resume button releases this hold, just as
        // after an ordinary pause.
        HoldPause(kPauseMenu);
        m_hud->ShowPauseMenu(m_bannerMode != 0);
        LogStageState("resumed paused", m_stage);
    } else if (level) {
        m_hud->ShowReadyGo();
        GameStage* stage = m_stage;
        stage->setVisible(false);
        // The action runs on the stage whose pointer it captures, so it does not outlive it. Only
        // the drawing is delayed: no pause hold is taken here.
        stage->runAction(Sequence::create(DelayTime::create(kReadyGoSeconds),
                                          CallFunc::create([stage] { stage->setVisible(true); }), nullptr));
    } else {
        m_hud->ShowEndlessReady();
    }
    scheduleUpdate();
    SoundManager::GetInstance()->PlayMusic(gamedefaults::kMusicFile);
    return true;
}

void zuGame::WireHud() {
    m_hud->pauseCallback = [this] {
        // Resume releases a single hold, so a second pause request must not add one; with two, the
        // run would stay frozen after the player resumes.
        if (GetPauseHolds(kPauseMenu) == 0) HoldPause(kPauseMenu);
        m_hud->ShowPauseMenu(m_bannerMode != 0);
        LogStageState("paused", m_stage);
    };
    m_hud->resumeCallback = [this] {
        ReleasePause(kPauseMenu);
        m_hud->OnResume();
        LogStageState("playing again", m_stage);
    };
    // Only starts the advert. The relive itself depends on the outcome, which reaches zuAgent
    // later.
    m_hud->reliveCallback = [] { zuAgent::ShowVideoAd(adslot::Relive); };
    m_hud->giveUpCallback = [this] { FinishRun(); };
    m_hud->helpCallback = [this] {
        Node* help = ScreenRoutes::Get().MakeHelp([this] { ReleasePause(kPauseHelp); });
        // Without a help screen nothing would ever release the hold, so none is taken.
        if (!help) return;
        m_scene->addChildWithZOrder(help, 100);
        HoldPause(kPauseHelp);
    };
    m_hud->startCallback = [this] {
        if (Node* menu = m_stage->GetTowerMenu())
            menu->runAction(MoveTo::create(0.3f, Vec2(menu->getPositionX(), -238)));
    };
}

void zuGame::onExit() {
    Node::onExit();
}

void zuGame::update(float dt) {
    // Runs before the pause test, so the background keeps drifting while the stage stands still.
    UpdateFloaters(dt);
    if (!IsPaused()) m_stage->UpdateStage(dt);
}

bool zuGame::IsPaused() const {
    // Each owner has its own count and one above zero is enough. With the menu and help both
    // holding, closing help still leaves the run paused.
    for (int holds : m_pauseHolds)
        if (holds > 0) return true;
    return false;
}

void zuGame::HoldPause(PauseOwner owner) {
    ++m_pauseHolds[owner];
}

void zuGame::ReleasePause(PauseOwner owner) {
    // A release without a hold is ignored; a negative count would swallow that owner's next hold.
    if (m_pauseHolds[owner] > 0) --m_pauseHolds[owner];
}

void zuGame::DoGameOver() {
    // Repeated calls during the delay or after settling are dropped, so one game over takes one
    // hold and starts one timer.
    if (m_gameOverPending || m_settled) return;
    m_gameOverPending = true;
    // Relive gives this hold back. FinishRun does not, so the stage stays still behind the result.
    HoldPause(kPauseGameOver);
    m_hud->SetCoverTouch(true);
    runAction(Sequence::create(DelayTime::create(kGameOverDelay), CallFunc::create([this] {
                                   GameData* data = GameData::GetInstance();
                                   // A relive is offered only on a daily map, while the run still
                                   // allows one and an advert can be shown; otherwise the run ends
                                   // at once.
                                   if (data->IsDailyMap() && data->CanRelive() &&
                                       zuAgent::CanShowVideoAd(adslot::Relive))
                                       m_hud->ShowRelive();
                                   else
                                       FinishRun();
                               }),
                               nullptr));
}

void zuGame::FinishRun() {
    // Once per run: the relive panel's buttons, the back key and a failed advert may all
    // ask for it.
    if (m_settled) return;
    m_settled = true;
    m_hud->RemoveReliveNode();
    GameData* data = GameData::GetInstance();
    // Called before the payout below, so GameData still holds the earlier best score and coin
    // total at this point.
    m_hud->ShowGameResult();
    if (!data->IsDailyMap()) {
        data->SaveLevelResult();
    } else {
        const int runCoins = data->GetRunState().runCoins;
        if (runCoins > data->GetBestScore()) data->SetBestScore(runCoins);
        // A tenth of the run's coins is paid, rounded down: 259 gives 25, and fewer than 10 give
        // nothing.
        data->AddCoins(static_cast<int>(runCoins * 0.1));
        zuAgent::ReportScore(runCoins);
        if (data->IsUnrated()) {
            data->CountUnratedDailyRun();
            // Equality prompts on the run that brings the count to the threshold, not on runs that
            // find it already above.
            if (data->GetUnratedDailyRuns() == gamedefaults::kRatePromptDailyRuns) data->ShowRatePrompt();
        }
    }
    // Comes after both branches so that one save covers the result, the coins and the rating
    // count.
    data->SaveProfile();
    const PassStage_s& run = data->GetRunState();
    logMessage("GAME: run over: map %d, wave %d, %d lives, %d run coins, %d relives, %s; %d coins, best %d",
               data->GetCurrentMapId(), run.waveIndex, run.lives, run.runCoins, run.relives,
               RunWon(run.lives, run.thresholds[0]) ? "won" : "lost", data->GetCoins(), data->GetBestScore());
}

void zuGame::Relive() {
    // A reward that arrives after the run was settled must not revive it, since its coins are
    // already paid.
    if (m_settled) return;
    // Undoes what DoGameOver set: the pending flag, the hold and the touch cover. A flag left set
    // would make the next game over go unnoticed.
    m_gameOverPending = false;
    ReleasePause(kPauseGameOver);
    m_hud->SetCoverTouch(false);
    m_hud->RemoveReliveNode();
    GameData::GetInstance()->Relive();
    m_stage->Relive();
    logMessage("GAME: relive %d", GameData::GetInstance()->GetRunState().relives);
}

void zuGame::SetAdBanner(int mode, bool animate) {
    // The set flag lets the first call through even if the mode equals the stored one, so stage
    // and HUD are placed at least once.
    if (mode == m_bannerMode && m_bannerSet) return;
    m_bannerMode = static_cast<uint8_t>(mode);
    m_bannerSet = 1;
    const float gridH = GameStage::kRows * GameStage::kCellSize;
    const float visibleH = Director::getInstance()->getVisibleSize().height;
    // The margins are 190 with a banner and 255 without, so a banner moves the stage 65 units up.
    m_stage->setPositionY(visibleH - gridH - (mode ? kBannerTopMargin : kStageTopMargin));
    m_stage->OnAdBannerChange(mode != 0, animate);
    m_hud->OnAdBannerChange(mode != 0);
}

void zuGame::UpdateFloaters(float dt) {
    for (Floater& f : m_floaters) {
        f.sprite->setPosition(f.sprite->getPosition() + Vec2(f.vx * dt, f.vy * dt));
        f.sprite->setRotation(f.sprite->getRotation() + 8 * dt);
    }
    m_floaterCountdown -= dt;
    if (m_floaterCountdown > 0) return;
    // Set to the full period rather than added to, so a long frame still brings in a single
    // floater.
    m_floaterCountdown = kFloaterPeriod;
    const Size visible = Director::getInstance()->getVisibleSize();
    for (Floater& f : m_floaters) {
        // Reuses the first floater more than 20 units above the top edge. A new sprite is made
        // only when none has left, which keeps their number small.
        if (f.sprite->getPositionY() <= visible.height + 20) continue;
        f.vx = Uniform() * 20 - 10;
        // Between 20 and 80 units a second and never zero or downward, so every floater leaves at
        // the top in time and can be reused.
        f.vy = Uniform() * 60 + 20;
        f.sprite->setPosition(Vec2(visible.width * Uniform(), 0));
        f.sprite->setVisible(true);
        return;
    }
    static const char* const kShapes[] = {"p0.png", "p1.png", "p2.png", "p3.png", "p4.png"};
    // A draw of 0.5 gives 2, "p2.png". The cap keeps the index inside the table even if the source
    // returned exactly 1.
    const int pick = std::min(4, static_cast<int>(Uniform() * 5));
    Sprite* sprite = NewFrameSprite(kShapes[pick]);
    sprite->setPosition(Vec2(visible.width * Uniform(), 0));
    // Lies above the background colour at -2 and below the stage at 0.
    addChildWithZOrder(sprite, -1);
    const float vx = Uniform() * 20 - 10;
    const float vy = Uniform() * 60 + 20;
    // The plain pointer stays good because the sprite is a child of this screen and is moved back
    // to the bottom instead of being removed.
    m_floaters.push_back({sprite, vx, vy});
}

RenderTexture* zuGame::RenderShareImage() {
    if (m_shareImageMade) return nullptr;
    // Set before the work starts, so a failed attempt is not repeated either; later calls return
    // null.
    m_shareImageMade = true;
    GLView* view = Director::getInstance()->getOpenGLView();
    // The view's scale can shrink the board but not enlarge it, and without a view it stays at
    // full size.
    const float sx = view ? std::min(1.0f, view->getScaleX()) : 1.0f;
    const float sy = view ? std::min(1.0f, view->getScaleY()) : 1.0f;
    const float gridW = GameStage::kColumns * GameStage::kCellSize;

    Node* board = Node::create();
    // Centres the scaled grid in the 720 wide picture. A smaller vertical scale raises the board:
    // with the stage at 300 and a scale of 0.8, y is 260 * 1.2 = 312.
    board->setPosition(Vec2((720 - sx * gridW) * 0.5f, (m_stage->getPositionY() - 40) * (2 - sy)));
    board->setScaleXY(sx, sy);
    m_stage->DrawTiles(board, false);
    const int start = m_stage->GetStartCell(), end = m_stage->GetEndCell();
    auto cellCentre = [](int cell) { return CellCentreOf(cell); };
    Sprite* startMark = NewFrameSprite("start.png");
    startMark->setPosition(cellCentre(start));
    board->addChild(startMark);
    Sprite* endMark = NewFrameSprite("end.png");
    endMark->setPosition(cellCentre(end));
    board->addChild(endMark);
    for (const auto& entry : m_stage->GetTowers()) {
        const Tower* tower = entry.second;
        // Kinds and levels count from 1 but the picture names from 0, so kind 1 at level 2 is
        // "t0_1.png".
        Sprite* image = NewFrameSprite("t" + std::to_string(tower->GetKind() - 1) + "_" +
                                       std::to_string(tower->GetLevel() - 1) + ".png");
        image->setPosition(tower->getPosition());
        board->addChild(image);
    }
    Sprite* title = NewFrameSprite("game_title.png");
    title->setScale(0.58f);
    title->setPosition(Vec2(355, -145));
    board->addChild(title);
    if (GameLanguageOf(zuDisplay::GetInstance()->GetLanguageCode()) == GameLanguage::Simplified) {
        // Moves the title left to make room for the code picture beside it; both sit below the
        // board's origin.
        title->setPosition(Vec2(180, -145));
        Sprite* code = NewFrameSprite("qr_code.png");
        code->setPosition(Vec2(520, -150));
        board->addChild(code);
    }
    RenderTexture* texture = RenderTexture::create(720, 1020, Texture2D::PixelFormat::RGBA8888);
    if (!texture) {
        logMessage("GAME: no render texture for the share image");
        return nullptr;
    }
    texture->beginWithClearColor(1, 1, 245.0f / 255.0f, 1);
    board->visit(Director::getInstance()->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    texture->end();
    // The board has no parent, so this reference keeps it alive past the autorelease pool until
    // the destructor. When no texture could be made the pool simply frees it.
    board->retain();
    m_shareBoard = board;
    return texture;
}
