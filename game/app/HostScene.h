#pragma once
// The plain host scene of `kolva --scene host`: one colour over the
// whole window. The probe form also logs every touch (in scene coordinates) and back key it
// receives, one "PROBE:" line each, which the end-to-end tests read.

#include "core/math/Color.h"
#include "scene/Scene.h"

namespace kolva {

class HostScene : public ge2d::Scene {
public:
    static HostScene* create(const ge2d::Color3B& colour, bool probeInput);

protected:
    HostScene() = default;
    bool initWith(const ge2d::Color3B& colour, bool probeInput);
    void addInputProbe();
};

}  // namespace kolva
