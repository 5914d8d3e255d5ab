#include "core/files/OwnFiles.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/base/Log.h"
#include "core/files/KeptCopies.h"
#include "core/util/Utils.h"

namespace ge2d::files {

namespace {

bool isLinkAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isSameFileAs(const std::string& path, const struct stat& file) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

// A folder by its real path, as a clearing knows it.
std::string realFolder(const std::string& folder) {
    return inItsFolder(folder.empty() ? "./" : folder.back() == '/' ? folder : folder + "/");
}

void tellShared(const std::string& path, const std::string& other, const char* module, const char* whenHeld) {
    markTold(whenHeld);
    const std::string line = quotedEscaped(path) + " leads to the same file as " + quotedEscaped(other) +
                             ": it is left as it is: " + whenHeld;
    logMessage("%s: %s", module, line.c_str());
    tellUser(line);
}

}  // namespace

size_t OwnFiles::name(const std::string& named) {
    const auto at = std::find(_named.begin(), _named.end(), named);
    if (at != _named.end()) return static_cast<size_t>(at - _named.begin());
    _named.push_back(named);
    return _named.size() - 1;
}

std::string OwnFiles::placeOf(const std::string& path) {
    return inItsFolder(ownFileAt(path));
}

bool OwnFiles::movedOnto(const std::string& named) const {
    if (!isLinkAt(named)) return false;
    const auto kept = _kept.find(named);
    return kept == _kept.end() || kept->second != placeOf(named);
}

std::string OwnFiles::keeperOf(const std::string& path, size_t place) const {
    struct stat mine {};
    if (::stat(path.c_str(), &mine) != 0 || !S_ISREG(mine.st_mode)) return std::string();
    const bool linked = isLinkAt(path);
    // A link that leads elsewhere than to the file its owner kept has been moved since: the
    // file it leads to now is another's, read by no one as its own, and a save of its owner
    // there would write over it unread; another's link moved onto this file takes nothing.
    const bool moved = movedOnto(inItsFolder(path));
    for (size_t i = 0; i < _named.size(); ++i) {
        const std::string& other = _named[i];
        if (i == place || !isSameFileAs(other, mine)) continue;
        if (moved) return other;
        if (movedOnto(other)) continue;
        const bool otherLinked = isLinkAt(other);
        if ((linked && !otherLinked) || (i < place && linked == otherLinked)) return other;
    }
    return std::string();
}

void OwnFiles::declare(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (const std::string& path : paths) {
        const std::string named = inItsFolder(path);
        name(named);
        _kept[named] = placeOf(path);
    }
}

OwnFile OwnFiles::claim(const std::string& path, const char* module, const char* whenHeld) {
    OwnFile own{ownFileAt(path)};
    std::string keeper;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        keeper = keeperOf(path, name(inItsFolder(path)));
        if (!keeper.empty()) _toldShared.insert(inItsFolder(path));
    }
    if (!keeper.empty()) {
        own.shared = true;
        tellShared(path, keeper, module, whenHeld);
        return own;
    }
    // A link's target lies in the player's folder, shared with other programs; the link itself,
    // and the record of a set-aside of its file, in the program's.
    clearFolder(folderOf(own.at), module, own.at == path ? FolderOf::program : FolderOf::player);
    if (own.at != path) clearFolder(folderOf(path), module, FolderOf::program);
    // What a stopped run was keeping aside of it is ended before it is read: its record is kept
    // by the player's name, whether or not the link is still there; ending it may remove the
    // link, so where the file is is asked again after.
    finishKeptAside(path, module);
    own.at = ownFileAt(path);
    std::lock_guard<std::mutex> lock(_mutex);
    _kept[inItsFolder(path)] = inItsFolder(own.at);
    return own;
}

OwnFile OwnFiles::placeToWrite(const std::string& path, const char* module, const char* whenHeld) {
    OwnFile own{ownFileAt(path)};
    const std::string named = inItsFolder(path);
    std::string keeper;
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto at = std::find(_named.begin(), _named.end(), named);
        // One given up to another (giveUp) is no longer named: any other named file keeps it.
        keeper = keeperOf(path, static_cast<size_t>(at - _named.begin()));
        if (!keeper.empty()) {
            tell = _toldShared.insert(named).second;
        } else if (at != _named.end()) {
            // Written there now: the file its name keeps, whatever link is moved onto it later.
            _kept[named] = inItsFolder(own.at);
        }
    }
    own.shared = !keeper.empty();
    if (tell) tellShared(path, keeper, module, whenHeld);
    return own;
}

bool OwnFiles::giveUp(const std::string& path, const char* module, const char* whenHeld) {
    struct stat mine {};
    if (::stat(path.c_str(), &mine) != 0 || !S_ISREG(mine.st_mode)) return false;
    const std::string named = inItsFolder(path);
    std::string other;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const std::string& candidate : _named) {
            if (candidate != named && isSameFileAs(candidate, mine)) {
                other = candidate;
                break;
            }
        }
        if (other.empty()) return false;
        _named.erase(std::remove(_named.begin(), _named.end(), named), _named.end());
        _toldShared.insert(named);
    }
    tellShared(path, other, module, whenHeld);
    return true;
}

int OwnFiles::clearFolder(const std::string& folder, const char* module, FolderOf whose) {
    const std::string real = realFolder(folder);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const bool fresh = _cleared.insert({real, whose}).second;
        if (whose == FolderOf::program) _cleared.insert({real, FolderOf::player});
        if (!fresh) return 0;
    }
    // Earlier versions wrote only in the program's own folders.
    std::vector<std::string> earlierNames;
    if (whose == FolderOf::program) {
        for (const EarlierNames& earlier : _earlier)
            if (realFolder(earlier.folder) == real)
                earlierNames.insert(earlierNames.end(), earlier.names.begin(), earlier.names.end());
    }
    return removeDeadTemporaries(folder, module, whose, earlierNames);
}

void OwnFiles::hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(_mutex);
    _held.insert(path);
}

bool OwnFiles::isHeld(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _held.count(path) != 0;
}

}  // namespace ge2d::files
