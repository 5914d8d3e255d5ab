#pragma once
// `kolva --play MAP`: a run straight away, without the start-up screens. The start-up's own
// steps run at once (AppDelegate: resources, settings, the game's data, sheets and sounds,
// the routes between the screens), and a saved run is resumed as the start-up does (whatever
// map it belongs to; a run of another map than the one asked for is said on standard error). The advert
// service is the launch's ("--ads MODE", chosen and started by the program: game/app/adverts/AdvertChoice.h).

#include <string>

namespace ge2d {
class Scene;
}

namespace kolva {

struct PlayOptions {
    std::string map;  // a map id, or "daily" for today's daily map; empty: no run
    std::string ads = "sdk";
};

// The scene of the run; null (logged) when it cannot start.
ge2d::Scene* startPlay(const PlayOptions& options);

}  // namespace kolva
