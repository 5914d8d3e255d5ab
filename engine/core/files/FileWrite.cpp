// Atomic writes of whole files and of files written in pieces, the temporaries they go
// through, the rule of what may be written at a name, and the player's own links.

#include "core/files/FileWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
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

namespace {

// A mode the file system cannot hold (FAT, some network shares: ENOSYS, EPERM, EOPNOTSUPP) is
// no failed write: the file keeps the mode it has.
bool setModeWherePossible(int fd, unsigned mode) {
    if (::fchmod(fd, static_cast<mode_t>(mode)) == 0) return true;
    return errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP;
}

// Whether the descriptor's file is the one at `path`.
bool isAt(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

bool noLocksHere(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

bool Temporary::makeBeside(const std::string& path) {
    discard();
    // A clean-up that locked the name between its making and our lock removed it: a new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = folderOf(path) + kTemporaryPrefix + "XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return false;
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if ((locked == 0 || noLocksHere(errno)) && isAt(fd, name)) {
            _fd = fd;
            _path = std::move(name);
            return true;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return false;
}

FileVersion Temporary::version() const {
    struct stat st {};
    return _fd >= 0 && ::fstat(_fd, &st) == 0 ? fileVersionOf(st) : FileVersion();
}

bool Temporary::fill(const void* data, size_t size, const struct timespec* times) {
    return writeAll(_fd, data, size) && (!times || ::futimens(_fd, times) == 0) && ::fsync(_fd) == 0;
}

bool Temporary::giveMode(unsigned mode) {
    return setModeWherePossible(_fd, mode);
}

void Temporary::placed() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _path.clear();
}

int Temporary::placedStillLocked() {
    const int fd = _fd;
    _fd = -1;
    _path.clear();
    return fd;
}

void Temporary::discard() {
    // Removed while still locked: no clean-up takes another file at the name meanwhile.
    if (!_path.empty()) ::unlink(_path.c_str());
    placed();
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

std::string inItsFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return path;
    std::string named =
        std::string(real) + (real[1] ? "/" : "") + path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::free(real);
    return named;
}

namespace {

// Where a chain of symbolic links from `path` ends: the first name that is no link (a regular
// file, anything else, or nothing), and what lstat says of it (all zero for nothing). False when
// the chain cannot be followed (a loop, a link that cannot be read).
bool chainEnd(const std::string& path, std::string* end, struct stat* st) {
    // As many links as the system itself follows before it gives up (ELOOP).
    constexpr int kMostLinks = 40;
    std::string at = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        const bool there = ::lstat(at.c_str(), st) == 0;
        if (!there && errno != ENOENT && errno != ENOTDIR) return false;
        if (!there || !S_ISLNK(st->st_mode)) {
            if (!there) *st = {};
            *end = hop == 0 ? at : inItsFolder(at);
            return true;
        }
        std::string target(static_cast<size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return false;
        target.resize(static_cast<size_t>(n));
        at = target[0] == '/' ? target : folderOf(at) + target;
    }
    return false;
}

}  // namespace

std::string ownFileAt(const std::string& path) {
    std::string end;
    struct stat st {};
    return chainEnd(path, &end, &st) && S_ISREG(st.st_mode) ? end : path;
}

namespace {

// Where the chain of symbolic links `link`, another name than `path`, ends, and what lstat says
// there; false when `link` is no symbolic link (the name itself leads nowhere else, whatever
// stands there) or its chain cannot be followed.
bool linkEnd(const std::string& link, const std::string& path, std::string* end, struct stat* st) {
    return !link.empty() && link != path && ::lstat(link.c_str(), st) == 0 && S_ISLNK(st->st_mode) &&
           chainEnd(link, end, st);
}

}  // namespace

bool linkNames(const std::string& link, const std::string& path) {
    std::string end;
    struct stat st {};
    return linkEnd(link, path, &end, &st) && end == inItsFolder(path);
}

bool linkLeadsTo(const std::string& link, const std::string& path) {
    std::string end;
    struct stat st {};
    // As ownFileAt names the file: a regular one at the chain's end.
    return linkEnd(link, path, &end, &st) && S_ISREG(st.st_mode) && end == path;
}

bool removePlayersLink(const std::string& link) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    if (::unlink(link.c_str()) != 0) return false;
    syncFolder(link);
    return true;
}

Removal removeIfStill(const std::string& path, const FileVersion& file) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Removal::Nothing : Removal::Failed;
    // An owner that knows no file there matches nothing here.
    if (fileVersionOf(st) != file) return Removal::Other;
    if (::unlink(path.c_str()) != 0) return errno == ENOENT ? Removal::Nothing : Removal::Failed;
    syncFolder(path);
    return Removal::Removed;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, const char* module,
                         unsigned mode, std::string* why, FileVersion* written) {
    std::string failure;
    int error = EEXIST;
    if (mayWriteAt(path, &failure)) {
        Temporary temp;
        if (!temp.makeBeside(path) || !temp.fill(data, size) || !temp.giveMode(mode)) {
            error = errno;
            failure = std::strerror(error);
        } else if (const FileVersion made = temp.version(); placeTemporary(temp.path(), path, &failure)) {
            temp.placed();
            syncFolder(path);
            if (written) *written = made;
            return true;
        } else {
            error = errno;
        }
    }
    logMessage("%s: cannot write \"%s\" (%s)", module, path.c_str(), failure.c_str());
    if (why) *why = failure;
    errno = error;
    return false;
}

bool OutputFile::open(const std::string& path, unsigned mode, std::string* why) {
    abandon();
    if (!mayWriteAt(path, why)) return false;
    // The stream writes through a descriptor of its own on the same open file: the temporary's
    // lock lasts until it is placed, whenever the stream is closed.
    int fd = -1;
    if (!_temp.makeBeside(path) || (fd = ::fcntl(_temp.fd(), F_DUPFD_CLOEXEC, 0)) < 0 ||
        !(_stream = ::fdopen(fd, "wb"))) {
        *why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        _temp.discard();
        return false;
    }
    _path = path;
    _mode = mode;
    return true;
}

bool OutputFile::finish(std::string* why) {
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
    if (ok && !_temp.giveMode(_mode)) {
        ok = false;
        error = errno;
    }
    if (ok) return true;
    *why = std::strerror(error != 0 ? error : EIO);
    abandon();
    return false;
}

bool OutputFile::place(std::string* why) {
    if (_temp.path().empty()) {
        *why = "it was not finished";
        return false;
    }
    if (placeTemporary(_temp.path(), _path, why)) {
        _temp.placed();
        syncFolder(_path);
        return true;
    }
    abandon();
    return false;
}

bool OutputFile::commit(std::string* why) {
    return finish(why) && place(why);
}

bool writeFilesTogether(const std::vector<std::pair<std::string, std::string>>& files, unsigned mode,
                        std::string* failed, std::string* why) {
    std::vector<std::unique_ptr<OutputFile>> outputs;
    // Each whole on the disk (synced once) before the first takes its name.
    for (const auto& [path, bytes] : files) {
        outputs.push_back(std::make_unique<OutputFile>());
        std::FILE* stream = outputs.back()->open(path, mode, why) ? outputs.back()->stream() : nullptr;
        errno = 0;
        if (stream && std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
            outputs.back()->finish(why))
            continue;
        if (stream && outputs.back()->stream()) *why = std::strerror(errno != 0 ? errno : EIO);
        *failed = path;
        return false;
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i]->place(why)) {
            *failed = files[i].first;
            return false;
        }
    }
    return true;
}

