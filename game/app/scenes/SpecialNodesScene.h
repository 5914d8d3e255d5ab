#pragma once
// The showcase of the engine's special nodes (`kolva --scene special`), at the 720 x 1280
// design size: a colour and a gradient layer, a bar and a radial progress timer sweeping
// under actions, a bordered polygon, a clipping node with a round stencil over moving sprites
// and an inverted one, and a render texture showing a copy of part of the scene. One second
// in, the render texture is saved as "special_nodes.png" and "special_nodes.jpg" into a
// scratch folder of the scene's own under $TMPDIR (else /tmp), never the player's saves; each
// save logs "SPECIAL: saved NAME (KIND, N bytes)", the kind read back from the file written
// (or "SPECIAL: save failed"), and the folder is removed once both are written.
//
// The layout constants are public: the end-to-end test probes the screenshot by them.

namespace ge2d {
class Scene;
}

namespace kolva::special {

// Centres and sizes, design points, origin bottom left.
inline constexpr float kGradientBottom = 1140, kGradientHeight = 120;
inline constexpr float kBarX = 200, kBarY = 1020, kBarWidth = 300, kBarHeight = 40;
inline constexpr float kRadialX = 540, kRadialY = 1020, kRadialSize = 160;
inline constexpr float kTimerSeconds = 4;
inline constexpr float kPolygonX = 360, kPolygonY = 800, kPolygonRadius = 90, kPolygonBorder = 5;
inline constexpr float kClipX = 200, kClipY = 520, kClipRadius = 110;
inline constexpr float kInvertedX = 540, kInvertedY = 520, kInvertedRadius = 80;
inline constexpr float kClipFieldHalf = 150;  // the coloured square behind each clip's sprites
inline constexpr float kCopyX = 360, kCopyY = 180, kCopyWidth = 240, kCopyHeight = 160;
inline constexpr int kSaveFrame = 60;

ge2d::Scene* makeScene();

}  // namespace kolva::special
