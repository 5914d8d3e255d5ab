#pragma once
// The program's side of the ad SDK. At launch it installs the SDK's runtime, registers the
// demo network as "unityads" and the engine-drawn cross-promotion view, starts the SDK and
// then preloads its adverts; once a frame it drains the SDK's executor on the engine thread
// (the director's scheduler), so every SDK call and callback happens between frames. A
// headless run (frames on a virtual clock) first lets the SDK's worker finish, so a replay's
// adverts are ready on the same frame every time; a window never waits. The application's
// background and foreground reach the SDK through it.
//
// The environment is empty by default: no server hosts, so the SDK runs offline on the
// shipped list (res/lvpromo.plist) and every placement of the game's settings shows the demo
// card. Tests hand hosts of a loopback server and their own clock instead. URLs open through
// the application (http and https only).
//
// The host hears every advert callback, logs it on one "ADS:" line and passes the reward's
// outcome on to the reward delegate the game sets, and the show's events (shown, failed,
// completed, clicked, closed) to its ad delegate: a show the SDK cannot make (no placement
// record, no network ready, the network refusing) ends there and nowhere else.

#include <functional>
#include <memory>

#include "ads/WQSDK.h"
#include "ads/ad/WQSDKDelegates.h"
#include "ads/core/WQRuntime.h"

namespace kolva {

class AdHost {
public:
    // How the host starts the SDK and hears its answer; unset: WQSDK::initSDK. Tests hand
    // in a start that fails.
    using SdkStarter = std::function<void(WQInitCallback done)>;
    static void setSdkStarter(SdkStarter starter);

    static void start(WQEnvironment environment = {});
    // Stops draining and drops the SDK's runtime (its transfers, timers and views).
    static void stop();
    static bool isRunning();

    static void enterBackground();
    static void enterForeground();

    // Who hears the rewards after the host (the game's advert service); null: nobody.
    static void setRewardDelegate(std::shared_ptr<WQRewardVideoADDelegate> delegate);
    // Who hears the show's events after the host; null: nobody.
    static void setAdDelegate(std::shared_ptr<WQADDelegate> delegate);
};

}  // namespace kolva
