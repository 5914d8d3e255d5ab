#pragma once
// The game's singletons that remain, each with its owner and the reset of its layer. The
// outside world comes in through one record per layer, each service in one of them:
// GameDataServices (play: files, the writable folder, the language, the message box, the one
// wall clock and the day, the rating prompt, the music switch), which the screens reach
// through GameData too, and ShellServices (screens: the machine's clocks the ticket guard
// compares, the random source, the advert service, the score glue). The run on screen and its
// pending advert slot are state, not services: RunOnScreen keeps them. Each layer has one
// reset for tests.
//
// play (ResetPlayLayer, game/display/zuDisplay.h)
//   GameData       the data, profile and run state; made by the program at its start over the
//                  run's own files (main.cpp), ended at exit (~AppDelegate, or the single-scene
//                  run's end)
//   zuDisplay      labels, toasts and alerts; made on first use, ended as GameData
//   SoundManager   the game's sounds; as zuDisplay
// screens (ResetShellLayer, game/screens/ShellServices.h)
//   ShellServices  installed at start-up (defaults until then)
//   RunOnScreen    the in-play screen sets and clears its run, zuAgent::ShowVideoAd and the
//                  outcome its pending slot
//   ScreenRoutes   filled by AppDelegate::InstallRoutes
//   zuAgent        the settings (AppDelegate::InstallSettings) and the share journal
//   zuGameCenter   made by the program at its start over the run's own files (main.cpp),
//                  ended by zuAgent::End
//   zuCommunity    started by InstallSettings in simplified Chinese, ended by zuAgent::End
//   LevelLayer::GetCurrent, the HUD's run-state owner: the screen on view sets and clears its
//                  own; nothing else writes them
// app (ResetAppLayer, below)
//   the advert choice, the scripted service, the SDK host and the demo network's refusal:
//   chosen from the options, started and stopped with the application delegate
//   the bare stage's map (main.cpp): set once from the options
//
// Why they stay: each is the game's one copy of something the platform has once (a screen,
// a sound device, a profile on disk); what a test must control of them comes through the
// two records above.

namespace kolva {

// Stops the adverts and returns the advert choice to the default (the ad SDK). For tests.
void ResetAppLayer();

}  // namespace kolva
