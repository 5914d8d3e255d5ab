#include "game/data/GamePack.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "core/files/FileIO.h"
#include "core/files/FileUtils.h"
#include "core/files/FilesConfig.h"
#include "core/util/Utils.h"
#include "game/data/DataUtils.h"
#include "game/rules/GameDefaults.h"
#include "game/data/GameTables.h"

namespace gamepack {

namespace {

int32_t readLE32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Where the pack is and what kind of file: false with the fault.
bool readFile(const std::string& root, const std::string& path, std::string* bytes, std::string* fault) {
    struct stat st {};
    const std::string folder = root + "res";
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *fault = "no resource folder " + ge2d::quotedEscaped(folder + "/") +
                 " (give the folder that holds it with --res)";
        return false;
    }
    if (::stat(path.c_str(), &st) != 0) {
        *fault = "resource pack " + ge2d::quotedEscaped(path) + " is missing";
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *fault = "resource pack " + ge2d::quotedEscaped(path) + " is a folder, not a file";
        return false;
    }
    // Never more than the largest body a pack may declare: it is compressed, so its file is
    // smaller still.
    std::vector<unsigned char> read;
    const ge2d::files::FileRead end =
        ge2d::files::readFileBounded(path, static_cast<size_t>(ge2d::files::kPackMaxBodyBytes), &read);
    if (end.end != ge2d::files::ReadEnd::Whole) {
        *fault = "resource pack " + ge2d::quotedEscaped(path) + " " +
                 ge2d::files::describeRead(end, static_cast<size_t>(ge2d::files::kPackMaxBodyBytes));
        return false;
    }
    bytes->assign(read.begin(), read.end());
    return true;
}

}  // namespace

bool GamePack::open(const std::string& root, std::string* fault) {
    const std::string path = root + ge2d::files::kResourcePackPath;
    std::string bytes;
    return readFile(root, path, &bytes, fault) && openBytes(bytes, path, fault);
}

bool GamePack::openBytes(const std::string& bytes, const std::string& path, std::string* fault) {
    _body.clear();
    _index.clear();
    const std::string name = "resource pack " + ge2d::quotedEscaped(path);
    if (bytes.empty()) {
        *fault = name + " is empty (0 bytes)";
        return false;
    }
    if (bytes.size() < static_cast<size_t>(ge2d::pack::kHeaderSize)) {
        *fault = name + " is cut short (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    if (std::memcmp(bytes.data(), ge2d::files::kPackMagic, sizeof ge2d::files::kPackMagic) != 0) {
        *fault = name + " is not a resource pack (wrong magic)";
        return false;
    }
    const auto* file = reinterpret_cast<const unsigned char*>(bytes.data());
    const int64_t declared = readLE32(file + 4);
    if (declared < 4 || declared > ge2d::files::kPackMaxBodyBytes) {
        *fault = name + " is damaged (impossible size " + std::to_string(declared) + ")";
        return false;
    }
    if (!ge2d::pack::inflateBody(file, static_cast<int64_t>(bytes.size()), &_body, path.c_str()) ||
        _body.getSize() != declared) {
        *fault = name + " is damaged (cut short or corrupt)";
        return false;
    }
    if (ge2d::pack::parseIndex(_body, &_index, path.c_str()) == 0) {
        *fault = name + " holds no files";
        return false;
    }
    if (read("cfg.csv").empty()) {
        *fault = name + " lacks the game's data (no cfg.csv)";
        return false;
    }
    return true;
}

std::string GamePack::read(const std::string& name) const {
    const auto it = _index.find(ge2d::computeCrc32(name));
    if (it == _index.end()) return std::string();
    const ge2d::ByteBuffer entry = ge2d::pack::readEntry(_body, it->second, false);
    if (entry.isNull()) return std::string();
    return std::string(reinterpret_cast<const char*>(entry.getBytes()), static_cast<size_t>(entry.getSize()));
}

void GamePack::handOver(ge2d::FileUtils* files) {
    files->adoptResourcePack(std::move(_body), std::move(_index));
    _body.clear();
    _index.clear();
}

bool parseMapId(const std::string& text, int* id) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *id = std::stoi(text);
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
    const bool listed = (id >= 1 && id <= levels) || (id >= firstDaily && id < firstDaily + daily);
    const std::string number = std::to_string(id);
    return listed && !pack.read("map" + number + ".csv").empty() &&
           !pack.read("wave" + number + ".csv").empty();
}

}  // namespace gamepack
