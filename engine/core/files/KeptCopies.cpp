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

bool copyUnlessTaken(const std::string& from, const std::string& to, const FileId& only) {
    struct stat st {};
    const int source = openRegular(from, &st);
    if (source < 0) return false;
    if (only.known() && fileIdOf(st) != only) {
        ::close(source);
        errno = ESTALE;
        return false;
    }
    std::vector<unsigned char> bytes;
    const FileRead read = readWholeOpen(source, kMostCopiedBytes, &bytes);
    ::close(source);
    if (read.end != ReadEnd::Whole) {
        errno = read.end == ReadEnd::Longer ? EFBIG : read.error;
        return false;
    }
    Temporary temp;
    // Its size and time mark the copy as this file's, for a start after a kill to find it again.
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

// The name a file's record is kept by: the player's name of it, else its own.
std::string keyOf(const KeptFile& file) {
    return file.name.empty() ? file.path : file.name;
}

// Where a record's file is: at the record's own name, or where it says.
std::string placeOf(const std::string& key, const AsideRecord& record) {
    return record.at.empty() ? key : record.at;
}

// What a record says of where the file is: nothing when at the key itself, else the whole path.
std::string placeFor(const KeptFile& file) {
    if (keyOf(file) == file.path) return std::string();
    return !file.path.empty() && file.path[0] == '/' ? file.path : inItsFolder(file.path);
}

// Whether the file a record names is at `name`.
bool holdsRecorded(const std::string& name, const AsideRecord& record) {
    return fileIdAt(name) == record.file;
}

// Whether `name` holds the claim of a record: the claimed file itself (linked or renamed
// there), or a regular file of its size and time, which a copy of it keeps.
bool holdsClaim(const std::string& name, const AsideRecord& record) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return false;
    if (fileIdOf(st) == record.file) return true;
    return S_ISREG(st.st_mode) && uint64_t(st.st_size) == record.size &&
           int64_t(st.st_mtim.tv_sec) == record.seconds && int64_t(st.st_mtim.tv_nsec) == record.nanoseconds;
}

// What a recorded claim has come to, as the disk shows it.
struct ClaimSeen {
    bool made = false;    // under its number: a link of the file, a copy of it, or the file renamed
    bool atName = false;  // the claimed file is still at its name
    bool other = false;   // another file has taken the claimed file's name
};

ClaimSeen seeClaim(const std::string& path, const AsideRecord& record) {
    const std::string file = path + record.by;
    ClaimSeen seen;
    seen.atName = holdsRecorded(file, record);
    seen.other = !seen.atName && fileIdAt(file).known();
    seen.made = holdsClaim(damagedCopyName(path, record.number) + record.by, record);
    return seen;
}

// A link of the name itself: a symbolic link is kept as the link it is, never followed.
bool linkUnlessTaken(const std::string& from, const std::string& to) {
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

// The claim at one name of the file `id` only: a link; a copy where that link is refused; for a
// set that leaves its name, a rename of what can be neither linked nor copied (nor copied for
// want of room). A name that
// holds another file by then is not claimed (ESTALE). False with errno set.
bool claimAt(const std::string& from, const std::string& to, bool stays, const FileId& id) {
    if (fileIdAt(from) != id) {
        errno = ESTALE;
        return false;
    }
    if (linkUnlessTaken(from, to)) {
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0 && fileIdOf(st) == id) return true;
        // Another file took the name between the look and the link: the link made of it goes
        // again, never its last name.
        if (st.st_nlink > 1) ::unlink(to.c_str());
        errno = ESTALE;
        return false;
    }
    if (!cannotLinkError(errno)) return false;
    const int linkError = errno;
    if (copyUnlessTaken(from, to, id)) return true;
    if (errno == ESTALE) return false;
    // What is no regular file cannot be copied either: the link's refusal says why.
    if (errno == EINVAL || errno == ELOOP) errno = linkError;
    // A rename needs no room: a file too long to copy, or whose copy finds no room, leaves its
    // name that way.
    const bool renamed = errno == EFBIG || errno == ENOSPC || errno == EDQUOT || cannotLinkError(errno);
    if (stays || !renamed) return false;
    if (fileIdAt(from) != id) {
        errno = ESTALE;
        return false;
    }
    if (!renameUnlessTaken(from, to)) return false;
    if (fileIdAt(to) == id) return true;
    // Another file took the name just before the rename: it goes back (where it cannot, it is
    // kept under the copy name, whole).
    renameUnlessTaken(to, from);
    errno = ESTALE;
    return false;
}

