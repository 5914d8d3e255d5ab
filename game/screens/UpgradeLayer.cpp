/*
 * Shows the three upgrade panels and sells their steps. init builds the top bar and gives each
 * panel its kind, image and buy action before InitPanel makes its nodes, and RefreshPanel then
 * fills them from GameData. A press on a buy button goes through BuyStep, which changes step, tier
 * and coins in GameData, saves, and refreshes that panel alone. The coin label follows by a
 * listener registered in init and removed in onExit. Steps count on across tiers, so a panel's
 * place within its tier is the step modulo kPerTier.
 */
#include "game/screens/UpgradeLayer.h"

#include <algorithm>
#include <cstdio>

#include "core/base/Log.h"
#include "director/Director.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/rules/GameTypes.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/zuAgent.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "text/Label.h"

using namespace ge2d;

namespace {

constexpr int kLastStep = gamedefaults::kUpgradeSteps;
constexpr int kPerTier = gamedefaults::kStepsPerTier;
// The tower's description, from 190 left of the middle: short of the buy button, or up to
// the panel's inner rim.
constexpr float kDescriptionBesideButton = 350, kDescriptionAlone = 500;

// "atk120" or "atk120  +15%".
std::string StatText(const std::string& name, int value, const float* bonus) {
    // The percentage is cut, not rounded: a bonus of 0.158 shows as +15%. A null or practically
    // zero bonus leaves the bare value.
    std::string text = name + std::to_string(value);
    if (bonus && *bonus > 1e-5f) text += "  +" + std::to_string(static_cast<int>(*bonus * 100)) + "%";
    return text;
}

void OpenSettings() {
    Node* settings = ScreenRoutes::Get().MakeSettings();
    Scene* running = Director::getInstance()->getRunningScene();
    if (!settings || !running) return;
    zuDisplay* d = zuDisplay::GetInstance();
    // The node goes into the running scene, whose origin is a corner, so it is moved to the middle
    // of the screen; this layer's own children are placed from the middle instead.
    settings->setPosition(Vec2(d->GetCenterX(), d->GetCenterY()));
    running->addChildWithZOrder(settings, 100);
}

}  // namespace