void OutputFile::abandon() {
    if (_stream) std::fclose(_stream);
    _stream = nullptr;
    _temp.discard();
}

namespace {

// `prefix` followed by six letters or digits, as mkstemp makes them.
bool hasTemporaryLook(const char* name, const char* prefix) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0) return false;
    const char* tail = name + length;
    if (std::strlen(tail) != 6) return false;
    for (const char* p = tail; *p; ++p) {
        const bool alnum = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

// Removes the file at `path` when it is one a killed write of this user left: a regular file
// of ours with one link, its owner may write it, and nobody holds its lock. The lock is taken
// on the very file looked at, and it is still that file at the name when it goes.
bool removeIfDead(const std::string& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() ||
        named.st_nlink != 1 || !(named.st_mode & S_IWUSR))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat open {};
    const bool dead = ::fstat(fd, &open) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && isAt(fd, path);
    const bool removed = dead && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

bool isTemporaryName(const char* name) {
    return hasTemporaryLook(name, kTemporaryPrefix);
}

bool isEarlierTemporaryName(const char* name) {
    return hasTemporaryLook(name, kEarlierTemporaryPrefix);
}

int removeDeadTemporaries(const std::string& folder, const char* module, FolderOf whose,
                          const std::vector<std::string>& earlierNames) {
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const bool programs = whose == FolderOf::program;
    int removed = 0;
    if (programs)
        for (const std::string& name : earlierNames) removed += removeIfDead(base + name);
    DIR* dir = ::opendir(base.empty() ? "." : base.c_str());
    if (dir) {
        while (const dirent* entry = ::readdir(dir)) {
            if (isTemporaryName(entry->d_name) || (programs && isEarlierTemporaryName(entry->d_name)))
                removed += removeIfDead(base + entry->d_name);
        }
        ::closedir(dir);
    }
    if (removed > 0)
        logMessage("%s: removed %d unfinished temporary files in \"%s\"", module, removed, folder.c_str());
    return removed;
}

bool makeFolders(const std::string& path) {
    // The first folder on the way that is there, found from the end: a start makes no mkdir
    // that fails on a folder that exists.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::vector<size_t> missing;  // the ends of the missing folders, deepest first
    struct stat st {};
    for (size_t end = trimmed.size(); end > 0;) {
        if (::stat(trimmed.substr(0, end).c_str(), &st) == 0) break;
        if (errno != ENOENT) return false;
        missing.push_back(end);
        const size_t slash = trimmed.rfind('/', end - 1);
        if (slash == std::string::npos || slash == 0) break;
        end = slash;
    }
    for (auto end = missing.rbegin(); end != missing.rend(); ++end) {
        // Only the user's: another local user could list the player's files otherwise.
        if (::mkdir(trimmed.substr(0, *end).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (::stat(trimmed.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

bool isWritableFolder(const std::string& folder, std::string* why) {
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    Temporary probe;
    // A folder that is not there is made, as the program's folders are; one that cannot be made
    // says why (the first missing folder on its way tells the real cause: a read-only file
    // system), not that it is missing.
    if (!probe.makeBeside(base) && (errno != ENOENT || !makeFolders(base) || !probe.makeBeside(base))) {
        *why = std::strerror(errno);
        return false;
    }
    // An empty file needs no room: a block of bytes finds a full folder.
    const std::vector<char> block(kWritableProbeBytes, '\0');
    const bool room = writeAll(probe.fd(), block.data(), block.size());
    const int error = errno;
    probe.discard();
    if (!room) *why = std::strerror(error);
    return room;
}

}  // namespace ge2d::files
