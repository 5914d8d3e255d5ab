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
#include "core/files/AsideRecord.h"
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
        renameUnlessTaken(temp.path(), to)) {
        // Owner-only until placed: a kill before leaves a temporary the clean-up may remove.
        temp.giveMode(st.st_mode & 07777);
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

// Whether the file a record names is at `name`.
bool holdsRecorded(const std::string& name, const AsideRecord& record) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 && uint64_t(st.st_dev) == record.device &&
           uint64_t(st.st_ino) == record.inode;
}

// What a recorded claim has come to, as the disk shows it.
struct ClaimSeen {
    bool made = false;    // under its number: a link of the file, a copy of it, or the file renamed
    bool atName = false;  // the claimed file is still at its name
};

ClaimSeen seeClaim(const std::string& path, const AsideRecord& record) {
    const std::string file = path + record.by;
    const std::string aside = damagedCopyName(path, record.number) + record.by;
    ClaimSeen seen;
    seen.atName = holdsRecorded(file, record);
    // Once the file has left its name its copy cannot be compared with it: what the number holds
    // is then the copy, as the number was free when recorded and a name taken before the claim
    // sends the claim on under a new record.
    seen.made = holdsRecorded(aside, record) || (isThere(aside) && (!seen.atName || isCopyOf(aside, file)));
    return seen;
}

// A link of the name itself: a symbolic link is kept as the link it is, never followed.
bool linkUnlessTaken(const std::string& from, const std::string& to) {
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

// The claim at one name: a link; a copy where that link is refused; for a set that leaves its
// name, a rename of what can be neither linked nor copied. False with errno set.
bool claimAt(const std::string& from, const std::string& to, bool stays) {
    if (linkUnlessTaken(from, to)) return true;
    if (!cannotLinkError(errno)) return false;
    const int linkError = errno;
    if (copyUnlessTaken(from, to)) return true;
    // What is no regular file cannot be copied either: the link's refusal says why.
    if (errno == EINVAL || errno == ELOOP) errno = linkError;
    if (stays || (errno != EFBIG && !cannotLinkError(errno))) return false;
    return renameUnlessTaken(from, to);
}

// Steps 1 and 2 anew: the record, then the claim under the first number free for the whole
// set. False with errno set, no record left.
bool claimNew(const std::string& path, const std::vector<std::string>& companions, bool stays,
              const std::string& state, HeldAside* held) {
    AsideRecord record;
    struct stat st {};
    if (!firstThere(path, companions, &record.by, &st)) return false;
    record.device = uint64_t(st.st_dev);
    record.inode = uint64_t(st.st_ino);
    record.stays = stays;
    record.state = state;
    int error = EEXIST;  // every number taken
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        const std::string aside = damagedCopyName(path, n);
        if (numberTaken(aside, companions)) continue;
        record.number = n;
        if (held->held() ? !held->rewrite(record) : !held->place(path, record)) {
            // A record put there since it was looked for: another run is at the same file.
            error = errno == EEXIST && !held->held() ? EALREADY : errno;
            break;
        }
        if (claimAt(path + record.by, aside + record.by, stays)) {
            syncFolder(path);
            return true;
        }
        if (errno != EEXIST) {
            error = errno;
            break;
        }
        // Taken meanwhile by another writer: the next number.
    }
    held->remove();
    errno = error;
    return false;
}

void tellOnce(const std::string& path, const TellKept& tell, HeldAside* held) {
    if (held->record().told) return;
    tell(held->record().state, damagedCopyName(path, held->record().number));
    held->markTold();
}

// Step 3: each file of the set but the claim's goes under the claimed number (one not there is
// no matter), the folder synced. False with errno set and *stuck naming the one that could not.
bool moveCompanions(const std::string& path, const std::vector<std::string>& companions,
                    const AsideRecord& record, std::string* stuck) {
    if (companions.empty()) return true;
    const std::string aside = damagedCopyName(path, record.number);
    for (const std::string& suffix : setOrder(companions)) {
        if (suffix == record.by) continue;
        if (!renameUnlessTaken(path + suffix, aside + suffix) && errno != ENOENT) {
            *stuck = path + suffix;
            return false;
        }
    }
    syncFolder(path);
    return true;
}

