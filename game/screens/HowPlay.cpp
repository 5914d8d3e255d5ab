/*
 * Builds two help pages from labels and pictures at fixed coordinates, with one layout for English
 * and another for the other languages. HowPlay::init makes a scene of its own, puts a background
 * and then the page into it, and for map 7 adds the content and the OK button, whose tap creates
 * the game and replaces the scene. HowPlayAll::init leaves its page for the caller to add: a
 * background that takes the touches, a scroll view filled section by section, and the OK button on
 * top. Its button and the back key both end in Close, which tells the owner before the page leaves
 * its parent.
 */
#include "game/screens/HowPlay.h"

#include <vector>

#include "core/base/Log.h"
#include "director/Director.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/zuGame.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "text/Label.h"
#include "ui/ScrollView.h"

using namespace ge2d;

namespace {

constexpr float kWrapWidth = 650;

// Any language that IsEnglish does not accept gets the Chinese layout, so a further language would
// take these sizes and positions too.
bool IsChinese() {
    return !IsEnglish(zuDisplay::GetInstance()->GetLanguageCode());
}

// A label of the text under `key`, named after the key.
Label* NewText(const std::string& key, int size, const Color3B& color) {
    Label* label = zuDisplay::GetInstance()->NewLabel(GameData::GetInstance()->GetText(key), size);
    label->setTextColor(Color4B(color.r, color.g, color.b, 255));
    label->setName(key);
    return label;
}

// A text that wraps at the page's width: left-aligned, with the language's line spacing.
Label* NewWrapped(const std::string& key, int size, float spacing, const Color3B& color) {
    Label* label = NewText(key, size, color);
    // The height of 0 leaves the text free to grow downwards with its lines; the width alone is
    // fixed.
    label->setDimensions(kWrapWidth, 0);
    label->setHorizontalAlignment(TextHAlignment::LEFT);
    label->setLineSpacing(spacing);
    return label;
}

// The position is in the space of the parent the caller adds the sprite to; the sprite is returned
// without a parent.
Sprite* NewPicture(const std::string& frame, const Vec2& at, float scale = 1) {
    Sprite* sprite = NewFrameSprite(frame);
    sprite->setName(frame);
    sprite->setPosition(at);
    sprite->setScale(scale);
    return sprite;
}

void Place(Node* parent, Node* child, const Vec2& at) {
    child->setPosition(at);
    parent->addChild(child);
}

}  // namespace

// --- the map-7 page -------------------------------------------------------------------------

