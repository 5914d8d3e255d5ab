// Atomic writes of whole files and of files written in pieces, the temporaries they go
// through, the rule of what may be written at a name, and the player's own links.

#include "core/files/FileWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "core/base/Log.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"
#include "core/util/Utils.h"

namespace ge2d::files {

namespace {

// What is at a name that the program must not write: nothing for a regular file or nothing.
const char* refusedKind(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISLNK(mode)) return "it is a symbolic link";
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file";
}

// Puts the finished temporary in place of what is at `path`, checked again just before: a
// regular file is replaced, a free name taken without replacing what appeared meanwhile.
bool placeTemporary(const std::string& temp, const std::string& path, std::string* why) {
    struct stat st {};
    const bool free = ::lstat(path.c_str(), &st) != 0;
    if (free && errno != ENOENT) {
        *why = std::strerror(errno);
        return false;
    }
    if (const char* refused = free ? nullptr : refusedKind(st.st_mode)) {
        *why = refused;
        errno = EEXIST;
        return false;
    }
    if (free ? renameUnlessTaken(temp, path) : ::rename(temp.c_str(), path.c_str()) == 0) return true;
    *why = std::strerror(errno);
    return false;
}

int removeTreeEntry(const char* path, const struct stat*, int, struct FTW*) {
    if (::remove(path) != 0) {
        logMessage("Fail to remove: %s ", path);
        return -1;
    }
    return 0;
}

}  // namespace

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// A name of the pattern removeStaleTemporaries knows, unique beside `path`, made new: mkstemp
// makes it with O_EXCL, so a link found at the name is never followed. -1 with errno set.
int makeTemporaryBeside(const std::string& path, std::string* temp) {
    *temp = folderOf(path) + kTemporaryPrefix + "XXXXXX";
    return ::mkstemp(temp->data());
}

// Fills the temporary file; closes it whatever happens. False with errno set on failure.
bool fillTemporary(int fd, const void* data, size_t size, unsigned mode) {
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, data, size) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) return false;
    errno = savedErrno;
    return ok;
}

