// Hud: the panels around a run. The level start banner and the daily start screen, the
// last-wave banner, the video offer (slot 1), the relive offer (slot 2) and the three result
// panels with their coin offers (slots 4 and 5).

#include <algorithm>
#include <cmath>

#include "core/base/Log.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/display/SoundManager.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/rules/Waves.h"
#include "game/screens/FittedLabel.h"
#include "game/screens/Hud.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/zuAgent.h"
#include "scene/ClippingNode.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionEase.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/Animate.h"
#include "scene/actions/PropertyActions.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "text/Label.h"

using namespace ge2d;

namespace {

// How long the offer rests in mid-screen; with a slide of 0.3 s at either end an untouched offer
// lasts 20.6 s.
constexpr float kVideoOfferSeconds = 20.0f;
// The last-wave banner: deep enough for its words in every language with their outline.
constexpr float kLastWaveBandHeight = 64, kLastWaveBandTop = 137;
// The relive title keeps this wide a middle of its panel (478 wide), clear of the rim.
constexpr float kReliveTitleRoom = 438;
// The result panels' body reaches from the top the design gives it down past their last
// row of buttons (76 high), clear of its rim.
constexpr float kPanelTop = 255, kButtonHalfHeight = 38, kBelowLastRow = 20;
// The lose panel keeps its height; its rows of buttons stand on the same clearance above its
// bottom, the upper row as far above the lower as on the level-passed panel.
constexpr float kLosePanelHeight = 510, kButtonRowGap = 99;
// Comes to -255 + 38 + 20 = -197, which puts the upper row at -197 + 99 = -98.
constexpr float kLoseLastRowY = -kLosePanelHeight / 2 + kButtonHalfHeight + kBelowLastRow;
// The daily start's top bar: its buttons' centres and half their width ("back.png",
// "setting.png", 80 points).
constexpr float kEndlessButtonX = 315, kEndlessButtonHalf = 45;
// The daily result: its panel's width, its score's design size and height, and where the
// new-best burst lands beside the score, reaching over the panel's right rim. The score keeps
// this clear of the rim and of the burst.
constexpr float kDailyPanelWidth = 514, kScoreSize = 100, kScoreY = 105;
constexpr float kBurstX = 230, kBurstY = 127;
constexpr float kScoreClearance = 16;

// The panels' bouncing drop: from (x, 400) to (x, y), up 12 points and back.
Sequence* Drop(float delay, float x, float y) {
    // The move starts from wherever the node stands, so the caller has to place it at y = 400
    // itself and make it transparent. FadeIn of 0 s shows it at once when the delay is over, so it
    // stays unseen while it waits.
    return Sequence::create(DelayTime::create(delay), FadeIn::create(0),
                            EaseOut::create(MoveTo::create(0.1f, Vec2(x, y)), 4),
                            MoveTo::create(0.04f, Vec2(x, y + 12)), DelayTime::create(0.05f),
                            MoveTo::create(0.04f, Vec2(x, y)), nullptr);
}

// The frame's name doubles as the node's name, and the button is already on its parent when it is
// returned, so callers keep the result only for further settings.
zuButton* Button(Node* parent, const std::string& frame, const Vec2& at, const std::function<void()>& onClick,
                 int pressMode = 2) {
    zuButton* button = zuButton::create(frame, onClick);
    button->setName(frame);
    button->setPosition(at);
    button->pressMode = pressMode;
    parent->addChild(button);
    return button;
}

// The body of a result panel whose last row of buttons is centred at lastRowY.
Node* PanelBody(float width, float lastRowY) {
    // The lower of two bottoms wins, so the body is at least 510 deep. A last row at -305 gives
    // -305 - 38 - 20 = -363, a depth of 618 and a centre at -54; a last row above -197 would leave
    // the bottom at -255.
    const float bottom = std::min(-kPanelTop, lastRowY - kButtonHalfHeight - kBelowLastRow);
    Node* body = NewNineSlice("panel_sprite9_0.png", width, kPanelTop - bottom);
    body->setPositionY((kPanelTop + bottom) / 2);
    return body;
}

// The run's score on the daily result: centred at its design size when it fits between the
// panel's rim and the burst's left edge (`right`); moved left, as far as it must, when it
// does not, and set smaller when the whole room is too narrow for it.
Label* NewRunScore(int runCoins, float right) {
    const std::string text = std::to_string(runCoins);
    // The left limit is -257 + 16 = -241. Without a burst the right limit is 241, which leaves a
    // room of 482.
    const float left = -kDailyPanelWidth / 2 + kScoreClearance, room = right - left;
    Label* score = NewLabelWithin(text, static_cast<int>(kScoreSize), 1, room);
    score->setName("result_score");
    // The score is placed by its centre, so its right edge meets the limit when it has to move.
    // With right = 100, a score 300 wide goes to 100 - 150 = -50 and spans -200 to 100; one 160
    // wide would reach only to 80 and stays at 0.
    score->setPosition(Vec2(std::min(0.0f, right - score->getContentSize().width / 2), kScoreY));
    return score;
}

// The fraction is dropped: 129 run coins give 12, and 9 give 0. The result panels and
// ShowRewardCoins both count from here, so the sum shown first and the raised one agree.
int TenthOfRunCoins() {
    return static_cast<int>(GameData::GetInstance()->GetRunState().runCoins * 0.1);
}

}  // namespace

