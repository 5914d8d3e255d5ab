#pragma once
// Who serves the game's rewarded adverts, chosen once at launch ("--ads MODE"):
//   "sdk"         the ad SDK (the default): offline on its shipped list, every placement
//                 plays the demo network's card
//   "sdk-refuse"  the ad SDK, but the demo network refuses every show: each advert the game
//                 asks for ends in the SDK's failed show
//   "ready", "none", "fail"
//                 the scripted double (game/screens/ScriptedAdService.h); the SDK is not
//                 started, as nothing would ever ask it for an advert
// Both application delegates start the choice at launch and stop it when they go.

#include <string>

#include "ads/core/WQRuntime.h"

namespace kolva {

bool isAdvertMode(const std::string& mode);
// The modes, for messages: "sdk, sdk-refuse, ready, none, fail".
const char* advertModes();

// Remembers the launch's mode; false for an unknown one (the choice stays as it was).
bool chooseAdverts(const std::string& mode);
const std::string& chosenAdverts();

// Puts the chosen service in as the game's advert service, and starts the SDK with this
// environment when it serves the adverts.
void startAdverts(WQEnvironment environment = {});
void stopAdverts();

}  // namespace kolva
