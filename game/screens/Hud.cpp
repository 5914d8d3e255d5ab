// Hud: the top panel and its labels, the tower-info panel, the flying stock bonus, the pause
// menu, the touch cover, the banner layout, the back key and what leaving the screen reports.

#include "game/screens/Hud.h"

#include <cstdio>

#include "core/base/Log.h"
#include "director/Director.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/stage/Tower.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuGame.h"
#include "game/rules/GameTypes.h"
#include "scene/Layer.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"
#include "scene/actions/ActionEase.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventKeyboard.h"
#include "scene/events/EventListenerKeyboard.h"
#include "scene/events/EventListenerTouch.h"
#include "text/Label.h"

using namespace ge2d;

namespace {

// Alpha 0: the pause cover and the touch cover both start invisible and fade to 140 of 255.
const Color4B kCoverColour(245, 245, 235, 0);
// The HUD whose label the run-state callback refreshes; it is cleared only by that HUD.
Hud* s_runStateOwner = nullptr;

// The format must take exactly one int. Text beyond 63 characters is cut off.
std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "<text><n>", with " +<p>%" when the upgrade adds more than a hundred-thousandth.
std::string BonusLine(const std::string& text, int value, bool hasBonus, float fraction) {
    // The percentage is cut to a whole number, not rounded: a value of 12 with 0.256 ends in "12
    // +25%", and 0.005 gives " +0%".
    std::string line = text + std::to_string(value);
    if (hasBonus && fraction > 0.00001f)
        line += " +" + std::to_string(static_cast<int>(fraction * 100.0f)) + "%";
    return line;
}

}  // namespace

Hud* Hud::create() {
    Hud* hud = new (std::nothrow) Hud();
    if (hud && hud->init()) {
        hud->autorelease();
        return hud;
    }
    delete hud;
    return nullptr;
}

Hud::~Hud() {
    pauseCallback = resumeCallback = reliveCallback = giveUpCallback = helpCallback = startCallback = nullptr;
    // A newer HUD may have taken over the mark already, so it is cleared only when it still points
    // here.
    if (s_runStateOwner == this) s_runStateOwner = nullptr;
}

// init creates its labels by this answer and UpdateWaveLabel picks them by it, so the current map
// must stay of the same kind while the HUD is in use: m_waveLabel exists only on a daily map.
bool Hud::IsLevelMap() const {
    return GameData::GetInstance()->GetCurrentMapId() < gamedefaults::kDailyMapBase;
}

float Hud::Cx() const {
    return zuDisplay::GetInstance()->GetCenterX();
}

float Hud::Cy() const {
    return zuDisplay::GetInstance()->GetCenterY();
}

