// promolist: writes the ad SDK's shipped promotion list from the game's settings.
//
//   promolist SETTINGS TEMPLATE OUT
//     e.g. promolist assets/settings/settings.csv assets/ads/lvpromo.plist.in build/bin/res/lvpromo.plist
//
// The template is a property list with one "@REWARDED_SCENES@"; it becomes the six placement
// ids of SETTINGS in slot order, joined by commas (the SDK's rewarded scenes). Refused
// (exit 1, nothing written): settings the game would refuse, a template without exactly
// one marker, a result that is not a property-list dictionary. The list is written atomically.

#include <cstdio>
#include <string>
#include <vector>

#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/PropertyList.h"
#include "game/data/GameSettings.h"

namespace {

const char* const kMarker = "@REWARDED_SCENES@";

bool readText(const std::string& path, std::string* out) {
    std::vector<unsigned char> bytes;
    if (!ge2d::files::readWholeFile(path, &bytes, "promolist", ge2d::files::kMostLooseFileBytes))
        return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "promolist: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SETTINGS TEMPLATE OUT\n", argc > 0 ? argv[0] : "promolist");
        return 2;
    }
    const std::string settingsPath = argv[1], templatePath = argv[2], outPath = argv[3];
    std::string settings, list, why;
    if (!readText(settingsPath, &settings)) return fail("cannot read " + settingsPath);
    kolva::GameSettings parsed;
    if (!kolva::gamesettings::parse(settings, &parsed, &why)) return fail(settingsPath + " " + why);
    if (!readText(templatePath, &list)) return fail("cannot read " + templatePath);
    const size_t at = list.find(kMarker);
    if (at == std::string::npos || list.find(kMarker, at + 1) != std::string::npos)
        return fail(templatePath + " needs exactly one " + kMarker);
    list.replace(at, std::string(kMarker).size(), parsed.joined());
    ge2d::Value root;
    if (!ge2d::plist::parse(list.data(), list.size(), &root, &why) ||
        root.getType() != ge2d::Value::Type::MAP)
        return fail(templatePath + " does not make a property-list dictionary (" + why + ")");
    if (!ge2d::files::writeFileAtomically(outPath, list, "promolist")) return fail("cannot write " + outPath);
    std::printf("promolist: %s with the placements of %s\n", outPath.c_str(), settingsPath.c_str());
    return 0;
}
