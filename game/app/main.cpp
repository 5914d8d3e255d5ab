// Program entry: reads the command line, makes the application delegate and hands both to
// the platform host, which runs a window when a display exists and headless otherwise.
// Until the game's screens exist, the delegate shows a plain host scene; "--scene probe"
// shows the input probe the end-to-end tests use. Run with --help for the options and the
// input-script format.

#include <cstdio>
#include <string>

#include "game/app/HostAppDelegate.h"
#include "game/app/HostScene.h"
#include "platform/LaunchOptions.h"
#include "platform/PlatformHost.h"

namespace {

// The game's background colour; the probe's is one no screen uses.
const ge2d::Color3B kHostColour(255, 255, 245);
const ge2d::Color3B kProbeColour(40, 120, 200);

bool pickScene(const std::vector<std::string>& extra, bool* probe, std::string* error) {
    *probe = false;
    for (size_t i = 0; i < extra.size(); ++i) {
        if (extra[i] == "--scene" && i + 1 < extra.size() &&
            (extra[i + 1] == "probe" || extra[i + 1] == "host")) {
            *probe = extra[++i] == "probe";
        } else {
            *error = "unknown option \"" + extra[i] + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ge2d::platform::LaunchOptions options;
    std::string error;
    bool probe = false;
    if (!ge2d::platform::parseLaunchOptions(argc, argv, &options, &error) ||
        !pickScene(options.extra, &probe, &error)) {
        std::fprintf(stderr, "kolva: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(ge2d::platform::launchUsage(
                       "kolva", "  --scene host|probe    the plain host scene, or the input probe (tests)\n")
                       .c_str(),
                   stdout);
        return 0;
    }
    kolva::HostAppDelegate app([probe]() -> ge2d::Scene* {
        return kolva::HostScene::create(probe ? kProbeColour : kHostColour, probe);
    });
    ge2d::platform::PlatformHost host(options);
    return host.run(app);
}