bool Hud::init() {
    if (!Node::init()) return false;
    GameData* data = GameData::GetInstance();
    zuDisplay* display = zuDisplay::GetInstance();
    const float cy = Cy();
    const bool level = IsLevelMap();

    m_top = Node::create();
    // The centre is the origin, so cy is the top edge: the panel waits 70 above it, out of sight.
    // On a level map it slides to 68 below the edge after 2.3 s; on a daily map it stays until
    // ShowTopPanel.
    m_top->setPosition(Vec2(0, cy + 70));
    addChild(m_top);
    if (level) {
        m_top->runAction(
            Sequence::create(DelayTime::create(2.3f), MoveTo::create(0.3f, Vec2(0, cy - 68)), nullptr));
    }
    m_top->addChild(NewFrameSprite("top_panel.png"));
    // The callback is looked up at the tap, not here, so the screen can fill it after create() has
    // returned.
    zuButton* pause = zuButton::create("pause_1.png", [this] {
        if (pauseCallback) pauseCallback();
    });
    pause->setPosition(Vec2(-315, 0));
    pause->pressMode = 2;
    m_top->addChild(pause);
    zuButton* help = zuButton::create("guide.png", [this] {
        if (helpCallback) helpCallback();
    });
    help->setPosition(Vec2(315, 0));
    help->pressMode = 2;
    m_top->addChild(help);

    Sprite* plate = NewFrameSprite("top_panel_0.png");
    m_top->addChild(plate);
    // A level map has one label, m_mainLabel, for the wave. A daily map has two: m_waveLabel on
    // the raised plate and m_mainLabel below it for the run's coins.
    if (level) {
        plate->setScale(1.2f);
        m_mainLabel = display->NewLabel("0", 42);
        m_top->addChild(m_mainLabel);
    } else {
        plate->setPosition(Vec2(0, 38));
        m_waveLabel = display->NewLabel("WAVE:999", 30);
        m_waveLabel->setPosition(Vec2(0, 38));
        m_top->addChild(m_waveLabel);
        m_mainLabel = display->NewLabel("0", 60);
        // The run's score lies on the bar's cream, not on the plate: dark, to be read.
        m_mainLabel->setTextColor(zuDisplay::kInk);
        m_mainLabel->setPosition(Vec2(0, -22));
        m_top->addChild(m_mainLabel);

        m_bestTag = NewFrameSprite("best_score_tag.png");
        m_bestTag->setPosition(Vec2(-110, cy - 190));
        m_bestLabel = display->NewLabel(Format("%d", data->GetBestScore()), 35);
        m_bestLabel->setTextColor(Color4B(200, 200, 200, 255));
        m_bestLabel->setPosition(Vec2(0, cy - 190));
        for (Node* n : {static_cast<Node*>(m_bestTag), static_cast<Node*>(m_bestLabel)}) {
            // Both start transparent, so nothing shows during the 2.3 s before the fade.
            n->setOpacity(0);
            addChild(n);
            n->runAction(Sequence::create(DelayTime::create(2.3f), FadeIn::create(0.3f), nullptr));
        }
    }

    m_infoPanel = NewFrameSprite("info_bottom.png");
    m_infoPanel->setPosition(Vec2(0, cy - 1035));
    m_infoPanel->setVisible(false);
    addChild(m_infoPanel);

    // Replaces the placeholder texts. It must come after the labels are made, because it writes to
    // them without a check.
    UpdateWaveLabel();

    // The callback holds a plain pointer to this HUD, so onExit has to take it back before the HUD
    // goes away. The owner mark tells onExit whether the callback is still its own.
    data->SetRunStateCallback([this](PassStage_s*) { UpdateWaveLabel(); });
    s_runStateOwner = this;
    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](EventKeyboard::KeyCode key, Event* event) {
        OnKeyPressed(static_cast<int>(key), event);
    };
    // The listener is tied to this node and so shares its place in the scene and its lifetime.
    getEventDispatcher()->addListenerWithSceneGraphPriority(keys, this);
    return true;
}

void Hud::UpdateWaveLabel() {
    GameData* data = GameData::GetInstance();
    const PassStage_s& run = data->GetRunState();
    if (IsLevelMap()) {
        // Wave 3 of 20 gives "3/20" followed directly by the text of "wave_1".
        m_mainLabel->setString(std::to_string(run.waveIndex) + "/" + std::to_string(data->GetWaveCount()) +
                               data->GetText("wave_1"));
        return;
    }
    m_waveLabel->setString(data->GetText("wave") + " " + std::to_string(run.waveIndex));
    // The callback may come for changes other than coins; the label bounces only when the coins
    // differ. The last value starts at 0, like the label, so a fresh run begins without a bounce.
    if (run.runCoins == m_lastRunCoins) return;
    m_lastRunCoins = run.runCoins;
    m_mainLabel->setString(Format("%d", run.runCoins));
    // A second change may arrive during the bounce. Stopping it and going back to scale 1 keeps
    // the label from growing out of a half-finished one.
    m_mainLabel->stopAllActions();
    m_mainLabel->setScale(1.0f);
    m_mainLabel->runAction(
        Sequence::create(ScaleTo::create(0.05f, 1.2f), ScaleTo::create(0.1f, 1.0f), nullptr));
}

void Hud::ShowTopPanel() {
    m_top->runAction(MoveTo::create(0.3f, Vec2(0, Cy() - 68)));
}

// Returns null for a number outside 0 to 3, and for the four labels too until ShowTowerInfo has
// run once.
Label* Hud::GetInfoLabel(int which) const {
    switch (which) {
        case 0:
            return m_infoLevel;
        case 1:
            return m_infoAttack;
        case 2:
            return m_infoRange;
        case 3:
            return m_infoText;
        default:
            return nullptr;
    }
}

