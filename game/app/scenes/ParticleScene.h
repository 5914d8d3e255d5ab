#pragma once
// The particle showcase scene (`kolva --scene particles`).

namespace ge2d {
class Scene;
}

namespace kolva {

ge2d::Scene* makeParticleScene();

}  // namespace kolva
