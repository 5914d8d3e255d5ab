/*
 * Builds the level list and its ticket bar, and starts the chosen map. The elapsed time of the
 * ticket period, read from GameData in init, is carried on by the frame update, which drives the
 * countdown and adds a ticket when the period ends. A tap on an open level sets the current map,
 * tries to spend a ticket, and then either goes through ScreenRoutes to start the run or opens the
 * ticket shop. The map starter is static and needs no list: it drops the old run's pointers before
 * it makes the next scene.
 */
#include "game/screens/LevelLayer.h"

#include <algorithm>
#include <cstdio>

#include "core/base/Log.h"
#include "director/Director.h"
#include "game/data/GameData.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/HowPlay.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuGame.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "text/Label.h"
#include "ui/LoadingBar.h"
#include "ui/ScrollView.h"

using namespace ge2d;

namespace {

// Not an owning pointer. The checks against this keep an old list that goes away late from
// clearing the entry of a newer one.
LevelLayer* s_current = nullptr;

constexpr float kViewWidth = 720;
constexpr float kViewHeight = 1060;
constexpr float kRowHeight = 280;

// State 1, open but not yet passed, falls to the default frame; 2, 3 and 4 stand for one, two and
// three stars. Locked levels (0) never get here, as init gives them no stars.
const char* StarFrame(int state) {
    switch (state) {
        case 2:
            return "level_res_3.png";
        case 3:
            return "level_res_4.png";
        case 4:
            return "level_res_5.png";
        default:
            return "level_res_2.png";
    }
}

}  // namespace

