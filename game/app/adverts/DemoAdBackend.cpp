/*
 * Plays the part of an ad network by putting a demo card on a scene and translating the card's two
 * callbacks into network events. start() stores the sink the events go to, load() answers per
 * slot, and show() puts up the card if none is showing. The card pointer doubles as the busy flag:
 * it is set by show() and cleared when the card reports that it has gone.
 */
#include "game/app/adverts/DemoAdBackend.h"

#include "core/base/Log.h"
#include "director/Director.h"
#include "game/app/adverts/DemoAdCard.h"
#include "scene/Scene.h"

namespace kolva {

namespace {
// Above anything a screen puts up.
constexpr int kCardZOrder = 100000;
bool s_refusing = false;
}  // namespace

void DemoAdBackend::setRefusingShows(bool refusing) {
    s_refusing = refusing;
}

bool DemoAdBackend::isRefusingShows() {
    return s_refusing;
}

DemoAdBackend::DemoAdBackend(Stage stage) : _stage(std::move(stage)) {}

// Closing the card runs its gone callback, but the weak reference can no longer be locked by now,
// so no event is sent from a half-destroyed backend.
DemoAdBackend::~DemoAdBackend() {
    // A card outlives its backend only on its way out; it must not call back.
    if (_card) _card->close();
}

void DemoAdBackend::registerWith(WQBackendRegistry& registry, Stage stage) {
    registry.registerBackend(kNetwork, [stage] { return std::make_shared<DemoAdBackend>(stage); });
}

ge2d::Node* DemoAdBackend::stage() const {
    if (_stage) return _stage();
    return ge2d::Director::hasInstance() ? ge2d::Director::getInstance()->getRunningScene() : nullptr;
}

void DemoAdBackend::send(const std::string& event, const WQJson& details) const {
    if (_sink) _sink(event, details);
}

void DemoAdBackend::start(const WQJson& identifiers, EventSink sink) {
    _sink = std::move(sink);
    ge2d::logMessage("ADS: demo network started for game id \"%s\"",
                     wqjson::text(identifiers, "UnityadsGameId").c_str());
}

void DemoAdBackend::load(const std::string& slot) {
    // insert() reports whether the slot is new, so loading the same slot again sends nothing.
    if (_loaded.insert(slot).second) send("fetchCompleted");
}

// The answer is the same for all slots and ignores the refusing flag, so a refusal first shows up
// in show().
bool DemoAdBackend::isReady(const std::string&) {
    return !_card && stage();
}

bool DemoAdBackend::show(const std::string& slot, const WQJson&) {
    ge2d::Node* parent = stage();
    if (_card || !parent) return false;
    if (s_refusing) {
        ge2d::logMessage("ADS: demo network refused the show for slot \"%s\"", slot.c_str());
        return false;
    }
    // The card belongs to the scene and may outlast this backend, so its callbacks hold a weak
    // reference and do nothing once the backend has gone.
    std::weak_ptr<DemoAdBackend> weak = weak_from_this();
    DemoAdCard::Listener listener;
    listener.completed = [weak] {
        if (auto self = weak.lock()) self->send("videoCompleted", {{"skipped", false}});
    };
    listener.gone = [weak](bool completed) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the events go out, so a sink that asks isReady() in response no longer
        // finds the old card in the way.
        self->_card = nullptr;
        if (!completed) self->send("videoCompleted", {{"skipped", true}});
        self->send("hidden");
    };
    DemoAdCard* card = DemoAdCard::create(std::move(listener));
    if (!card) return false;
    parent->addChildWithZOrder(card, kCardZOrder);
    _card = card;
    ge2d::logMessage("ADS: demo advert shown for slot \"%s\"", slot.c_str());
    send("willShow");
    return true;
}

}  // namespace kolva
