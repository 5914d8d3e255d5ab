/*
 * Fetches the settings text through the shared file utilities and hands it to the inline parser,
 * logging one reason whenever the caller's record is left as it was.
 */
#include "game/data/GameSettings.h"

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileUtils.h"

namespace kolva {

bool loadGameSettings(GameSettings* out) {
    // A longer file is refused by its size, unread, as the parser would refuse its text.
    ge2d::files::FileRead read;
    const ge2d::ByteBuffer data = ge2d::FileUtils::getInstance()->getDataFromFile(
        kGameSettingsFile, GameSettings::kMaxFileBytes, &read);
    // Judged before the null check, which would otherwise report a refused file without data as
    // missing.
    if (read.end == ge2d::files::ReadEnd::Longer) {
        ge2d::logMessage("SETTINGS: \"%s\" larger than %zu bytes: the defaults hold", kGameSettingsFile,
                         GameSettings::kMaxFileBytes);
        return false;
    }
    if (data.isNull()) {
        ge2d::logMessage("SETTINGS: \"%s\" is missing or empty: the defaults hold", kGameSettingsFile);
        return false;
    }
    const std::string text(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()));
    std::string why;
    // The parser fills a record of its own and assigns *out last, so a bad row leaves no half-read
    // settings.
    if (!gamesettings::parse(text, out, &why)) {
        ge2d::logMessage("SETTINGS: \"%s\" %s: the defaults hold", kGameSettingsFile, why.c_str());
        return false;
    }
    return true;
}

}  // namespace kolva
