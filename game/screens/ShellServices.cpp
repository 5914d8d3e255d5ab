#include "game/screens/ShellServices.h"

#include <ctime>

#include "core/util/Utils.h"
#include "game/screens/GameSettings.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/ShellClock.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuCommunity.h"
#include "game/screens/zuGameCenter.h"
#include "platform/Device.h"

ShellServices ShellServices::Defaults() {
    ShellServices s;
    s.uptime = [] { return ReadSystemUptime(); };
    s.bootTime = [] {
        const int32_t seconds = ReadBootTime(BootClockSources::System());
        return seconds == 0 ? -1 : seconds;
    };
    s.wall = [] { return static_cast<int64_t>(std::time(nullptr)); };
    s.uniform = [] {
        return static_cast<float>(static_cast<double>(ge2d::RandomHelper::getEngine()()) *
                                  (1.0 / 4294967296.0));
    };
    s.messageBox = [](const std::string& message, const std::string& title, const std::string& button0,
                      const std::string& button1, const std::function<void(int)>& answer) {
        ge2d::messageBox(message.c_str(), title.c_str(), button0, button1, answer);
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
    s.wall = services.wall ? services.wall : d.wall;
    s.uniform = services.uniform ? services.uniform : d.uniform;
    s.messageBox = services.messageBox ? services.messageBox : d.messageBox;
    s.ads = services.ads;
    s.reportScore = services.reportScore;
    s.showRatePrompt = services.showRatePrompt;
}

void ResetShellLayer() {
    ShellServices::Get() = ShellServices::Defaults();
    ScreenRoutes::Get() = ScreenRoutes{};
    zuAgent::SetSettings(kolva::GameSettings{});
    zuAgent::ClearShareJournal();
    zuGameCenter::End();
    zuGameCenter::SetViewHook(nullptr);
    zuGameCenter::SetJournalPath("");
    zuCommunity::DestroyInstance();
}