// Fills the panel for one tower, which must not be null. The panel stays up until HideTowerInfo.
void Hud::ShowTowerInfo(Tower* tower) {
    GameData* data = GameData::GetInstance();
    zuDisplay* display = zuDisplay::GetInstance();
    m_infoPanel->setVisible(true);
    // The labels and the picture are made at the first call and reused afterwards; m_infoLevel
    // stands for all five.
    if (!m_infoLevel) {
        m_infoLevel = display->NewLabel("", 22);
        m_infoLevel->setAnchorPoint(Vec2(0, 0.5f));
        m_infoLevel->setPosition(Vec2(110, 70));
        m_infoText = display->NewLabel("", 22);
        m_infoText->setAnchorPoint(Vec2(0, 0.5f));
        m_infoText->setPosition(Vec2(110, 30));
        m_infoAttack = display->NewLabel("", 22);
        m_infoAttack->setPosition(Vec2(340, 70));
        m_infoRange = display->NewLabel("", 22);
        m_infoRange->setPosition(Vec2(560, 70));
        // The English description gets a width to wrap at; in other languages the label keeps its
        // natural width.
        if (IsEnglish(display->GetLanguageCode())) m_infoText->setWidth(600);
        m_infoTower = Sprite::create();
        m_infoTower->setPosition(Vec2(45, 45));
        for (Node* n : {static_cast<Node*>(m_infoLevel), static_cast<Node*>(m_infoText),
                        static_cast<Node*>(m_infoAttack), static_cast<Node*>(m_infoRange),
                        static_cast<Node*>(m_infoTower)}) {
            m_infoPanel->addChild(n);
        }
    }
    // Kinds and levels count from 1 but the frame names from 0: kind 2 at level 3 shows
    // "t1_2.png". When the frame is missing, the picture of the previous tower stays.
    const int kind = tower->GetKind(), level = tower->GetLevel();
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(
            "t" + std::to_string(kind - 1) + "_" + std::to_string(level - 1) + ".png")) {
        m_infoTower->setSpriteFrame(frame);
    }
    m_infoLevel->setString(data->GetText("level") + std::to_string(level));
    const TowerConfig* record = tower->GetRecord();
    const UpgradeConfig* bonus = tower->GetUpgrade();
    // A tower without a record shows 0, and one without an upgrade shows no percentage.
    m_infoAttack->setString(BonusLine(data->GetText("atk"), record ? record->attack : 0, bonus != nullptr,
                                      bonus ? bonus->attackBonus : 0.0f));
    m_infoRange->setString(BonusLine(data->GetText("atk_range"), record ? record->range : 0, bonus != nullptr,
                                     bonus ? bonus->rangeBonus : 0.0f));
    // The description's key joins kind and level: kind 2 at level 3 reads "203".
    m_infoText->setString(data->GetText(std::to_string(kind * 100 + level)));
}

void Hud::HideTowerInfo() {
    m_infoPanel->setVisible(false);
}

// Both points are in world coordinates and are converted to the HUD's own space. The flying tower
// and the label are drawn under the HUD's other children and remove themselves at the end.
void Hud::ShowTowerStockBonus(const Vec2& from, const Vec2& to, int kind, int level, int count) {
    Sprite* tower = NewFrameSprite("t" + std::to_string(kind - 1) + "_" + std::to_string(level - 1) + ".png");
    tower->setPosition(convertToNodeSpace(from));
    addChildWithZOrder(tower, -1);
    const Vec2 target = convertToNodeSpace(to);
    tower->runAction(Sequence::create(EaseSineOut::create(MoveTo::create(0.8f, target)),
                                      FadeOut::create(0.15f), RemoveSelf::create(), nullptr));
    Label* plus = zuDisplay::GetInstance()->NewLabel(Format("+%d", count), 35);
    plus->setTextColor(Color4B(0, 200, 0, 255));
    // Over the tower menu and the cream alike: a dark rim keeps the light green readable.
    plus->enableOutline(Color4B(20, 70, 20, 255), 3);
    plus->setOpacity(0);
    plus->setPosition(target + Vec2(60, 95));
    addChildWithZOrder(plus, -1);
    // The label starts to appear at 0.5 s and is fully visible at 0.8 s, just as the tower
    // arrives. It then rises by 20 and is gone at 3.8 s.
    plus->runAction(Sequence::create(DelayTime::create(0.5f), FadeIn::create(0.3f),
                                     MoveBy::create(3.0f, Vec2(0, 20)), RemoveSelf::create(), nullptr));
}