void Hud::PopIn(Node* panel) {
    // The panel starts a quarter too large, shrinks to size, swells to 1.02 and settles at exactly
    // 1 after 0.31 s. Only the scale is touched, so the caller is free to set the position before
    // or after.
    panel->setScale(1.25f);
    panel->runAction(Sequence::create(ScaleTo::create(0.15f, 1.0f), ScaleTo::create(0.06f, 1.02f),
                                      DelayTime::create(0.05f), ScaleTo::create(0.05f, 1.0f), nullptr));
}

Sprite* Hud::NewPulsingTag(const Vec2& at) {
    Sprite* tag = NewFrameSprite("tip_tag.png");
    tag->setName("tip_tag.png");
    // With the anchor in the corner, the given point is the tag's lower left corner and not its
    // centre.
    tag->setAnchorPoint(Vec2(0, 0));
    tag->setPosition(at);
    tag->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(0.3f, 0.9f), ScaleTo::create(0.3f, 1.0f), nullptr)));
    return tag;
}

Sprite* Hud::NewShine(const std::string& pattern) {
    Sprite* shine = Sprite::create();
    Animate* frames = zuDisplay::GetInstance()->NewFrameAnimate(pattern, 4);
    // Without an animation the sprite is still returned, empty, so callers can add the result as a
    // child without a test.
    if (frames) {
        // The fades take no time: they hide the last frame for the 1.5 s pause and show the sprite
        // again before the next round. Without the FadeIn every round after the first would be
        // invisible.
        shine->runAction(RepeatForever::create(Sequence::create(
            frames, FadeOut::create(0), DelayTime::create(1.5f), FadeIn::create(0), nullptr)));
    }
    return shine;
}

// --- start banners -------------------------------------------------------------------------

void Hud::ShowReadyGo() {
    const float w = Cx() * 2;
    Node* banner = Node::create();
    addChild(banner);
    zuDisplay::SwallowTouches(banner);
    // The banner must outlive its parts. The green strip leaves the screen at 1.1 + 0.2 + 0.8 +
    // 0.3 = 2.4 s and "go" has faded by then too, so removal at 2.5 s cuts nothing short and takes
    // all the children with it.
    banner->runAction(Sequence::create(DelayTime::create(2.5f), RemoveSelf::create(), nullptr));

    Node* red = NewNineSlice("readygo_r.png", w, 145);
    red->setPosition(Vec2(-w, 100));
    banner->addChild(red);
    red->runAction(Sequence::create(MoveTo::create(0.3f, Vec2(0, 100)), DelayTime::create(0.8f),
                                    FadeOut::create(0.2f), nullptr));
    Node* green = NewNineSlice("readygo_g.png", w, 145);
    green->setPosition(Vec2(0, 100));
    green->setOpacity(0);
    banner->addChild(green);
    // Green fades in from 1.1 s to 1.3 s, just while red fades out at the same place, so the strip
    // seems to change colour. A change to red's slide or hold needs the same change in this delay.
    green->runAction(Sequence::create(DelayTime::create(1.1f), FadeIn::create(0.2f), DelayTime::create(0.8f),
                                      MoveTo::create(0.3f, Vec2(w, 100)), nullptr));
    auto ding = [] { SoundManager::GetInstance()->PlayEffect(effect::Banner); };
    Sprite* ready = NewFrameSprite("ready.png");
    ready->setPosition(Vec2(0, 200));
    ready->setScale(1.5f);
    banner->addChild(ready);
    // Two sequences run side by side on the word: this one moves it, the next scales it. Their
    // equal delays and durations keep them in step, so the sound at 0.4 s falls just as the word
    // lands at full size.
    ready->runAction(Sequence::create(DelayTime::create(0.1f), MoveTo::create(0.3f, Vec2(0, 100)), nullptr));
    ready->runAction(Sequence::create(DelayTime::create(0.1f), ScaleTo::create(0.3f, 1.0f),
                                      CallFunc::create(ding), DelayTime::create(0.8f), FadeOut::create(0.2f),
                                      nullptr));
    Sprite* go = NewFrameSprite("go.png");
    go->setPosition(Vec2(0, 200));
    go->setScale(1.5f);
    go->setOpacity(0);
    banner->addChild(go);
    // The word is transparent until 1.2 s, when FadeIn of 0 s shows it, still high and large. It
    // lands with its sound at 1.5 s, after "ready" has gone at 1.4 s.
    go->runAction(Sequence::create(DelayTime::create(1.2f), FadeIn::create(0),
                                   MoveTo::create(0.3f, Vec2(0, 100)), nullptr));
    go->runAction(Sequence::create(DelayTime::create(1.2f), ScaleTo::create(0.3f, 1.0f),
                                   CallFunc::create(ding), DelayTime::create(0.6f), FadeOut::create(0.3f),
                                   nullptr));
}