// Step 5: the player's link first (a link to nothing would be no save), then the file's name,
// freed only while it holds the claimed file. False (logged) when one could not be: the record
// then stays for the next start.
bool leaveName(const std::string& path, const char* module, const std::string& link,
               const AsideRecord& record) {
    const std::string file = path + record.by;
    if (!link.empty() && !removePlayersLink(link)) {
        logMessage("%s: cannot remove \"%s\" (%s); \"%s\" stays beside its copy", module, link.c_str(),
                   std::strerror(errno), file.c_str());
        return false;
    }
    if (!holdsRecorded(file, record)) return true;  // renamed there, or another file took the name since
    if (::unlink(file.c_str()) != 0) {
        logMessage("%s: cannot remove \"%s\" (%s); its copy stays", module, file.c_str(),
                   std::strerror(errno));
        return false;
    }
    syncFolder(path);
    return true;
}

// Steps 3 to 6 of a set that leaves its name, its claim made: the companions (unless the player
// was told, which comes after them), told, the link and the name freed, the record removed.
Aside endLeaving(const std::string& path, const std::vector<std::string>& companions, const char* module,
                 const TellKept& tell, const std::string& link, HeldAside* held) {
    const AsideRecord record = held->record();
    std::string stuck;
    if (!record.told && !moveCompanions(path, companions, record, &stuck)) {
        const int error = errno;
        logMessage("%s: \"%s\" cannot follow its file to \"%s\" (%s); the next start ends the set-aside",
                   module, stuck.c_str(), damagedCopyName(path, record.number).c_str(), std::strerror(error));
        errno = error;
        return Aside::Unfinished;  // the record stays for the next start
    }
    tellOnce(path, tell, held);
    // A name that could not be freed keeps its record for the next start.
    if (leaveName(path, module, link, record)) held->remove();
    return Aside::Kept;
}

// Ends a stopped run's set-aside, held: what its record says it did, then the rest. A claim
// never made leaves nothing to end; a copy kept of a file still at its name is its owner's to
// use again (let go). False with errno set when the set could not be ended.
bool endStopped(const std::string& path, const std::vector<std::string>& companions, const char* module,
                const TellKept& tell, const std::string& link, HeldAside* held) {
    const ClaimSeen seen = seeClaim(path, held->record());
    if (!seen.made) {
        held->remove();
        return true;
    }
    if (held->record().stays) {
        if (seen.atName) return true;  // its owner's next keep or mend uses it again
        tellOnce(path, tell, held);
        held->remove();
        return true;
    }
    return endLeaving(path, companions, module, tell, link, held) != Aside::Unfinished;
}

// Steps 1 and 2: a stopped run's claim of this same file, still at its name, used again (the
// record rewritten for this set-aside); any other stopped one ended first; then a new claim.
bool claim(const std::string& path, const std::vector<std::string>& companions, bool stays,
           const std::string& state, const char* module, const TellKept& tell, HeldAside* held) {
    switch (held->take(path, companions)) {
        case HeldAside::Found::Live:
            errno = EALREADY;
            return false;
        case HeldAside::Found::Foreign:
            return false;
        case HeldAside::Found::None:
            break;
        case HeldAside::Found::Stopped: {
            const ClaimSeen seen = seeClaim(path, held->record());
            if (seen.made && seen.atName) {
                AsideRecord record = held->record();
                record.stays = stays;
                record.state = state;
                record.told = false;
                return held->rewrite(record);
            }
            if (!endStopped(path, companions, module, tell, std::string(), held)) return false;
            break;
        }
    }
    return claimNew(path, companions, stays, state, held);
}

void tellLine(const char* module, const std::string& text) {
    logMessage("%s: %s", module, text.c_str());
    tellUser(text);
}

void tellKept(const std::string& path, const char* module, const std::string& state, const std::string& aside,
              const std::string& after = std::string()) {
    tellLine(module, quotedEscaped(path) + " " + state + "; kept as " + quotedEscaped(aside) + after);
}

