#include "core/files/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "core/base/Log.h"
#include "core/files/FilesConfig.h"
#include "core/util/Utils.h"

namespace ge2d::files {

namespace {

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// A name of the pattern removeStaleTemporaries knows, unique beside `path`, made new: mkstemp
// makes it with O_EXCL, so a link found at the name is never followed. -1 with errno set.
int makeTemporary(const std::string& path, std::string* temp) {
    *temp = directoryOf(path) + kTemporaryPrefix + "XXXXXX";
    return ::mkstemp(temp->data());
}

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

// Fills the temporary file; closes it whatever happens. False with errno set on failure.
bool fillTemporary(int fd, const void* data, size_t size, unsigned mode) {
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, data, size) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) return false;
    errno = savedErrno;
    return ok;
}

int removeTreeEntry(const char* path, const struct stat*, int, struct FTW*) {
    if (::remove(path) != 0) {
        logMessage("Fail to remove: %s ", path);
        return -1;
    }
    return 0;
}

// Room for a bounded read: a vector, or a block from malloc that a ByteBuffer adopts.
struct VectorRoom {
    std::vector<unsigned char>* bytes;
    size_t size() const { return bytes->size(); }
    unsigned char* data() { return bytes->data(); }
    bool resize(size_t n) {
        bytes->resize(n);
        return true;
    }
};

class BlockRoom {
public:
    BlockRoom() = default;
    BlockRoom(const BlockRoom&) = delete;
    BlockRoom& operator=(const BlockRoom&) = delete;
    ~BlockRoom() { std::free(_block); }
    size_t size() const { return _size; }
    unsigned char* data() { return _block; }
    bool resize(size_t n) {
        auto* block = static_cast<unsigned char*>(std::realloc(_block, std::max<size_t>(n, 1)));
        if (!block) return false;
        _block = block;
        _size = n;
        return true;
    }
    void handTo(ByteBuffer* out) {
        out->fastSet(_block, static_cast<int64_t>(_size));
        _block = nullptr;
        _size = 0;
    }

private:
    unsigned char* _block = nullptr;
    size_t _size = 0;
};

// Reads up to `most` bytes of an open regular file into *room, then asks for one more to know
// whether there is more. `size` only says how much room to make first: the bytes read say how
// long the file is. Once the room is full, a chunk on the stack finds out whether more comes
// before the room grows, so a file as long as its size said costs no more than its bytes.
template <typename Room>
FileRead readOpen(int fd, size_t most, off_t size, Room* room) {
    const auto first =
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(std::max<off_t>(size, 0)), most));
    if (!room->resize(first)) return {ReadEnd::Failed, ENOMEM};
    size_t got = 0;
    unsigned char chunk[64 * 1024];
    for (;;) {
        const bool full = got == room->size();
        // One byte past the bound tells a longer file from one that ends there.
        const size_t want = !full ? room->size() - got : got == most ? 1 : std::min(most - got, sizeof chunk);
        const ssize_t n = ::read(fd, full ? chunk : room->data() + got, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {ReadEnd::Failed, errno};
        if (n == 0) {
            room->resize(got);
            return {ReadEnd::Whole, 0};
        }
        if (full && got == most) return {ReadEnd::Longer, 0};
        if (full) {
            const size_t grown = std::min(most, std::max(got + static_cast<size_t>(n), got * 2));
            if (!room->resize(grown)) return {ReadEnd::Failed, ENOMEM};
            std::memcpy(room->data() + got, chunk, static_cast<size_t>(n));
        }
        got += static_cast<size_t>(n);
    }
}

// A whole file or nothing: refused by its size first, bounded whatever the size says.
template <typename Room>
FileRead readWhole(int fd, size_t most, Room* room) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {ReadEnd::Failed, errno};
    if (static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)) > most) return {ReadEnd::Longer, 0, true};
    return readOpen(fd, most, st.st_size, room);
}

}  // namespace