void Hud::ShowEndlessReady() {
    GameData* data = GameData::GetInstance();
    zuDisplay* display = zuDisplay::GetInstance();
    const float cy = Cy();
    m_waitingForStart = true;
    // The touch listener is added after half a second, so a tap before that cannot start the run.
    // The bars below need 0.3 s to slide in and have settled by then.
    runAction(Sequence::create(
        DelayTime::create(0.5f), CallFunc::create([this] {
            EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
            listener->onTouchBegan = [this](Touch* t, Event* e) { return OnEndlessTouch(t, e); };
            getEventDispatcher()->addListenerWithSceneGraphPriority(listener, this);
        }),
        nullptr));

    m_endlessTop = Node::create();
    // The bar waits 70 points above the top edge and slides to 68 below it; OnEndlessTouch sends
    // it back to the same height before removing it.
    m_endlessTop->setPosition(Vec2(0, cy + 70));
    addChild(m_endlessTop);
    m_endlessTop->runAction(MoveTo::create(0.3f, Vec2(0, cy - 68)));
    Sprite* plate = NewFrameSprite("top_panel.png");
    m_endlessTop->addChild(plate);
    // The name scrolls in the bar between its two buttons, never under them: the stencil is
    // the bar's picture narrowed to that stretch.
    Sprite* stencil = NewFrameSprite("top_panel.png");
    const float barWidth = plate->getContentSize().width;
    // The buttons' inner edges stand at 315 - 45 = 270 on either side, so at most 540 points are
    // shown. A bar 640 wide gets a stencil scaled to 540 / 640, about 0.84; one 500 wide is used
    // whole.
    const float shown = std::min(barWidth, 2 * (kEndlessButtonX - kEndlessButtonHalf));
    if (barWidth > 0) stencil->setScaleX(shown / barWidth);
    ClippingNode* clip = ClippingNode::create(stencil);
    m_endlessTop->addChild(clip);
    Label* name = display->NewLabel(data->GetMapName(data->dailyMapId), 35);
    name->setName("daily_map_name");
    name->setTextColor(Color4B(100, 100, 100, 255));
    clip->addChild(name);
    // At d the name lies wholly past the right end of the window, at -d wholly past the left end,
    // so the jump back between rounds is not seen. With 540 shown and a name 200 wide d is 370,
    // which puts the name's left edge at 270. Each pass takes 10 s, so a longer name runs faster.
    const float d = (shown + name->getContentSize().width) / 2;
    name->setPositionX(d);
    name->runAction(RepeatForever::create(
        Sequence::create(MoveTo::create(0, Vec2(d, 0)), MoveTo::create(10.0f, Vec2(-d, 0)), nullptr)));
    Button(m_endlessTop, "back.png", Vec2(-kEndlessButtonX, 0),
           [] { ScreenRoutes::Get().OpenMainMenu(false); });
    Button(m_endlessTop, "setting.png", Vec2(kEndlessButtonX, 0), [this] {
        // Above the HUD's own panels and buttons.
        if (Node* settings = ScreenRoutes::Get().MakeSettings()) addChildWithZOrder(settings, 100);
    })->setName("setting.png");

    // The lower row mirrors the top bar: it starts 110 points below the bottom edge and rises to
    // 110 above it.
    m_endlessBottom = Node::create();
    m_endlessBottom->setPosition(Vec2(0, -110 - cy));
    addChild(m_endlessBottom);
    m_endlessBottom->runAction(MoveTo::create(0.3f, Vec2(0, 110 - cy)));
    Button(m_endlessBottom, "btn_today_leaderboard.png", Vec2(-180, 0), [] { zuAgent::ShowLeaderboard(); });
    Button(m_endlessBottom, "btn_challenge.png", Vec2(180, 0),
           [] { zuAgent::ShowChallenge(GameData::GetInstance()->GetBestScore()); });

    m_endlessLabel = display->NewLabel(data->GetText("touch_start"), 30);
    m_endlessLabel->setTextColor(zuDisplay::kGuideText);
    m_endlessLabel->setPosition(Vec2(0, -370));
    m_endlessLabel->setOpacity(0);
    addChild(m_endlessLabel);
    m_endlessLabel->runAction(
        RepeatForever::create(Sequence::create(FadeOut::create(0.5f), FadeIn::create(0.5f), nullptr)));
}

