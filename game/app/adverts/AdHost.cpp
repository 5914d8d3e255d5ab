/*
 * Runs the advert SDK for the game: installs its runtime, starts it, drains it once a frame and
 * shuts it down. One listener hears the SDK's calls, logs them and hands the show and reward calls
 * on to whatever delegates the game has set. The listener, the running flag and the starter live
 * in one static state, so delegates can be set before, during or after a run. A preload is asked
 * for only once the start has reported success.
 */
#include "game/app/adverts/AdHost.h"

#include <string>

#include "ads/WQSDK.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "director/Application.h"
#include "director/Director.h"
#include "game/app/adverts/CrossPromoView.h"
#include "game/app/adverts/DemoAdBackend.h"
#include "game/data/GameLanguage.h"

namespace kolva {

namespace {

std::string errorText(const WQOptionalError& error) {
    return error ? error->domain + " " + std::to_string(error->code) : "no error";
}

// The result may point into name, so it is good only while that string lives; the callers use it
// within one log call.
const char* nameOrNone(const std::string& name) {
    return name.empty() ? "-" : name.c_str();
}

// Hears the SDK, logs each call and passes the rewards on.
class Listener : public WQADDelegate, public WQRewardVideoADDelegate, public WQPreloadADDelegate {
public:
    void onShowSuccess(const std::string& name) override {
        ge2d::logMessage("ADS: shown %s", nameOrNone(name));
        // The local copy keeps the delegate alive through the call, even if its handler sets
        // another one meanwhile. The other forwarding calls do the same.
        if (auto game = ads) game->onShowSuccess(name);
    }
    void onShowFailed(const std::string& name, const WQOptionalError& error) override {
        ge2d::logMessage("ADS: show failed %s (%s)", nameOrNone(name), errorText(error).c_str());
        if (auto game = ads) game->onShowFailed(name, error);
    }
    void onADComplete(const std::string& name) override {
        ge2d::logMessage("ADS: completed %s", nameOrNone(name));
        if (auto game = ads) game->onADComplete(name);
    }
    void onADClick(const std::string& name) override {
        ge2d::logMessage("ADS: clicked %s", nameOrNone(name));
        if (auto game = ads) game->onADClick(name);
    }
    void onADClose(const std::string& name) override {
        ge2d::logMessage("ADS: closed %s", nameOrNone(name));
        if (auto game = ads) game->onADClose(name);
    }
    void onADAwardSuccess(const std::string& name) override {
        ge2d::logMessage("ADS: reward %s", nameOrNone(name));
        if (auto game = rewards) game->onADAwardSuccess(name);
    }
    void onADAwardFailed(const std::string& name, const WQOptionalError& error) override {
        ge2d::logMessage("ADS: reward refused %s (%s)", nameOrNone(name), errorText(error).c_str());
        if (auto game = rewards) game->onADAwardFailed(name, error);
    }
    void onPreloadSuccess(const std::string& scenes) override {
        ge2d::logMessage("ADS: preloaded %s", scenes.c_str());
    }
    void onPreloadFailed(const std::string& text, const WQOptionalError& error) override {
        ge2d::logMessage("ADS: preload failed %s (%s)", text.c_str(), errorText(error).c_str());
    }
    void onVideoADLoaded(const std::string& name) override {
        ge2d::logMessage("ADS: video ready %s", nameOrNone(name));
    }
    void onCPADLoaded(const std::string& name) override {
        ge2d::logMessage("ADS: cross-promotion ready %s", nameOrNone(name));
    }

