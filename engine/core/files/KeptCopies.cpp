// Kept copies: the free copy names, moves and links that refuse a taken name, and the
// set-asides and mends of files that cannot be used as they are.

#include "core/files/KeptCopies.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/util/Utils.h"

namespace ge2d::files {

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

namespace {

bool isThere(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

// Whether a number is taken for the set: its copy name or a companion's.
bool numberTaken(const std::string& aside, const std::vector<std::string>& companions) {
    return isThere(aside) || std::any_of(companions.begin(), companions.end(),
                                         [&](const std::string& c) { return isThere(aside + c); });
}

}  // namespace

bool takeFreeCopyName(const std::string& path, TakeName take, std::string* aside) {
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        *aside = damagedCopyName(path, n);
        if (isThere(*aside)) continue;
        if (take(path, *aside)) return true;
        if (errno != EEXIST) return false;  // else made meanwhile by another writer: the next number
    }
    errno = EEXIST;
    return false;
}

namespace {

// The same modification time, to the nanosecond.
bool sameTime(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether two open files hold the same bytes, read in chunks to their ends.
bool sameBytes(int a, int b) {
    unsigned char left[16 * 1024], right[sizeof left];
    for (off_t at = 0;; at += static_cast<off_t>(sizeof left)) {
        const ssize_t n = readAt(a, left, sizeof left, at);
        const ssize_t m = readAt(b, right, sizeof right, at);
        if (n < 0 || n != m || std::memcmp(left, right, static_cast<size_t>(n)) != 0) return false;
        if (n < static_cast<ssize_t>(sizeof left)) return true;
    }
}

// A regular file opened to be read without following a link or waiting; -1 otherwise.
int openRegular(const std::string& path, struct stat* st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

bool copyUnlessTaken(const std::string& from, const std::string& to) {
    struct stat st {};
    const int source = openRegular(from, &st);
    if (source < 0) return false;
    std::vector<unsigned char> bytes;
    const FileRead read = readWholeOpen(source, kMostCopiedBytes, &bytes);
    ::close(source);
    if (read.end != ReadEnd::Whole) {
        errno = read.end == ReadEnd::Longer ? EFBIG : read.error;
        return false;
    }
    Temporary temp;
    // Its time marks the copy as this file's, for a start after a kill to find it again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (temp.makeBeside(to) && temp.fill(bytes.data(), bytes.size(), times) &&
        temp.giveMode(st.st_mode & 07777) && renameUnlessTaken(temp.path(), to)) {
        temp.placed();
        return true;
    }
    const int error = errno;
    temp.discard();
    errno = error;
    return false;
}

bool cannotLinkError(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK;
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isCopyOf(const std::string& kept, const std::string& path) {
    struct stat file {};
    struct stat copy {};
    if (::lstat(path.c_str(), &file) != 0 || ::lstat(kept.c_str(), &copy) != 0) return false;
    if (!S_ISREG(file.st_mode) || !S_ISREG(copy.st_mode) || file.st_size != copy.st_size ||
        !sameTime(file, copy) || static_cast<uint64_t>(file.st_size) > kMostCopiedBytes)
        return false;
    const int left = openRegular(path, &file);
    const int right = left < 0 ? -1 : openRegular(kept, &copy);
    const bool same = right >= 0 && sameBytes(left, right);
    if (left >= 0) ::close(left);
    if (right >= 0) ::close(right);
    return same;
}

namespace {

// Links a file of the program's own beside `path` to a free name of the temporaries' pattern
// and removes that name again: an unnamed file (O_TMPFILE, locked: no clean-up of another run
// takes its name meanwhile), whose one name a stop between the two leaves for a start to remove,
// or, where the folder makes none, a Temporary. True when linked; false with errno set (EAGAIN
// when nothing could be tried).
bool linkOwnFile(const std::string& path) {
    const int unnamed = ::open(folderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    Temporary named;
    Temporary name;  // made for its free name alone
    if ((unnamed < 0 && !named.makeBeside(path)) || !name.makeBeside(path)) {
        if (unnamed >= 0) ::close(unnamed);
        errno = EAGAIN;
        return false;
    }
    if (unnamed >= 0) ::flock(unnamed, LOCK_EX);
    const std::string from = unnamed >= 0 ? "/proc/self/fd/" + std::to_string(unnamed) : named.path();
    const std::string probe = name.path();
    name.discard();
    const bool linked =
        ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, probe.c_str(), unnamed >= 0 ? AT_SYMLINK_FOLLOW : 0) == 0;
    const int error = errno;
    if (linked) ::unlink(probe.c_str());
    if (unnamed >= 0) ::close(unnamed);
    errno = error;
    return linked;
}

}  // namespace

bool takesLinks(const std::string& path) {
    return linkOwnFile(path) || !cannotLinkError(errno);
}

namespace {

// The set's first file at its name (the file's own, else the first companion's): its suffix
// and what lstat says of it. False when nothing of the set is there.
bool firstThere(const std::string& path, const std::vector<std::string>& companions, std::string* by,
                struct stat* st) {
    by->clear();
    if (::lstat(path.c_str(), st) == 0) return true;
    for (const std::string& companion : companions)
        if (::lstat((path + companion).c_str(), st) == 0) {
            *by = companion;
            return true;
        }
    errno = ENOENT;
    return false;
}

// The set's files by their suffixes, in its order: the file, then its companions as given.
std::vector<std::string> setOrder(const std::vector<std::string>& companions) {
    std::vector<std::string> order = {std::string()};
    order.insert(order.end(), companions.begin(), companions.end());
    return order;
}

// What a number holds of a set whose first `before` files (in its order) have left their names.
enum class Holds { Nothing, EarlierOnly, More };

Holds heldUnder(const std::string& aside, const std::vector<std::string>& order, size_t before,
                std::string* first) {
    Holds holds = Holds::Nothing;
    for (size_t i = 0; i < order.size(); ++i) {
        if (!isThere(aside + order[i])) continue;
        if (i >= before) return Holds::More;
        if (holds == Holds::Nothing) *first = order[i];
        holds = Holds::EarlierOnly;
    }
    return holds;
}

// What the numbers hold for the set's first file, looked at no further than a claim can be.
struct Look {
    std::string by;         // the first file's suffix
    int linked = 0;         // the number a hard link of it is under
    int copied = 0;         // the first number before the first free one holding a copy of it
    int renamed = 0;        // the last number before the first free one holding only files that
                            // come before it: a renamed set a stop cut short
    std::string renamedBy;  // the first of those
    int firstFree = 0;      // 0: every number is taken
};

bool look(const std::string& path, const std::vector<std::string>& companions, Look* found) {
    struct stat named {};
    if (!firstThere(path, companions, &found->by, &named)) return false;
    const std::string file = path + found->by;
    const std::vector<std::string> order = setOrder(companions);
    const size_t before = size_t(std::find(order.begin(), order.end(), found->by) - order.begin());
    // A folder's link count counts its subfolders: no hard link of it can be made.
    const bool manyLinks = !S_ISDIR(named.st_mode) && named.st_nlink > 1;
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        const std::string aside = damagedCopyName(path, n) + found->by;
        if (found->firstFree == 0) {
            std::string first;
            const Holds holds = heldUnder(damagedCopyName(path, n), order, before, &first);
            if (holds == Holds::Nothing) {
                found->firstFree = n;
                if (!manyLinks) return true;
            } else if (holds == Holds::EarlierOnly) {
                found->renamed = n;
                found->renamedBy = first;
            }
        }
        struct stat kept {};
        if (manyLinks) {
            if (::lstat(aside.c_str(), &kept) == 0 && kept.st_dev == named.st_dev &&
                kept.st_ino == named.st_ino) {
                found->linked = n;
                return true;
            }
        } else if (found->copied == 0 && isCopyOf(aside, file)) {
            found->copied = n;
        }
    }
    return true;
}

// The claim a look found: a hard link, a copy where links are refused, or a rename.
bool foundClaim(const std::string& path, const Look& found, Claim* claim) {
    const int n = found.linked != 0                                   ? found.linked
                  : found.copied != 0 && !takesLinks(path + found.by) ? found.copied
                                                                      : 0;
    if (n != 0) {
        *claim = {damagedCopyName(path, n), found.by, true, false};
        return true;
    }
    if (found.renamed == 0) return false;
    *claim = {damagedCopyName(path, found.renamed), found.renamedBy, true, true};
    return true;
}

// A link of the name itself: a symbolic link is kept as the link it is, never followed.
bool linkUnlessTaken(const std::string& from, const std::string& to) {
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

}  // namespace

bool findClaim(const std::string& path, const std::vector<std::string>& companions, Claim* claim) {
    Look found;
    return look(path, companions, &found) && foundClaim(path, found, claim);
}

bool claimFreeNumber(const std::string& path, const std::vector<std::string>& companions, Claim* claim) {
    Look found;
    if (!look(path, companions, &found)) return false;
    if (!foundClaim(path, found, claim)) {
        *claim = {std::string(), found.by, false, false};
        const std::string file = path + found.by;
        TakeName take = linkUnlessTaken;
        int linkError = 0;
        int n = found.firstFree;
        for (; n != 0 && n <= kMaxDamagedCopies; ++n) {
            claim->aside = damagedCopyName(path, n);
            if (n > found.firstFree && numberTaken(claim->aside, companions)) continue;
            if (take(file, claim->aside + found.by)) break;
            if (take == linkUnlessTaken && cannotLinkError(errno)) {
                linkError = errno;
                take = copyUnlessTaken;
                if (take(file, claim->aside + found.by)) break;
            }
            if (errno == EEXIST) continue;  // made meanwhile by another writer
            // What is no regular file cannot be copied either: the link's refusal says why.
            if (linkError != 0 && (errno == EINVAL || errno == ELOOP)) errno = linkError;
            return false;
        }
        if (n == 0 || n > kMaxDamagedCopies) {
            errno = EEXIST;
            return false;
        }
    }
    syncFolder(path);
    return true;
}

bool moveCompanions(const std::string& path, const std::vector<std::string>& companions, const Claim& claim) {
    if (companions.empty()) return true;
    for (const std::string& suffix : setOrder(companions)) {
        if (suffix == claim.by) continue;
        if (!renameUnlessTaken(path + suffix, claim.aside + suffix) && errno != ENOENT) return false;
    }
    syncFolder(path);
    return true;
}

namespace {

// The claim of what can be neither linked nor copied: the set's first file renamed to the first
// number free for the whole set, the folder synced. False with errno set.
bool claimByRename(const std::string& path, const std::vector<std::string>& companions, Claim* claim) {
    std::string by;
    struct stat st {};
    if (!firstThere(path, companions, &by, &st)) return false;
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        const std::string aside = damagedCopyName(path, n);
        if (numberTaken(aside, companions)) continue;
        if (renameUnlessTaken(path + by, aside + by)) {
            *claim = {aside, by, false, true};
            syncFolder(path);
            return true;
        }
        if (errno != EEXIST) return false;  // else made meanwhile by another writer
    }
    errno = EEXIST;
    return false;
}

// Step 4: the companions under the claim's number, told, the first file's name freed. A renamed
// set has left its name: told before its companions move, while they still have theirs.
bool endSetAside(const std::string& path, const std::vector<std::string>& companions, const char* module,
                 const Claim& claim, const TellKept& tell) {
    if (claim.renamed) {
        tell(claim.aside);
        return moveCompanions(path, companions, claim);
    }
    if (!moveCompanions(path, companions, claim)) return false;
    // Told while the first file is still at its name: a kill from here on is told again by the
    // next start, which finds the claim.
    tell(claim.aside);
    if (::unlink((path + claim.by).c_str()) != 0)
        logMessage("%s: cannot remove \"%s\" (%s); its copy stays", module, (path + claim.by).c_str(),
                   std::strerror(errno));
    syncFolder(path);
    return true;
}

}  // namespace

bool setAside(const std::string& path, const std::vector<std::string>& companions, const char* module,
              const TellKept& tell) {
    Claim claim;
    // What can be neither linked nor copied is renamed, its rename the claim.
    if (!claimFreeNumber(path, companions, &claim) &&
        ((errno != EFBIG && !cannotLinkError(errno)) || !claimByRename(path, companions, &claim)))
        return false;
    return endSetAside(path, companions, module, claim, tell);
}

bool finishSetAside(const std::string& path, const std::vector<std::string>& companions, const char* module,
                    const TellKept& tell) {
    Claim claim;
    return !findClaim(path, companions, &claim) || endSetAside(path, companions, module, claim, tell);
}

namespace {

// The file under a copy name as well as its own (claimFreeNumber without companions).
bool linkCopy(const std::string& path, std::string* aside) {
    Claim claim;
    if (!claimFreeNumber(path, {}, &claim)) return false;
    *aside = claim.aside;
    return true;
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

}  // namespace

bool keepAside(const std::string& path, const char* module, const char* why) {
    std::string aside;
    if (!takeFreeCopyName(path, renameUnlessTaken, &aside)) {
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
    if (setAside(path, {}, module, [&](const std::string& aside) { tellKept(path, module, state, aside); }))
        return true;
    tellHeld(path, module, state, errno, whenHeld);
    return false;
}

bool setAsideDamaged(const std::string& path, const char* module, const std::string& what,
                     const char* whenHeld) {
    return setAsideUnusable(path, module, damagedState(what), whenHeld);
}

Mend mendDamaged(const std::string& path, const char* module, const std::string& what, const void* mend,
                 size_t size, unsigned mode, const char* whenHeld) {
    const std::string state = damagedState(what);
    // 1. The mend, whole on the disk before anything else changes.
    Temporary temp;
    const bool written = temp.makeBeside(path) && temp.fill(mend, size);
    const int writeError = errno;
    if (!written) {
        logMessage("%s: cannot write the mend of \"%s\" (%s)", module, path.c_str(),
                   std::strerror(writeError));
        temp.discard();
    }
    // 2. The damaged file under its kept name as well as its own.
    std::string aside;
    if (!linkCopy(path, &aside)) {
        tellHeld(path, module, state, errno, whenHeld);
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
    if (!temp.giveMode(mode) || ::rename(temp.path().c_str(), path.c_str()) != 0) {
        const int error = errno;
        logMessage("%s: cannot put the mend of \"%s\" in its place (%s)", module, path.c_str(),
                   std::strerror(error));
        tellNotKept(path, error, whenHeld);
        return Mend::KeptAside;
    }
    temp.placed();
    syncFolder(path);
    return Mend::Done;
}

}  // namespace ge2d::files