void syncFolder(const std::string& path) {
    const int dir = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

int openForReading(const std::string& path, FileRead* why) {
    // Looked at before it is opened: opening a device or a pipe may do something of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *why = {errno == ENOENT ? ReadEnd::Missing : ReadEnd::Failed, errno};
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = {ReadEnd::NotRegular, 0};
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = {errno == ENOENT ? ReadEnd::Missing : ReadEnd::Failed, errno};
        return -1;
    }
    // And again once open: the name may have been given to something else meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = S_ISREG(st.st_mode) ? FileRead{ReadEnd::Failed, errno} : FileRead{ReadEnd::NotRegular, 0};
        ::close(fd);
        return -1;
    }
    *why = {ReadEnd::Whole, 0};
    return fd;
}

FileRead readFileBounded(const std::string& path, size_t most, std::vector<unsigned char>* out) {
    out->clear();
    FileRead read;
    const int fd = openForReading(path, &read);
    if (fd < 0) return read;
    struct stat st {};
    VectorRoom room{out};
    read = ::fstat(fd, &st) == 0 ? readOpen(fd, most, st.st_size, &room) : FileRead{ReadEnd::Failed, errno};
    ::close(fd);
    if (read.end == ReadEnd::Failed) out->clear();
    return read;
}

FileRead readWholeOpen(int fd, size_t most, std::vector<unsigned char>* out) {
    out->clear();
    VectorRoom room{out};
    const FileRead read = readWhole(fd, most, &room);
    if (read.end != ReadEnd::Whole) out->clear();
    return read;
}

FileRead readWholeOpen(int fd, size_t most, ByteBuffer* out) {
    out->clear();
    BlockRoom room;
    const FileRead read = readWhole(fd, most, &room);
    if (read.end == ReadEnd::Whole) room.handTo(out);
    return read;
}

namespace {

template <typename Out>
FileRead readWholeAtPath(const std::string& path, size_t most, Out* out) {
    out->clear();
    FileRead read;
    const int fd = openForReading(path, &read);
    if (fd < 0) return read;
    read = readWholeOpen(fd, most, out);
    ::close(fd);
    return read;
}

}  // namespace

FileRead readWholeBounded(const std::string& path, size_t most, std::vector<unsigned char>* out) {
    return readWholeAtPath(path, most, out);
}

FileRead readWholeBounded(const std::string& path, size_t most, ByteBuffer* out) {
    return readWholeAtPath(path, most, out);
}

ssize_t readAt(int fd, void* buffer, size_t count, off_t offset) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, bytes + got, count - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

std::string describeRead(const FileRead& read, size_t most) {
    switch (read.end) {
        case ReadEnd::Whole:
            return "was read";
        case ReadEnd::Longer:
            return "is longer than the " + std::to_string(most) +
                   (read.bySize ? " bytes it may be: not read" : " bytes read of it");
        case ReadEnd::Missing:
            return "is not there";
        case ReadEnd::NotRegular:
            return "is not a regular file";
        case ReadEnd::Failed:
            break;
    }
    return std::string("cannot be read (") + std::strerror(read.error) + ")";
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>* out, const char* module, size_t most,
                   bool logMissing) {
    const FileRead read = readWholeBounded(path, most, out);
    if (read.end == ReadEnd::Whole) return true;
    if (read.end != ReadEnd::Missing || logMissing)
        logMessage("%s: \"%s\" %s", module, path.c_str(), describeRead(read, most).c_str());
    out->clear();
    return false;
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
    // directoryOf ends in '/': a name there that is no folder fails too (ENOTDIR).
    if (::stat(directoryOf(path).c_str(), &st) == 0) return true;
    *why = std::strerror(errno);
    return false;
}