bool Hud::OnEndlessTouch(Touch*, Event*) {
    // The listener is still there after the start, so the flag is what keeps later taps from
    // starting the run again.
    if (!m_waitingForStart) return true;
    // Lowered before the callback runs, so that nothing the callback sets off can come through
    // here and start the run twice.
    m_waitingForStart = false;
    if (startCallback) startCallback();
    ShowTopPanel();
    const float cy = Cy();
    m_endlessTop->runAction(
        Sequence::create(MoveTo::create(0.3f, Vec2(0, cy + 70)), RemoveSelf::create(), nullptr));
    m_endlessBottom->runAction(
        Sequence::create(MoveTo::create(0.3f, Vec2(0, -110 - cy)), RemoveSelf::create(), nullptr));
    // The two nodes live on for 0.3 s while they slide out and then remove themselves. The
    // pointers are dropped now, because after that they would point at freed nodes.
    m_endlessTop = m_endlessBottom = nullptr;
    if (m_endlessLabel) m_endlessLabel->removeFromParent();
    m_endlessLabel = nullptr;
    ShowVideoAdBtn();
    // False declines the touch, so this listener gets no move or end events for the tap that
    // started the run.
    return false;
}

void Hud::ShowLastWaveTip() {
    // The band's top stays under the top bar; it is deeper than a thin strip so the white
    // words, outlined in the band's dark red, stand clear of its edges.
    const float w = Cx() * 2, y = Cy() - kLastWaveBandTop - kLastWaveBandHeight / 2;
    Node* tip = Node::create();
    // The position is the band's centre, 137 + 32 = 169 points below the top edge, so the band
    // covers 137 to 201. It starts a full width to the left and leaves a full width to the right,
    // removing itself after 1.6 s.
    tip->setPosition(Vec2(-w, y));
    tip->addChild(NewNineSlice("readygo_r.png", w, kLastWaveBandHeight));
    Label* text = zuDisplay::GetInstance()->NewLabel(GameData::GetInstance()->GetText("last_wave_tip"), 35);
    text->setName("last_wave_tip");
    text->enableOutline(Color4B(110, 28, 10, 255), 2);
    tip->addChild(text);
    addChild(tip);
    tip->runAction(Sequence::create(MoveTo::create(0.3f, Vec2(0, y)), DelayTime::create(1.0f),
                                    MoveTo::create(0.3f, Vec2(w, y)), RemoveSelf::create(), nullptr));
}

// --- the video offer -----------------------------------------------------------------------

