#include "game/app/StartChecks.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include "core/base/Log.h"
#include "core/files/FileWrite.h"
#include "core/files/OwnFiles.h"
#include "core/files/FilesConfig.h"
#include "core/files/FileUtils.h"
#include "core/files/PlatformPaths.h"
#include "core/util/Utils.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/rules/GameDefaults.h"
#include "platform/Language.h"
#include "platform/PlatformDefaults.h"

namespace kolva {

namespace {

// One line for a folder of the player's the program cannot write in: `what` is lost at the
// end of the run, and the failed writes that follow say nothing more.
// The folder is named as far as it can be resolved ("home/../other/" as the folder it is), so
// the player sees which folder is meant.
void tellUnwritable(const char* what, const std::string& folder, const char* consequence) {
    std::string why;
    if (ge2d::files::isWritableFolder(folder, &why)) return;
    ge2d::markTold(consequence);
    std::error_code error;
    const std::string bare =
        folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    std::string shown = std::filesystem::weakly_canonical(bare, error).string();
    if (error || shown.empty()) {
        shown = folder;
    } else if (shown.back() != '/') {
        shown += '/';
    }
    ge2d::tellUser(std::string(what) + " will not be kept: " + ge2d::quotedEscaped(shown) +
                   " is not a writable folder (" + why + ")");
}

void tellUnknownLanguage() {
    const char* language = std::getenv(ge2d::platform::kLanguageOverrideEnv);
    if (!language || !*language || HasTextsFor(language)) return;
    ge2d::tellUser(std::string(ge2d::platform::kLanguageOverrideEnv) + " " + ge2d::quotedEscaped(language) +
                   " names no language the game has (en, zh_CN, zh_TW); playing in English");
}

}  // namespace

void checkStartEnvironment(ge2d::files::OwnFiles& ownFiles) {
    // Writes that a kill cut short left their temporary files: those of the saves go before
    // anything loads or writes there (the game data loads only after the logo); the cache
    // folder has no one owner; the preference store clears its own folder as it loads.
    RemoveUnfinishedSaves(ge2d::files::documentsFolder(), ownFiles);
    ownFiles.clearFolder(ge2d::files::cachesFolder(), "APP", ge2d::files::FolderOf::program);
    // Before any is read: where two lead to one file, the one named first keeps it.
    const std::string saves = ge2d::files::documentsFolder();
    ownFiles.declare({saves + gamedefaults::kProfileName, saves + gamedefaults::kSnapshotName,
                      ge2d::files::configFolder() + ge2d::files::kPreferenceFileName,
                      ge2d::FileUtils::getInstance()->getWritablePath() + gamedefaults::kGameCenterJournal});
    tellUnwritable("saves", ge2d::files::documentsFolder(), ge2d::files::kSavesNotKept);
    tellUnwritable("preferences (settings, the advertising id)", ge2d::files::configFolder(),
                   ge2d::files::kPreferencesNotKept);
    tellUnknownLanguage();
}

}  // namespace kolva
