#pragma once
// Kept copies of files that cannot be used as they are: the free copy names ("<path>.bad",
// "<path>.bad.2", ...), moves and links that never replace a taken name, and the set-asides and
// mends that keep a damaged file's bytes whatever moment a kill comes.

#include <functional>
#include <string>
#include <vector>

#include "core/files/FileRead.h"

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
// clean-up removes). `only`, when known, is the file `from` must be (ESTALE when the name holds
// another). False with errno set: EFBIG for a file longer than kMostCopiedBytes, EINVAL for one
// that is no regular file; no temporary stays.
bool copyUnlessTaken(const std::string& from, const std::string& to, const FileId& only = FileId());

// The errors of a link the file system refuses for the file: a folder, or a file system without
// hard links (EPERM, ENOTSUP, EMLINK), or a file the kernel will not link for this user
// (fs.protected_hardlinks: EPERM).
bool cannotLinkError(int error);

// ---- Keeping a file under a free number --------------------------------------------------
// A file is kept with its companions: the files named after it by a suffix that go wherever
// it goes (a database's journals: "-wal", ...; the game's files have none). Its owner hands on
// the file it read (KeptFile::read): only that file is claimed, and only while its name still
// holds it; where the name holds another file since (another run kept it and saved anew), or
// nothing, nothing is claimed or told (Aside::Changed) and the owner reads what is there now.
//
// The steps, shared by the set-aside (setAside), the kept copy (keepCopy) and the mend
// (mendDamaged), each on the disk before the step that relies on it:
//   1. mend: the mend of the file is written to a temporary beside it and synced (a mend only);
//   2. record: the number picked (the first whose copy name and every companion's are free: a
//      companion left beside an older copy would pair with this one), the claimed file (the
//      set's first at its name: the file's own, else the first companion's) by its identity,
//      size and time, where it is (when the player's name is a link to it), and what the player
//      is told go to the set-aside's record (AsideRecord.h), beside the player's name, made
//      whole and synced, locked by this run;
//   3. claim: a hard link of that file at its copy name, or, where that link is refused
//      (cannotLinkError), a copy (copyUnlessTaken), only of the file read; a name taken
//      meanwhile sends the claim to the next free number, the record rewritten first; the
//      folder synced. The file stays at its name. What can be neither linked nor copied (a
//      folder; a file longer than a copy takes, or whose copy finds no room, where links are
//      refused) is renamed there instead, when the set leaves its name: its rename is the claim;
//   4. companions: each goes under the number by a rename, the folder synced;
//   5. told, in the caller's words, and the record marked told: made whole beside it before the
//      telling, renamed over it after, so that only a stop between the two tells again;
//   6. the file leaves its name: for a set-aside, the player's link to it first, when it has
//      one (a link to nothing would be no save), then the name freed, only while it still holds
//      the file claimed; for a mend, the mend's temporary given its mode and renamed over it;
//   7. the record removed, the folder synced.
// A kept copy stops after step 5: its record stays while the file does. A kill at any moment
// leaves each file's bytes at its name or kept, and the record says what the stopped run did.
//
// The record is kept beside the name the player knows the file by, so a start finds it
// whether or not the player's link to the file is still there. A start (finishSetAside) and a
// later keep of the same file decide from what the record says and what the disk shows, and
// act only on the files the record shows are its own:
//
//   record says          | disk shows                                 | the start does
//   ---------------------+--------------------------------------------+---------------------------
//   (no record)          | -                                          | nothing
//   held by a live run   | -                                          | nothing: it is that run's
//   not the program's    | a folder, link, pipe, socket, another      | nothing; a set-aside goes
//   (a stranger)         | user's file, one of two names, another     | on without a record
//                        | set's, one locked by another process       |
//   the program's, but   | a file of its own it cannot read (empty,   | removes it, said in the log
//   unreadable           | cut short, a later version's)              |
//   claim at number N    | no copy of the claimed file under N (not   | removes the record, said in
//                        | that file, nor a file of its size and time)| the log; nothing else
//   a kept copy / a mend | the claimed file still at its name         | leaves it for the owner's
//                        |                                            | next keep or mend, which
//                        |                                            | uses the claim again
//   a kept copy / a mend | the claimed file gone from its name; or    | tells once; removes the
//                        | a keep meets it of another place (the      | record
//                        | player's link leads elsewhere now)         |
//   a set-aside          | another file at the claimed file's name    | tells once of the claimed
//                        |                                            | file; moves, removes and
//                        |                                            | tells of nothing else (nor
//                        |                                            | the companions, nor the
//                        |                                            | link); removes the record
//   a set-aside          | the claimed file at its name, or nothing   | steps 4 to 7: companions
//                        |                                            | (unless told), told once,
//                        |                                            | the link if it still leads
//                        |                                            | there, the name, the record
// A step that fails keeps the record for the next start. Where the file system gives no locks,
// every record found is taken for a stopped run's, as no live one can be told from it.

