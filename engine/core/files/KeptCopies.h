#pragma once
// Kept copies of files that cannot be used as they are: the free copy names ("<path>.bad",
// "<path>.bad.2", ...), moves and links that never replace a taken name, and the set-asides and
// mends that keep a damaged file's bytes whatever moment a kill comes.

#include <functional>
#include <string>
#include <vector>

namespace ge2d::files {

// The name of the nth kept copy of a file: "<path>.bad" for the first, then "<path>.bad.2",
// "<path>.bad.3", ... up to kMaxDamagedCopies. Every kept copy of the engine and the SDK is
// named so, and none replaces another: a copy takes the first of these names that is free.
std::string damagedCopyName(const std::string& path, int n);

// Moves `from` to `to` unless `to` is taken (errno EEXIST then); no kept copy is ever
// renamed over.
bool renameUnlessTaken(const std::string& from, const std::string& to);

// Gives one name of a file another, refusing a taken one (errno EEXIST then): a move
// (renameUnlessTaken), a link or a copy (copyUnlessTaken).
using TakeName = bool (*)(const std::string& from, const std::string& to);

// Where the file system takes no hard link of a file, a copy stands in: the bytes of the
// regular file `from` go to a temporary beside `to`, made new, with `from`'s modification time,
// synced, and the temporary then takes `to` unless it is taken (errno EEXIST), so the name holds
// the whole copy or nothing; only once there is it given `from`'s mode (a kill before leaves a
// copy its owner alone reads and writes, as every temporary of the program's is, which the
// clean-up removes). False with errno set: EFBIG for a file longer than kMostCopiedBytes, EINVAL
// for one that is no regular file; no temporary stays.
bool copyUnlessTaken(const std::string& from, const std::string& to);

// Whether two names are one file (a hard link, or the name itself).
bool isSameFile(const std::string& a, const std::string& b);
// Whether `kept` is a copy copyUnlessTaken made of the file at `path`: another file of the same
// size, modification time and bytes.
bool isCopyOf(const std::string& kept, const std::string& path);
// The errors of a link the file system refuses for the file: a folder, or a file system without
// hard links (EPERM, ENOTSUP, EMLINK), or a file the kernel will not link for this user
// (fs.protected_hardlinks: EPERM).
bool cannotLinkError(int error);

// ---- Keeping a file under a free number --------------------------------------------------
// A file is kept with its companions: the files named after it by a suffix that go wherever
// it goes (a database's journals: "-wal", ...; the game's files have none). The set takes one
// number, each step on the disk before the step that relies on it:
//   1. record: the number picked (the first whose copy name and every companion's are free: a
//      companion left beside an older copy would pair with this one), the set's first file at
//      its name (the file's own, else the first companion's) and what the player is told go to
//      the set-aside's record (AsideRecord.h), made whole and synced, locked by this run;
//   2. claim: a hard link of that first file at its copy name, or, where that link is refused
//      (cannotLinkError), a copy (copyUnlessTaken); a name taken meanwhile sends the claim to
//      the next free number, the record rewritten first; the folder synced. The file stays at
//      its name. What can be neither linked nor copied (a folder; a file longer than a copy
//      takes where links are refused) is renamed there instead: its rename is the claim;
//   3. companions: each goes under the number by a rename, the folder synced;
//   4. told, in the caller's words, and the record marked told;
//   5. the player's link to the file, when it has one, removed (a link to nothing would be no
//      save), then the file's name freed, only while it still holds the file claimed;
//   6. the record removed, the folder synced.
// A renamed set has left its name at step 2: it is told then, before its companions move.
// A kill at any moment leaves each file's bytes at its name or kept, and the record says what
// the stopped run did: a start ends that set-aside under its number (finishSetAside), told
// once, whatever else lies under other numbers; one cut short before its claim leaves nothing
// to end, and its record goes. A record a live run holds is that run's: nothing of it is
// touched. Where the file system gives no locks, every record found is taken for a stopped
// run's, as no live one can be told from it.
// A copy kept while the file stays at its name (keepCopy, mendDamaged) keeps its record as
// long as the file does: a later keep or mend of that file uses its claim again, and the start
// after the file has left its name removes the record.

// What a set-aside came to.
enum class Aside {
    Kept,        // kept and told; the name freed (or, where it could not be, that logged)
    Unfinished,  // claimed under its number, but a companion could not follow: the record stays
                 // for the next start to end the set-aside (told already when renamed); write
                 // nothing at the file's names this run
    NotKept,     // nothing kept, nothing told: errno says why (EALREADY: a live run of the
                 // program is setting the file aside; EEXIST: every number taken, or a file
                 // this program did not write at the record's name)
};

// Tells of a set kept under its copy name `aside`, in the caller's words (a line to the player
// or a log line), given the state the set-aside was made with (kept in its record, so that a
// start ending it says what the stopped run would have).
using TellKept = std::function<void(const std::string& state, const std::string& aside)>;

// The one set-aside of a file and its companions, every step above. `state` is what the player
// is told of the file; `link`, the name the player knows the file by: where it is a symbolic
// link that leads to `path`, it goes before the name is freed. A set-aside a stopped run left of the same
// file is ended first, or, when its claim still holds the file at its name, its claim used again.
Aside setAside(const std::string& path, const std::vector<std::string>& companions, const char* module,
               const std::string& state, const TellKept& tell, const std::string& link = std::string());
// For a start, before the file is read: ends the set-aside a stopped run left (told with its
// recorded state, unless that run told it). One whose file stays at its name is left for its
// owner's next keep or mend, one a live run holds to that run. A step that fails is logged,
// tagged `module`, and the record stays for the next start; so is a file at the record's name
// that is no record of the program's, which stays as it is.
void finishSetAside(const std::string& path, const std::vector<std::string>& companions, const char* module,
                    const TellKept& tell, const std::string& link = std::string());
// finishSetAside for a file of the player's without companions, told as setAsideUnusable tells.
void finishKeptAside(const std::string& path, const char* module, const std::string& link = std::string());

// Moves a file to the first free copy name through `take` (a rename, renameUnlessTaken, for a
// cache's file that need not stay at its name). A name taken by another writer meanwhile sends
// it on to the next number. The name used is in *aside. False with errno set when no number
// could be used: any error but a taken name ends the search.
bool takeFreeCopyName(const std::string& path, TakeName take, std::string* aside);

// Moves a file that cannot be used (a cache's, not the player's) to the first free copy name,
// so that what replaces it does not destroy its bytes and the next start does not trip on it
// again. One log line either way, saying `why` when given; nothing on standard error.
bool keepAside(const std::string& path, const char* module, const char* why = nullptr);

// A file of the player's (a save, the preferences) that cannot be used as it is, is kept, and
// the player told: one line on standard error, "<program>: "<path>" <state>; kept as
// "<aside>"", besides the module's log line (paths quoted by escapeUnprintable). <state> is
// "is damaged (<what>)" unless the caller words it. No copy kept before is replaced: <aside> is
// the first free copy name (damagedCopyName). The copy is the claim of a set-aside (a hard
// link, or a copy where the link is refused; no companions), made before anything else
// changes, and the player is told before the file leaves its name, so a kill at any moment
// leaves the bytes at their name or kept and told: the next start ends it from its record, or
// the next keep of the file uses its claim again and tells again.
// When another run of the program is setting the same file aside, this one keeps nothing and
// changes nothing (the line says so: "another run of the program is keeping it aside").
//
// When no copy can be kept (every name taken, or the file system refuses), the file stays as
// it is and the line says so, ending with `whenHeld` ("saves will not be kept"): the caller
// must then write nothing over the file for the rest of the run.

// Keeps a copy of the file, which stays at its name: one the program goes on reading in part
// (longer than this version reads: a newer version's), which a later save may replace. False
// when no copy could be kept.
bool keepCopy(const std::string& path, const char* module, const std::string& state, const char* whenHeld);

// Keeps a copy and removes the file from its name, for a file whose absence reads as its start
// values: the path holds the file or nothing. True when it was kept. The set-aside of a file
// without companions (setAside): what can be neither linked nor copied (a folder at the name, a
// file longer than a copy takes where links are refused) is renamed to its copy name instead,
// and told after. `link`: the player's name of it, which goes with it where it is a symbolic
// link that leads to `path`.
bool setAsideDamaged(const std::string& path, const char* module, const std::string& what,
                     const char* whenHeld, const std::string& link = std::string());
// The same with the state worded by the caller ("was written by a newer version (...)").
bool setAsideUnusable(const std::string& path, const char* module, const std::string& state,
                      const char* whenHeld, const std::string& link = std::string());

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
//   1. the mend goes to a temporary file beside the path (removeDeadTemporaries takes one a
//      kill left behind), flushed and synced;
//   2. the damaged file gets its free name by a hard link, or a copy where the link is refused,
//      either refusing a name taken, after its record (the claim an interrupted mend made is
//      used again), and the folder is synced;
//   3. the player is told (and, when the mend could not be written, why, and `whenHeld`);
//   4. the temporary is given `mode` and renamed over the path, and the folder synced;
//   5. the record removed. One whose mend could not be written keeps its record while the
//      damaged file stays at its name: the next mend uses its claim again.
Mend mendDamaged(const std::string& path, const char* module, const std::string& what, const void* mend,
                 size_t size, unsigned mode, const char* whenHeld);

}  // namespace ge2d::files
