#pragma once
// The desktop build's stand-in for an outside ad network, registered as the backend of
// "unityads" (the first network of the SDK's fallback weights). Its adverts are always
// ready while there is a scene to show them in; a show puts the demo card (DemoAdCard) over
// the running scene and answers with the network's events, as the Unity Ads adapter reads
// them:
//   the card goes up           "willShow"                              -> 4
//   the countdown ends         "videoCompleted" {"skipped": false}     -> 6, 9
//   closed after the countdown "hidden"                                -> 8
//   closed before it           "videoCompleted" {"skipped": true},
//                              then "hidden"                           -> 10, 8
// A slot's first load answers "fetchCompleted" (the preload's "video cached").
//
// Refusing shows (a launch option): the adverts still report ready, but every show is
// refused at once, as a network whose advert went stale between the offer and the tap; the
// adapter then reports a failed show.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "ads/core/WQAdBackend.h"

namespace ge2d {
class Node;
}

namespace kolva {

class DemoAdCard;

class DemoAdBackend : public WQAdBackend, public std::enable_shared_from_this<DemoAdBackend> {
public:
    static constexpr const char* kNetwork = "unityads";
    // The node a card goes on; by default the director's running scene.
    using Stage = std::function<ge2d::Node*()>;

    explicit DemoAdBackend(Stage stage = {});
    ~DemoAdBackend() override;

    // Makes every new "unityads" adapter drive a demo backend.
    static void registerWith(WQBackendRegistry& registry, Stage stage = {});
    // For every demo backend of the process.
    static void setRefusingShows(bool refusing);
    static bool isRefusingShows();

    void start(const WQJson& identifiers, EventSink sink) override;
    void load(const std::string& slot) override;
    bool isReady(const std::string& slot) override;
    bool show(const std::string& slot, const WQJson& options) override;

    // The card on screen, or null.
    DemoAdCard* card() const { return _card; }

private:
    ge2d::Node* stage() const;
    void send(const std::string& event, const WQJson& details = WQJson::object()) const;

    Stage _stage;
    EventSink _sink;
    std::set<std::string> _loaded;
    DemoAdCard* _card = nullptr;  // owned by its parent while on screen
};

}  // namespace kolva