void Hud::ShowVideoAdBtn() {
    // One offer at a time: a second call while the button is up adds nothing and reports no new ad
    // scene.
    if (m_videoButton) return;
    const float cx = Cx();
    // The flag falls only if ShowVideoAd returns true; otherwise the offer still counts as open,
    // and the end of its slide reports it as declined. The button itself stays in place either
    // way.
    m_videoButton = zuButton::create("btn_video_ad.png", [this] {
        if (zuAgent::ShowVideoAd(adslot::BuildLevel)) m_videoOfferUp = false;
    });
    m_videoButton->setPosition(Vec2(cx + 100, -400));
    addChildWithZOrder(m_videoButton, -1);
    m_videoButton->addChild(NewShine("ui_fx_1_%d.png"));
    zuButton* close = zuButton::create("destroy.png", [this] {
        // The button goes with this tap: let it finish its own handler first.
        zuButton* button = m_videoButton;
        m_videoButton = nullptr;
        if (!button) return;
        // Stopping the actions also drops the callback at the end of the slide, which would
        // otherwise report a second rejection for the same offer.
        button->stopAllActions();
        button->removeFromParent();
        zuAgent::ReportAdRejected(adslot::BuildLevel);
        m_videoOfferUp = false;
    });
    close->setPosition(Vec2(185, 42));
    close->hitAreaScale = 1.5f;
    m_videoButton->addChild(close);
    m_videoButton->addChild(NewPulsingTag(Vec2(190, -25)));
    m_videoButton->runAction(
        Sequence::create(MoveTo::create(0.3f, Vec2(0, -400)), DelayTime::create(kVideoOfferSeconds),
                         MoveTo::create(0.3f, Vec2(-100 - cx, -400)), CallFunc::create([this] {
                             // Only an offer nobody took is declined.
                             if (m_videoOfferUp) zuAgent::ReportAdRejected(adslot::BuildLevel);
                             m_videoOfferUp = false;
                             // Cleared just before RemoveSelf, so the member does not go on
                             // pointing at a removed button and the next ShowVideoAdBtn can build
                             // a new one.
                             m_videoButton = nullptr;
                         }),
                         RemoveSelf::create(), nullptr));
    m_videoOfferUp = true;
    zuAgent::ShowAdScene(adslot::BuildLevel);
}

// Takes the button down quietly: the slide's closing callback is stopped with the other actions,
// so no rejection is reported from here, and m_videoOfferUp is left as it stands.
void Hud::RemoveVideoAdButton() {
    if (!m_videoButton) return;
    m_videoButton->stopAllActions();
    m_videoButton->removeFromParent();
    m_videoButton = nullptr;
}

// --- the relive offer ----------------------------------------------------------------------

void Hud::ShowRelive() {
    InitReliveNode();
}

void Hud::InitReliveNode() {
    // While the panel is up another call leaves it alone, so neither a second panel nor a second
    // ad scene report can come of it.
    if (m_reliveNode) return;
    zuDisplay* display = zuDisplay::GetInstance();
    GameData* data = GameData::GetInstance();
    zuAgent::ShowAdScene(adslot::Relive);
    m_reliveNode = Node::create();
    m_reliveNode->setName("relive_panel");
    m_reliveNode->setPosition(Vec2(0, 60));
    addChild(m_reliveNode);
    PopIn(m_reliveNode);
    m_reliveNode->addChild(NewNineSlice("panel_sprite9_0.png", 478, 510));
    // The language's own words; a title too wide for the panel is set smaller.
    Label* title = display->NewLabel(data->GetText("gameover"), 75);
    // The size shrinks in proportion and is rounded down, so rounding cannot make the title too
    // wide again. A title 600 wide at 75 points is made anew at floor(75 * 438 / 600) = 54.
    if (const float width = title->getContentSize().width; width > kReliveTitleRoom)
        title = display->NewLabel(data->GetText("gameover"), std::floor(75 * kReliveTitleRoom / width));
    title->setName("relive_title");
    title->setPosition(Vec2(0, 185));
    m_reliveNode->addChild(title);
    Sprite* video = NewFrameSprite("video.png");
    video->setPosition(Vec2(0, 40));
    m_reliveNode->addChild(video);
    // Centred under the centred title and button; a Chinese line of eleven glyphs keeps clear
    // of the rim at 36 points.
    const bool chinese = !IsEnglish(display->GetLanguageCode());
    Label* tip = display->NewLabel(data->GetText("relive_tip"), chinese ? 36 : 30);
    tip->setHorizontalAlignment(TextHAlignment::CENTER);
    tip->setName("relive_tip");
    tip->setPosition(Vec2(0, -80));
    m_reliveNode->addChild(tip);
    // The tap only calls back and leaves the panel standing; taking it down is up to
    // RemoveReliveNode.
    Button(m_reliveNode, "relive.png", Vec2(0, -190), [this] {
        if (reliveCallback) reliveCallback();
    });
    // The order matters: the panel is gone and m_reliveNode is null before giveUpCallback runs, so
    // whatever that shows next does not share the screen with this offer.
    zuButton* close = Button(m_reliveNode, "destroy.png", Vec2(-233, 250), [this] {
        zuAgent::ReportAdRejected(adslot::Relive);
        RemoveReliveNode();
        if (giveUpCallback) giveUpCallback();
    });
    close->setScale(1.5f);
    close->baseScale = 1.5f;
    close->hitAreaScale = 2.0f;
}

