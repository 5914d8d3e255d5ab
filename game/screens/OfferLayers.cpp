/*
 * Builds a pop-up that offers a reward for watching a video advert, with one variant for tickets
 * and one for coins. A variant's create() runs its init(), which passes positions, text key and
 * frame name to the shared Build(); that makes the dimmer, the panel and both buttons. The slot
 * number stored there goes into the later zuAgent calls. Pressing the video button sets a flag,
 * and Close() reads it to decide whether the offer counts as declined.
 */
#include "game/screens/OfferLayers.h"

#include "core/base/Log.h"
#include "game/data/GameData.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/zuAgent.h"
#include "scene/Layer.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "text/Label.h"
#include "ui/Scale9Sprite.h"

using namespace ge2d;

namespace {

constexpr int kCoinReward = 666;

// The layer comes back autoreleased, so the caller must add it to a parent soon to keep it; when
// init() fails it is deleted and the result is null.
template <class T>
T* Make() {
    T* layer = new (std::nothrow) T();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

}  // namespace

// The video button sits inside the backdrop, between the title and the backdrop's bottom rim.
bool OfferLayer::Build(const Look& look) {
    m_slot = look.slot;
    zuAgent::ShowAdScene(m_slot);
    zuDisplay::SwallowTouches(this);

    zuDisplay* display = zuDisplay::GetInstance();
    LayerColor* dimmer = LayerColor::createWithColor(Color4B(245, 245, 235, 0));
    // Positions here count from the screen's centre, so the dimmer moves back by half the screen
    // to start at the lower left corner.
    dimmer->setPosition(Vec2(-display->GetCenterX(), -display->GetCenterY()));
    dimmer->runAction(FadeTo::create(0.3f, 140));
    addChild(dimmer);

    Node* panel = Node::create();
    panel->setName("offer_panel");
    panel->setPosition(Vec2(0, look.panelY));
    panel->setScale(1.25f);
    // From 1.25 the panel shrinks to 1, swells to 1.02, waits and settles: 0.15 + 0.06 + 0.05 +
    // 0.05 = 0.31 s, about the length of the dimmer's fade.
    panel->runAction(Sequence::create(ScaleTo::create(0.15f, 1.0f), ScaleTo::create(0.06f, 1.02f),
                                      DelayTime::create(0.05f), ScaleTo::create(0.05f, 1.0f), nullptr));
    addChild(panel);
    if (ui::Scale9Sprite* backdrop = ui::Scale9Sprite::createWithSpriteFrameName("panel_sprite9_0.png")) {
        backdrop->setPreferredSize(Size(look.backdropWidth, 250));
        backdrop->setPositionY(look.backdropY);
        panel->addChild(backdrop);
    }
    Label* title = display->NewLabel(GameData::GetInstance()->GetText(look.titleKey), 60);
    title->setPosition(Vec2(0, look.titleY));
    panel->addChild(title);
    m_video = zuButton::create(look.videoFrame, [this] {
        // Set by the press, not by the reward, so closing after an advert that failed is not
        // reported as declined.
        m_offerTaken = true;
        zuAgent::ShowVideoAd(m_slot);
    });
    m_video->pressMode = 2;
    m_video->setPosition(Vec2(0, look.videoY));
    panel->addChild(m_video);
    m_close = zuButton::create("btn_close.png", [this] { Close(); });
    m_close->setName("btn_close.png");
    m_close->hitAreaScale = 1.5f;
    m_close->setPosition(look.closeAt);
    panel->addChild(m_close);

    zuDisplay::OnBackKey(this, [this] { Close(); });
    return true;
}

// The removal stays last because it can destroy this layer, and m_slot is needed before that.
void OfferLayer::Close() {
    if (!m_offerTaken) zuAgent::ReportAdRejected(m_slot);
    removeFromParentAndCleanup(true);
}

TicketBuyLayer* TicketBuyLayer::create() {
    return Make<TicketBuyLayer>();
}

bool TicketBuyLayer::init() {
    if (!Node::init()) return false;
    return Build(
        Look{adslot::Tickets, 0, 650, 300, "get_ticket", 360, "ticket_buy_0.png", 262, Vec2(-305, 415)});
}

CoinBuyLayer* CoinBuyLayer::create() {
    return Make<CoinBuyLayer>();
}

bool CoinBuyLayer::init() {
    if (!Node::init()) return false;
    if (!Build(Look{adslot::CoinOffer, -70, 680, 340, "buy_coin", 400, "ui_panel_buycoin_0.png", 294,
                    Vec2(-315, 445)}))
        return false;
    // Build() must have succeeded by now, as it creates m_video; the coin, count and video icon
    // are its children, so their positions count from the button.
    Sprite* coin = NewFrameSprite("coin.png");
    coin->setPosition(Vec2(-230, 0));
    coin->setScale(1.5f);
    m_video->addChild(coin);
    Label* count = zuDisplay::GetInstance()->NewLabel(" x " + std::to_string(kCoinReward), 55);
    // Anchored at its left edge, the text grows rightwards from x = -170 and keeps clear of the
    // coin at -230.
    count->setAnchorPoint(Vec2(0, 0.5f));
    count->setPosition(Vec2(-170, 0));
    m_video->addChild(count);
    Sprite* video = NewFrameSprite("video.png");
    video->setPosition(Vec2(230, 0));
    video->setScale(0.6f);
    m_video->addChild(video);
    return true;
}