UpgradeLayer* UpgradeLayer::create() {
    UpgradeLayer* layer = new (std::nothrow) UpgradeLayer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

UpgradeLayer::~UpgradeLayer() = default;

UpgradeLayer::Panel& UpgradeLayer::GetPanel(int kind) {
    // A kind other than 2 and 3 gets the blue panel.
    return kind == 2 ? m_green : kind == 3 ? m_red : m_blue;
}

bool UpgradeLayer::init() {
    if (!Node::init()) return false;
    GameData* data = GameData::GetInstance();
    zuDisplay* display = zuDisplay::GetInstance();

    zuDisplay::SwallowTouches(this);
    LayerColor* cover = LayerColor::createWithColor(display->GetBackgroundColor());
    // The layer's origin stands for the middle of the screen, so the cover starts half a screen to
    // the left and below it.
    cover->setPosition(Vec2(-display->GetCenterX(), -display->GetCenterY()));
    addChild(cover);

    Node* bar = Node::create();
    bar->setPosition(Vec2(0, display->GetCenterY() - 68));
    addChild(bar);
    bar->addChild(NewFrameSprite("top_panel.png"));
    m_back = zuButton::create("back.png", [this] { removeFromParentAndCleanup(true); });
    m_back->pressMode = 2;
    m_back->setPosition(Vec2(-315, 0));
    bar->addChild(m_back);
    // The back key does the same as the back button. Removing the layer brings onExit, which drops
    // the coin listener.
    zuDisplay::OnBackKey(this, [this] { removeFromParentAndCleanup(true); });
    zuButton* settings = zuButton::create("setting.png", OpenSettings);
    settings->pressMode = 2;
    settings->setPosition(Vec2(315, 0));
    bar->addChild(settings);
    Sprite* coin = NewFrameSprite("coin.png");
    coin->setPositionX(-130);
    bar->addChild(coin);
    bar->addChild(NewFrameSprite("top_panel_0.png"));
    m_coinLabel = display->NewLabel(std::to_string(data->GetCoins()), 30);
    bar->addChild(m_coinLabel);
    m_add = zuButton::create("btn_add.png", [this] { OpenCoinShop(); });
    m_add->setPositionX(125);
    bar->addChild(m_add);
    // Asked once, while the layer is built: an advert that becomes ready later adds no tag, and
    // m_offerTag stays null without one.
    if (zuAgent::CanShowVideoAd(adslot::CoinOffer)) {
        m_offerTag = NewFrameSprite("tip_tag.png");
        m_offerTag->setAnchorPoint(Vec2(0, 0));
        m_offerTag->setPosition(Vec2(20, 0));
        m_offerTag->runAction(RepeatForever::create(
            Sequence::create(ScaleTo::create(0.3f, 0.9f), ScaleTo::create(0.3f, 1.0f), nullptr)));
        m_add->addChild(m_offerTag);
    }

    m_green.kind = 2;
    m_green.towerImage = "tower_green.png";
    m_red.kind = 3;
    m_red.towerImage = "tower_red.png";
    m_blue.kind = 1;
    m_blue.towerImage = "tower_blue.png";
    // The actions keep pointers to the panels. These are members of the layer, so the pointers
    // hold for as long as the layer lives and is not copied.
    for (Panel* panel : {&m_green, &m_red, &m_blue}) panel->buy = [this, panel] { BuyStep(*panel); };
    InitPanel(m_green, 270);
    InitPanel(m_red, 0);
    InitPanel(m_blue, -270);
    // InitPanel leaves most texts empty, so each panel is refreshed once before it is seen. No
    // animation here: a panel at step 0 would otherwise pulse on opening, as if a tier had just
    // been completed.
    for (Panel* panel : {&m_green, &m_red, &m_blue}) RefreshPanel(*panel, false);
    ShowTip();
    // The callback uses this layer, so it must not stay registered once the layer is gone; the
    // layer's address is the key onExit removes it by.
    data->AddCoinListener(
        this, [this] { m_coinLabel->setString(std::to_string(GameData::GetInstance()->GetCoins())); });
    return true;
}

void UpgradeLayer::onExit() {
    Node::onExit();
    GameData::GetInstance()->RemoveCoinListener(this);
}

void UpgradeLayer::OpenCoinShop() {
    // Once the shop has been asked for, the tag stays hidden for the rest of this layer's life.
    if (m_offerTag) m_offerTag->setVisible(false);
    // The coin offer's panel comes through the same way as the ticket offer's; until it
    // exists the screen only logs.
    if (Node* shop = ScreenRoutes::Get().MakeCoinShop()) addChild(shop);
}

void UpgradeLayer::InitPanel(Panel& panel, float y) {
    zuDisplay* display = zuDisplay::GetInstance();
    panel.node = Node::create();
    panel.node->setName("upgrade_panel");
    panel.node->setPosition(Vec2(0, y));
    addChild(panel.node);
    // Needs panel.kind and panel.towerImage to be set already. The step only decides here whether
    // there is a button to make; the values shown come from RefreshPanel.
    const int step = GameData::GetInstance()->GetUpgradeStep(panel.kind);
    panel.node->addChild(NewFrameSprite("panel_upgrade.png"));
    Sprite* tower = NewFrameSprite(panel.towerImage.c_str());
    tower->setPosition(Vec2(-266, 20));
    panel.node->addChild(tower);
    panel.tierLabel = Label::createWithBMFont("bm_font_1.fnt", "1", TextHAlignment::LEFT);
    // Without the bitmap font the tier is still shown, in an ordinary label.
    if (!panel.tierLabel) panel.tierLabel = display->NewLabel("1", 40);
    panel.tierLabel->setScale(2);
    panel.tierLabel->setPosition(Vec2(-266, 17));
    panel.node->addChild(panel.tierLabel);
    // With every step bought there is neither a button nor a price, and both pointers stay null;
    // RefreshPanel tests them before use.
    if (step < kLastStep) {
        Panel* self = &panel;
        panel.buyButton = zuButton::create("btn_upgrade.png", [self] { self->buy(); });
        panel.buyButton->pressMode = 1;
        // Its right end keeps clear of the panel's inner rim.
        panel.buyButton->setPosition(Vec2(248, 25));
        panel.node->addChild(panel.buyButton);
        panel.priceLabel = display->NewLabel("", 40);
        panel.priceLabel->setPosition(Vec2(0, 5));
        panel.buyButton->addChild(panel.priceLabel);
    }
    for (int i = 0; i < kPerTier - 1; ++i) {
        panel.pips[i] = NewFrameSprite("upgrade_tag.png");
        // The pips stand 49.5 apart from -158: the third is at 2 * 49.5 - 158 = -59.
        panel.pips[i]->setPosition(Vec2(i * 49.5f - 158, -81));
        panel.pips[i]->setVisible(false);
        panel.node->addChild(panel.pips[i]);
    }
    // The step's pill holds "3/10" at 30 points; the Chinese "第3/10步" is set smaller to
    // leave its ends room.
    panel.stepLabel = display->NewLabel("", IsEnglish(display->GetLanguageCode()) ? 30 : 26);
    panel.stepLabel->setPosition(Vec2(-266, -75));
    panel.node->addChild(panel.stepLabel);
    panel.attackLabel = display->NewLabel("", 25);
    panel.attackLabel->setAnchorPoint(Vec2(0, 0.5f));
    panel.attackLabel->setPosition(Vec2(-190, 80));
    panel.node->addChild(panel.attackLabel);
    panel.rangeLabel = display->NewLabel("", 25);
    panel.rangeLabel->setAnchorPoint(Vec2(0, 0.5f));
    panel.rangeLabel->setPosition(Vec2(-190, 30));
    panel.node->addChild(panel.rangeLabel);
    panel.descriptionLabel = display->NewLabel("", 25);
    panel.descriptionLabel->setLineHeight(30);
    panel.descriptionLabel->setDimensions(kDescriptionBesideButton, 0);
    panel.descriptionLabel->setAnchorPoint(Vec2(0, 0.5f));
    panel.descriptionLabel->setPosition(Vec2(-190, -20));
    panel.node->addChild(panel.descriptionLabel);
}

void UpgradeLayer::RefreshPanel(Panel& panel, bool animate) {
    GameData* data = GameData::GetInstance();
    const int tier = data->GetTowerTier(panel.kind);
    const int step = data->GetUpgradeStep(panel.kind);
    // Tiers count from 0 but tower levels from 1, hence tier + 1 here and in the tier label. The
    // bonus is looked up by the step already bought, not by the one for sale.
    const TowerConfig* tower = data->GetTowerConfig(panel.kind, tier + 1);
    const UpgradeConfig* bonus = data->GetUpgradeConfig(panel.kind, step);
    panel.tierLabel->setString(std::to_string(tier + 1));
    // The language's text is a format of its own: filled as text, never through printf.
    panel.stepLabel->setString(data->GetTextWithNumber("level_1", step % kPerTier));
    // A missing tower record shows as 0 and a missing bonus record as no bonus, so a gap in the
    // tables does not stop the refresh.
    const int attack = tower ? tower->attack : 0;
    const int range = tower ? tower->range : 0;
    panel.attackLabel->setString(
        StatText(data->GetText("atk"), attack, bonus ? &bonus->attackBonus : nullptr));
    panel.rangeLabel->setString(
        StatText(data->GetText("atk_range"), range, bonus ? &bonus->rangeBonus : nullptr));
    // The key is the kind in hundreds plus the tier counted from 1: kind 2 in its second tier
    // (tier 1) reads text 202.
    panel.descriptionKey = std::to_string(panel.kind * 100 + 1 + tier);
    panel.descriptionLabel->setString(data->GetText(panel.descriptionKey));
    if (step < kLastStep) {
        const UpgradeConfig* next = data->GetUpgradeConfig(panel.kind, step + 1);
        if (panel.priceLabel) panel.priceLabel->setString(next ? std::to_string(next->price) : "");
        if (panel.buyButton) {
            // A step without a record is not for sale.
            panel.buyButton->setVisible(next != nullptr);
            // The button sells step + 1, so it says "advance" when the current step is the last
            // before a multiple of kPerTier: with ten steps a tier, at steps 9 and 19.
            const char* frame = step % kPerTier == kPerTier - 1 ? "btn_advance.png" : "btn_upgrade.png";
            if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame))
                panel.buyButton->GetSprite()->setSpriteFrame(f);
            // The name follows the frame that was asked for, even when the cache does not have it
            // and the old picture stays.
            panel.buyButton->setName(frame);
        }
    } else {
        // The price label is a child of the button, so it goes first: removing the button could
        // free the label and leave this pointer dangling. Clearing both pointers makes later
        // refreshes pass over them and gives the description its wider box below.
        if (panel.priceLabel) panel.priceLabel->removeFromParent();
        if (panel.buyButton) panel.buyButton->removeFromParent();
        panel.priceLabel = nullptr;
        panel.buyButton = nullptr;
    }
    // Beside the buy button the text wraps short of it; with every step bought it may run on
    // to the panel's rim, so the last tier's longer texts keep to two lines.
    panel.descriptionLabel->setDimensions(panel.buyButton ? kDescriptionBesideButton : kDescriptionAlone, 0);
    // With ten steps a tier, step 13 lights the first three pips; step 20 lights none, since it
    // opens a new tier.
    for (int i = 0; i < kPerTier - 1; ++i)
        panel.pips[i]->setVisible(step % kPerTier != 0 && i < step % kPerTier);
    // Reached with animate set only after a purchase, so a remainder of 0 means that this purchase
    // completed a tier. The number swells to 1.3 times its scale, from 2 to 2.6, and returns.
    if (step % kPerTier == 0 && animate) {
        const float scale = panel.tierLabel->getScale();
        panel.tierLabel->runAction(
            Sequence::create(ScaleTo::create(0.1f, scale * 1.3f), ScaleTo::create(0.3f, scale), nullptr));
    }
}

