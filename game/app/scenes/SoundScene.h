#pragma once
// The sound showcase: the game's music from the first frame and the button click on every
// tap, played through the game's SoundManager as the screens do. Each tap also logs
// "SOUND: click" so a test can tie the click to its frame. With --audio-out the mix lands in
// a wave file (see tests/e2e).

namespace ge2d {
class Scene;
}

namespace kolva {

ge2d::Scene* makeSoundScene();

}  // namespace kolva
