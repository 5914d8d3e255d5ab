/*
 * Builds a scene with one button, which plays a rewarded advert, and a status line. Building looks
 * up the slot's placement id and makes the outcome counter; entering the scene hands that counter
 * to AdHost, and leaving takes it back. A tap on the button goes to the SDK, whose result returns
 * through AdHost to the counter. The per-frame update then reads the counter and rewrites the
 * status line, so the callbacks never touch a label themselves.
 */
#include "game/app/scenes/AdCardScene.h"

#include <memory>
#include <new>
#include <string>

#include "ads/WQSDK.h"
#include "core/base/Log.h"
#include "director/Director.h"
#include "game/app/HostScene.h"
#include "game/app/adverts/AdArt.h"
#include "game/app/adverts/AdHost.h"
#include "game/data/GameSettings.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/Touch.h"
#include "text/Label.h"

namespace kolva {

using namespace ge2d;

namespace {

const Color3B kBackground(40, 96, 110);
const Color3B kButton(246, 178, 42);
const Color3B kButtonText(20, 24, 38);
const Color3B kText(255, 255, 255);
constexpr const char* kFont = "arlrdbd.ttf";
// The coin offer's slot.
constexpr int kSlot = adslot::CoinOffer;

// Counts the outcomes the host passes on.
struct Outcomes : WQRewardVideoADDelegate {
    int rewards = 0, refusals = 0;
    void onADAwardSuccess(const std::string&) override { logMessage("ADCARD: rewards %d", ++rewards); }
    void onADAwardFailed(const std::string&, const WQOptionalError&) override {
        logMessage("ADCARD: refusals %d", ++refusals);
    }
};

class AdCardScene : public HostScene {
public:
    // Returns null when either set-up step fails. The new scene is released by hand on that path,
    // because it joins the autorelease pool only once it is fully built.
    static AdCardScene* create() {
        auto* scene = new (std::nothrow) AdCardScene();
        if (!scene) return nullptr;
        if (!scene->initWith(kBackground, false) || !scene->build()) {
            scene->release();
            return nullptr;
        }
        scene->autorelease();
        return scene;
    }

    void onEnter() override {
        HostScene::onEnter();
        AdHost::setRewardDelegate(_outcomes);
        scheduleUpdate();
    }

    void onExit() override {
        AdHost::setRewardDelegate(nullptr);
        HostScene::onExit();
    }

    void update(float) override {
        // _ready is set once and never cleared, so the log line appears a single time per scene.
        // The placement is tested before the SDK is asked about it.
        if (!_ready && AdHost::isRunning() && !_placement.empty() && WQSDK::couldShowAd(_placement)) {
            _ready = true;
            logMessage("ADCARD: advert ready for slot %d", kSlot);
        }
        const std::string text = statusText();
        // The text is worked out each frame but set only when it differs, which spares the label
        // needless changes.
        if (_status && _status->getString() != text) _status->setString(text);
    }

private:
    bool build() {
        GameSettings settings;
        loadGameSettings(&settings);
        _placement = settings.idForSlot(kSlot);
        // Must exist before the status label is made below, since statusText() reads the counts
        // whenever there is a placement.
        _outcomes = std::make_shared<Outcomes>();

        Director* director = Director::getInstance();
        const Vec2 origin = director->getVisibleOrigin();
        const Size size = director->getVisibleSize();
        const Vec2 centre(origin.x + size.width / 2, origin.y + kAdCardButtonY);
        // The rectangle starts at its lower left corner: with a visible origin of 0, 0 and a width
        // of 720, the centre 360, 560 gives a corner at 140, 495.
        _button = Rect(centre.x - kAdCardButtonWidth / 2, centre.y - kAdCardButtonHeight / 2,
                       kAdCardButtonWidth, kAdCardButtonHeight);
        if (Sprite* button = adart::rectangle(_button, kButton)) addChild(button);
        addLabel("Watch an advert", 44, kButtonText, centre);
        addLabel("Rewarded advert, slot " + std::to_string(kSlot), 40, kText,
                 Vec2(centre.x, origin.y + size.height * 0.72f));
        _status = addLabel(statusText(), 32, kText, Vec2(centre.x, origin.y + size.height * 0.72f - 70));
        listenForTaps();
        return true;
    }

    Label* addLabel(const std::string& text, float size, const Color3B& colour, const Vec2& at) {
        Label* label = Label::createWithTTF(text, kFont, size);
        if (!label) return nullptr;
        label->setColor(colour);
        label->setPosition(at);
        addChild(label);
        return label;
    }

    // The first case that holds wins: a missing placement, then any outcome, then readiness. After
    // one reward it reads "Rewards 1, refused 0" from then on, even if another advert is ready.
    std::string statusText() const {
        if (_placement.empty()) return "No placement for this slot";
        if (_outcomes->rewards || _outcomes->refusals)
            return "Rewards " + std::to_string(_outcomes->rewards) + ", refused " +
                   std::to_string(_outcomes->refusals);
        return _ready ? "An advert is ready" : "Waiting for an advert";
    }

    void listenForTaps() {
        auto* touches = EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [](Touch*, Event*) { return true; };
        // Only the point where the finger lifts counts, so a touch that began elsewhere and ends
        // on the button also plays the advert.
        touches->onTouchEnded = [this](Touch* touch, Event*) {
            if (_button.containsPoint(touch->getLocation())) watch();
        };
        getEventDispatcher()->addListenerWithSceneGraphPriority(touches, this);
    }

    // What the game's offers do: show when the SDK can, else say so.
    void watch() {
        // Asks the SDK afresh at each tap, because _ready only says that an advert could be shown
        // at some earlier moment.
        if (!AdHost::isRunning() || _placement.empty() || !WQSDK::couldShowAd(_placement)) {
            logMessage("ADCARD: no advert ready for slot %d", kSlot);
            return;
        }
        logMessage("ADCARD: showing slot %d (%s)", kSlot, _placement.c_str());
        WQSDK::showAd(_placement);
    }

    std::string _placement;
    std::shared_ptr<Outcomes> _outcomes;
    Rect _button;
    Label* _status = nullptr;
    bool _ready = false;
};

}  // namespace

Scene* makeAdCardScene() {
    return AdCardScene::create();
}

}  // namespace kolva