void Hud::RemoveReliveNode() {
    if (!m_reliveNode) return;
    m_reliveNode->removeFromParent();
    m_reliveNode = nullptr;
}

// --- results -------------------------------------------------------------------------------

void Hud::ShowGameResult() {
    GameData* data = GameData::GetInstance();
    // The run is closed first, its snapshot removed and the stage let go, whichever panel follows.
    // The run state is still read after this, for the verdict here and for the numbers on the
    // panels.
    data->RemoveRunSnapshot();
    data->SetCurrentStage(nullptr, nullptr);
    m_resultShown = true;
    const int mapId = data->GetCurrentMapId();
    if (IsLevelMap()) {
        const PassStage_s& run = data->GetRunState();
        // No lives left is a loss even on a map whose first threshold is 0.
        if (!RunWon(run.lives, run.thresholds[0])) {
            // A loss ends here: it has no coin offer, and it is reported as failed instead of
            // reaching OnLevelFinished below, which a passed level and a daily run share.
            InitLevelModelFaile();
            zuAgent::OnLevelFailed(mapId);
            return;
        }
        InitLevelModelSuccess();
        // Raised only once the panel with its offer button exists; a tap on that button lowers it
        // again.
        m_levelOfferUp = true;
        zuAgent::ShowAdScene(adslot::LevelCoins);
    } else {
        InitGameResultNode();
        m_dailyOfferUp = true;
        zuAgent::ShowAdScene(adslot::DailyCoins);
    }
    zuAgent::OnLevelFinished(mapId);
}

// m_upgradeTip must be set before this is called, as the first line uses it untested. With
// startShown the tag is up whatever the coins allow, but from the first coin change on it follows
// CanAffordUpgrade alone.
void Hud::WatchUpgradeTip(bool startShown) {
    m_upgradeTip->setVisible(startShown || GameData::GetInstance()->CanAffordUpgrade());
    // The listener looks the tag up through the member each time it is called, so it serves
    // whichever tag is current and does nothing when there is none.
    GameData::GetInstance()->AddCoinListener(this, [this] {
        if (m_upgradeTip) m_upgradeTip->setVisible(GameData::GetInstance()->CanAffordUpgrade());
    });
}

void Hud::InitGameResultNode() {
    GameData* data = GameData::GetInstance();
    zuDisplay* display = zuDisplay::GetInstance();
    const int runCoins = data->GetRunState().runCoins;
    const int best = data->GetBestScore();
    Node* panel = Node::create();
    panel->setName("result_panel");
    panel->setPosition(Vec2(0, 60));
    addChild(panel);
    m_resultPanel = panel;
    PopIn(panel);
    panel->addChild(PanelBody(kDailyPanelWidth, -305));
    Node* band = NewNineSlice("panel_sprite9_1.png", kDailyPanelWidth, 71);
    band->setPosition(Vec2(0, 250));
    panel->addChild(band);
    Sprite* bestTag = NewFrameSprite("best_score_tag.png");
    bestTag->setName("best_score_tag.png");
    bestTag->setPosition(Vec2(-90, 248));
    panel->addChild(bestTag);
    auto label = [&](const std::string& text, int size, const Vec2& at) {
        Label* l = display->NewLabel(text, size);
        l->setPosition(at);
        panel->addChild(l);
        return l;
    };
    // Takes the larger of the two, so a new best stands here at once even if the stored one is
    // still the old. A run that only equals the best gets no burst, as that asks for more.
    label(std::to_string(std::max(best, runCoins)), 35, Vec2(0, 248))
        ->setTextColor(Color4B(148, 148, 148, 255));
    label(data->GetText("stage_score"), 30, Vec2(0, 183));
    // The burst is made first: the score keeps clear of its box.
    Sprite* broken = runCoins > best ? NewFrameSprite("break_best.png") : nullptr;
    // The burst is placed by its centre, so half its width is taken off: one 120 wide gives 230 -
    // 60 - 16 = 154. Without a burst the limit is 257 - 16 = 241, the mirror of the left one.
    const float scoreRight = broken ? kBurstX - broken->getContentSize().width / 2 - kScoreClearance
                                    : kDailyPanelWidth / 2 - kScoreClearance;
    panel->addChild(NewRunScore(runCoins, scoreRight));
    label(data->GetTextWithNumber("n_wave", data->GetRunState().waveIndex), 35, Vec2(0, 18));
    Sprite* plate = NewFrameSprite("panel_coin_num.png");
    plate->setPosition(Vec2(0, -55));
    panel->addChild(plate);
    Sprite* coin = NewFrameSprite("coin.png");
    coin->setPosition(Vec2(-70, -55));
    panel->addChild(coin);
    // This label and the offer button are kept in members because ShowRewardCoins later raises the
    // one and hides the other.
    m_rewardCoinLabel = label(std::to_string(TenthOfRunCoins()), 30, Vec2(0, -55));
    m_coinOfferButton = Button(
        panel, "btn_double_coin.png", Vec2(0, -120),
        [this] {
            zuAgent::ShowVideoAd(adslot::DailyCoins);
            m_dailyOfferUp = false;
        },
        1);
    m_coinOfferButton->addChild(NewShine("ui_fx_0_%d.png"));
    Button(panel, "btn_share_1.png", Vec2(-128, -206), [] { zuAgent::ShareEx(); });
    Button(panel, "btn_upgrade_1.png", Vec2(128, -206), [this] { AddUpgradeScreen(); });
    Button(panel, "main_1.png", Vec2(-173, -305), [] { ScreenRoutes::Get().OpenMainMenu(false); });
    Button(panel, "btn_leaderboard_1.png", Vec2(0, -305), [] { zuAgent::ShowLeaderboard(); });
    Button(panel, "btn_challenge_1.png", Vec2(175, -305),
           [] { zuAgent::ShowChallenge(GameData::GetInstance()->GetRunState().runCoins); });
    m_upgradeTip = NewPulsingTag(Vec2(220, -200));
    panel->addChild(m_upgradeTip);
    WatchUpgradeTip(true);
    if (broken) {
        broken->setName("break_best.png");
        // Set at the height Drop expects and made transparent below, it falls to 127 after one
        // second. It is added last and so lies over the score and the rim.
        broken->setPosition(Vec2(kBurstX, 400));
        broken->setOpacity(0);
        panel->addChild(broken);
        broken->runAction(Drop(1.0f, kBurstX, kBurstY));
    }
}

