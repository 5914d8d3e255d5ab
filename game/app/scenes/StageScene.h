#pragma once
// A bare stage screen: one run of a map, placed and stepped as the in-play screen does it,
// without the HUD, the guide or the tower panel. The game's data comes from the resource
// pack. Touches (or an input script) build, merge and skip breaks; the end of the run is
// logged once as "STAGE: run over ...". `kolva --stage MAP` shows it.

namespace ge2d {
class Scene;
}

namespace kolva {

// The scene of a fresh run on `mapId`, or null (logged) when the map cannot be built.
ge2d::Scene* makeStageScene(int mapId);

}  // namespace kolva
