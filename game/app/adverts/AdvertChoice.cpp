/*
 * Holds the launch's advert mode and wires the game to the matching service. A mode is checked and
 * remembered first; startAdverts() then reads it and either plugs in the scripted double or
 * prepares the demo network and starts the SDK.
 */
#include "game/app/adverts/AdvertChoice.h"

#include "core/base/Log.h"
#include "game/app/adverts/AdHost.h"
#include "game/app/adverts/DemoAdBackend.h"
#include "game/app/adverts/SdkAdService.h"
#include "game/screens/ScriptedAdService.h"
#include "game/screens/ShellServices.h"
#include "game/screens/zuAgent.h"

namespace kolva {

namespace {

constexpr const char* kSdk = "sdk";
constexpr const char* kSdkRefusing = "sdk-refuse";

std::string& mode() {
    static std::string chosen = kSdk;
    return chosen;
}

bool usesSdk(const std::string& m) {
    return m == kSdk || m == kSdkRefusing;
}

ScriptedAdService& scripted() {
    static ScriptedAdService service;
    return service;
}

}  // namespace

// Asks a throwaway double whether it knows the mode, so checking a name never reconfigures the
// shared one.
bool isAdvertMode(const std::string& m) {
    ScriptedAdService probe;
    return usesSdk(m) || probe.Configure(m);
}

const char* advertModes() {
    return "sdk, sdk-refuse, ready, none, fail";
}

bool chooseAdverts(const std::string& m) {
    if (!isAdvertMode(m)) return false;
    mode() = m;
    return true;
}

const std::string& chosenAdverts() {
    return mode();
}

void startAdverts(WQEnvironment environment) {
    const std::string& m = mode();
    if (!usesSdk(m)) {
        scripted().Configure(m);
        ShellServices::Get().ads = &scripted();
        ge2d::logMessage("ADS: scripted adverts (%s); the SDK is not started", m.c_str());
        return;
    }
    // Set before the SDK starts, so the first show already meets the chosen behaviour.
    DemoAdBackend::setRefusingShows(m == kSdkRefusing);
    SdkAdService::install();
    AdHost::start(std::move(environment));
}

void stopAdverts() {
    // No offer may reach a service whose SDK is gone.
    ShellServices::Get().ads = nullptr;
    AdHost::stop();
    // The flag is shared by the whole process and would otherwise outlive this run.
    DemoAdBackend::setRefusingShows(false);
}

}  // namespace kolva
