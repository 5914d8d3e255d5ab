#pragma once
// Atomic writes below FileUtils (a temporary beside the file, flushed, synced, renamed, the
// folder synced), and what may be written at a name.
// Syncs, renames and links are the C library's fsync, rename, renameat2 and linkat, called by
// those names: a test program sees their order, or fails one, by defining them itself.

#include <sys/types.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "core/files/FileRead.h"

namespace ge2d::files {

// Every file the program writes is a regular file of its own, or nothing, at its name: the
// bytes go to a temporary of a unique name beside it, made new (no link there is followed),
// which then replaces what is at the name. Nothing is written through, or renamed over, a
// symbolic link, a folder, a named pipe, a device or a socket.

// One exception, the player's own files (the profile, a saved run, the preferences, the game
// centre's journal): such a file that is a symbolic link, or a chain of them, ending at a
// regular file is the player's arrangement (a synced folder). It is read, saved, mended and
// kept aside at that target, through the same rules, the link left as it is. Its owner asks
// where the name leads at its start, and again at each write (OwnFiles::placeToWrite), so a
// write goes where the player's link leads then. A link to anything else (nothing, a
// folder, a pipe, a device, a socket) gets no exception: `path` itself is answered, and it is
// refused or kept aside as any other. A target is named through its folder's real path.
std::string ownFileAt(const std::string& path);

// Whether `link` is a symbolic link (or a chain of them) that leads to the player's file at
// `path`, as ownFileAt names it, `path` being another name.
bool linkLeadsTo(const std::string& link, const std::string& path);
// Whether `link` is a symbolic link (or a chain of them) whose last name is `path`, whether or
// not anything is there now: the player's link to a file that has left its name.
bool linkNames(const std::string& link, const std::string& path);
// Removes the player's symbolic link `link` and syncs its folder: the first step of the
// player's file leaving the target it leads to (removed, or kept aside), as a link to nothing
// would be no save. What is no symbolic link (any more) stays. False with errno set.
bool removePlayersLink(const std::string& link);

// What removeIfStill found at the name.
enum class Removal {
    Removed,  // the file its owner knows: removed, the folder synced
    Other,    // another file (or anything, when the owner knows none): it stays as it is
    Nothing,  // nothing at all
    Failed,   // the file its owner knows, which could not be removed: errno says why
};
// Removes a file of the player's from its name only while the name still holds `file`, the one
// its owner read or last wrote there (FileRead::version, writeFileAtomically's `written`): a file
// another writer put at the name since (a second copy of the program on the same home), or
// wrote into, is that writer's, and stays. The name itself is looked at: a link there is never
// followed.
Removal removeIfStill(const std::string& path, const FileVersion& file);

// A file's name through its folder's real path (no ".." nor link in it), its own name as it is:
// how the player is told of a file, and how two names of one file compare. The path as given
// when its folder cannot be resolved.
std::string inItsFolder(const std::string& path);

// True when `path` may be written so: nothing is there, or a regular file. Otherwise false
// with *why saying what is there ("it is a named pipe", "it is a symbolic link", ...), or why
// it could not be looked at (strerror's words). A link is refused whatever it points at.
bool mayWriteAt(const std::string& path, std::string* why);
// mayWriteAt, and the folder the name goes in is there: for a name a run writes at its end,
// checked at its start. A missing folder says strerror's words ("No such file or directory").
bool mayCreateAt(const std::string& path, std::string* why);

// Whether a failed flock says the file system gives no locks at all (ENOLCK, EOPNOTSUPP, ENOSYS,
// EINVAL): no clean-up can then take a file for a dead one's either, and writes go on unlocked.
bool noLocksHere(int error);

// Writes the bytes to a temporary file beside the path, flushes and syncs it, then renames
// it over the path and syncs the folder. True only when every step succeeded, with the file
// written in *written when given (what its writer may later remove: removeIfStill); on failure
// the old file is left as it was, the temporary file is removed, one line is logged, errno says
// why (EEXIST when mayWriteAt refused the name) and so does *why when given.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, const char* module,
                         unsigned mode = 0644, std::string* why = nullptr, FileVersion* written = nullptr);

// A temporary file of the program's own, beside the file it is to become: made new under a
// name of the program's pattern (O_EXCL: a link found at the name is never followed), owner-only
// (0600), and locked (flock) while it is open, so that no clean-up, of this run or of another
// run on the same folder, takes it for one a kill left. It keeps that mode until just before it
// is placed: a kill before then leaves a file its owner may write, which a start's clean-up
// removes (one of mode 0444 it would keep). Closed and removed at its end unless placed.
class Temporary {
public:
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() { discard(); }

