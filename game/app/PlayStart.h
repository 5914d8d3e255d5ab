#pragma once
// `kolva --play MAP`: a run straight away, without the start-up screens. The game's data,
// sheets and sounds are loaded as the start-up will load them, and a saved run is resumed as
// the start-up does (whatever map it belongs to). The advert service is the launch's ("--ads
// MODE", checked here, chosen and started by the program: game/app/adverts/AdvertChoice.h).

#include <string>

namespace ge2d {
class Scene;
}

namespace kolva {

struct PlayOptions {
    std::string map;  // a map id, or "daily" for today's daily map; empty: no run
    std::string ads = "sdk";
};

// False with an error text when the values cannot be used.
bool checkPlayOptions(const PlayOptions& options, std::string* error);

// The scene of the run; null (logged) when it cannot start.
ge2d::Scene* startPlay(const PlayOptions& options);

}  // namespace kolva
