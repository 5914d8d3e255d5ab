#include "game/app/PlayStart.h"

#include <cstdio>

#include "core/base/Log.h"
#include "core/util/Utils.h"
#include "game/app/AppDelegate.h"
#include "game/data/GameLanguage.h"
#include "game/data/GamePack.h"
#include "game/data/GameData.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuGame.h"
#include "scene/Scene.h"

namespace kolva {

using namespace ge2d;

Scene* startPlay(const PlayOptions& options) {
    // The start-up's own steps, at once instead of around the logo, with the signed-in game
    // centre the whole game has.
    zuAgent::Init();
    AppDelegate::MountResources();
    AppDelegate::InstallSettings(ApplicationLanguageCode());
    AppDelegate::LoadResources();
    AppDelegate::InstallRoutes();
    GameData* data = GameData::GetInstance();

    int id = 0;
    if (options.map == "daily")
        id = data->dailyMapId;
    else
        gamepack::parseMapId(options.map, &id);
    data->SetCurrentMapId(id);
    // A saved run wins, as at start-up (the probe sets the map it belongs to): there is one
    // saved run, and a run of another map would replace it at its first trip to the
    // background. The player asked for another map, so that is said where they look.
    if (data->HasRunSnapshot()) {
        const int saved = data->GetCurrentMapId();
        logMessage("PLAY: resuming the saved run of map %d from \"%s\"", saved,
                   data->GetSnapshotPath().c_str());
        if (saved != id)
            ge2d::tellUser("--play " + ge2d::escapeUnprintable(options.map) + ": map " +
                           std::to_string(saved) + " has a saved run, which is resumed instead");
    }
    zuGame* game = zuGame::create();
    if (!game) {
        logMessage("PLAY: map %d cannot start", data->GetCurrentMapId());
        return nullptr;
    }
    return game->GetScene();
}

}  // namespace kolva
