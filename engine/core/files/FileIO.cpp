#include "core/files/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/Log.h"
#include "core/files/FilesConfig.h"

namespace ge2d::files {

namespace {

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The rename is durable only once the folder entry is on the disk too.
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
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Fills the temporary file; closes it whatever happens. False with errno set on failure.
bool fillTemporary(int fd, const void* data, size_t size, unsigned mode) {
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, data, size) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) return false;
    errno = savedErrno;
    return ok;
}

// Fills the open temporary file, renames it over the path and syncs the folder; on any
// failure the temporary file goes and the old file stays as it was.
bool finishTemporary(int fd, const char* temp, const std::string& path, const void* data, size_t size,
                     const char* module, unsigned mode) {
    if (!fillTemporary(fd, data, size, mode) || ::rename(temp, path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp);
        logMessage("%s: cannot write \"%s\" (%s)", module, path.c_str(), std::strerror(err));
        return false;
    }
    syncFolder(path);
    return true;
}

int removeTreeEntry(const char* path, const struct stat*, int, struct FTW*) {
    if (::remove(path) != 0) {
        logMessage("Fail to remove: %s ", path);
        return -1;
    }
    return 0;
}

}  // namespace

bool removeFolderTree(const std::string& path) {
    if (path.empty() || path.back() != '/') return false;
    return ::nftw(path.c_str(), removeTreeEntry, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>* out, const char* module,
                   bool logMissing) {
    out->clear();
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        if (logMissing || errno != ENOENT) {
            logMessage("%s: cannot open \"%s\" (%s)", module, path.c_str(), std::strerror(errno));
        }
        return false;
    }
    bool ok = true;
    unsigned char chunk[64 * 1024];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, fp);
        out->insert(out->end(), chunk, chunk + n);
        if (n < sizeof chunk) {
            ok = !std::ferror(fp);
            break;
        }
    }
    std::fclose(fp);
    if (!ok) {
        logMessage("%s: cannot read \"%s\"", module, path.c_str());
        out->clear();
    }
    return ok;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, const char* module,
                         unsigned mode) {
    std::string tmpl = directoryOf(path) + kTemporaryPrefix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        logMessage("%s: cannot write \"%s\" (%s)", module, path.c_str(), std::strerror(errno));
        return false;
    }
    return finishTemporary(fd, name.data(), path, data, size, module, mode);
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
    ::close(fd);
    ::unlink(tmpl.c_str());
    return true;
}

namespace {

// Moves `from` to `to` unless `to` exists. Where the file system cannot refuse a rename over
// an existing name by itself, a look first stands in (a race with another writer of the same
// name is then possible, but nothing of ours makes such names meanwhile).
bool renameUnlessTaken(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string badName(const std::string& path, int n) {
    return path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
}

// Gives the damaged file the first free name of "<path>.bad", "<path>.bad.2", ... through
// `take` (a rename or a link, both refusing a taken name); the name used in *aside. False
// with errno set when none could be used: any error but a taken name ends the search.
template <typename Take>
bool takeFreeBadName(const std::string& path, std::string* aside, Take take) {
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        *aside = badName(path, n);
        if (take(path, *aside)) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// A link a mend made before it was killed: the damaged file already has a kept name.
bool findKeptLink(const std::string& path, std::string* aside) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0 || file.st_nlink < 2) return false;
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        struct stat st {};
        *aside = badName(path, n);
        if (::lstat(aside->c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            return true;
    }
    return false;
}

bool linkUnlessTaken(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0;
}

void tellKept(const std::string& path, const char* module, const std::string& state,
              const std::string& aside) {
    logMessage("%s: \"%s\" %s; kept as \"%s\"", module, path.c_str(), state.c_str(), aside.c_str());
    std::fprintf(stderr, "%s: \"%s\" %s; kept as \"%s\"\n", program_invocation_short_name, path.c_str(),
                 state.c_str(), aside.c_str());
}

void tellHeld(const std::string& path, const char* module, const std::string& state, int error,
              const char* whenHeld) {
    const char* why = std::strerror(error);
    logMessage("%s: \"%s\" %s and cannot be kept aside (%s); it stays as it is: %s", module, path.c_str(),
               state.c_str(), why, whenHeld);
    std::fprintf(stderr, "%s: \"%s\" %s and cannot be kept aside (%s); it stays as it is: %s\n",
                 program_invocation_short_name, path.c_str(), state.c_str(), why, whenHeld);
}

std::string damagedState(const std::string& what) {
    return "is damaged (" + what + ")";
}

}  // namespace

bool keepAside(const std::string& path, const char* module, const char* why) {
    std::string aside;
    if (!takeFreeBadName(path, &aside, renameUnlessTaken)) {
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

bool setAsideUnusable(const std::string& path, const char* module, const std::string& state,
                      const char* whenHeld) {
    std::string aside;
    if (!takeFreeBadName(path, &aside, renameUnlessTaken)) {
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
    std::string temp = directoryOf(path) + kTemporaryPrefix + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    bool written = fd >= 0 && fillTemporary(fd, mend, size, mode);
    if (!written) {
        logMessage("%s: cannot write the mend of \"%s\" (%s)", module, path.c_str(), std::strerror(errno));
        if (fd >= 0) ::unlink(temp.c_str());
    }
    // 2. The damaged file under its kept name as well as its own.
    std::string aside;
    if (!findKeptLink(path, &aside) && !takeFreeBadName(path, &aside, linkUnlessTaken)) {
        const int error = errno;
        if (written) ::unlink(temp.c_str());
        tellHeld(path, module, state, error, whenHeld);
        return Mend::Held;
    }
    syncFolder(path);
    // 3. Told before the mend replaces it: a kill after this finds the file or its mend.
    tellKept(path, module, state, aside);
    if (!written) return Mend::KeptAside;
    // 4. The mend in its place.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        logMessage("%s: cannot put the mend of \"%s\" in its place (%s)", module, path.c_str(),
                   std::strerror(errno));
        ::unlink(temp.c_str());
        return Mend::KeptAside;
    }
    syncFolder(path);
    return Mend::Done;
}

bool writeFileThrough(const std::string& temp, const std::string& path, const void* data, size_t size,
                      const char* module, unsigned mode) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        logMessage("%s: cannot write \"%s\" (%s)", module, temp.c_str(), std::strerror(errno));
        return false;
    }
    return finishTemporary(fd, temp.c_str(), path, data, size, module, mode);
}

}  // namespace ge2d::files
