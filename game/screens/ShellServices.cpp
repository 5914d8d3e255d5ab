/*
 * Holds the one process-wide record of outside services and keeps its required members callable.
 * Defaults builds a record on the real clocks and the engine's generator, Get makes the shared
 * copy from it on first use, and Install overwrites that copy member by member. ResetShellLayer
 * assigns fresh values to the same statics, so references taken earlier through Get stay valid.
 */
#include "game/screens/ShellServices.h"

#include "core/util/Utils.h"
#include "game/data/GameSettings.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/ShellClock.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuCommunity.h"
#include "game/screens/zuGameCenter.h"

ShellServices ShellServices::Defaults() {
    ShellServices s;
    s.uptime = [] { return ReadSystemUptime(); };
    s.bootTime = [] {
        const int32_t seconds = ReadBootTime(BootClockSources::System());
        return seconds == 0 ? -1 : seconds;
    };
    s.uniform = [] {
        return static_cast<float>(static_cast<double>(ge2d::RandomHelper::getEngine()()) *
                                  (1.0 / 4294967296.0));
    };
    return s;
}

ShellServices& ShellServices::Get() {
    static ShellServices services = Defaults();
    return services;
}

void ShellServices::Install(const ShellServices& services) {
    ShellServices& s = Get();
    const ShellServices d = Defaults();
    s.uptime = services.uptime ? services.uptime : d.uptime;
    s.bootTime = services.bootTime ? services.bootTime : d.bootTime;
    s.uniform = services.uniform ? services.uniform : d.uniform;
    // Null has a meaning for these two, so they are copied as given: installing a record without
    // them drops what was there.
    s.ads = services.ads;
    s.reportScore = services.reportScore;
}

RunOnScreen& RunOnScreen::Get() {
    static RunOnScreen run;
    return run;
}

void ResetShellLayer() {
    ShellServices::Get() = ShellServices::Defaults();
    RunOnScreen::Get() = RunOnScreen{};
    ScreenRoutes::Get() = ScreenRoutes{};
    zuAgent::SetSettings(kolva::GameSettings{});
    zuAgent::ClearShareJournal();
    zuGameCenter::End();
    zuGameCenter::SetViewHook(nullptr);
    zuCommunity::DestroyInstance();
}
