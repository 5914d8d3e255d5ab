#pragma once
// The art board (`kolva --scene artboard`): every frame of "common.plist" and of the sheet
// of the language setting ("chinese.plist", "cnt.plist" or "english.plist"), at scale 1,
// in rows on the game's background, as many pages as they need; a touch shows the next
// page. It logs, for the end-to-end tests, each sheet with its frame count, the number of
// pages, and where every frame is drawn:
//   ARTBOARD: frame "NAME" page P at X Y size W H
// with X, Y the frame's lower left corner in design points (origin at the lower left).

namespace ge2d {
class Scene;
}

namespace kolva {

ge2d::Scene* makeArtboardScene();

// The language's sheet, by the language code (1 simplified, 19 traditional Chinese).
const char* languageSheetFor(int languageCode);

}  // namespace kolva
