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
// synced, given `from`'s mode, and the temporary then takes `to` unless it is taken (errno
// EEXIST), so the name holds the whole copy or nothing. False with errno set: EFBIG for a file
// longer than kMostCopiedBytes, EINVAL for one that is no regular file; no temporary stays.
bool copyUnlessTaken(const std::string& from, const std::string& to);

// Whether two names are one file (a hard link, or the name itself).
bool isSameFile(const std::string& a, const std::string& b);
// Whether `kept` is a copy copyUnlessTaken made of the file at `path`: another file of the same
// size, modification time and bytes. Only where the file system takes no link does that tell a
// copy a keep made (elsewhere, two files may match by chance: a keep there leaves a link).
bool isCopyOf(const std::string& kept, const std::string& path);
// The errors of a link the file system refuses for the file: a folder, or a file system without
// hard links (EPERM, ENOTSUP, EMLINK).
bool cannotLinkError(int error);
// Whether the folder of `path` takes hard links: a file of the program's own, made there
// unnamed (O_TMPFILE), is linked to a name of the temporaries' pattern and removed again, so
// nothing of the player's ever gets a second name, and what a stop leaves between the two (one
// link, no lock) is a start's to remove. Where no unnamed file can be made there, a Temporary
// stands in (a stop then leaves two names of it). True when it cannot be tried.
bool takesLinks(const std::string& path);

// ---- Keeping a file under a free number --------------------------------------------------
// A file is kept with its companions: the files named after it by a suffix that go wherever
// it goes (a database's journals: "-wal", ...; the game's files have none). The set takes one
// number, in four steps, each on the disk before the step that relies on it:
//   1. pick: the first number whose copy name and every companion's are free (a companion
//      left beside an older copy would pair with this one);
//   2. claim: a hard link of the set's first file at its name (the file's own, else the first
//      companion's) to its copy name, or, where links are refused, a copy of it
//      (copyUnlessTaken); a name taken meanwhile sends the claim to the next number; the
//      folder synced. The first file stays at its name: the claim tells the next start.
//      What can be neither linked nor copied (a folder; a file longer than a copy takes where
//      links are refused) is renamed instead, the set's first file first: its rename is the
//      claim, and it has left its name;
//   3. find: before it picks, and at a start, the claim an interrupted keep left is looked
//      for, and used again;
//   4. end: the companions move under the number by renames (moveCompanions), the folder
//      synced; the caller tells, and only then does the first file leave its name (removed,
//      or a mend renamed over it). A renamed set is told right after its claim, before its
//      companions move, so that while one of them still has its name a kill leaves the next
//      start a part to find. A kill at any moment leaves each file's bytes at its name or kept,
//      never a companion at its name that the next start would not send after its file.
// The rules, stated here once:
//  - links are refused where a link of the file fails with cannotLinkError: the claim learns
//    it from its own link, and a copy is taken for a claim only where the folder takes no link
//    (takesLinks), asked only when such a copy is found;
//  - a claim by a hard link is looked for only where the file has more than one link, under
//    any number (one below it may have been freed since); a claim by a copy (the same size,
//    time and bytes: isCopyOf) only before the first number free for the whole set, where it
//    was made. The look stops there when the file has one link;
//  - a claim by a rename is a number holding part of the set while the rest of it is at its
//    names, every part under the number coming before every part at its name in the set's
//    order (the file, then its companions as given): the last such number before the first
//    one free for the whole set, where it was made. The set is ended there.

// A number claimed for a set.
struct Claim {
    std::string aside;     // the number's copy name (damagedCopyName)
    std::string by;        // the suffix of the file whose link, copy or rename claims it: "" for the file
    bool found = false;    // left by an interrupted keep, found again
    bool renamed = false;  // claimed by a rename: the set's first file has left its name
};

// Step 3 alone, for a start: true with *claim when an interrupted keep left a claim.
bool findClaim(const std::string& path, const std::vector<std::string>& companions, Claim* claim);
// Steps 3, 1 and 2 but the rename: the claim found, or a new one on the first free number, the
// folder synced. False with errno set: EEXIST when every number is taken, ENOENT when nothing
// of the set is there, EFBIG for a file longer than a copy takes where links are refused, the
// link's refusal (EPERM, ...) for what can be neither linked nor copied (a folder, a symbolic
// link where links are refused); any other error ends the search as it is.
bool claimFreeNumber(const std::string& path, const std::vector<std::string>& companions, Claim* claim);
// The first half of step 4: each file of the set but the claim's goes under the claimed number
// (one not there is no matter), the folder synced. False with errno set when one cannot: the
// claim stays, for the next start to end.
bool moveCompanions(const std::string& path, const std::vector<std::string>& companions, const Claim& claim);

// Tells of a set kept under its copy name `aside`, in the caller's words: a line to the player
// or a log line.
using TellKept = std::function<void(const std::string& aside)>;

// The one set-aside of a file and its companions, every step above: the claim (found again, or
// new; renamed where the file can be neither linked nor copied), the companions, `tell`, and
// the file's name freed. True once the set is kept and told (a name that cannot be freed then
// is logged, tagged `module`: its copy stays). False with errno set when it could not be kept
// (nothing told), or when a companion could not follow a renamed claim (told: the next start
// ends it).
bool setAside(const std::string& path, const std::vector<std::string>& companions, const char* module,
              const TellKept& tell);
// For a start: ends the set-aside an interrupted one left (findClaim), told again. True when
// there was none, or it was ended; false with errno set when it could not be (the claim stays).
bool finishSetAside(const std::string& path, const std::vector<std::string>& companions, const char* module,
                    const TellKept& tell);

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
// the first free copy name (damagedCopyName). The copy is the claim of claimFreeNumber (a
// hard link, or a copy where links are refused; no companions), made before anything else
// changes, and the player is told before the file leaves its name, so a kill at any moment
// leaves the bytes at their name or kept and told: the next keep finds the claim an
// interrupted one made, uses it again and tells again.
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
// and told after.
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
//   1. the mend goes to a temporary file beside the path (removeDeadTemporaries takes one a
//      kill left behind), flushed and synced;
//   2. the damaged file gets its free name by a hard link, or a copy where the file system
//      takes no link, either refusing a name taken (a copy an interrupted mend already made is
//      found and used again), and the folder is synced;
//   3. the player is told (and, when the mend could not be written, why, and `whenHeld`);
//   4. the temporary is given `mode` and renamed over the path, and the folder synced.
Mend mendDamaged(const std::string& path, const char* module, const std::string& what, const void* mend,
                 size_t size, unsigned mode, const char* whenHeld);

}  // namespace ge2d::files
