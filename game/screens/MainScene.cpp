/*
 * Builds the main menu as a scene of its own and keeps shapes drifting up behind it. Creating it
 * ends any earlier run: the stage and game pointers are cleared and the run snapshot is removed.
 * The buttons open the other screens through ScreenRoutes, which may give null, or start the daily
 * map, which stays shut until endless play is unlocked. The frame update moves the shapes and,
 * once a period, sends one more up from the bottom, using an old one again where it can.
 */
#include "game/screens/MainScene.h"

#include <algorithm>

#include "core/base/Log.h"
#include "core/util/Utils.h"
#include "director/Director.h"
#include "game/data/GameData.h"
#include "game/display/SoundManager.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/Level1Guide.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/zuAgent.h"
#include "game/screens/ShellServices.h"
#include "renderer/GLProgramState.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionEase.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"

using namespace ge2d;

namespace {

constexpr float kSpawnPeriod = 1.5f;

float Draw01() {
    return ShellServices::Get().uniform();
}

// Scale 0, then a pop to full size after `delay`.
void PopIn(Node* node, float delay) {
    node->setScale(0);
    node->runAction(Sequence::create(DelayTime::create(delay), ScaleTo::create(0.1f, 1.0f),
                                     ScaleTo::create(0.05f, 0.9f), DelayTime::create(0.05f),
                                     ScaleTo::create(0.05f, 1.0f), nullptr));
}

}  // namespace