// The result is autoreleased, so the caller must add it to a parent to keep it alive. Null when
// init fails.
LevelLayer* LevelLayer::create() {
    LevelLayer* layer = new (std::nothrow) LevelLayer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LevelLayer::~LevelLayer() {
    if (s_current == this) s_current = nullptr;
}

LevelLayer* LevelLayer::GetCurrent() {
    return s_current;
}

bool LevelLayer::init() {
    if (!Node::init()) return false;
    s_current = this;
    GameData* data = GameData::GetInstance();
    zuDisplay* display = zuDisplay::GetInstance();

    // Nothing under the list takes touches.
    zuDisplay::SwallowTouches(this);

    // m_elapsed holds the seconds gone in the running ticket period; m_shown is its whole part as
    // last drawn, so that update can tell when the label needs new text.
    m_elapsed = static_cast<float>(data->UpdateTicketTimer());
    m_shown = static_cast<int>(m_elapsed);

    // This node's origin is meant to lie at the screen's centre, so the cover moves back by half a
    // screen to start at the lower left corner.
    LayerColor* cover = LayerColor::createWithColor(display->GetBackgroundColor());
    cover->setPosition(Vec2(-display->GetCenterX(), -display->GetCenterY()));
    addChild(cover);

    m_scroll = ui::ScrollView::create();
    m_scroll->setBounceEnabled(true);
    m_scroll->setAnchorPoint(Vec2(0.5f, 0.5f));
    m_scroll->setDirection(ui::ScrollView::Direction::VERTICAL);
    m_scroll->setContentSize(Size(kViewWidth, kViewHeight));
    m_scroll->setScrollBarEnabled(false);
    // Centred at -50 and 1060 high, the view spans y -580 to 480.
    m_scroll->setPositionY(-50);
    addChild(m_scroll);

    // The level bytes hold 200 levels: a larger count in the data would read past them.
    const int n = std::clamp(data->levelCount, 1, gamedefaults::kMaxLevels);
    // Rounds up, so a last row that is not full still counts: 7 levels give 9 / 3 = 3 rows.
    const int rows = (n + 2) / 3;
    const float h = rows * kRowHeight;
    // Rows are laid out downwards from top. A short list hangs from the view's upper edge: 3 rows
    // are only 840 high, so top is 1060 and the first row's centre lies at 920. A longer list gets
    // 50 spare points above its first row.
    const float top = std::max(h, kViewHeight);
    m_scroll->setInnerContainerSize(Size(kViewWidth, std::max(h + 50, kViewHeight)));
    const int open = data->GetOpenLevelCount();
    if (open >= 7) {
        // Scrolls to the row of the last open level, less 0.3 of a row so that a bit of the row
        // above shows. With 10 open levels and 20 rows: (12 / 3 - 1 - 0.3) * 100 / 20 = 13.5
        // percent. The first division is a whole-number one on purpose.
        m_jumpPercent = static_cast<float>((open + 2) / 3 - 1 - 0.3) * 100 / rows;
        m_scroll->jumpToPercentVertical(m_jumpPercent);
    }
    for (int i = 0; i < n; ++i) {
        const int state = data->GetLevelState(i);
        zuButton* button = zuButton::create(state == 0 ? "level_res_1.png" : "level_res_0.png", nullptr);
        button->setPosition(Vec2((i % 3) * 240 + 120, top - 140 - (i / 3) * kRowHeight));
        button->moveCancelDistance = 20;
        // The touch is left unswallowed so that the scroll view can follow a drag that begins on a
        // button.
        button->SetSwallowTouches(false);
        button->touchArea = m_scroll;
        button->buttonCallback = [this](zuButton* b) { OnLevel(b->getTag()); };
        m_scroll->addChild(button);
        if (state != 0) {
            Sprite* stars = NewFrameSprite(StarFrame(state));
            stars->setPosition(Vec2(0, 110));
            button->addChild(stars);
            button->addChild(display->NewLabel(std::to_string(i + 1), 80));
        }
        // The tag is the zero-based level index; OnLevel and GetLevelButton both rely on it.
        button->setTag(i);
    }

    Node* bar = Node::create();
    bar->setPosition(Vec2(0, display->GetCenterY() - 68));
    addChild(bar);
    zuButton* panel = zuButton::create("top_panel.png", [] {});
    panel->pressMode = 0;
    bar->addChild(panel);
    m_back = zuButton::create("back.png", [this] { Close(); });
    m_back->pressMode = 2;
    m_back->setPosition(Vec2(-315, 0));
    bar->addChild(m_back);
    m_settings = zuButton::create("setting.png", [] {
        Node* settings = ScreenRoutes::Get().MakeSettings();
        Scene* running = Director::getInstance()->getRunningScene();
        if (!settings || !running) return;
        zuDisplay* d = zuDisplay::GetInstance();
        settings->setPosition(Vec2(d->GetCenterX(), d->GetCenterY()));
        // Settings go on the running scene, not on this list. The scene's origin is a corner,
        // hence the move to the centre.
        running->addChildWithZOrder(settings, 100);
    });
    m_settings->pressMode = 2;
    m_settings->setPosition(Vec2(315, 0));
    bar->addChild(m_settings);
    Sprite* heart = NewFrameSprite("heart.png");
    heart->setPosition(Vec2(-215, 0));
    bar->addChild(heart);
    Sprite* track = NewFrameSprite("panel_progress_0.png");
    track->setPosition(Vec2(-70, 0));
    bar->addChild(track);
    m_ticketBar =
        ui::LoadingBar::createWithTexture("panel_progress_1.png", ui::Widget::TextureResType::PLIST, 0);
    m_ticketBar->setPositionX(-70);
    bar->addChild(m_ticketBar);
    m_ticketLabel = display->NewLabel("", 30);
    m_ticketLabel->setPositionX(-70);
    bar->addChild(m_ticketLabel);
    m_clock = NewFrameSprite("panel_time.png");
    m_clock->setPositionX(140);
    bar->addChild(m_clock);
    // The time sits on the plate's left, clear of the clock drawn at its lower right.
    m_countdownLabel = display->NewLabel("00:00", 26);
    m_countdownLabel->setPositionX(125);
    bar->addChild(m_countdownLabel);
    m_add = zuButton::create("btn_add.png", [this] { OpenTicketShop(); });
    m_add->setPositionX(220);
    bar->addChild(m_add);

    zuDisplay::OnBackKey(this, [this] { Close(); });

    // Needs the bar, both labels and the clock, so it comes after all of them are made.
    UpdateTicketPanel();
    scheduleUpdate();
    // The callback keeps a bare this, so onExit has to remove it before the list can die. It is
    // registered only here: a list that has left the screen hears no more ticket changes.
    data->AddTicketListener(this, [this] {
        UpdateCountdownLabel();
        UpdateTicketPanel();
    });
    return true;
}

void LevelLayer::onExit() {
    Node::onExit();
    GameData::GetInstance()->RemoveTicketListener(this);
    // A list that leaves the screen by any way is no longer the one to refresh.
    if (s_current == this) s_current = nullptr;
}

zuButton* LevelLayer::GetLevelButton(int index) const {
    // Looks in the inner container, where the scroll view puts its children. Null when no button
    // has this tag.
    return dynamic_cast<zuButton*>(m_scroll->getInnerContainer()->getChildByTag(index));
}

void LevelLayer::OnLevel(int index) {
    GameData* data = GameData::GetInstance();
    if (data->GetLevelState(index) == 0) return;
    // Map ids start at 1: index 6 is map 7. The id is set before the ticket is spent, so it stays
    // changed even when there is no ticket.
    data->SetCurrentMapId(index + 1);
    if (data->UseTicket()) {
        s_current = nullptr;
        ScreenRoutes::Get().StartCurrentMap();
        return;
    }
    OpenTicketShop();
    // Added after the shop, so the tip is drawn over it.
    addChild(zuDisplay::GetInstance()->NewTipNode(data->GetText("no_ticket")));
}

void LevelLayer::OpenTicketShop() {
    if (Node* shop = ScreenRoutes::Get().MakeTicketShop()) addChild(shop);
}

void LevelLayer::Close() {
    if (s_current == this) s_current = nullptr;
    // This can free the list, so no member may be touched after it.
    removeFromParentAndCleanup(true);
}

void LevelLayer::UpdateTicketPanel() {
    GameData* data = GameData::GetInstance();
    const int tickets = data->GetTickets();
    const int cap = data->GetTicketCap();
    // The casts keep the fraction: 3 of 5 tickets give 60, where a whole-number division would
    // give 0. A cap of 0 shows an empty bar instead of dividing by zero.
    m_ticketBar->setPercent(cap > 0 ? static_cast<float>(tickets) / static_cast<float>(cap) * 100 : 0);
    m_ticketLabel->setString(std::to_string(tickets) + "/" + std::to_string(cap));
    UpdateCountdownLabel();
}

void LevelLayer::UpdateCountdownLabel() {
    // With every ticket in hand nothing is counting: no timer.
    const bool full = GameData::GetInstance()->IsTicketFull();
    m_clock->setVisible(!full);
    m_countdownLabel->setVisible(!full);
    if (full) return;
    // A long frame can carry the period past its end: never show a negative time.
    const int s = std::clamp(gamedefaults::kTicketPeriodSeconds - static_cast<int>(m_elapsed), 0,
                             gamedefaults::kTicketPeriodSeconds);
    char text[16];
    // Two digits each for minutes and seconds: 125 seconds left read 02:05.
    std::snprintf(text, sizeof text, "%.2d:%.2d", s / 60, s % 60);
    m_countdownLabel->setString(text);
}

void LevelLayer::update(float dt) {
    GameData* data = GameData::GetInstance();
    if (data->IsTicketFull()) return;
    m_elapsed += dt;
    // The text is rewritten only when a whole second has passed, not each frame.
    if (static_cast<int>(m_elapsed) > m_shown) {
        m_shown = static_cast<int>(m_elapsed);
        UpdateCountdownLabel();
    }
    // One ticket per period. The stored ticket time moves to now along with the local counters, so
    // a later UpdateTicketTimer counts from the same moment.
    if (m_elapsed >= gamedefaults::kTicketPeriodSeconds) {
        data->AddTickets(1);
        data->SetTicketTime(data->Now());
        m_elapsed = 0;
        m_shown = 0;
    }
}

void LevelLayer::RefreshTickets() {
    // Takes the elapsed time from GameData again in place of the sum of frame times.
    m_elapsed = static_cast<float>(GameData::GetInstance()->UpdateTicketTimer());
    m_shown = static_cast<int>(m_elapsed);
    UpdateTicketPanel();
}

void LevelLayer::StartCurrentMap() {
    GameData* data = GameData::GetInstance();
    // Whichever screen comes next, the old run's stage and screen are gone.
    data->SetCurrentStage(nullptr, nullptr);
    zuAgent::SetCurrentGame(nullptr);
    // Map 7 brings merging in: its page comes first, every time the map starts, and its OK
    // button starts the run.
    if (data->GetCurrentMapId() == 7) {
        // When the page is made, the run is left to its button; when it is not, control falls
        // through and the run starts directly.
        if (HowPlay* page = HowPlay::create()) {
            Director::getInstance()->replaceScene(page->GetScene());
            return;
        }
        logMessage("LEVELS: the map-7 page cannot be made; the run starts at once");
    }
    zuGame* game = zuGame::create();
    if (!game) {
        logMessage("LEVELS: map %d cannot start", data->GetCurrentMapId());
        // The scene on screen stays, but the stage and game pointers are already cleared.
        return;
    }
    Director::getInstance()->replaceScene(game->GetScene());
}
