/*
 * Opens the resource pack in stages, each of which fails with its own reason: the folder, the
 * file's bytes, the unpacked index, then the game's data set. Both ways in end in the same byte
 * check, which fills the body and index that later lookups by name share. The map check reads the
 * data set through those lookups, so it needs an opened pack that has not been handed over yet.
 */
#include "game/data/GamePack.h"

#include <sys/stat.h>

#include <utility>

#include "core/files/FileUtils.h"
#include "core/files/FilesConfig.h"
#include "core/util/Utils.h"
#include "game/data/DataUtils.h"
#include "game/rules/GameDefaults.h"
#include "game/data/GameTables.h"

namespace gamepack {

namespace {

std::string packName(const std::string& path) {
    return "resource pack " + ge2d::quotedEscaped(path);
}

// Whether the pack's folder is there: false with the fault.
bool findFolder(const std::string& root, std::string* fault) {
    // stat follows links, so a link to a folder passes as the folder itself.
    struct stat st {};
    const std::string folder = root + "res";
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    *fault = "no resource folder " + ge2d::quotedEscaped(folder + "/") +
             " (give the folder that holds it with --res)";
    return false;
}

}  // namespace

bool GamePack::open(const std::string& root, std::string* fault) {
    const std::string path = root + ge2d::files::kResourcePackPath;
    // Judged before the file is read, so that a wrong root gets the hint about --res and not a
    // fault about the pack.
    if (!findFolder(root, fault)) return false;
    ge2d::ByteBuffer file;
    if (!ge2d::pack::readPackFile(path, &file, fault)) {
        *fault = packName(path) + " " + *fault;
        return false;
    }
    return openBytes(file.getBytes(), static_cast<size_t>(file.getSize()), path, fault);
}

bool GamePack::openBytes(const std::string& bytes, const std::string& path, std::string* fault) {
    return openBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path, fault);
}

bool GamePack::openBytes(const unsigned char* file, size_t size, const std::string& path,
                         std::string* fault) {
    _body.clear();
    _index.clear();
    const std::string name = packName(path);
    // The engine's verdict on a pack; the launch adds only that the game's data is in it.
    if (!ge2d::pack::openPackBytes(file, static_cast<int64_t>(size), path.c_str(), &_body, &_index, fault)) {
        *fault = name + " " + *fault;
        return false;
    }
    if (_index.empty()) {
        *fault = name + " holds no files";
        return false;
    }
    // read() gives an empty string for an absent file and for one of no bytes, so either is
    // refused here.
    if (read("cfg.csv").empty()) {
        *fault = name + " lacks the game's data (no cfg.csv)";
        return false;
    }
    return true;
}

std::string GamePack::read(const std::string& name) const {
    // Entries are found by the CRC-32 of the name alone, so the name must match byte for byte:
    // "Map1.csv" does not find "map1.csv".
    const auto it = _index.find(ge2d::computeCrc32(name));
    if (it == _index.end()) return std::string();
    const ge2d::ByteBuffer entry = ge2d::pack::readEntry(_body, it->second, false);
    if (entry.isNull()) return std::string();
    return std::string(reinterpret_cast<const char*>(entry.getBytes()), static_cast<size_t>(entry.getSize()));
}

void GamePack::handOver(ge2d::FileUtils* files) {
    files->adoptResourcePack(std::move(_body), std::move(_index));
    // A moved-from object may still hold something; clearing both makes a later read() find
    // nothing.
    _body.clear();
    _index.clear();
}

bool parseMapId(const std::string& text, int* id) {
    // Six digits at most keep std::stoi within an int, so it cannot throw. Leading zeros pass:
    // "007" gives 7.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *id = std::stoi(text);
    // "0" gets this far and is refused, with *id already set to 0.
    return *id >= 1;
}

bool isShippedMap(const GamePack& pack, int id, std::string* offered) {
    int levels = 0, daily = 0;
    if (!parseCfg(splitCsv(pack.read("cfg.csv"), ','), levels, daily)) {
        *offered = "the data set names no maps";
        return false;
    }
    const int firstDaily = gamedefaults::kDailyMapBase;
    *offered = "levels 1 to " + std::to_string(levels) + ", daily maps " + std::to_string(firstDaily) +
               " to " + std::to_string(firstDaily + daily - 1);
    // Daily ids run up from the base: with 3 daily maps, base to base + 2 are listed and base + 3
    // is not.
    const bool listed = (id >= 1 && id <= levels) || (id >= firstDaily && id < firstDaily + daily);
    const std::string number = std::to_string(id);
    // An unlisted id stops here before any file is unpacked; an empty map or wave file counts as a
    // missing one.
    return listed && !pack.read("map" + number + ".csv").empty() &&
           !pack.read("wave" + number + ".csv").empty();
}

}  // namespace gamepack
