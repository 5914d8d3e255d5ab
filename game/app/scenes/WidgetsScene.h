#pragma once
// The widgets showcase (`kolva --scene widgets`), at the 720 x 1280 design size, built the
// way the level list builds its list: a clipping vertical scroll view (bounce on, scroll
// bars off) of 30 rows laid out by a vertical layout, each a nine-slice panel tinted by its
// index that logs "WIDGETS: click row N" when tapped, and above it a loading bar at 60 %.
//
// It logs "WIDGETS: frame F y Y" for every frame in which the list's content moved (Y: the
// content's offset, design points) and "WIDGETS: rest y Y" when a coast or bounce ends.
// The layout constants are public: the end-to-end test probes the screenshots by them.

#include <cstdint>

namespace ge2d {
class Scene;
}

namespace kolva::widgets {

// The view, design points from the bottom left.
inline constexpr float kViewX = 60, kViewY = 200, kViewWidth = 600, kViewHeight = 800;
inline constexpr int kRows = 30;
inline constexpr float kRowWidth = 560, kRowHeight = 100, kRowGap = 20;
// The content's offset when the list shows its top.
inline constexpr float kTopOffset = kViewHeight - kRows * (kRowHeight + kRowGap);
inline constexpr float kBarX = 360, kBarY = 1100, kBarWidth = 300, kBarHeight = 24, kBarPercent = 60;

struct Rgb {
    uint8_t r, g, b;
};
inline constexpr Rgb kPage{250, 248, 236};
inline constexpr Rgb kViewGround{206, 214, 224};
inline constexpr Rgb kBarColour{70, 170, 90};

// A row's tint: four colours in turn, a little darker each round.
inline Rgb rowColour(int row) {
    constexpr Rgb kBase[4] = {{230, 90, 70}, {70, 140, 230}, {240, 190, 60}, {120, 190, 110}};
    const Rgb c = kBase[row % 4];
    const int dim = (row / 4) * 6;
    auto sub = [dim](uint8_t v) { return static_cast<uint8_t>(v > dim ? v - dim : 0); };
    return Rgb{sub(c.r), sub(c.g), sub(c.b)};
}

// Centre of row `row` on screen for a content offset `offset`.
inline float rowCentreY(int row, float offset) {
    return kViewY + offset + (kRows - row) * (kRowHeight + kRowGap) - kRowGap - kRowHeight / 2;
}

ge2d::Scene* makeScene();

}  // namespace kolva::widgets
