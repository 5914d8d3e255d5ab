// promolist: writes the ad SDK's shipped promotion list from the game's settings.
//
//   promolist SETTINGS TEMPLATE OUT
//     e.g. promolist assets/settings/settings.csv assets/ads/lvpromo.plist.in build/bin/res/lvpromo.plist
//
// The template is a property list with one "@REWARDED_SCENES@"; it becomes the six placement
// ids of SETTINGS in slot order, joined by commas (the SDK's rewarded scenes). Refused
// (exit 1, nothing written): settings the game would refuse (a setting given twice is named
// with both its lines), a template without exactly one marker, a result that is not a
// property-list dictionary. The list is written atomically, its folder made where missing. A
// failure is one line on standard error naming the file and its cause; -h or --help prints the
// usage; a command line it cannot run is one line naming the word at fault, status 2.

#include <string>
#include <vector>

#include "ToolCommand.h"
#include "core/files/FilesConfig.h"
#include "core/files/PropertyList.h"
#include "core/util/Utils.h"
#include "game/data/GameSettings.h"

namespace {

const char* const kMarker = "@REWARDED_SCENES@";

constexpr const char* kUsage =
    "usage: promolist SETTINGS TEMPLATE OUT\n"
    "       promolist -h | --help\n"
    "Writes OUT from TEMPLATE, its @REWARDED_SCENES@ replaced by the placement ids of SETTINGS.\n"
    "Status 1: an input refused or OUT not written (nothing written); 2: a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
    const toolcommand::Tool tool("promolist", kUsage);
    toolcommand::Parsed args;
    const int parsed =
        tool.parse(argc, argv, 1, {}, {"SETTINGS", "TEMPLATE", {"OUT", toolcommand::Kind::Output}}, &args);
    if (parsed != toolcommand::kGoOn) return parsed;
    const std::string settingsPath = args.words[0], templatePath = args.words[1], outPath = args.words[2];
    const std::string settingsName = ge2d::quotedEscaped(settingsPath),
                      templateName = ge2d::quotedEscaped(templatePath);
    std::string settings, list, why;
    if (!toolcommand::readFile(settingsPath, ge2d::files::kMostLooseFileBytes, &settings, &why))
        return tool.cannotRead(settingsPath, why);
    kolva::GameSettings parsedSettings;
    if (!kolva::gamesettings::parse(settings, &parsedSettings, &why))
        return tool.fail(settingsName + " " + why);
    if (!toolcommand::readFile(templatePath, ge2d::files::kMostLooseFileBytes, &list, &why))
        return tool.cannotRead(templatePath, why);
    const size_t at = list.find(kMarker);
    if (at == std::string::npos || list.find(kMarker, at + 1) != std::string::npos)
        return tool.fail(templateName + " needs exactly one " + kMarker);
    list.replace(at, std::string(kMarker).size(), parsedSettings.joined());
    ge2d::Value root;
    if (!ge2d::plist::parse(list.data(), list.size(), &root, &why) ||
        root.getType() != ge2d::Value::Type::MAP)
        return tool.fail(templateName + " does not make a property-list dictionary (" + why + ")");
    // Written as every tool writes its outputs: its folder made where missing, one line told.
    if (!toolcommand::writeOutputs(tool, {{outPath, list}})) return toolcommand::kFailed;
    tool.say(ge2d::quotedEscaped(outPath) + " with the placements of " + settingsName);
    return toolcommand::kDone;
}