// --- pause menu, cover, banner, back key ---------------------------------------------------

void Hud::InitPauseMenu() {
    // Built at the first pause and kept for later ones; the panel pointer tells whether it exists.
    if (m_pausePanel) return;
    const float cx = Cx(), cy = Cy();
    // The colour layer is placed by its lower left corner, so it is twice the half size and
    // shifted by -cx, -cy to cover the whole window.
    m_pauseCover = LayerColor::createWithColorAndSize(kCoverColour, cx * 2, cy * 2);
    m_pauseCover->setPosition(Vec2(-cx, -cy));
    addChild(m_pauseCover);
    m_pauseCoverListener = EventListenerTouchOneByOne::create();
    // Claims every touch, and swallowing keeps it from what lies below. The buttons are added
    // after the cover, so they come before it and still get their taps.
    m_pauseCoverListener->onTouchBegan = [](Touch*, Event*) { return true; };
    m_pauseCoverListener->setSwallowTouches(true);
    getEventDispatcher()->addListenerWithSceneGraphPriority(m_pauseCoverListener, m_pauseCover);

    m_pausingTag = NewFrameSprite("pausing_tag.png");
    m_pausingTag->setPosition(Vec2(0, 100));
    m_pausingTag->setOpacity(0);
    addChild(m_pausingTag);

    m_pausePanel = Node::create();
    // Parked 100 below the bottom edge, where OnResume sends it back to.
    m_pausePanel->setPosition(Vec2(0, -100 - cy));
    addChild(m_pausePanel);
    // Resuming is left to the screen's callback, while restart and menu act directly through
    // Restart and ScreenRoutes.
    zuButton* resume = zuButton::create("continue.png", [this] {
        if (resumeCallback) resumeCallback();
    });
    zuButton* restart = zuButton::create("restart.png", [this] { Restart(); });
    restart->setPosition(Vec2(240, 0));
    zuButton* menu = zuButton::create("main.png", [this] { ScreenRoutes::Get().OpenMainMenu(IsLevelMap()); });
    menu->setPosition(Vec2(-240, 0));
    for (zuButton* b : {resume, restart, menu}) {
        b->pressMode = 2;
        m_pausePanel->addChild(b);
    }
}

void Hud::Restart() {
    GameData* data = GameData::GetInstance();
    // Brings the tickets up to date before one is asked for.
    data->UpdateTicketTimer();
    // Without a ticket the shop opens and the saved run is kept; it is dropped only once a ticket
    // has been paid.
    if (!data->UseTicket()) {
        ShowTicketShop();
        return;
    }
    // Removed before the map starts, so the new run does not find the old one.
    data->RemoveRunSnapshot();
    ScreenRoutes::Get().StartCurrentMap();
}

void Hud::ShowTicketShop() {
    // The shop may be null, and the message is shown all the same. It is added after the shop, so
    // it lies over it.
    if (Node* shop = ScreenRoutes::Get().MakeTicketShop()) addChild(shop);
    Node* toast = zuDisplay::GetInstance()->NewTipNode(GameData::GetInstance()->GetText("no_ticket"));
    addChild(toast);
}

void Hud::AddUpgradeScreen() {
    if (Node* upgrade = ScreenRoutes::Get().MakeUpgradeScreen()) addChild(upgrade);
}

void Hud::ShowPauseMenu(bool bannerShown) {
    InitPauseMenu();
    // OnResume turned swallowing off, so a menu shown again must turn it back on.
    m_pauseCoverListener->setSwallowTouches(true);
    // Also drops the end of a resume still under way: its last step would turn swallowing off
    // under the menu that is now open.
    m_pausePanel->stopAllActions();
    // 192 above the bottom edge with a banner, 84 without. With cy at 667 that is y -475 or -583.
    m_pausePanel->runAction(MoveTo::create(0.3f, Vec2(0, (bannerShown ? 192 : 84) - Cy())));
    m_pauseCover->stopAllActions();
    m_pauseCover->runAction(FadeTo::create(0.4f, 140));
    m_pausingTag->stopAllActions();
    m_pausingTag->runAction(FadeIn::create(0.4f));
    m_pauseShown = true;
}