// Steps 2 and 3 anew: the record, then the claim of the file read under the first number free
// for the whole set. Changed when the name no longer holds that file; NotKept with errno set.
// No record of this claim is left unless it is Kept.
Aside claimNew(const KeptFile& file, bool stays, const std::string& state, HeldAside* held) {
    AsideRecord record;
    struct stat st {};
    if (!firstThere(file.path, file.companions, &record.by, &st) || fileIdOf(st) != file.read) {
        held->release();
        return Aside::Changed;
    }
    record.file = fileIdOf(st);
    record.size = uint64_t(st.st_size);
    record.seconds = int64_t(st.st_mtim.tv_sec);
    record.nanoseconds = int64_t(st.st_mtim.tv_nsec);
    record.stays = stays;
    record.at = placeFor(file);
    record.state = state;
    int error = EEXIST;  // every number taken
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        const std::string aside = damagedCopyName(file.path, n);
        if (numberTaken(aside, file.companions)) continue;
        record.number = n;
        if (held->held() ? !held->rewrite(record) : !held->place(keyOf(file), record)) {
            // A record put there since it was looked for: another run is at the same file.
            error = errno == EEXIST && !held->held() ? EALREADY : errno;
            break;
        }
        if (claimAt(file.path + record.by, aside + record.by, stays, record.file)) {
            syncFolder(file.path);
            return Aside::Kept;
        }
        if (errno == ESTALE) {
            held->remove();
            return Aside::Changed;
        }
        if (errno != EEXIST) {
            error = errno;
            break;
        }
        // Taken meanwhile by another writer: the next number.
    }
    held->remove();
    errno = error;
    return Aside::NotKept;
}

// Who tells of a kept file, given where it is.
using TellFor = std::function<TellKept(const std::string& path)>;

void tellOnce(const std::string& path, const TellKept& tell, HeldAside* held) {
    if (held->record().told) return;
    const AsideRecord record = held->record();
    held->markTold([&] { tell(record.state, damagedCopyName(path, record.number)); });
}

// Step 4: each file of the set but the claim's goes under the claimed number (one not there is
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

// Step 6 of a set-aside: the player's link first (a link to nothing would be no save), where the
// file is elsewhere than the record's own name and that name is a link that still names the
// file's place, then the file's name, freed only while it holds the claimed file. False (logged)
// when one could not be: the record then stays for the next start.
bool leaveName(const std::string& key, const std::string& path, const char* module,
               const AsideRecord& record) {
    const std::string file = path + record.by;
    if (!record.at.empty() && linkNames(key, path) && !removePlayersLink(key)) {
        logMessage("%s: cannot remove \"%s\" (%s); \"%s\" stays beside its copy", module, key.c_str(),
                   std::strerror(errno), file.c_str());
        return false;
    }
    // Renamed there, or another file has the name since: nothing to free.
    const FileVersion claimed{record.file, record.seconds, record.nanoseconds};
    if (removeIfStill(file, claimed) != Removal::Failed) return true;
    logMessage("%s: cannot remove \"%s\" (%s); its copy stays", module, file.c_str(), std::strerror(errno));
    return false;
}