MainScene* MainScene::create(bool showLevelList) {
    MainScene* scene = new (std::nothrow) MainScene();
    if (scene && scene->init(showLevelList)) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

MainScene::~MainScene() = default;

bool MainScene::init(bool showLevelList) {
    Node::init();
    // Must be set before InitUIEx, which reads it to decide whether the title makes a sound.
    m_showLevelList = showLevelList;
    GameData* data = GameData::GetInstance();
    data->SetCurrentStage(nullptr, nullptr);
    zuAgent::SetCurrentGame(nullptr);
    data->RemoveRunSnapshot();

    zuDisplay* display = zuDisplay::GetInstance();
    m_scene = Scene::create();
    // The menu's own coordinates start at the screen's centre, while the floater layer keeps the
    // scene's corner origin.
    setPosition(Vec2(display->GetCenterX(), display->GetCenterY()));
    m_scene->addChild(LayerColor::createWithColor(display->GetBackgroundColor()));
    // Order of adding is order of drawing: background, floaters, then the menu on top.
    m_floaterLayer = Node::create();
    m_scene->addChild(m_floaterLayer);
    m_scene->addChild(this);
    InitUIEx();
    data->RemoveRunSnapshot();
    SoundManager::GetInstance()->PlayMusic("101.mp3");
    scheduleUpdate();
    if (showLevelList) {
        if (Node* list = ScreenRoutes::Get().MakeLevelList()) addChild(list);
    }
    zuDisplay::OnBackKey(this, [] {
        logMessage("MENU: back");
        zuAgent::OnMainMenuBack();
    });
    return true;
}

void MainScene::onExit() {
    Node::onExit();
}

void MainScene::InitUIEx() {
    GameData* data = GameData::GetInstance();
    Sprite* title = NewFrameSprite("game_title.png");
    title->setPosition(Vec2(0, 550));
    addChild(title);
    // Copied into the callback below by value, since that runs after this function has returned.
    // With the level list opening over the menu, the title drops in silently.
    const bool quiet = m_showLevelList;
    title->runAction(Sequence::create(EaseOut::create(MoveTo::create(0.1f, Vec2(0, 300)), 4),
                                      CallFunc::create([quiet] {
                                          if (!quiet) SoundManager::GetInstance()->PlayEffect(effect::Title);
                                      }),
                                      MoveTo::create(0.04f, Vec2(0, 312)), DelayTime::create(0.05f),
                                      MoveTo::create(0.04f, Vec2(0, 300)), nullptr));

    // One menu button: its picture, place, wait before the pop, and action. The pop takes 0.25
    // seconds after the wait, so the daily button is at full size after 0.65.
    struct Row {
        const char* frame;
        Vec2 at;
        float delay;
        std::function<void()> action;
    };
    const Row rows[] = {
        {"start_0.png", Vec2(0, -247), 0.4f, [this] { OnDaily(); }},
        {"level_mode.png", Vec2(0, -60), 0.25f,
         [this] {
             if (Node* list = ScreenRoutes::Get().MakeLevelList()) addChild(list);
         }},
        {"main_upgrade.png", Vec2(110, -450), 0.5f,
         [this] {
             if (Node* upgrades = ScreenRoutes::Get().MakeUpgradeScreen()) addChild(upgrades);
         }},
        {"main_community.png", Vec2(-105, -450), 0.5f, [] { zuAgent::OpenCommunity(); }},
    };
    for (int i = 0; i < 4; ++i) {
        zuButton* button = zuButton::create(rows[i].frame, rows[i].action);
        button->pressMode = 1;
        button->setPosition(rows[i].at);
        addChild(button);
        PopIn(button, rows[i].delay);
        m_buttons[i] = button;
    }
    // Grey is only a look: the button still takes taps, and OnDaily answers them with a tip.
    if (!data->IsEndlessUnlocked() && GetDailyButton()->GetSprite())
        GetDailyButton()->GetSprite()->setGLProgramState(
            GLProgramState::getOrCreateWithGLProgramName("ShaderUIGrayScale"));
    if (data->IsUnlockTipDue()) {
        // While the unlock tip is due, only the daily button (index 0) works. The finger is its
        // child, so it is placed from the button's centre and grows with the button's pop.
        for (int i = 1; i < 4; ++i) m_buttons[i]->enabled = false;
        Sprite* finger = Level1Guide::NewFinger(0);
        finger->setPosition(Vec2(10, -60));
        GetDailyButton()->addChild(finger);
    }
}

void MainScene::OnDaily() {
    GameData* data = GameData::GetInstance();
    if (!data->IsEndlessUnlocked()) {
        // It rises between the LEVELS button (its top 10 points above the centre) and the
        // logo, clear of both.
        Node* tip = zuDisplay::GetInstance()->NewTipNode(data->GetText("tip_unless"));
        tip->setPosition(Vec2(0, 47));
        addChild(tip);
        return;
    }
    // Ends the finger lesson, so the next menu has all its buttons working. The map id must be set
    // before the start, which reads it. No ticket is spent on this way in.
    data->ClearUnlockTip();
    data->SetCurrentMapId(data->dailyMapId);
    ScreenRoutes::Get().StartCurrentMap();
}

void MainScene::update(float dt) {
    for (Floater& f : m_floaters) {
        f.sprite->setPosition(f.sprite->getPosition() + Vec2(f.vx * dt, f.vy * dt));
        f.sprite->setRotation(f.sprite->getRotation() + 8 * dt);
    }
    m_spawnTimer -= dt;
    if (m_spawnTimer > 0) return;
    // Set to the full period, not added to, so one very long frame sends up one shape and not
    // several.
    m_spawnTimer = kSpawnPeriod;
    const Size visible = Director::getInstance()->getVisibleSize();
    for (Floater& f : m_floaters) {
        // A shape more than 20 points above the view is sent up again with a new course, and the
        // return limits this to one per period. Reuse keeps the number of sprites bounded: in a
        // view 1280 high, the slowest climb (20 points a second) takes 65 seconds, so about 44 are
        // enough.
        if (f.sprite->getPositionY() <= visible.height + 20) continue;
        f.vx = Draw01() * 20 - 10;
        f.vy = Draw01() * 60 + 20;
        f.sprite->setPosition(Vec2(visible.width * Draw01(), 0));
        f.sprite->setVisible(true);
        return;
    }
    static const char* const kShapes[] = {"p0.png", "p1.png", "p2.png", "p3.png", "p4.png"};
    // A draw of 0.5 gives shape 2. The limit of 4 matters if the draw is exactly 1, which would
    // give 5, past the end of the table.
    const int pick = std::min(4, static_cast<int>(Draw01() * 5));
    Sprite* sprite = NewFrameSprite(kShapes[pick]);
    sprite->setPosition(Vec2(visible.width * Draw01(), 0));
    m_floaterLayer->addChild(sprite);
    // Sideways speed lies between -10 and 10 and upward speed between 20 and 80 points a second,
    // so every shape leaves at the top in the end.
    const float vx = Draw01() * 20 - 10;
    const float vy = Draw01() * 60 + 20;
    // The list holds plain pointers; the floater layer keeps the sprites alive, so none may be
    // removed there without leaving this list too.
    m_floaters.push_back({sprite, vx, vy});
}
