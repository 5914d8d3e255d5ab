/*
 * Loads the rewarded-advert slots from the settings file, turning either kind of failure, no data
 * or text the parser rejects, into one log line and false.
 */
#include "game/app/adverts/AdPlacements.h"

#include "core/base/Log.h"
#include "core/files/FileUtils.h"

namespace kolva {

bool loadAdPlacements(AdPlacements* out) {
    const ge2d::ByteBuffer data = ge2d::FileUtils::getInstance()->getDataFromFile(kAdPlacementsFile);
    if (data.isNull()) {
        ge2d::logMessage("ADS: \"%s\" is missing or empty: no advert slot has a placement",
                         kAdPlacementsFile);
        return false;
    }
    // Built with an explicit length, so the bytes need no closing zero.
    const std::string text(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()));
    std::string why;
    if (!adplacements::parse(text, out, &why)) {
        ge2d::logMessage("ADS: \"%s\" %s", kAdPlacementsFile, why.c_str());
        return false;
    }
    return true;
}

}  // namespace kolva