// Steps 4 to 7 of a set that leaves its name, its claim made: the companions (unless the player
// was told, which comes after them), told, the link and the name freed, the record removed.
Aside endLeaving(const std::string& key, const std::vector<std::string>& companions, const char* module,
                 const TellKept& tell, HeldAside* held) {
    const AsideRecord record = held->record();
    const std::string path = placeOf(key, record);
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
    if (leaveName(key, path, module, record)) held->remove();
    return Aside::Kept;
}

// Ends a stopped run's set-aside, held, acting only on the files its record shows are its own
// (the table in KeptCopies.h). `replaced`: a claim at another place takes the record's place, so a
// kept copy whose file is still in use there is ended too, its copy told. False with errno set
// when the set could not be ended.
bool endStopped(const std::string& key, const std::vector<std::string>& companions, const char* module,
                const TellFor& tellFor, HeldAside* held, bool replaced = false) {
    const AsideRecord record = held->record();
    const std::string path = placeOf(key, record);
    const ClaimSeen seen = seeClaim(path, record);
    if (!seen.made) {
        logMessage(
            "%s: the set-aside of \"%s\" that \"%s\" records has no copy of its own under its number; "
            "the record is removed",
            module, (path + record.by).c_str(), asideRecordName(key).c_str());
        held->remove();
        return true;
    }
    // Its owner's next keep or mend uses it again.
    if (record.stays && seen.atName && !replaced) return true;
    if (record.stays || seen.other) {
        // The claimed file has left its name (another may have taken it, which is not this
        // set-aside's, nor are its companions or the link to it): only the copy is told.
        tellOnce(path, tellFor(path), held);
        held->remove();
        return true;
    }
    return endLeaving(key, companions, module, tellFor(path), held) != Aside::Unfinished;
}

// A record of the program's own that it cannot read (HeldAside::Found::Unreadable), held: it
// stands for no set-aside anyone can end, and goes, said in the log.
void removeUnreadable(const std::string& key, const std::string& why, const char* module, HeldAside* held) {
    logMessage("%s: \"%s\" is a record of the program's that cannot be read (%s); it is removed", module,
               asideRecordName(key).c_str(), why.c_str());
    held->remove();
}