void Hud::InitLevelModelSuccess() {
    GameData* data = GameData::GetInstance();
    zuDisplay* display = zuDisplay::GetInstance();
    const PassStage_s& run = data->GetRunState();
    Node* panel = Node::create();
    panel->setName("result_panel");
    panel->setPosition(Vec2(0, 80));
    addChild(panel);
    m_resultPanel = panel;
    PopIn(panel);
    panel->addChild(PanelBody(448, -320));
    Label* pass = display->NewLabel(data->GetText("gamepass"), 50);
    pass->setPosition(Vec2(0, 400));
    pass->setOpacity(0);
    panel->addChild(pass);
    // The title comes down to 200 and is at rest after 0.73 s, before the stars start to grow at
    // 1.0 s.
    pass->runAction(Drop(0.5f, 0, 200));
    // Tested from the highest threshold down, which needs them in rising order. With thresholds 1,
    // 5 and 8, eight lives give "level_res_5.png", five to seven "level_res_4.png", and fewer the
    // last picture. A lost run does not get here, as ShowGameResult has sent it to the other
    // panel.
    const char* stars = run.lives >= run.thresholds[2]   ? "level_res_5.png"
                        : run.lives >= run.thresholds[1] ? "level_res_4.png"
                                                         : "level_res_3.png";
    Sprite* starSprite = NewFrameSprite(stars);
    starSprite->setName(stars);
    starSprite->setPosition(Vec2(0, 300));
    starSprite->setScale(0);
    panel->addChild(starSprite);
    // At scale 0 the stars are invisible for the first second; they grow at 300 and then sink to
    // 130, under the title, where they rest from 1.7 s on.
    starSprite->runAction(Sequence::create(DelayTime::create(1.0f), ScaleTo::create(0.3f, 1.0f),
                                           MoveTo::create(0.4f, Vec2(0, 130)), nullptr));
    Sprite* end = NewFrameSprite("end.png");
    end->setPosition(Vec2(0, 30));
    end->setScale(1.8f);
    panel->addChild(end);
    Label* lives = NewBMLabel(std::to_string(run.lives));
    lives->setPosition(Vec2(0, 30));
    lives->setScale(3);
    panel->addChild(lives);
    Sprite* plate = NewFrameSprite("panel_coin_num.png");
    plate->setPosition(Vec2(0, -70));
    panel->addChild(plate);
    Sprite* coin = NewFrameSprite("coin.png");
    coin->setPosition(Vec2(-70, -70));
    panel->addChild(coin);
    m_rewardCoinLabel = display->NewLabel(std::to_string(TenthOfRunCoins()), 30);
    m_rewardCoinLabel->setPosition(Vec2(0, -70));
    panel->addChild(m_rewardCoinLabel);
    m_coinOfferButton = Button(
        panel, "btn_free_coin.png", Vec2(0, -132),
        [this] {
            zuAgent::ShowVideoAd(adslot::LevelCoins);
            m_levelOfferUp = false;
        },
        1);
    m_coinOfferButton->addChild(NewPulsingTag(Vec2(130, 0)));
    m_coinOfferButton->addChild(NewShine("ui_fx_0_%d.png"));
    Button(panel, "btn_share_2.png", Vec2(-111, -220), [] { zuAgent::ShareEx(); });
    Button(panel, "btn_upgrade_2.png", Vec2(111, -220), [this] { AddUpgradeScreen(); });
    Button(panel, "main_2.png", Vec2(-111, -320), [] { ScreenRoutes::Get().OpenMainMenu(false); });
    Button(panel, "next_level.png", Vec2(112, -320), [this] { NextMap(); });
    m_upgradeTip = NewPulsingTag(Vec2(200, -215));
    panel->addChild(m_upgradeTip);
    WatchUpgradeTip(true);
}