void UpgradeLayer::BuyStep(Panel& panel) {
    GameData* data = GameData::GetInstance();
    const int step = data->GetUpgradeStep(panel.kind);
    // Nothing is left to buy; the lookup below would ask for a step past the last one.
    if (step >= kLastStep) return;
    const UpgradeConfig* next = data->GetUpgradeConfig(panel.kind, step + 1);
    if (!next) {
        logMessage("UPGRADE: step %d of kind %d has no price; not for sale", step + 1, panel.kind);
        return;
    }
    // Too few coins change nothing in the profile: the shop is offered and the tip says why.
    // Exactly the price is enough.
    if (data->GetCoins() < next->price) {
        OpenCoinShop();
        addChild(zuDisplay::GetInstance()->NewTipNode(data->GetText("no_coin")));
        return;
    }
    // The step rises before the coins go, so coin listeners already see the new step.
    data->SetUpgradeStep(panel.kind, step + 1);
    // With ten steps a tier, buying step 10 raises the tier from 0 to 1. Step and tier must move
    // together, because RefreshPanel reads both.
    if ((step + 1) % kPerTier == 0) data->SetTowerTier(panel.kind, data->GetTowerTier(panel.kind) + 1);
    data->SpendCoins(next->price);
    // Saved after step, tier and coins have all changed, so one save holds the whole purchase.
    data->SaveProfile();
    RefreshPanel(panel, true);
}