namespace {

// A file's name through its folder's own path (no ".." nor link in it), as the player is told
// of it.
std::string inItsFolder(const std::string& path) {
    const std::string folder = directoryOf(path);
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
        at = target[0] == '/' ? target : directoryOf(at) + target;
    }
    return path;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, const char* module,
                         unsigned mode, std::string* why) {
    std::string failure;
    std::string temp;
    int fd = -1;
    int error = EEXIST;
    if (mayWriteAt(path, &failure)) {
        fd = makeTemporary(path, &temp);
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
    const int fd = makeTemporary(path, &_temp);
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

std::string damagedCopyName(const std::string& path, int n) {
    return path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
}

bool renameUnlessTaken(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse a taken name by itself: a look first stands in (a race
    // with another writer of the same name is then possible, but nothing of ours makes such
    // names meanwhile).
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool takeFreeCopyName(const std::string& path, const std::vector<std::string>& companions, TakeName take,
                      std::string* aside) {
    const auto taken = [](const std::string& name) {
        struct stat st {};
        return ::lstat(name.c_str(), &st) == 0;
    };
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        *aside = damagedCopyName(path, n);
        if (taken(*aside) || std::any_of(companions.begin(), companions.end(),
                                         [&](const std::string& c) { return taken(*aside + c); }))
            continue;
        size_t moved = 0;
        bool madeMeanwhile = false;
        for (const std::string& companion : companions) {
            if (take(path + companion, *aside + companion)) {
                ++moved;
                continue;
            }
            if (errno == ENOENT) continue;
            if (errno != EEXIST) return false;
            madeMeanwhile = true;  // by another writer: the next number
            break;
        }
        if (madeMeanwhile) continue;
        if (take(path, *aside)) return true;
        if (errno == ENOENT && moved > 0) return true;  // only companions were there: kept
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

namespace {

// A link an interrupted keep made before it was killed: the file already has a kept name.
bool findKeptLink(const std::string& path, std::string* aside) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0 || file.st_nlink < 2) return false;
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        struct stat st {};
        *aside = damagedCopyName(path, n);
        if (::lstat(aside->c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            return true;
    }
    return false;
}

// A link of the name itself: a symbolic link is kept as the link it is, never followed.
bool linkUnlessTaken(const std::string& from, const std::string& to) {
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

// The file under a copy name as well as its own (one found from an interrupted keep, or a new
// link), the folder synced. False with errno set when no copy could be made.
bool linkCopy(const std::string& path, std::string* aside) {
    if (!findKeptLink(path, aside) && !takeFreeCopyName(path, {}, linkUnlessTaken, aside)) return false;
    syncFolder(path);
    return true;
}

// The file system links no such file: a folder, or a file system without hard links.
bool cannotLink(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK;
}

void tellLine(const char* module, const std::string& text) {
    logMessage("%s: %s", module, text.c_str());
    tellUser(text);
}

void tellKept(const std::string& path, const char* module, const std::string& state, const std::string& aside,
              const std::string& after = std::string()) {
    tellLine(module, quotedEscaped(path) + " " + state + "; kept as " + quotedEscaped(aside) + after);
}

void tellHeld(const std::string& path, const char* module, const std::string& state, int error,
              const char* whenHeld) {
    markTold(whenHeld);
    tellLine(module, quotedEscaped(path) + " " + state + " and cannot be kept aside (" +
                         std::strerror(error) + "); it stays as it is: " + whenHeld);
}

std::string damagedState(const std::string& what) {
    return "is damaged (" + what + ")";
}

std::mutex& toldMutex() {
    static std::mutex m;
    return m;
}

std::set<std::string>& told() {
    static std::set<std::string> consequences;
    return consequences;
}

}  // namespace

bool markTold(const char* consequence) {
    std::lock_guard<std::mutex> lock(toldMutex());
    return told().insert(consequence).second;
}

void resetTold() {
    std::lock_guard<std::mutex> lock(toldMutex());
    told().clear();
}

void tellNotKept(const std::string& path, const std::string& why, const char* consequence) {
    if (!markTold(consequence)) return;
    tellUser("cannot write " + quotedEscaped(path) + " (" + why + "): " + consequence);
}

void tellNotKept(const std::string& path, int error, const char* consequence) {
    tellNotKept(path, std::string(std::strerror(error)), consequence);
}

bool keepAside(const std::string& path, const char* module, const char* why) {
    std::string aside;
    if (!takeFreeCopyName(path, {}, renameUnlessTaken, &aside)) {
        if (why)
            logMessage("%s: \"%s\" cannot be used (%s) nor kept aside (%s)", module, path.c_str(), why,
                       std::strerror(errno));
        else
            logMessage("%s: cannot keep \"%s\" aside (%s)", module, path.c_str(), std::strerror(errno));
        return false;
    }
    if (why)
        logMessage("%s: \"%s\" cannot be used (%s); kept as \"%s\"", module, path.c_str(), why,
                   aside.c_str());
    else
        logMessage("%s: old \"%s\" kept as \"%s\"", module, path.c_str(), aside.c_str());
    return true;
}

bool keepCopy(const std::string& path, const char* module, const std::string& state, const char* whenHeld) {
    std::string aside;
    if (!linkCopy(path, &aside)) {
        tellHeld(path, module, state, errno, whenHeld);
        return false;
    }
    tellKept(path, module, state, aside);
    return true;
}

bool setAsideUnusable(const std::string& path, const char* module, const std::string& state,
                      const char* whenHeld) {
    std::string aside;
    if (linkCopy(path, &aside)) {
        // Told while the file is still at its name: a kill from here on is told again by the
        // next start, which finds this link.
        tellKept(path, module, state, aside);
        if (::unlink(path.c_str()) != 0)
            logMessage("%s: cannot remove \"%s\" (%s); its copy stays", module, path.c_str(),
                       std::strerror(errno));
        syncFolder(path);
        return true;
    }
    if (!cannotLink(errno) || !takeFreeCopyName(path, {}, renameUnlessTaken, &aside)) {
        tellHeld(path, module, state, errno, whenHeld);
        return false;
    }
    syncFolder(path);
    tellKept(path, module, state, aside);
    return true;
}

bool setAsideDamaged(const std::string& path, const char* module, const std::string& what,
                     const char* whenHeld) {
    return setAsideUnusable(path, module, damagedState(what), whenHeld);
}

Mend mendDamaged(const std::string& path, const char* module, const std::string& what, const void* mend,
                 size_t size, unsigned mode, const char* whenHeld) {
    const std::string state = damagedState(what);
    // 1. The mend, whole on the disk before anything else changes.
    std::string temp;
    const int fd = makeTemporary(path, &temp);
    const bool written = fd >= 0 && fillTemporary(fd, mend, size, mode);
    const int writeError = errno;
    if (!written) {
        logMessage("%s: cannot write the mend of \"%s\" (%s)", module, path.c_str(),
                   std::strerror(writeError));
        if (fd >= 0) ::unlink(temp.c_str());
    }
    // 2. The damaged file under its kept name as well as its own.
    std::string aside;
    if (!linkCopy(path, &aside)) {
        const int error = errno;
        if (written) ::unlink(temp.c_str());
        tellHeld(path, module, state, error, whenHeld);
        return Mend::Held;
    }
    // 3. Told before the mend replaces it: a kill after this finds the file or its mend.
    if (!written) {
        markTold(whenHeld);
        tellKept(
            path, module, state, aside,
            std::string("; its mend cannot be written (") + std::strerror(writeError) + "): " + whenHeld);
        return Mend::KeptAside;
    }
    tellKept(path, module, state, aside);
    // 4. The mend in its place.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        logMessage("%s: cannot put the mend of \"%s\" in its place (%s)", module, path.c_str(),
                   std::strerror(error));
        ::unlink(temp.c_str());
        tellNotKept(path, error, whenHeld);
        return Mend::KeptAside;
    }
    syncFolder(path);
    return Mend::Done;
}

}  // namespace ge2d::files
