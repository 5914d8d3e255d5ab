#pragma once
// The text showcase: TrueType labels in the game's three faces, a wrapped right-aligned
// paragraph, a bitmap-font number, a character-map label, outlined, shadowed and stroked
// labels, and the frame statistics. Once laid out it logs every drawn letter's rectangle
// in design points, one "TEXT: <label> <index> <x> <y> <width> <height> line <n>"
// line each, for
// the end-to-end test's probes.

namespace ge2d {
class Scene;
}

namespace kolva {
ge2d::Scene* makeTextScene();
}  // namespace kolva
