#include "game/data/GameSettings.h"

#include "core/base/Log.h"
#include "core/files/FileUtils.h"

namespace kolva {

bool loadGameSettings(GameSettings* out) {
    const ge2d::ByteBuffer data = ge2d::FileUtils::getInstance()->getDataFromFile(kGameSettingsFile);
    if (data.isNull()) {
        ge2d::logMessage("SETTINGS: \"%s\" is missing or empty: the defaults hold", kGameSettingsFile);
        return false;
    }
    const std::string text(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()));
    std::string why;
    if (!gamesettings::parse(text, out, &why)) {
        ge2d::logMessage("SETTINGS: \"%s\" %s: the defaults hold", kGameSettingsFile, why.c_str());
        return false;
    }
    return true;
}

}  // namespace kolva
