#pragma once
// Plain file input and output below FileUtils: whole-file reads straight from disk (no
// search, no pack) and atomic writes (temporary file, flush, sync, rename).
// Syncs, renames and links are the C library's fsync, rename, renameat2 and linkat, called by
// those names: a test program sees their order, or fails one, by defining them itself.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/files/FilesConfig.h"
#include "core/util/ByteBuffer.h"

namespace ge2d::files {

// How a bounded read ended.
enum class ReadEnd {
    Whole,       // every byte of the file: no more than the bound
    Longer,      // a regular file longer than the bound: its first `most` bytes were read
    Missing,     // nothing at the path
    NotRegular,  // a folder, a named pipe, a device, a socket: refused, nothing read
    Failed,      // it could not be opened or read (`error` says why)
};

struct FileRead {
    ReadEnd end = ReadEnd::Failed;
    int error = 0;        // the errno of a failed read
    bool bySize = false;  // Longer by its size alone: refused before a byte of it was read
};

// Reads at most `most` bytes of a regular file, never waiting: the file is opened without
// blocking (a named pipe without a writer, a device), anything but a regular file is refused
// before and after it is opened, and no more than most + 1 bytes are ever asked of it, so a
// huge, sparse or endless file costs no more than the bound. *out holds what was read (the
// first `most` bytes of a longer file); it is empty for Missing, NotRegular and Failed.
FileRead readFileBounded(const std::string& path, size_t most, std::vector<unsigned char>* out);

// Opens a regular file for reading as readFileBounded does (without blocking, refusing
// anything else); the descriptor, or -1 with *why saying what was found.
int openForReading(const std::string& path, FileRead* why);

// Reads the whole of a file openForReading opened, for a reader that can use nothing of a
// longer one. A file whose size says it is longer than `most` is refused (Longer) before a
// byte of it is read; the size is not believed otherwise (a /proc file says 0, a file may grow
// or shrink meanwhile): the file is read to its end, never asking more than most + 1 bytes of
// it, and one found longer is Longer too (bySize only for the first). A failed fstat is
// Failed. *out holds the bytes when Whole, nothing otherwise; the descriptor stays open.
FileRead readWholeOpen(int fd, size_t most, std::vector<unsigned char>* out);
// The same into a block from malloc, which grows as the bytes come: no copy of them is made to
// hand them on.
FileRead readWholeOpen(int fd, size_t most, ByteBuffer* out);
// openForReading and readWholeOpen in one: the whole file at `path`, or how the read ended.
FileRead readWholeBounded(const std::string& path, size_t most, std::vector<unsigned char>* out);
FileRead readWholeBounded(const std::string& path, size_t most, ByteBuffer* out);

// Reads up to `count` bytes at `offset` of an open file without moving its offset, going on
// after an interrupted or short read: fewer only at the file's end. -1 with errno set.
ssize_t readAt(int fd, void* buffer, size_t count, off_t offset);

// What a read that was not Whole found, as a log line's words: "cannot be read (Permission
// denied)", "is not a regular file", "is longer than the 259 bytes read of it", and for one
// refused by its size "is longer than the 259 bytes it may be: not read", ...
std::string describeRead(const FileRead& read, size_t most);

// Reads a whole file of at most `most` bytes (openForReading, readWholeOpen: a longer one is
// refused by its size before it is read). False (and one log line tagged with the module)
// unless it was read whole; a missing file is only logged when logMissing is set. Each caller
// states the most its reader can use.
bool readWholeFile(const std::string& path, std::vector<unsigned char>* out, const char* module, size_t most,
                   bool logMissing = true);

// Temporary files of writeFileAtomically are named this prefix plus six letters or digits.
constexpr const char* kTemporaryPrefix = ".tmp-";

// True for a name of that pattern.
bool isTemporaryName(const char* name);

// Removes the regular files of that pattern in a folder, left by writes that a crash or a
// kill interrupted; call it at start-up, before this process writes there. Logs one line
// when it removed any; answers how many.
int removeStaleTemporaries(const std::string& folder, const char* module);

// Whether the program can write files in a folder: a temporary file (of the pattern above)
// is made there, a block of bytes written to it (a full folder refuses them, where an empty
// file would still be made), and removed again. False with the reason (strerror text) in *why.
bool isWritableFolder(const std::string& folder, std::string* why);

// The name of the nth kept copy of a file: "<path>.bad" for the first, then "<path>.bad.2",
// "<path>.bad.3", ... up to kMaxDamagedCopies. Every kept copy of the engine and the SDK is
// named so, and none replaces another: a copy takes the first of these names that is free.
std::string damagedCopyName(const std::string& path, int n);

// Moves `from` to `to` unless `to` is taken (errno EEXIST then); no kept copy is ever
// renamed over.
bool renameUnlessTaken(const std::string& from, const std::string& to);

// Gives one name of a file another, refusing a taken one (errno EEXIST then): a move
// (renameUnlessTaken) or a link.
using TakeName = bool (*)(const std::string& from, const std::string& to);

// Gives a file the first free copy name (damagedCopyName) through `take`, together with its
// companions: the files named after it by a suffix that go wherever it goes (a database's
// journals: "-wal", ...). A number is free only when its name and every companion's name are:
// a companion left beside an older copy would otherwise pair with this one. The companions
// that are there go first, each under the same number, then the file: a stop between the two
// leaves the file at its name, never a companion there without it. A file that is not there
// when companions were is no failure: they are kept. The name used is in *aside. False with
// errno set when no number could be used: any error but a taken name ends the search. A file
// of the engine's has no companions.
bool takeFreeCopyName(const std::string& path, const std::vector<std::string>& companions, TakeName take,
                      std::string* aside);

// Moves a file that cannot be used (a cache's, not the player's) to the first free copy name,
// so that what replaces it does not destroy its bytes and the next start does not trip on it
// again. One log line either way, saying `why` when given; nothing on standard error.
bool keepAside(const std::string& path, const char* module, const char* why = nullptr);

// A file of the player's (a save, the preferences) that cannot be used as it is, is kept, and
// the player told: one line on standard error, "<program>: "<path>" <state>; kept as
// "<aside>"", besides the module's log line (paths quoted by escapeUnprintable). <state> is
// "is damaged (<what>)" unless the caller words it. No copy kept before is replaced: <aside> is
// the first free copy name (damagedCopyName). The copy is a hard link made before anything
// else changes, and the player is told before the file leaves its name, so a kill at any
// moment leaves the bytes at their name or kept and told: a start after a kill finds the link
// an interrupted one made (the same file under a copy name), uses it again and tells again.
//
// When no copy can be kept (every name taken, or the file system refuses), the file stays as
// it is and the line says so, ending with `whenHeld` ("saves will not be kept"): the caller
// must then write nothing over the file for the rest of the run.

// Keeps a copy of the file, which stays at its name: one the program goes on reading in part
// (longer than this version reads: a newer version's), which a later save may replace. False
// when no copy could be kept.
bool keepCopy(const std::string& path, const char* module, const std::string& state, const char* whenHeld);

// Keeps a copy and removes the file from its name, for a file whose absence reads as its start
// values: the path holds the file or nothing. True when it was kept. Where the file system
// cannot link the file (a folder at the name, a file system without hard links) it is renamed
// to its copy name instead, and told after.
bool setAsideDamaged(const std::string& path, const char* module, const std::string& what,
                     const char* whenHeld);
// The same with the state worded by the caller ("was written by a newer version (...)").
bool setAsideUnusable(const std::string& path, const char* module, const std::string& state,
                      const char* whenHeld);

// What became of a damaged file given its mend.
enum class Mend {
    Done,       // the damaged bytes kept under their free name, the mend in their place
    KeptAside,  // kept under their free name; the mend could not be written (told, with
                // `whenHeld`): the path still holds the damaged bytes, and a later save may
                // replace them
    Held,       // no copy could be kept: the file stays as it is; write nothing over it
};

// Replaces a damaged file by its mend so that, at every moment, the path holds either the
// damaged file or its mend, and a kill between any two steps loses neither:
//   1. the mend goes to a temporary file beside the path (removeStaleTemporaries takes one a
//      kill left behind), flushed and synced;
//   2. the damaged file gets its free name by a hard link, which refuses a name taken (a link
//      an interrupted mend already made is found and used again), and the folder is synced;
//   3. the player is told (and, when the mend could not be written, why, and `whenHeld`);
//   4. the temporary is renamed over the path, and the folder synced.
Mend mendDamaged(const std::string& path, const char* module, const std::string& what, const void* mend,
                 size_t size, unsigned mode, const char* whenHeld);

// Tells the player, on standard error and once a run for each consequence, that a write of
// theirs failed: "<program>: cannot write "<path>" (<why>): <consequence>" ("saves will not
// be kept"). Later failures with the same consequence are only logged by their writers. Safe
// on any thread.
void tellNotKept(const std::string& path, const std::string& why, const char* consequence);
// The same with why in strerror's words.
void tellNotKept(const std::string& path, int error, const char* consequence);
// Marks a consequence as told by a line of the caller's own (a folder found unwritable at the
// start); true the first time.
bool markTold(const char* consequence);
// Forgets what was told (tests).
void resetTold();

// Every file the program writes is a regular file of its own, or nothing, at its name: the
// bytes go to a temporary of a unique name beside it, made new (no link there is followed),
// which then replaces what is at the name. Nothing is written through, or renamed over, a
// symbolic link, a folder, a named pipe, a device or a socket.

// One exception, the player's own files (the profile, a saved run, the preferences, the game
// centre's journal): such a file that is a symbolic link, or a chain of them, ending at a
// regular file is the player's arrangement (a synced folder). It is read, saved, mended and
// kept aside at that target, through the same rules, the link left as it is. Its owner asks
// ownFileAt once a run and uses the name it answers for every read and write of that run, so
// a file it set aside is saved again at the target. A link to anything else (nothing, a
// folder, a pipe, a device, a socket) gets no exception: `path` itself is answered, and it is
// refused or kept aside as any other. A target is named through its folder's real path.
std::string ownFileAt(const std::string& path);

// True when `path` may be written so: nothing is there, or a regular file. Otherwise false
// with *why saying what is there ("it is a named pipe", "it is a symbolic link", ...), or why
// it could not be looked at (strerror's words). A link is refused whatever it points at.
bool mayWriteAt(const std::string& path, std::string* why);
// mayWriteAt, and the folder the name goes in is there: for a name a run writes at its end,
// checked at its start. A missing folder says strerror's words ("No such file or directory").
bool mayCreateAt(const std::string& path, std::string* why);

// Writes the bytes to a temporary file beside the path, flushes and syncs it, then renames
// it over the path and syncs the folder. True only when every step succeeded; on failure the
// old file is left as it was, the temporary file is removed, one line is logged, errno says
// why (EEXIST when mayWriteAt refused the name) and so does *why when given.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, const char* module,
                         unsigned mode = 0644, std::string* why = nullptr);

// A file written in pieces (a picture, a recording, a record a script asks for) under the
// same rule. open() checks the name and makes the temporary; the bytes go to stream();
// commit() flushes, syncs and closes it, checks the name again and puts the file in place.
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
    // True when the whole file is in place; false with *why, the temporary removed.
    bool commit(std::string* why);
    // Removes the temporary, if any.
    void abandon();

private:
    std::string _path;
    std::string _temp;
    std::FILE* _stream = nullptr;
};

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
                                unsigned mode = 0644, std::string* why = nullptr) {
    return writeFileAtomically(path, text.data(), text.size(), module, mode, why);
}

}  // namespace ge2d::files