void UpgradeLayer::ShowTip() {
    GameData* data = GameData::GetInstance();
    // The tips are for players who have not completed a tier yet: one tower above tier 0 ends
    // them.
    for (int kind : {2, 3, 1}) {
        if (data->GetTowerTier(kind) > 0) return;
    }
    bool atNine = false;
    // A tower at step 9 is one purchase away from its second tier, which is when tip_2 is
    // preferred to tip_1.
    for (int kind : {2, 3, 1}) atNine = atNine || data->GetUpgradeStep(kind) == 9;
    if (data->TakeUpgradeTip2() && atNine) {
        ShowScrollingTip("tip_2", 230);
        return;
    }
    if (data->TakeUpgradeTip1()) ShowScrollingTip("tip_1", 330);
}

void UpgradeLayer::ShowScrollingTip(const std::string& key, float dx) {
    zuDisplay* display = zuDisplay::GetInstance();
    m_tipLabel = display->NewLabel(GameData::GetInstance()->GetText(key), 30);
    m_tipLabel->setName("upgrade_tip");
    m_tipLabel->setTextColor(zuDisplay::kGuideText);
    addChild(m_tipLabel);
    // dx is how far beyond the screen's edge the label's middle starts and ends. With the centre
    // at 360 and dx 230 it runs from 590 to -590. A longer text needs a larger dx to begin and end
    // out of sight.
    const Vec2 right(display->GetCenterX() + dx, 450);
    const Vec2 left(-(display->GetCenterX() + dx), 450);
    Label* label = m_tipLabel;
    auto place = [label, right] { return CallFunc::create([label, right] { label->setPosition(right); }); };
    // Three passes of ten seconds, each put back to the right first; after the last the label
    // rests beyond the left edge. The callbacks hold a plain pointer to the label, which is the
    // node that runs them.
    m_tipLabel->runAction(Sequence::create(place(), MoveTo::create(10, left), place(),
                                           MoveTo::create(10, left), place(), MoveTo::create(10, left),
                                           nullptr));
}
