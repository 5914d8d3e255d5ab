#include "game/app/adverts/DemoAdCard.h"

#include <cmath>
#include <new>
#include <string>

#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "director/Director.h"
#include "game/app/adverts/AdArt.h"
#include "game/data/GameData.h"
#include "game/display/zuDisplay.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/Touch.h"
#include "text/Label.h"

namespace kolva {

using namespace ge2d;

namespace {

const Color3B kBackground(20, 24, 38);
const Color3B kPanel(246, 178, 42);
const Color3B kTitle(255, 255, 255);
const Color3B kCaption(190, 198, 220);
const Color3B kCount(20, 24, 38);
// The game's face for its language, from the resource pack.
const char* fontOfLanguage() {
    return zuDisplay::GetInstance()->GetFontName();
}

// The card's words in the game's language; its English words where no language table is
// loaded (the advert showcase scene).
std::string cardText(const char* key, const char* english) {
    const std::string text = GameData::GetInstance()->GetText(key);
    return text.empty() ? english : text;
}

// Returns null when the font is not in a loaded pack or the label cannot be made. The card then
// works without that text, which is why later uses of _count and _caption test for null. The
// missing font is logged once per process, not once per label.
Label* makeLabel(const std::string& text, float size, const Color3B& colour, const Vec2& at) {
    const char* font = fontOfLanguage();
    if (!FileUtils::getInstance()->isPackedFile(font)) {
        static bool told = false;
        if (!told)
            logMessage("ADS: the demo advert draws no text: \"%s\" is not in a loaded resource pack", font);
        told = true;
        return nullptr;
    }
    Label* label = Label::createWithTTF(text, font, size);
    if (!label) return nullptr;
    label->setColor(colour);
    label->setPosition(at);
    return label;
}

void addIf(Node* parent, Node* child) {
    if (child) parent->addChild(child);
}

}  // namespace

// Two-step creation: a card whose set-up fails is deleted here, and a good one is autoreleased, so
// the caller must add it to a parent or retain it to keep it.
DemoAdCard* DemoAdCard::create(Listener listener) {
    auto* card = new (std::nothrow) DemoAdCard();
    if (!card) return nullptr;
    if (!card->initWith(std::move(listener))) {
        delete card;
        return nullptr;
    }
    card->autorelease();
    return card;
}

bool DemoAdCard::initWith(Listener listener) {
    if (!Node::init()) return false;
    _listener = std::move(listener);
    build();
    listenForTouches();
    return true;
}

void DemoAdCard::build() {
    Director* director = Director::getInstance();
    const Size size = director->getVisibleSize();
    const Vec2 origin = director->getVisibleOrigin();
    const float cx = origin.x + size.width / 2;
    // Turns a share of the visible height into a y position measured from the bottom: 0.76 on a
    // height of 1000 with origin 0 gives 760.
    auto y = [&](float share) { return origin.y + size.height * share; };

    addIf(this, adart::rectangle(Rect(origin, size), kBackground));
    addIf(this, makeLabel(cardText("ad_title", "Demo advert"), 64, kTitle, Vec2(cx, y(0.76f))));
    addIf(this, makeLabel(cardText("ad_caption", "A stand-in for a rewarded video"), 30, kCaption,
                          Vec2(cx, y(0.76f) - 70)));
    const Size panel(size.width * 0.6f, size.height * 0.2f);
    addIf(this,
          adart::rectangle(Rect(cx - panel.width / 2, y(0.48f) - panel.height / 2, panel.width, panel.height),
                           kPanel));
    _count = makeLabel("5", 150, kCount, Vec2(cx, y(0.48f)));
    addIf(this, _count);
    _caption = makeLabel(cardText("ad_watch", "Watch to the end for the reward"), 32, kCaption,
                         Vec2(cx, y(0.38f) - 50));
    addIf(this, _caption);

    const float diameter = kCloseDiameterPoints * adart::kPoint;
    // Margin plus half the diameter, so the margin is measured from the screen's edge to the
    // button's rim and not to its centre.
    const float inset = (kCloseMarginPoints + kCloseDiameterPoints / 2) * adart::kPoint;
    _closeCentre = Vec2(origin.x + size.width - inset, origin.y + size.height - inset);
    // A finger is wider than the drawn button.
    _closeRadius = diameter / 2 + 8 * adart::kPoint;
    Sprite* button = adart::closeButton(diameter);
    if (button) {
        button->setPosition(_closeCentre);
        addChild(button);
    }
}

// Takes all touches while the card is up, so the screen below cannot be pressed; only a finger
// lifted within the close radius does anything.
void DemoAdCard::listenForTouches() {
    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [](Touch*, Event*) { return true; };
    touches->onTouchEnded = [this](Touch* touch, Event*) {
        if (touch->getLocation().distance(_closeCentre) <= _closeRadius) close();
    };
    getEventDispatcher()->addListenerWithSceneGraphPriority(touches, this);
}

void DemoAdCard::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void DemoAdCard::update(float dt) {
    // Stops the clock once the countdown has ended or the card has gone, so finish() cannot run
    // twice.
    if (_completed || _gone) return;
    _elapsed += dt;
    // A small allowance: 300 frames of 1/60 s must make 5 seconds.
    if (_elapsed + 1e-6 >= kSeconds)
        finish();
    else
        showRemaining();
}

void DemoAdCard::showRemaining() {
    if (!_count) return;
    const int left = static_cast<int>(std::ceil(kSeconds - _elapsed - 1e-6));
    const std::string text = std::to_string(left);
    // The label is changed only when the number differs, not on each frame.
    if (_count->getString() != text) _count->setString(text);
}

// Marks the card completed before telling the listener, so a close from inside that call already
// counts as watched. The card stays up until it is closed.
void DemoAdCard::finish() {
    _completed = true;
    if (_count) _count->setString("0");
    if (_caption) _caption->setString(cardText("ad_done", "Reward earned: close the advert"));
    logMessage("ADS: demo advert watched to the end");
    if (_listener.completed) _listener.completed();
}

void DemoAdCard::close() {
    if (_gone) return;
    // Set before the removal, which triggers onExit() on a running card; onExit() then returns
    // early and the listener hears of the closing once.
    _gone = true;
    logMessage("ADS: demo advert closed %s", _completed ? "after the countdown" : "early");
    // Kept alive through the listener's call: the parent held the last reference.
    retain();
    removeFromParent();
    if (_listener.gone) _listener.gone(_completed);
    release();
}

void DemoAdCard::onExit() {
    Node::onExit();
    // Taken off the screen with its scene: as good as closed.
    if (_gone) return;
    // The path for a card removed without close(), such as a scene being replaced. Marking it gone
    // first makes a close() from inside the listener do nothing.
    _gone = true;
    if (_listener.gone) _listener.gone(_completed);
}

}  // namespace kolva
