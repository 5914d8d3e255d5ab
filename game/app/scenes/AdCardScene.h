#pragma once
// The advert showcase: one button that plays the rewarded advert of the coin offer's slot
// through the ad SDK, as the game's offers will. On the desktop that is the demo card over
// this scene (5 s, then the reward; closed early, none). It logs "ADCARD: advert ready for
// slot 3" once the SDK can show one, "ADCARD: showing slot 3 (<placement id>)" or
// "ADCARD: no advert ready for slot 3" for each tap on the button, and "ADCARD: rewards N" or
// "ADCARD: refusals N" as the outcomes arrive; the SDK's own calls appear as "ADS:" lines.

namespace ge2d {
class Scene;
}

namespace kolva {

// The button's centre and size in design points (the design is 720 x 1280).
constexpr float kAdCardButtonX = 360, kAdCardButtonY = 560;
constexpr float kAdCardButtonWidth = 440, kAdCardButtonHeight = 130;

ge2d::Scene* makeAdCardScene();

}  // namespace kolva
