#pragma once
// The player's own files of one run of the program (the profile, a saved run, the preferences,
// the game centre's journal), the folders the run has cleared of dead temporaries, and the
// files it holds (neither usable nor kept aside). The program makes one at its start, with the
// names earlier versions wrote through, names the files in it before any is read, and hands it
// to each file's owner as the owner is made; a test makes one for each run it plays.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/files/FileWrite.h"

namespace ge2d::files {

// What an owner may do with its file this run.
struct OwnFile {
    std::string at;       // where it is read, or written now (ownFileAt's answer)
    bool shared = false;  // refused: nothing is read or written at `at` this run
};

// Names that earlier versions wrote the files of one of the program's folders through
// ("kolva.data.temp"): what a kill left at one is taken as a dead temporary of today's.
struct EarlierNames {
    std::string folder;
    std::vector<std::string> names;
};

// Two of the player's files never share one file: each owner claims its file once a run, and
// one that leads to the file another of the player's files is (the profile linked to the
// preferences, two links to one synced file) is refused.
class OwnFiles {
public:
    // `earlier`: every folder of the program's whose earlier versions' names a clearing takes,
    // decided here once, so that whichever owner clears the folder first removes the same.
    explicit OwnFiles(std::vector<EarlierNames> earlier = {}) : _earlier(std::move(earlier)) {}
    OwnFiles(const OwnFiles&) = delete;
    OwnFiles& operator=(const OwnFiles&) = delete;

    // Names the player's own files before any is read, in the order that decides between two
    // links to one file, and notes the file each leads to then. A name claimed that was not
    // named is named then, last.
    void declare(const std::vector<std::string>& paths);

    // ownFileAt for the owner of a player's file. Where the file it leads to is another named
    // file's as well, the one at its own name keeps it (a symbolic link to it is refused), and
    // between two links or two hard links of one file the one named first: the other is
    // `shared`, told in one line ("<path>" leads to the same file as "<other>": it is left as
    // it is: <whenHeld>, the module's log line besides). A claim later in the run holds a link
    // moved since its name was noted to the same rule as placeToWrite. The folder `at` lies in
    // is cleared (clearFolder: the player's folder where `at` is a link's target, the program's
    // own otherwise; the link's own folder as the program's too), and a set-aside of the file
    // that a stopped run left is ended (finishKeptAside: its record is kept beside `path`, whether or
    // not the link is still there), so the owner reads what is at `at` now, asked after that.
    OwnFile claim(const std::string& path, const char* module, const char* whenHeld);

    // Where the owner of the player's file named `path` writes it now: the name followed again
    // at each write (ownFileAt), never a place found earlier in the run, so a write goes where the
    // player's link leads at that moment, as a new start would: the same target; the name itself
    // once the link is gone; a new target through a link moved since. `shared` when it now leads
    // to a file another named file leads to as well and that this name did not keep (read at its
    // claim, or written last): a link moved onto another of the player's files writes nothing
    // there, whichever of the two is named first, and the one that kept it goes on writing it.
    // Told as claim tells it, once a name a run. What the owner may replace there stays the
    // owner's to judge.
    OwnFile placeToWrite(const std::string& path, const char* module, const char* whenHeld);

    // For the owner that kept a file another of the player's files is as well and cannot read
    // it as its own: the bytes are likely the other's, not damage. When another named file is
    // that file, it is told as claim tells a refused one, the owner gives the file up to the
    // other for the rest of the run (that one's claim keeps it) and true is answered: the owner
    // then reads and writes nothing there. False, doing nothing, when no other is.
    bool giveUp(const std::string& path, const char* module, const char* whenHeld);

    // removeDeadTemporaries, once a folder a run: what a writer of this run leaves there later
    // is its own business. Clearing a folder as the program's counts as clearing it as the
    // player's (the program's rules take more), not the other way round; as the program's, it
    // takes the earlier names made for that folder (the same folder by its real path).
    int clearFolder(const std::string& folder, const char* module, FolderOf whose);

    // A file of the run's that could be neither used nor kept aside (said once when found): held
    // for the rest of the run, so nothing reads, keeps aside or writes over it again.
    void hold(const std::string& path);
    bool isHeld(const std::string& path) const;

private:
    // The name's place among the named, naming it last when it is not there yet.
    size_t name(const std::string& named);
    // Another named file that the file at `path` (the name at `place`) is as well, and that
    // keeps it; "" when none. A name whose link leads elsewhere than to the file it kept has
    // been moved: it keeps nothing, whatever the order; between two names that were not, the
    // start's rule decides (a file at its own name, else the one named first).
    std::string keeperOf(const std::string& path, size_t place) const;
    // Where a name leads now, as its file's place is kept in _kept.
    static std::string placeOf(const std::string& path);
    // Whether the named link leads elsewhere than to the file its name kept (read at its claim,
    // or last written): moved since, by the player or a sync client, or never kept at all.
    bool movedOnto(const std::string& named) const;

    const std::vector<EarlierNames> _earlier;
    mutable std::mutex _mutex;
    std::vector<std::string> _named;                      // inItsFolder, in the order named
    std::set<std::pair<std::string, FolderOf>> _cleared;  // folders, by their real paths
    std::set<std::string> _held;                          // as the holder named them
    std::set<std::string> _toldShared;                    // names told as shared, inItsFolder
    std::map<std::string, std::string> _kept;             // name -> the file it kept, both inItsFolder
};

}  // namespace ge2d::files