TellKept tellPlayer(const std::string& path, const char* module) {
    return [path, module](const std::string& state, const std::string& aside) {
        tellKept(path, module, state, aside);
    };
}

// Why nothing could be kept, in the player's words.
std::string whyNotKept(int error) {
    return error == EALREADY ? "another run of the program is keeping it aside" : std::strerror(error);
}

void tellHeld(const std::string& path, const char* module, const std::string& state, int error,
              const char* whenHeld) {
    markTold(whenHeld);
    tellLine(module, quotedEscaped(path) + " " + state + " and cannot be kept aside (" + whyNotKept(error) +
                         "); it stays as it is: " + whenHeld);
}

std::string damagedState(const std::string& what) {
    return "is damaged (" + what + ")";
}

}  // namespace

Aside setAside(const std::string& path, const std::vector<std::string>& companions, const char* module,
               const std::string& state, const TellKept& tell, const std::string& link) {
    // Asked before the claim: a file renamed there leaves the link leading nowhere.
    const std::string leading = linkLeadsTo(link, path) ? link : std::string();
    HeldAside held;
    if (!claim(path, companions, false, state, module, tell, &held)) return Aside::NotKept;
    return endLeaving(path, companions, module, tell, leading, &held);
}

void finishSetAside(const std::string& path, const std::vector<std::string>& companions, const char* module,
                    const TellKept& tell, const std::string& link) {
    HeldAside held;
    switch (held.take(path, companions)) {
        case HeldAside::Found::None:
        case HeldAside::Found::Live:
            return;
        case HeldAside::Found::Foreign:
            logMessage("%s: \"%s\" is no record of a set-aside of this program's (%s); it is left as it is",
                       module, asideRecordName(path).c_str(), std::strerror(errno));
            return;
        case HeldAside::Found::Stopped:
            endStopped(path, companions, module, tell, linkLeadsTo(link, path) ? link : std::string(), &held);
            return;
    }
}

void finishKeptAside(const std::string& path, const char* module, const std::string& link) {
    finishSetAside(path, {}, module, tellPlayer(path, module), link);
}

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
    const TellKept tell = tellPlayer(path, module);
    HeldAside held;
    if (!claim(path, {}, true, state, module, tell, &held)) {
        tellHeld(path, module, state, errno, whenHeld);
        return false;
    }
    tellOnce(path, tell, &held);
    // The record stays while the file does: a later keep uses its claim again.
    return true;
}

bool setAsideUnusable(const std::string& path, const char* module, const std::string& state,
                      const char* whenHeld, const std::string& link) {
    if (setAside(path, {}, module, state, tellPlayer(path, module), link) != Aside::NotKept) return true;
    tellHeld(path, module, state, errno, whenHeld);
    return false;
}

bool setAsideDamaged(const std::string& path, const char* module, const std::string& what,
                     const char* whenHeld, const std::string& link) {
    return setAsideUnusable(path, module, damagedState(what), whenHeld, link);
}

Mend mendDamaged(const std::string& path, const char* module, const std::string& what, const void* mend,
                 size_t size, unsigned mode, const char* whenHeld) {
    const std::string state = damagedState(what);
    const TellKept tell = tellPlayer(path, module);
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
    HeldAside held;
    if (!claim(path, {}, true, state, module, tell, &held)) {
        tellHeld(path, module, state, errno, whenHeld);
        return Mend::Held;
    }
    // 3. Told before the mend replaces it: a kill after this finds the file or its mend.
    if (!written) {
        markTold(whenHeld);
        tellOnce(
            path,
            [&](const std::string& said, const std::string& aside) {
                tellKept(path, module, said, aside,
                         std::string("; its mend cannot be written (") + std::strerror(writeError) +
                             "): " + whenHeld);
            },
            &held);
        return Mend::KeptAside;
    }
    tellOnce(path, tell, &held);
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
    // 5. The file has left its name: the record goes.
    held.remove();
    return Mend::Done;
}

}  // namespace ge2d::files