HowPlay* HowPlay::create() {
    HowPlay* page = new (std::nothrow) HowPlay();
    // init fails only in Node::init, before the page has been put into its scene, so the delete
    // below does not take a node away from a parent.
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

HowPlay::~HowPlay() = default;

bool HowPlay::init() {
    if (!Node::init()) return false;
    zuDisplay* display = zuDisplay::GetInstance();
    m_mapId = GameData::GetInstance()->GetCurrentMapId();
    m_scene = Scene::create();
    // The page sits at the window's centre, so the coordinates in AddPage count from there: y 450
    // is near the top and -430 near the bottom.
    setPosition(Vec2(display->GetCenterX(), display->GetCenterY()));
    // The background goes in before the page, so the page is drawn over it.
    m_scene->addChild(LayerColor::createWithColor(display->GetBackgroundColor()));
    m_scene->addChild(this);
    // On another map the scene holds the background alone, and GetOKButton returns null.
    if (m_mapId == 7) AddPage();
    return true;
}

// The text is larger, centred and more widely spaced in Chinese; otherwise it is left-aligned with
// the label's own spacing. The pictures and the button keep their places in both.
void HowPlay::AddPage() {
    const bool chinese = IsChinese();
    Label* text = NewText("guide_41", chinese ? 50 : 40, m_textColor);
    text->setDimensions(kWrapWidth, 0);
    if (chinese) {
        text->setHorizontalAlignment(TextHAlignment::CENTER);
        text->setLineSpacing(28);
    } else {
        text->setHorizontalAlignment(TextHAlignment::LEFT);
    }
    Place(this, text, Vec2(0, 450));
    addChild(NewPicture("howplay_line_1.png", Vec2(0, 200)));
    addChild(NewPicture("howplay_line_2.png", Vec2(0, -100)));
    m_ok = NewOKBtn();
    Place(this, m_ok, Vec2(0, -430));
}

zuButton* HowPlay::NewOKBtn() {
    return zuButton::create("howplay_ok.png", [this] {
        // The scene changes only at the next frame: a second tap before it must not start
        // (and count) a second run.
        if (m_started) return;
        // The game is made before m_started is set, so a run that cannot start leaves the button
        // working for another tap.
        zuGame* game = zuGame::create();
        if (!game) {
            logMessage("HOWPLAY: map %d cannot start", m_mapId);
            return;
        }
        m_started = true;
        Director::getInstance()->replaceScene(game->GetScene());
    });
}

// --- the complete help ----------------------------------------------------------------------

HowPlayAll* HowPlayAll::create() {
    HowPlayAll* page = new (std::nothrow) HowPlayAll();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

HowPlayAll::~HowPlayAll() = default;

// The button is made first because its height decides where the scroll view ends, but it is added
// last so that it lies over the view.
bool HowPlayAll::init() {
    if (!Node::init()) return false;
    const Size visible = Director::getInstance()->getVisibleSize();
    addChild(LayerColor::createWithColor(zuDisplay::GetInstance()->GetBackgroundColor()));
    zuDisplay::SwallowTouches(this);

    // Fixed on the screen: a child of the page, not of the scroll view.
    m_ok = zuButton::create("howplay_ok.png", [this] { Close(); });
    m_ok->setPosition(Vec2(visible.width / 2, kOkY));

    // The page scrolls above the OK button, never under it.
    const float okHeight = m_ok->GetSprite() ? m_ok->GetSprite()->getContentSize().height : 0;
    // With a button 100 high this is 200 + 50 + 16 = 266; without a sprite it is 216. The scroll
    // view starts at this height and takes the rest of the screen.
    const float bottom = kOkY + okHeight / 2 + kOkMargin;
    m_scroll = ui::ScrollView::create();
    m_scroll->setBounceEnabled(true);
    m_scroll->setAnchorPoint(Vec2(0, 0));
    m_scroll->setDirection(ui::ScrollView::Direction::VERTICAL);
    m_scroll->setContentSize(Size(visible.width, visible.height - bottom));
    m_scroll->setScrollBarEnabled(false);
    m_scroll->setPosition(Vec2(0, bottom));
    // The inner page is 3450 high whatever the screen's height, and the section positions in
    // AddSections depend on that number: change both together.
    m_scroll->setInnerContainerSize(Size(visible.width, kInnerHeight));
    addChild(m_scroll);
    AddSections(visible.width);
    addChild(m_ok);

    zuDisplay::OnBackKey(this, [this] { Close(); });
    return true;
}

void HowPlayAll::Close() {
    // The OK button and the back key may both arrive before the page is gone: the owner's
    // hold is lifted once.
    if (m_closed) return;
    // Set before the callback runs, so a callback that calls Close again returns at once.
    m_closed = true;
    retain();  // the callback may drop the last other reference
    if (closeCallback) closeCallback();
    removeFromParentAndCleanup(true);
    // This may destroy the page, so no member may be used after it.
    release();
}

// Sections are placed from the bottom of the inner page upwards: the first, at 3350, is 100 below
// the top edge of 3450. Inside a section, x 0 is the middle of the screen and lower items have
// smaller y.
void HowPlayAll::AddSections(float width) {
    const bool chinese = IsChinese();
    const int s = chinese ? 50 : 35;
    const float ls = chinese ? 28 : 0;
    auto section = [this, width](float y) {
        m_section = Node::create();
        m_section->setPosition(Vec2(width / 2, y));
        m_scroll->addChild(m_section);
        return m_section;
    };
    auto text = [&](Node* parent, const char* key, const Vec2& at) {
        Place(parent, NewText(key, s, m_textColor), at);
    };
    auto wrapped = [&](Node* parent, const char* key, const Vec2& at) {
        Place(parent, NewWrapped(key, s, ls, m_textColor), at);
    };

    Node* gates = section(3350);
    text(gates, "guide_2", Vec2(0, 0));
    // In Chinese the gate pictures stand under their lines; otherwise they stand to the right at x
    // 150, and the lines move left to -60 to make room.
    text(gates, "guide_3", chinese ? Vec2(0, -80) : Vec2(-60, -120));
    gates->addChild(NewPicture("end.png", chinese ? Vec2(0, -180) : Vec2(150, -120), 1.5f));
    text(gates, "guide_4", chinese ? Vec2(0, -285) : Vec2(-60, -300));
    gates->addChild(NewPicture("start.png", chinese ? Vec2(0, -383) : Vec2(150, -300), 1.5f));

    Node* building = section(2750);
    wrapped(building, "guide_6", chinese ? Vec2(0, 0) : Vec2(0, 100));
    wrapped(building, "guide_7", Vec2(0, -200));

    Node* kinds = section(2290);
    // Each of the three texts is centred 150 below its picture, such as 70 and -80, or -250 and
    // -400.
    kinds->addChild(NewPicture("tower_green.png", Vec2(0, 70)));
    wrapped(kinds, "guide_11", Vec2(0, -80));
    kinds->addChild(NewPicture("tower_red.png", Vec2(0, -250)));
    wrapped(kinds, "guide_81", Vec2(0, -400));
    kinds->addChild(NewPicture("tower_blue.png", Vec2(0, -600)));
    wrapped(kinds, "guide_91", Vec2(0, -750));

    Node* removal = section(1100);
    AddRemovalDemo(removal);
    // The line spacing is 0 in both layouts here, unlike the other wrapped texts of this page,
    // which take ls.
    Label* removalText = NewWrapped("guide_21", s, 0, m_textColor);
    Place(removal, removalText, chinese ? Vec2(0, 200) : Vec2(0, 260));

    Node* merging = section(900);
    wrapped(merging, "guide_41", Vec2(0, 0));
    merging->addChild(NewPicture("howplay_line_1.png", Vec2(0, -200)));
    merging->addChild(NewPicture("howplay_line_2.png", Vec2(0, -450)));
}

// A 5-second loop: a finger taps the tower at 1 s, its range and remove button show from
// 1.7 s, a second finger taps the remove button at 3 s and the tower is gone at 3.3 s.
void HowPlayAll::AddRemovalDemo(Node* section) {
    // Children added later are drawn over earlier ones: the ground picture, the tower, its range
    // and remove button, then the fingers.
    section->addChild(NewPicture("howplay_0.png", Vec2(0, 60)));

    Sprite* tower = NewPicture("t1_0.png", Vec2(0, 60));
    // Visible for 3.3 s and hidden for 1.7 s. The loops of this demo run independently, so each
    // sequence must add up to 5 s or they would drift apart.
    tower->runAction(RepeatForever::create(Sequence::create(
        FadeIn::create(0), DelayTime::create(3.3f), FadeOut::create(0), DelayTime::create(1.7f), nullptr)));
    section->addChild(tower);

    // Hidden for 1.7 s, shown for 1.6 s and hidden for 1.7 s again, so both vanish at 3.3 s
    // together with the tower. Each sprite gets an action of its own.
    for (Sprite* shown : {NewPicture("range_1.png", Vec2(0, 60)), NewPicture("destroy.png", Vec2(35, 95))}) {
        shown->setOpacity(0);
        shown->runAction(RepeatForever::create(Sequence::create(DelayTime::create(1.7f), FadeIn::create(0),
                                                                DelayTime::create(1.6f), FadeOut::create(0),
                                                                DelayTime::create(1.7f), nullptr)));
        section->addChild(shown);
    }

    Sprite* first = NewPicture("howplay_finger.png", Vec2(26, -20));
    first->setOpacity(0);
    // Two loops run at once on this finger, one for its size and one for its place and fading. The
    // size loop lasts 1 + 0.2 + 0.5 + 0.3 + 3 = 5 s.
    first->runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(1), FadeIn::create(0), ScaleTo::create(0.2f, 0.9f), DelayTime::create(0.5f),
        ScaleTo::create(0.3f, 1.1f), DelayTime::create(3), nullptr)));
    // The two moves cancel out, +50 and -50; otherwise the finger would creep further with every
    // round. It has faded out at 2.2 s.
    first->runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(1), FadeIn::create(0), MoveBy::create(0.2f, Vec2(0, 50)), DelayTime::create(0.5f),
        MoveBy::create(0.3f, Vec2(0, -50)), FadeOut::create(0.2f), DelayTime::create(2.8f), nullptr)));
    section->addChild(first);

    Sprite* second = NewPicture("howplay_finger.png", Vec2(60, 20));
    // NewPicture gave both fingers the same name, so the second is renamed to be found apart from
    // the first.
    second->setName("howplay_finger_2");
    second->setOpacity(0);
    // This finger lifts again without the half-second rest of the first: it presses until 3.2 s,
    // and the tower goes at 3.3 s while it is on its way back.
    second->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(3), FadeIn::create(0), ScaleTo::create(0.2f, 0.9f),
                         ScaleTo::create(0.3f, 1.1f), DelayTime::create(1.5f), nullptr)));
    second->runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(3), FadeIn::create(0), MoveBy::create(0.2f, Vec2(0, 50)),
        MoveBy::create(0.3f, Vec2(0, -50)), FadeOut::create(0.2f), DelayTime::create(1.3f), nullptr)));
    section->addChild(second);
}