void syncFolder(const std::string& path) {
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;  // a write that makes no progress has no room
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool removeFolderTree(const std::string& path) {
    if (path.empty() || path.back() != '/') return false;
    return ::nftw(path.c_str(), removeTreeEntry, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

bool mayWriteAt(const std::string& path, std::string* why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        *why = std::strerror(errno);
        return false;
    }
    const char* refused = refusedKind(st.st_mode);
    if (refused) *why = refused;
    return refused == nullptr;
}

bool mayCreateAt(const std::string& path, std::string* why) {
    struct stat st {};
    if (!mayWriteAt(path, why)) return false;
    // folderOf ends in '/': a name there that is no folder fails too (ENOTDIR).
    if (::stat(folderOf(path).c_str(), &st) == 0) return true;
    *why = std::strerror(errno);
    return false;
}

namespace {

// A file's name through its folder's own path (no ".." nor link in it), as the player is told
// of it.
std::string inItsFolder(const std::string& path) {
    const std::string folder = folderOf(path);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return path;
    std::string named = std::string(real) + (real[1] ? "/" : "") + path.substr(folder.size());
    std::free(real);
    return named;
}

}  // namespace

std::string ownFileAt(const std::string& path) {
    // As many links as the system itself follows before it gives up (ELOOP).
    constexpr int kMostLinks = 40;
    std::string at = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return path;
        if (S_ISREG(st.st_mode)) return hop == 0 ? at : inItsFolder(at);
        if (!S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
        target.resize(static_cast<size_t>(n));
        at = target[0] == '/' ? target : folderOf(at) + target;
    }
    return path;
}

namespace {

struct OwnFiles {
    std::mutex mutex;
    std::vector<std::string> named;  // inItsFolder, in the order named
    std::set<std::string> cleared;   // folders, by their real paths
};

OwnFiles& ownFiles() {
    static OwnFiles* files = new OwnFiles;  // never destroyed: a late thread may still write
    return *files;
}

// The real path of a folder, ending in '/'; the path as given when it cannot be resolved.
std::string realFolder(const std::string& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return folder;
    std::string named = std::string(real) + (real[1] ? "/" : "");
    std::free(real);
    return named;
}

// The name's place among the named, naming it last when it is not there yet.
size_t placeOf(OwnFiles& files, const std::string& name) {
    const auto at = std::find(files.named.begin(), files.named.end(), name);
    if (at != files.named.end()) return static_cast<size_t>(at - files.named.begin());
    files.named.push_back(name);
    return files.named.size() - 1;
}

bool isLinkAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Another named file that the file at `path` is as well, and that keeps it; "" when none.
std::string keeperOf(OwnFiles& files, const std::string& path) {
    struct stat mine {};
    if (::stat(path.c_str(), &mine) != 0 || !S_ISREG(mine.st_mode)) return std::string();
    const std::string name = inItsFolder(path);
    const size_t place = placeOf(files, name);
    const bool linked = isLinkAt(path);
    for (size_t i = 0; i < files.named.size(); ++i) {
        const std::string& other = files.named[i];
        struct stat theirs {};
        if (i == place || ::stat(other.c_str(), &theirs) != 0 || theirs.st_dev != mine.st_dev ||
            theirs.st_ino != mine.st_ino)
            continue;
        const bool otherLinked = isLinkAt(other);
        if ((linked && !otherLinked) || (i < place && linked == otherLinked)) return other;
    }
    return std::string();
}

}  // namespace

void declareOwnFiles(const std::vector<std::string>& paths) {
    OwnFiles& files = ownFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    for (const std::string& path : paths) placeOf(files, inItsFolder(path));
}

OwnFile claimOwnFile(const std::string& path, const char* module, const char* whenHeld) {
    OwnFile own{ownFileAt(path)};
    OwnFiles& files = ownFiles();
    std::string keeper;
    bool clear = false;
    {
        std::lock_guard<std::mutex> lock(files.mutex);
        keeper = keeperOf(files, path);
        clear = keeper.empty() && files.cleared.insert(realFolder(folderOf(own.at))).second;
    }
    if (clear) removeStaleTemporaries(folderOf(own.at), module);
    if (keeper.empty()) return own;
    own.shared = true;
    markTold(whenHeld);
    const std::string line = quotedEscaped(path) + " leads to the same file as " + quotedEscaped(keeper) +
                             ": it is left as it is: " + whenHeld;
    logMessage("%s: %s", module, line.c_str());
    tellUser(line);
    return own;
}

void resetOwnFilesForTests() {
    OwnFiles& files = ownFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    files.named.clear();
    files.cleared.clear();
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, const char* module,
                         unsigned mode, std::string* why) {
    std::string failure;
    std::string temp;
    int fd = -1;
    int error = EEXIST;
    if (mayWriteAt(path, &failure)) {
        fd = makeTemporaryBeside(path, &temp);
        if (fd < 0 || !fillTemporary(fd, data, size, mode)) {
            error = errno;
            failure = std::strerror(error);
        } else if (placeTemporary(temp, path, &failure)) {
            syncFolder(path);
            return true;
        } else {
            error = errno;
        }
        if (fd >= 0) ::unlink(temp.c_str());
    }
    logMessage("%s: cannot write \"%s\" (%s)", module, path.c_str(), failure.c_str());
    if (why) *why = failure;
    errno = error;
    return false;
}

bool OutputFile::open(const std::string& path, unsigned mode, std::string* why) {
    abandon();
    if (!mayWriteAt(path, why)) return false;
    const int fd = makeTemporaryBeside(path, &_temp);
    if (fd < 0 || ::fchmod(fd, static_cast<mode_t>(mode)) != 0 || !(_stream = ::fdopen(fd, "wb"))) {
        *why = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(_temp.c_str());
        }
        _temp.clear();
        return false;
    }
    _path = path;
    return true;
}

bool OutputFile::commit(std::string* why) {
    if (!_stream) {
        *why = "it was not opened";
        return false;
    }
    errno = 0;
    bool ok = std::fflush(_stream) == 0 && ::fsync(::fileno(_stream)) == 0;
    int error = errno;
    if (std::fclose(_stream) != 0 && ok) {
        ok = false;
        error = errno;
    }
    _stream = nullptr;
    if (!ok) *why = std::strerror(error != 0 ? error : EIO);
    if (ok && placeTemporary(_temp, _path, why)) {
        _temp.clear();
        syncFolder(_path);
        return true;
    }
    abandon();
    return false;
}

void OutputFile::abandon() {
    if (_stream) std::fclose(_stream);
    _stream = nullptr;
    if (!_temp.empty()) ::unlink(_temp.c_str());
    _temp.clear();
}

bool isTemporaryName(const char* name) {
    if (std::strncmp(name, kTemporaryPrefix, std::strlen(kTemporaryPrefix)) != 0) return false;
    const char* tail = name + std::strlen(kTemporaryPrefix);
    if (std::strlen(tail) != 6) return false;
    for (const char* p = tail; *p; ++p) {
        const bool alnum = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

int removeStaleTemporaries(const std::string& folder, const char* module) {
    {
        OwnFiles& files = ownFiles();
        std::lock_guard<std::mutex> lock(files.mutex);
        files.cleared.insert(realFolder(folder));
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) continue;
        const std::string path = base + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    if (removed > 0)
        logMessage("%s: removed %d unfinished temporary files in \"%s\"", module, removed, folder.c_str());
    return removed;
}

bool isWritableFolder(const std::string& folder, std::string* why) {
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string tmpl = base + kTemporaryPrefix + "XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        int error = errno;
        // A folder that is not there says why it could not be made.
        if (error == ENOENT && ::mkdir(folder.c_str(), 0700) != 0) error = errno;
        *why = std::strerror(error);
        return false;
    }
    // An empty file needs no room: a block of bytes finds a full folder.
    const std::vector<char> block(kWritableProbeBytes, '\0');
    const bool room = writeAll(fd, block.data(), block.size());
    const int error = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    if (!room) *why = std::strerror(error);
    return room;
}

}  // namespace ge2d::files