// What a set-aside came to.
enum class Aside {
    Kept,        // kept and told; the name freed (or, where it could not be, that logged)
    Unfinished,  // claimed under its number, but a companion could not follow: the record stays
                 // for the next start to end the set-aside (nothing told yet); write nothing at
                 // the file's names this run
    NotKept,     // nothing kept, nothing told: errno says why (EALREADY: a live run of the
                 // program is setting the file aside; EEXIST: every number taken)
    Changed,     // the name no longer holds the file read: nothing claimed, nothing told; the
                 // owner reads what is there now
};

// Tells of a set kept under its copy name `aside`, in the caller's words (a line to the player
// or a log line), given the state the set-aside was made with (kept in its record, so that a
// start ending it says what the stopped run would have).
using TellKept = std::function<void(const std::string& state, const std::string& aside)>;

// A file to keep: where it is, the file its owner read there, the name the player knows it by.
struct KeptFile {
    std::string path;  // where its owner read it (ownFileAt's answer)
    FileId read;       // the file its owner read there (FileRead::file): only it is claimed
    std::string name;  // the player's name of it, its record's place ("" for `path`): where it
                       // is a symbolic link that leads to `path`, it goes before the file leaves
    std::vector<std::string> companions = {};
};

// The one set-aside of a file and its companions, every step above. `state` is what the player
// is told of the file. A set-aside a stopped run left of the same file is ended first, or, when
// its claim still holds the file read at its name, its claim used again (told again only when
// told with another state).
Aside setAside(const KeptFile& file, const char* module, const std::string& state, const TellKept& tell);
// For a start, before the file is read: ends the set-aside a stopped run left of the file the
// player knows as `name`, from its record, as the table above says (told with its recorded
// state, unless that run told it). A step that fails is logged, tagged `module`, and the record
// stays for the next start.
void finishSetAside(const std::string& name, const std::vector<std::string>& companions, const char* module,
                    const TellKept& tell);
// finishSetAside for a file of the player's without companions, told as setAsideUnusable tells.
void finishKeptAside(const std::string& name, const char* module);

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
// the next keep of the file uses its claim again.
// When another run of the program is setting the same file aside, this one keeps nothing and
// changes nothing (the line says so: "another run of the program is keeping it aside").
// When the name no longer holds the file read (Changed), nothing is done or said: the owner
// reads what is there now.
//
// When no copy can be kept (every name taken, or the file system refuses), the file stays as
// it is and the line says so, ending with `whenHeld` ("saves will not be kept"): the caller
// must then write nothing over the file for the rest of the run (NotKept).

// Keeps a copy of the file, which stays at its name: one the program goes on reading in part
// (longer than this version reads: a newer version's), which a later save may replace. Kept,
// NotKept (told) or Changed.
Aside keepCopy(const KeptFile& file, const char* module, const std::string& state, const char* whenHeld);

// Keeps a copy and removes the file from its name, for a file whose absence reads as its start
// values: the path holds the file or nothing. Kept (or Unfinished), NotKept (told) or Changed.
// The set-aside of a file without companions (setAside): what can be neither linked nor copied
// (a folder at the name, a file longer than a copy takes, or whose copy finds no room, where
// links are refused) is renamed to its copy name instead, and told after.
Aside setAsideDamaged(const KeptFile& file, const char* module, const std::string& what,
                      const char* whenHeld);
// The same with the state worded by the caller ("was written by a newer version (...)").
Aside setAsideUnusable(const KeptFile& file, const char* module, const std::string& state,
                       const char* whenHeld);

// What became of a damaged file given its mend.
enum class Mend {
    Done,       // the damaged bytes kept under their free name, the mend in their place
    KeptAside,  // kept under their free name; the mend could not be written (told, with
                // `whenHeld`): the path still holds the damaged bytes, and a later save may
                // replace them
    Held,       // no copy could be kept: the file stays as it is; write nothing over it
    Changed,    // the name no longer holds the file read: nothing done; read it again
};

// Replaces a damaged file by its mend, steps 1 to 7 above, so that, at every moment, the path
// holds either the damaged file or its mend, and a kill between any two steps loses neither
// (removeDeadTemporaries takes a temporary a kill left behind). A mend killed after it told,
// or one whose mend could not be written, keeps its record while the damaged file stays at its
// name: the next mend uses its claim again, told once.
Mend mendDamaged(const KeptFile& file, const char* module, const std::string& what, const void* mend,
                 size_t size, unsigned mode, const char* whenHeld);

}  // namespace ge2d::files