// Steps 2 and 3: a stopped run's claim of this same file, still at its name, used again (the
// record rewritten for this set-aside); any other stopped one ended first; then a new claim. A
// record at the name that is not the program's is left as it is and the claim made without
// one; one of the program's that cannot be read is removed.
Aside claim(const KeptFile& file, bool stays, const std::string& state, const char* module,
            const TellFor& tellFor, HeldAside* held) {
    const std::string key = keyOf(file);
    std::string why;
    switch (held->take(key, file.companions, &why)) {
        case HeldAside::Found::Live:
            errno = EALREADY;
            return Aside::NotKept;
        case HeldAside::Found::Stranger:
            logMessage(
                "%s: \"%s\" is not a record of the program's (%s); it is left as it is, and \"%s\" is "
                "kept aside without one",
                module, asideRecordName(key).c_str(), why.c_str(), file.path.c_str());
            held->goUnrecorded(AsideRecord());
            break;
        case HeldAside::Found::Unreadable:
            removeUnreadable(key, why, module, held);
            break;
        case HeldAside::Found::None:
            break;
        case HeldAside::Found::Stopped: {
            const AsideRecord& stopped = held->record();
            const std::string path = placeOf(key, stopped);
            const ClaimSeen seen = seeClaim(path, stopped);
            if (path == file.path && stopped.file == file.read && seen.made && seen.atName) {
                AsideRecord record = stopped;
                record.stays = stays;
                // Told once: again only of another state.
                record.told = stopped.told && stopped.state == state;
                record.state = state;
                return held->rewrite(record) ? Aside::Kept : Aside::NotKept;
            }
            // A record of another place (the player's link leads elsewhere now) is ended whole:
            // the claim made next takes its place.
            if (!endStopped(key, file.companions, module, tellFor, held, path != file.path))
                return Aside::NotKept;
            break;
        }
    }
    return claimNew(file, stays, state, held);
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

TellFor tellPlayerOf(const char* module) {
    return [module](const std::string& path) { return tellPlayer(path, module); };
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

Aside setAsideTold(const KeptFile& file, const char* module, const std::string& state,
                   const TellFor& tellFor) {
    HeldAside held;
    const Aside claimed = claim(file, false, state, module, tellFor, &held);
    if (claimed != Aside::Kept) return claimed;
    return endLeaving(keyOf(file), file.companions, module, tellFor(file.path), &held);
}

void finishStopped(const std::string& name, const std::vector<std::string>& companions, const char* module,
                   const TellFor& tellFor) {
    HeldAside held;
    std::string why;
    switch (held.take(name, companions, &why)) {
        case HeldAside::Found::None:
        case HeldAside::Found::Live:
        case HeldAside::Found::Stranger:  // not the program's: left as it is
            return;
        case HeldAside::Found::Unreadable:
            removeUnreadable(name, why, module, &held);
            return;
        case HeldAside::Found::Stopped:
            endStopped(name, companions, module, tellFor, &held);
            return;
    }
}

}  // namespace

Aside setAside(const KeptFile& file, const char* module, const std::string& state, const TellKept& tell) {
    return setAsideTold(file, module, state, [&tell](const std::string&) { return tell; });
}

void finishSetAside(const std::string& name, const std::vector<std::string>& companions, const char* module,
                    const TellKept& tell) {
    finishStopped(name, companions, module, [&tell](const std::string&) { return tell; });
}

void finishKeptAside(const std::string& name, const char* module) {
    finishStopped(name, {}, module, tellPlayerOf(module));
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

Aside keepCopy(const KeptFile& file, const char* module, const std::string& state, const char* whenHeld) {
    HeldAside held;
    const Aside claimed = claim(file, true, state, module, tellPlayerOf(module), &held);
    if (claimed == Aside::NotKept) tellHeld(file.path, module, state, errno, whenHeld);
    if (claimed != Aside::Kept) return claimed;
    tellOnce(file.path, tellPlayer(file.path, module), &held);
    // The record stays while the file does: a later keep uses its claim again.
    return Aside::Kept;
}

Aside setAsideUnusable(const KeptFile& file, const char* module, const std::string& state,
                       const char* whenHeld) {
    const Aside result = setAsideTold(file, module, state, tellPlayerOf(module));
    if (result == Aside::NotKept) tellHeld(file.path, module, state, errno, whenHeld);
    return result;
}

Aside setAsideDamaged(const KeptFile& file, const char* module, const std::string& what,
                      const char* whenHeld) {
    return setAsideUnusable(file, module, damagedState(what), whenHeld);
}

Mend mendDamaged(const KeptFile& file, const char* module, const std::string& what, const void* mend,
                 size_t size, unsigned mode, const char* whenHeld) {
    const std::string& path = file.path;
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
    // 2, 3. The record, and the damaged file under its kept name as well as its own.
    HeldAside held;
    switch (claim(file, true, state, module, tellPlayerOf(module), &held)) {
        case Aside::Kept:
        case Aside::Unfinished:
            break;
        case Aside::Changed:
            return Mend::Changed;
        case Aside::NotKept:
            tellHeld(path, module, state, errno, whenHeld);
            return Mend::Held;
    }
    // 5. Told before the mend replaces it: a kill after this finds the file or its mend.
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
    // 6. The mend in its place.
    if (!temp.giveMode(mode) || ::rename(temp.path().c_str(), path.c_str()) != 0) {
        const int error = errno;
        logMessage("%s: cannot put the mend of \"%s\" in its place (%s)", module, path.c_str(),
                   std::strerror(error));
        tellNotKept(path, error, whenHeld);
        return Mend::KeptAside;
    }
    temp.placed();
    syncFolder(path);
    // 7. The file has left its name: the record goes.
    held.remove();
    return Mend::Done;
}

}  // namespace ge2d::files