void Hud::OnResume() {
    if (!m_pausePanel) return;
    EventListenerTouchOneByOne* listener = m_pauseCoverListener;
    m_pausePanel->stopAllActions();
    m_pausePanel->runAction(
        Sequence::create(MoveTo::create(0.5f, Vec2(0, -100 - Cy())),
                         CallFunc::create([listener] { listener->setSwallowTouches(false); }), nullptr));
    m_pauseCover->stopAllActions();
    m_pauseCover->runAction(FadeOut::create(0.3f));
    m_pausingTag->stopAllActions();
    m_pausingTag->runAction(FadeOut::create(0.3f));
    // Cleared at once, not after the slide, so the back key no longer counts as a resume.
    m_pauseShown = false;
}

// Repeated calls are harmless: a second "on" keeps the cover that is there, and "off" without one
// does nothing. Removing the node takes the shade and the listener with it.
void Hud::SetCoverTouch(bool on) {
    if (!on) {
        if (m_coverNode) m_coverNode->removeFromParent();
        m_coverNode = nullptr;
        return;
    }
    if (m_coverNode) return;
    m_coverNode = Node::create();
    EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    listener->setSwallowTouches(true);
    LayerColor* shade = LayerColor::createWithColorAndSize(kCoverColour, Cx() * 2, Cy() * 2);
    shade->setPosition(Vec2(-Cx(), -Cy()));
    m_coverNode->addChild(shade);
    addChild(m_coverNode);
    getEventDispatcher()->addListenerWithSceneGraphPriority(listener, m_coverNode);
    // Touches are blocked from the start, but the shade darkens only between 0.5 s and 1 s.
    shade->runAction(Sequence::create(DelayTime::create(0.5f), FadeTo::create(0.5f, 140), nullptr));
}

// A banner lifts the info panel by 85 and the best score by 30. The best score is missing on a
// level map, hence the checks. An open pause menu slides up to the height ShowPauseMenu uses with
// a banner.
void Hud::OnAdBannerChange(bool bannerShown) {
    const float cy = Cy();
    m_infoPanel->setPositionY(bannerShown ? cy - 950 : cy - 1035);
    if (m_bestTag) m_bestTag->setPositionY(bannerShown ? cy - 160 : cy - 190);
    if (m_bestLabel) m_bestLabel->setPositionY(bannerShown ? cy - 160 : cy - 190);
    if (bannerShown && m_pauseShown && m_pausePanel)
        m_pausePanel->runAction(MoveTo::create(0.3f, Vec2(0, 192 - cy)));
}

// The order of the cases matters: an open pause menu resumes first, then a relive offer counts as
// declined and gives the run up, and the start wait or the result leads to the main menu. In a
// running game nothing happens.
void Hud::OnKeyPressed(int key, Event* event) {
    if (key != static_cast<int>(EventKeyboard::KeyCode::KEY_BACK)) return;
    // Stopped even when no case below applies, so the key does not reach other listeners. The
    // event may be null.
    if (event) event->stopPropagation();
    if (m_pauseShown) {
        if (resumeCallback) resumeCallback();
        return;
    }
    if (!m_waitingForStart && m_reliveNode) {
        zuAgent::ReportAdRejected(adslot::Relive);
        RemoveReliveNode();
        if (giveUpCallback) giveUpCallback();
        return;
    }
    if (!m_waitingForStart && !m_resultShown) return;
    ScreenRoutes::Get().OpenMainMenu(false);
}

void Hud::onExit() {
    Node::onExit();
    GameData* data = GameData::GetInstance();
    data->RemoveCoinListener(this);
    // A new HUD can be made, and register itself, before the old one leaves the screen; the old
    // one must not remove the new one's callback.
    if (s_runStateOwner == this) {
        data->SetRunStateCallback(nullptr);
        s_runStateOwner = nullptr;
    }
    // An offer still open when the screen is left is reported as declined. The flags are cleared
    // afterwards so that a second exit does not report it again.
    if (m_dailyOfferUp) zuAgent::ReportAdRejected(5);
    if (m_levelOfferUp) zuAgent::ReportAdRejected(4);
    if (m_videoOfferUp) zuAgent::ReportAdRejected(1);
    m_dailyOfferUp = m_levelOfferUp = m_videoOfferUp = false;
}
