#include "game/data/GamePack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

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

// Never more than the largest pack file: it is compressed, so smaller than its largest body.
constexpr size_t kMostPackBytes = ge2d::files::kMostPackFileBytes;

std::string packName(const std::string& path) {
    return "resource pack " + ge2d::quotedEscaped(path);
}

// What is wrong with a pack's first bytes (as many of its kHeaderSize as the file has): empty,
// cut short, not a pack, an impossible size; "" when they may begin a pack.
std::string headerFault(const unsigned char* bytes, size_t size, const std::string& name) {
    if (size == 0) return name + " is empty (0 bytes)";
    if (size < static_cast<size_t>(ge2d::pack::kHeaderSize))
        return name + " is cut short (" + std::to_string(size) + " bytes)";
    if (std::memcmp(bytes, ge2d::files::kPackMagic, sizeof ge2d::files::kPackMagic) != 0)
        return name + " is not a resource pack (wrong magic)";
    const int64_t declared = readLE32(bytes + 4);
    if (declared < 4 || declared > ge2d::files::kPackMaxBodyBytes)
        return name + " is damaged (impossible size " + std::to_string(declared) + ")";
    return std::string();
}

// Where the pack is and what kind of file: false with the fault.
bool findFile(const std::string& root, const std::string& path, std::string* fault) {
    struct stat st {};
    const std::string folder = root + "res";
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *fault = "no resource folder " + ge2d::quotedEscaped(folder + "/") +
                 " (give the folder that holds it with --res)";
        return false;
    }
    if (::stat(path.c_str(), &st) != 0) {
        *fault = packName(path) + " is missing";
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *fault = packName(path) + " is a folder, not a file";
        return false;
    }
    return true;
}

// The pack file from its descriptor into *file: refused by its size first, its header judged
// before the rest is read (another program's file costs its first 8 bytes), then read whole into
// the block it is inflated from, no further than the bound whatever its size says.
bool readOpenPack(int fd, const std::string& path, ge2d::ByteBuffer* file, std::string* fault) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *fault = packName(path) + " " + ge2d::files::describeRead({ge2d::files::ReadEnd::Failed, errno}, 0);
        return false;
    }
    ge2d::files::FileRead read{ge2d::files::ReadEnd::Longer, 0};
    if (static_cast<uint64_t>(st.st_size) <= kMostPackBytes) {
        unsigned char head[ge2d::pack::kHeaderSize];
        const ssize_t got = ge2d::files::readAt(fd, head, sizeof head, 0);
        if (got < 0) {
            read = {ge2d::files::ReadEnd::Failed, errno};
        } else {
            *fault = headerFault(head, static_cast<size_t>(got), packName(path));
            if (!fault->empty()) return false;
            read = ge2d::files::readWholeOpen(fd, kMostPackBytes, file);
        }
    }
    if (read.end == ge2d::files::ReadEnd::Whole) return true;
    *fault = packName(path) + " " + ge2d::files::describeRead(read, kMostPackBytes);
    return false;
}

bool readFile(const std::string& path, ge2d::ByteBuffer* file, std::string* fault) {
    ge2d::files::FileRead read;
    const int fd = ge2d::files::openForReading(path, &read);
    if (fd < 0) {
        *fault = packName(path) + " " + ge2d::files::describeRead(read, kMostPackBytes);
        return false;
    }
    const bool ok = readOpenPack(fd, path, file, fault);
    ::close(fd);
    return ok;
}

}  // namespace

bool GamePack::open(const std::string& root, std::string* fault) {
    const std::string path = root + ge2d::files::kResourcePackPath;
    ge2d::ByteBuffer file;
    return findFile(root, path, fault) && readFile(path, &file, fault) &&
           openBytes(file.getBytes(), static_cast<size_t>(file.getSize()), path, fault);
}

bool GamePack::openBytes(const std::string& bytes, const std::string& path, std::string* fault) {
    return openBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path, fault);
}

bool GamePack::openBytes(const unsigned char* file, size_t size, const std::string& path,
                         std::string* fault) {
    _body.clear();
    _index.clear();
    const std::string name = packName(path);
    *fault = headerFault(file, size, name);
    if (!fault->empty()) return false;
    if (!ge2d::pack::inflateBody(file, static_cast<int64_t>(size), &_body, path.c_str()) ||
        _body.getSize() != readLE32(file + 4)) {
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
