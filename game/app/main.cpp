// Program entry: reads the command line, makes the application delegate and hands both to
// the platform host, which runs a window when a display exists and headless otherwise.
// Until the game's screens exist, the delegate shows a plain host scene; "--scene NAME" picks
// another (game/app/DemoScenes.cpp), such as the input probe the end-to-end tests use. Run
// with --help for the options and the input-script format.

#include <cstdio>
#include <string>

#include "core/base/MissJournal.h"
#include "game/app/DemoScenes.h"
#include "game/app/HostAppDelegate.h"
#include "platform/LaunchOptions.h"
#include "platform/PlatformHost.h"

namespace {

// Picks the scene from the options the platform left over: "--scene NAME" or "--scene=NAME".
bool pickScene(const std::vector<std::string>& extra, const kolva::DemoScene** scene, std::string* error) {
    *scene = kolva::findDemoScene("host");
    for (size_t i = 0; i < extra.size(); ++i) {
        std::string name;
        if (extra[i] == "--scene") {
            if (i + 1 >= extra.size()) {
                *error = "--scene needs a value (one of: " + kolva::demoSceneNames() + ")";
                return false;
            }
            name = extra[++i];
        } else if (extra[i].rfind("--scene=", 0) == 0) {
            name = extra[i].substr(8);
        } else {
            *error = "unknown option \"" + extra[i] + "\"";
            return false;
        }
        *scene = kolva::findDemoScene(name);
        if (!*scene) {
            *error = "unknown scene \"" + name + "\" (one of: " + kolva::demoSceneNames() + ")";
            return false;
        }
    }
    return true;
}

std::string sceneUsage() {
    std::string text = "  --scene NAME          show a scene instead of the game:\n";
    for (const kolva::DemoScene& row : kolva::demoScenes()) {
        text += "                          " + std::string(row.name) + ": " + row.summary + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    ge2d::platform::LaunchOptions options;
    std::string error;
    const kolva::DemoScene* scene = nullptr;
    if (!ge2d::platform::parseLaunchOptions(argc, argv, &options, &error) ||
        !pickScene(options.extra, &scene, &error)) {
        std::fprintf(stderr, "kolva: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(ge2d::platform::launchUsage("kolva", sceneUsage()).c_str(), stdout);
        return 0;
    }
    kolva::HostAppDelegate app(scene->make);
    ge2d::platform::PlatformHost host(options);
    const int status = host.run(app);
    // Every name a lookup missed during the run; the end-to-end tests require none.
    ge2d::logMissJournal();
    return status;
}
