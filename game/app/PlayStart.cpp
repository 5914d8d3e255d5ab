#include "game/app/PlayStart.h"

#include <cstdlib>

#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "game/app/AppDelegate.h"
#include "director/Application.h"
#include "game/app/adverts/AdvertChoice.h"
#include "game/play/GameData.h"
#include "game/play/SoundManager.h"
#include "game/play/zuDisplay.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuGame.h"
#include "scene/Scene.h"
#include "scene/SpriteFrameCache.h"

namespace kolva {

using namespace ge2d;

const char* languageSheetFor(int languageCode);  // ArtboardScene.cpp

namespace {

bool parseMapId(const std::string& text, int* id) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *id = std::atoi(text.c_str());
    return *id >= 1;
}

}  // namespace

bool checkPlayOptions(const PlayOptions& options, std::string* error) {
    int id = 0;
    if (!options.map.empty() && options.map != "daily" && !parseMapId(options.map, &id)) {
        *error = "--play needs a map id or \"daily\", not \"" + options.map + "\"";
        return false;
    }
    if (!isAdvertMode(options.ads)) {
        *error = std::string("--ads is one of ") + advertModes() + ", not \"" + options.ads + "\"";
        return false;
    }
    return true;
}

Scene* startPlay(const PlayOptions& options) {
    FileUtils* files = FileUtils::getInstance();
    files->addSearchPath("res/");
    files->loadResourcePack();
    Application* app = Application::getInstance();
    const int language = app ? static_cast<int>(app->getCurrentLanguage()) : 0;
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("common.plist");
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(languageSheetFor(language));
    zuDisplay::GetInstance()->SetLanguageCode(language);

    GameData* data = GameData::GetInstance();
    AppDelegate::InstallSettings(language);
    // The screens a run leads to, the signed-in game centre and its panels, as in the whole
    // game.
    AppDelegate::InstallRoutes();
    zuAgent::Init();
    data->LoadAll();
    SoundManager::GetInstance()->PreloadEffects();

    int id = 0;
    if (options.map == "daily")
        id = data->dailyMapId;
    else
        parseMapId(options.map, &id);
    data->SetCurrentMapId(id);
    // A saved run wins, as at start-up; the probe sets the map it belongs to.
    if (data->HasRunSnapshot()) logMessage("PLAY: resuming the saved run of map %d", data->GetCurrentMapId());
    zuGame* game = zuGame::create();
    if (!game) {
        logMessage("PLAY: map %d cannot start", data->GetCurrentMapId());
        return nullptr;
    }
    return game->GetScene();
}

}  // namespace kolva
