/*
 * Draws the settings screen as one node that covers whatever lies beneath it. init() lays out the
 * top bar, the review and sound buttons and the animated credits, with positions counted from the
 * screen's centre. The sound setting itself lives in GameData: a tap flips it there, and
 * RefreshSoundButton() then redraws the button from the stored value. Back button and back key
 * both close the screen by removing the node from its parent.
 */
#include "game/screens/SettingLayer.h"

#include "game/screens/zuAgent.h"

#include <cstdio>

#include "core/base/Log.h"
#include "director/Director.h"
#include "game/data/GameData.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/zuAgent.h"
#include "scene/Animation.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"
#include "scene/actions/Animate.h"
#include "scene/actions/ActionInterval.h"
#include "text/Label.h"

using namespace ge2d;

namespace {}  // namespace

// Returns an autoreleased layer, which lives on only if a parent takes it; a failed init() deletes
// it and gives null.
SettingLayer* SettingLayer::create() {
    SettingLayer* layer = new (std::nothrow) SettingLayer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

SettingLayer::~SettingLayer() = default;

bool SettingLayer::init() {
    if (!Node::init()) return false;
    zuDisplay* display = zuDisplay::GetInstance();
    LayerColor* cover = LayerColor::createWithColor(display->GetBackgroundColor());
    // Moved back by half the screen, so that the cover starts at the lower left corner and not at
    // the centre.
    cover->setPosition(Vec2(-display->GetCenterX(), -display->GetCenterY()));
    addChild(cover);

    Node* bar = Node::create();
    // Puts the bar's centre 68 points below the top edge at any screen height: with a centre at y
    // = 640 it sits at 572.
    bar->setPosition(Vec2(0, display->GetCenterY() - 68));
    addChild(bar);
    bar->addChild(NewFrameSprite("top_panel.png"));
    m_back = zuButton::create("back.png", [this] { removeFromParentAndCleanup(true); });
    m_back->pressMode = 2;
    m_back->setPosition(Vec2(-315, 0));
    bar->addChild(m_back);
    zuDisplay::OnBackKey(this, [this] { removeFromParentAndCleanup(true); });
    // The help goes on the running scene, not on this layer, with z-order 200 to place it above
    // lower siblings. Both pointers are tested, as there may be no help route or no running scene;
    // the null argument means nothing runs when the help closes.
    m_help = zuButton::create("guide.png", [] {
        Scene* running = Director::getInstance()->getRunningScene();
        Node* help = ScreenRoutes::Get().MakeHelp(nullptr);
        if (help && running) running->addChildWithZOrder(help, 200);
    });
    m_help->pressMode = 2;
    m_help->setPosition(Vec2(315, 0));
    bar->addChild(m_help);
    Label* title = display->NewLabel(GameData::GetInstance()->GetText("setting"), 60);
    // Dark on the bar's cream, where the default white would not show.
    title->setTextColor(zuDisplay::kInk);
    title->setName("setting_title");
    bar->addChild(title);

    zuButton* review = zuButton::create("btn_comment.png", [] { zuAgent::OpenReviewPage(); });
    review->setName("btn_comment.png");
    review->setPosition(Vec2(-230, 320));
    addChild(review);
    // The frame given here is only a start; the refresh at the end of init() swaps it if sound is
    // off.
    m_soundButton = zuButton::create("audio_on.png", [this] {
        GameData* data = GameData::GetInstance();
        data->SetSoundOn(!data->IsSoundOn());
        RefreshSoundButton();
    });
    m_soundButton->setPosition(Vec2(230, 320));
    addChild(m_soundButton);

    // Added ahead of the figures, because siblings of equal z-order draw in the order they were
    // added.
    Sprite* credits = NewFrameSprite("dev_info.png");
    credits->setPosition(Vec2(0, -220));
    addChild(credits);
    AddCreditFigure("p12_", "Mira", -215);
    AddCreditFigure("p14_", "Tomas", 0);
    AddCreditFigure("p13_", "Ilse", 195);
    // Needs m_soundButton, so it can only run once that button exists.
    RefreshSoundButton();

    zuDisplay::SwallowTouches(this);
    return true;
}

// The button's name follows the frame, so the name also tells which state is shown.
void SettingLayer::RefreshSoundButton() {
    const char* frame = GameData::GetInstance()->IsSoundOn() ? "audio_on.png" : "audio_off.png";
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame))
        m_soundButton->GetSprite()->setSpriteFrame(f);
    m_soundButton->setName(frame);
}

void SettingLayer::AddCreditFigure(const std::string& prefix, const std::string& name, float x) {
    Sprite* base = NewFrameSprite("unlock_tip_bottom.png");
    base->setPosition(Vec2(x, -165));
    addChild(base);
    Sprite* shadow = NewFrameSprite("yingzi.png");
    shadow->setPosition(Vec2(x - 3, -146));
    addChild(shadow);
    Animation* animation = Animation::create();
    animation->setDelayPerUnit(0.1f);
    for (int i = 0; i < 4; ++i) {
        char frame[64];
        std::snprintf(frame, sizeof frame, "%s%d.png", prefix.c_str(), i);
        animation->addSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(frame));
    }
    Sprite* figure = Sprite::create();
    // Anchored at the bottom centre, so the feet stay at y = -157 even if the frames differ in
    // height.
    figure->setAnchorPoint(Vec2(0.5f, 0));
    figure->setPosition(Vec2(x + 8, -157));
    figure->runAction(RepeatForever::create(Animate::create(animation)));
    addChild(figure);
    Label* label = Label::createWithBMFont("bm_font_1.fnt", name, TextHAlignment::LEFT);
    // Falls back to the game's ordinary label when the bitmap font does not load, so the name
    // still appears.
    if (!label) label = zuDisplay::GetInstance()->NewLabel(name, 30);
    label->setScale(0.8f);
    label->setPosition(Vec2(x, -195));
    addChild(label);
}