void Hud::NextMap() {
    GameData* data = GameData::GetInstance();
    const int id = data->GetCurrentMapId();
    // Below the last level the next one costs a ticket. From the last level on, the daily map
    // follows and no ticket is asked for here.
    if (id < data->levelCount) {
        data->UpdateTicketTimer();
        // The next map is chosen before the ticket is asked for, so a refusal has to put the old
        // id back. On map 7 the id goes to 8, and returns to 7 before the ticket shop opens;
        // without that the panel would stand over the wrong map.
        data->SetCurrentMapId(id + 1);
        if (!data->UseTicket()) {
            data->SetCurrentMapId(id);
            ShowTicketShop();
            return;
        }
    } else {
        data->SetCurrentMapId(data->dailyMapId);
    }
    ScreenRoutes::Get().StartCurrentMap();
}

void Hud::InitLevelModelFaile() {
    GameData* data = GameData::GetInstance();
    zuDisplay* display = zuDisplay::GetInstance();
    Node* panel = Node::create();
    panel->setName("result_panel");
    panel->setPosition(Vec2(0, 60));
    addChild(panel);
    m_resultPanel = panel;
    PopIn(panel);
    panel->addChild(NewNineSlice("panel_sprite9_0.png", 448, kLosePanelHeight));
    Label* over = display->NewLabel(data->GetText("gameover"), 85);
    over->setName("gameover");
    over->setPosition(Vec2(0, 100));
    if (IsEnglish(display->GetLanguageCode())) {
        // English words are wrapped at 440 points, just inside the panel's 448, and centred line
        // by line.
        over->setWidth(440);
        over->setHorizontalAlignment(TextHAlignment::CENTER);
    }
    panel->addChild(over);
    const float upperRowY = kLoseLastRowY + kButtonRowGap;
    Button(panel, "btn_share_2.png", Vec2(-111, upperRowY), [] { zuAgent::ShareEx(); });
    Button(panel, "btn_upgrade_2.png", Vec2(111, upperRowY), [this] { AddUpgradeScreen(); });
    Button(panel, "main_2.png", Vec2(-111, kLoseLastRowY), [] { ScreenRoutes::Get().OpenMainMenu(false); });
    Button(panel, "restart_1.png", Vec2(112, kLoseLastRowY), [this] { Restart(); });
    m_upgradeTip = NewPulsingTag(Vec2(195, upperRowY + 6));
    panel->addChild(m_upgradeTip);
    // False, unlike on the other two panels: after a loss the tag shows from the start only if an
    // upgrade can be paid for.
    WatchUpgradeTip(false);
}

void Hud::ShowRewardCoins(int count) {
    // Hidden so that the same offer cannot be tapped a second time; on the lose panel no such
    // button is made.
    if (m_coinOfferButton) m_coinOfferButton->setVisible(false);
    if (!m_rewardCoinLabel) return;
    // Shows the sum of the reward and the run's own tenth: a count of 25 after a run of 250 coins
    // reads 50. This changes the label only and adds no coins to the player's store.
    m_rewardCoinLabel->setString(std::to_string(count + TenthOfRunCoins()));
    m_rewardCoinLabel->runAction(
        Sequence::create(ScaleTo::create(0.1f, 1.3f), ScaleTo::create(0.3f, 1.0f), nullptr));
}
