// start_files: what the game's start does to the player's files, and nothing else: no GL, no
// resource pack, no fonts, no SDK but its counter queue. The runs killed at each moment of a
// mend or a set-aside (tests/e2e/MendKilledTest.cpp, SdkDatabaseKilledTest.cpp) sweep the
// moments on it, as a whole start under the sanitizers takes seconds before its first step on
// the files; a traced start of the game itself checks that both take the same steps.
//
// It runs, with the home of KOLVA_HOME, the same calls in the same order as the game: the
// game's own start checks (game/app/StartChecks.cpp: the unfinished writes removed, the
// player's files named, the saves' and preferences' folders probed, one it cannot write in
// told), the preference store loaded, the SDK's counter queue opened (its worker does that as
// the SDK starts), then the saves loaded and the saved run probed (after the logo). Exit 0; 3
// with one line when the build's data files it reads are missing.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ads/core/WQRetryQueue.h"
#include "core/base/Log.h"
#include "core/files/FilesConfig.h"
#include "core/files/OwnFiles.h"
#include "core/files/PlatformPaths.h"
#include "core/files/UserDefault.h"
#include "game/app/StartChecks.h"
#include "game/data/GameData.h"

namespace {

// A data file of the build's resources as they are before packing (the pack's inflate is what
// this program leaves out); empty when missing.
std::string stagedFile(const std::string& name) {
    std::ifstream in(std::string(GE_RES_STAGE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
    // The lines the player reads are headed as the game's are.
    ge2d::setProgramName("kolva");
    if (stagedFile("cfg.csv").empty()) {
        std::fprintf(stderr, "start_files: no \"cfg.csv\" in %s: build the assets first\n", GE_RES_STAGE_DIR);
        return 3;
    }
    // The run's own files, made and handed to each owner as the game makes and hands them.
    ge2d::files::OwnFiles ownFiles({EarlierSaveNames(ge2d::files::documentsFolder())});
    // The game's own checks, called rather than copied, so that the two cannot drift apart.
    kolva::checkStartEnvironment(ownFiles);
    // The store loads as it is made, as the game's does.
    ge2d::UserDefault::createInstance(ownFiles);
    {
        // The limit plays no part in opening the queue; the SDK's default.
        const WQRetryQueue counters(ge2d::files::cachesFolder() + "wqsdk_counter.db", {"content"}, 100);
        ge2d::logMessage("START: counter queue %s", counters.available() ? "open" : "unavailable");
    }
    GameDataServices services;
    services.readFile = stagedFile;
    services.writablePath = [] { return ge2d::files::documentsFolder(); };
    GameData* data = GameData::CreateInstance(ownFiles);
    data->SetServices(services);
    data->LoadAll();
    ge2d::logMessage("START: saved run %s", data->HasRunSnapshot() ? "found" : "none");
    GameData::DestroyInstance();
    ge2d::UserDefault::destroyInstance();
    return 0;
}