    // Makes it beside `path`. False with errno set.
    bool makeBeside(const std::string& path);
    int fd() const { return _fd; }
    const std::string& path() const { return _path; }
    // The file it is, as written so far (and stays once placed); unknown when none is made.
    FileVersion version() const;
    // Writes the bytes and, when given, the access and modification times, then syncs it. False
    // with errno set.
    bool fill(const void* data, size_t size, const struct timespec* times = nullptr);
    // Gives it its final mode (where the file system holds modes; one it cannot hold is no
    // failure), just before it is renamed or linked to its own name. False with errno set.
    bool giveMode(unsigned mode);
    // It was renamed or linked to its own name: closed (its lock goes with it), nothing removed.
    void placed();
    // It was renamed to its own name, and stays open and locked: its descriptor is the caller's
    // to close (a record its run holds while it lasts).
    int placedStillLocked();
    // Closes and removes it, if any.
    void discard();

private:
    int _fd = -1;
    std::string _path;
};

// A file written in pieces (a picture, a recording, a record a script asks for) under the
// same rule. open() checks the name and makes the temporary; the bytes go to stream();
// commit() flushes, syncs and closes it, gives it its mode, checks the name again and puts the
// file in place.
// Whatever is not committed (a failed step, the object's end) is removed: the name keeps
// what it held.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { abandon(); }

    // False with *why (mayWriteAt's words, or strerror's) when the name is refused or the
    // temporary cannot be made.
    bool open(const std::string& path, unsigned mode, std::string* why);
    std::FILE* stream() const { return _stream; }
    // True when the whole file is in place; false with *why, the temporary removed: finish()
    // then place().
    bool commit(std::string* why);
    // Flushes, syncs and closes the temporary and gives it its mode: the whole file on the disk,
    // not yet at its name. False with *why, the temporary removed.
    bool finish(std::string* why);
    // Puts a finished file in place, the name checked again. False with *why, the temporary
    // removed.
    bool place(std::string* why);
    // Removes the temporary, if any.
    void abandon();

private:
    std::string _path;
    unsigned _mode = 0;
    Temporary _temp;
    std::FILE* _stream = nullptr;
};

// Writes the files of one piece of work, all or none (a tool's outputs that belong together):
// each goes whole to a temporary beside its name first, synced once (a full folder refuses the
// bytes there), and only once all are written are they put in place. A failure leaves none of them
// but those already put in place when a later one's renaming failed, and no temporary. False
// with the file's path in *failed and why in *why.
bool writeFilesTogether(const std::vector<std::pair<std::string, std::string>>& files, unsigned mode,
                        std::string* failed, std::string* why);

// Writes all the bytes, going on after an interrupted or short write. False with errno set
// (ENOSPC for a write that makes no progress).
bool writeAll(int fd, const void* data, size_t size);
// Syncs the folder that holds `path`: a file made, renamed or linked there lasts a power cut
// only once its folder entry is on the disk too.
void syncFolder(const std::string& path);

// Removes a folder tree in-process; the path must end in "/". Children go before their
// folder and symbolic links are removed, never followed. A failed removal logs
// "Fail to remove: <path> " and stops the walk (what was removed stays removed).
bool removeFolderTree(const std::string& path);

inline bool writeFileAtomically(const std::string& path, const std::string& text, const char* module,
                                unsigned mode = 0644, std::string* why = nullptr,
                                FileVersion* written = nullptr) {
    return writeFileAtomically(path, text.data(), text.size(), module, mode, why, written);
}

// The program's temporary files are named this prefix plus six letters or digits: the
// program's name is in it, so that no other program's temporary has their look.
constexpr const char* kTemporaryPrefix = ".kolva.tmp-";
// Earlier versions named theirs this prefix plus six letters or digits, a look that other
// programs' temporaries share: such a file is taken for one of ours only in the program's own
// folders.
constexpr const char* kEarlierTemporaryPrefix = ".tmp-";

// True for a name of the program's pattern; the second for an earlier version's.
bool isTemporaryName(const char* name);
bool isEarlierTemporaryName(const char* name);

// Whose folder a clean-up works in: the program's own (its saves, preferences, caches), or the
// player's (where the player's link leads, a synced folder that other programs share).
enum class FolderOf { program, player };

// Removes what writes that a crash or a kill interrupted left in a folder, and only that: a
// regular file of the user the program runs as, with one link, that its owner may write, named
// by the program's pattern (in the program's own folders, by an earlier version's pattern too,
// or one of `earlierNames`, names in that folder that earlier versions wrote through), that no
// live writer holds locked (Temporary). Anything else of such a name stays, untouched. Logs one
// line when it removed any; answers how many. A run clears each folder once: through its
// OwnFiles (OwnFiles::clearFolder).
int removeDeadTemporaries(const std::string& folder, const char* module, FolderOf whose,
                          const std::vector<std::string>& earlierNames = {});

// Whether the program can write files in a folder: a temporary file is made there, a block of
// bytes written to it (a full folder refuses them, where an empty file would still be made),
// and removed again. False with the reason (strerror text) in *why; a folder that cannot be
// made says why it cannot (a read-only file system, say).
bool isWritableFolder(const std::string& folder, std::string* why);

// Makes a folder and each missing one on its way (0700); true when it is a folder now. False
// with errno set: the refusal of the first that could not be made (a read-only file system,
// say), or ENOTDIR.
bool makeFolders(const std::string& path);

// The folder part of a path ("./" for a bare name), ending in "/".
std::string folderOf(const std::string& path);

}  // namespace ge2d::files