    // The game's own delegates; either may be null, and then the call is only logged.
    std::shared_ptr<WQRewardVideoADDelegate> rewards;
    std::shared_ptr<WQADDelegate> ads;
};

struct HostState {
    bool running = false;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    AdHost::SdkStarter starter;
};

// One static object, so its address stays the same and can serve as the scheduler's key in start
// and stop.
HostState& state() {
    static HostState s;
    return s;
}

// The engine's language as the SDK's language tables name it.
std::string engineLanguage() {
    ge2d::Application* app = ge2d::Application::getInstance();
    if (!app) return "";
    const std::string code = app->getCurrentLanguageCode();
    return ByLanguage(static_cast<int>(app->getCurrentLanguage()), code.c_str(), "zh-Hans", "zh-Hant");
}

}  // namespace

// Fills the gaps in the environment, installs the runtime, adds the demo backend and the
// cross-promotion presenter, and only then starts the SDK, so both are in place when it does.
void AdHost::start(WQEnvironment environment) {
    HostState& s = state();
    // A second start replaces the first: the old update and runtime go before the new ones come.
    if (s.running) stop();
    // A caller's own openURL is kept. The default looks the application up at each call and
    // reports false when there is none.
    if (!environment.openURL) {
        environment.openURL = [](const std::string& url) {
            ge2d::Application* app = ge2d::Application::getInstance();
            return app && app->openURL(url);
        };
    }
    // Only an unset language is filled in; the settings must be complete before the environment is
    // moved away below.
    if (environment.settings.preferredLanguage.empty())
        environment.settings.preferredLanguage = engineLanguage();
    WQRuntime::install(std::move(environment));
    WQRuntime& runtime = WQRuntime::get();
    DemoAdBackend::registerWith(runtime.backends());
    runtime.setCPADPresenter(std::make_shared<CrossPromoPresenter>());
    // Set before the starter runs, because the init callback does nothing while this is false, and
    // a starter may call back at once.
    s.running = true;
    // Without a director no per-frame update is set up, and asking first avoids creating one here.
    if (ge2d::Director::hasInstance()) {
        ge2d::Director::getInstance()->getScheduler()->schedulePerFrame(
            [](float) {
                // On a virtual clock every run must see the worker's answers on the same frame;
                // such a frame has no deadline to miss.
                if (ge2d::Director::getInstance()->hasFrameClock()) WQRuntime::get().worker().waitIdle();
                // Comes after the wait, so answers finished during it are handled on this same
                // frame.
                WQSDK::drain();
            },
            &s, 0, false);
    }
    // The starter is read here, so one set later counts from the next start.
    const SdkStarter start =
        s.starter ? s.starter : SdkStarter([](WQInitCallback done) { WQSDK::initSDK(done); });
    start([](bool ok) {
        // The answer can come after stop, when the runtime is already shut down; it is dropped
        // then.
        if (!state().running) return;
        ge2d::logMessage("ADS: WQSDK init %s", ok ? "success" : "fail");
        // Only a started SDK has adverts to preload.
        if (ok) WQSDK::preloadAd(state().listener);
    });
    WQSDK::setADDelegate(s.listener);
    WQSDK::setRewardVideoADDelegate(s.listener);
}

// An empty starter brings back WQSDK::initSDK.
void AdHost::setSdkStarter(SdkStarter starter) {
    state().starter = std::move(starter);
}

// Does nothing when not running, so it may be called twice. The starter and the game's delegates
// are kept for the next start.
void AdHost::stop() {
    HostState& s = state();
    if (!s.running) return;
    s.running = false;
    // The same key as in start; the update has to go before the runtime it uses is shut down.
    if (ge2d::Director::hasInstance()) ge2d::Director::getInstance()->getScheduler()->unscheduleUpdate(&s);
    WQRuntime::shutdown();
}

bool AdHost::isRunning() {
    return state().running;
}

void AdHost::enterBackground() {
    if (isRunning()) WQSDK::sharedInstance().enterBackground();
}

void AdHost::enterForeground() {
    if (isRunning()) WQSDK::sharedInstance().enterForeground();
}

// Changes only where the listener passes rewards, so it works whether or not the SDK runs; null
// ends the forwarding.
void AdHost::setRewardDelegate(std::shared_ptr<WQRewardVideoADDelegate> delegate) {
    state().listener->rewards = std::move(delegate);
}

void AdHost::setAdDelegate(std::shared_ptr<WQADDelegate> delegate) {
    state().listener->ads = std::move(delegate);
}

}  // namespace kolva
