#pragma once
// The record of a set-aside in progress: a small file of the program's own, beside the name
// the player knows the file by (".kolva.aside-<name>", a name only the program uses, as its
// temporaries are), made whole and synced before the claim, locked (flock) by its run for as
// long as the set-aside lasts, and removed last. It says which number was claimed, of which
// file (where it is, its identity, and what a copy of it keeps of it: its size and time), the
// player's link that goes before the file leaves, and what the player is told, so a start that
// ends a set-aside a stop cut short acts on what the stopped run did, never on which names
// happen to be taken, and leaves alone one that a live run still holds. Every write of it is
// whole: a temporary renamed over it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"

namespace ge2d::files {

struct AsideRecord {
    int number = 0;     // the copy number claimed (damagedCopyName), 1..kMaxDamagedCopies
    std::string by;     // the suffix of the set's file whose link, copy or rename claims it
    FileId file;        // that file, as it was at its name when the claim was made
    uint64_t size = 0;  // its size and modification time then, which a copy of it keeps
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool stays = false;  // the file stays at its name: a copy kept of a file in use, or a mend
    std::string at;      // where the file is, when not at the record's own name: where the player's
                         // link leads (the link goes before the file leaves its name there)
    std::string state;   // what the player is told of the file ("is damaged (...)")
    bool told = false;   // the player was told
};

// The record of the file the player knows as `name`: ".kolva.aside-<its last part>" beside it.
std::string asideRecordName(const std::string& name);

// The record's text: a heading line, then one line a field; the state's and the place's bytes
// outside printable ASCII as \xNN, so each stays one line. The state is kept to its first
// kMostAsideStateBytes bytes.
std::string encodeAsideRecord(const AsideRecord& record);
// Reads a record's text. False with *why when it is not one this program wrote (a heading,
// field or line of another shape, a number out of range, a relative place).
bool decodeAsideRecord(const std::string& text, AsideRecord* record, std::string* why);
// Whether a text begins with the heading of a record of any version of the program's.
bool hasAsideHeading(const std::string& text);

constexpr size_t kMostAsideStateBytes = 4096;
constexpr size_t kMostAsidePlaceBytes = 4096;
// The most of a record read: past the longest one written.
constexpr size_t kMostAsideRecordBytes = 4 * (kMostAsideStateBytes + kMostAsidePlaceBytes) + 512;

// A record this run holds: its descriptor open and locked. Closed (the lock let go) at its end.
// Where something that is not the program's stands at the record's name, the set-aside goes on
// without one (unrecorded): kept in memory only, nothing at the name touched.
class HeldAside {
public:
    HeldAside() = default;
    HeldAside(const HeldAside&) = delete;
    HeldAside& operator=(const HeldAside&) = delete;
    ~HeldAside() { release(); }

    // What stands at a file's record name.
    enum class Found {
        None,        // nothing: no set-aside of the file is in progress
        Live,        // a record a live run of the program holds locked: its set-aside is that
                     // run's (also when it kept changing under eight looks)
        Stopped,     // the record of a run that stopped: now held here, its fields in record()
        Unreadable,  // a file of the program's own at the name that is no record it can read
                     // (empty, cut short, a later version's): held here for remove()
        Stranger,    // not the program's (a folder, a link, a pipe, another user's file, one
                     // with another name too, one of another set, one a process that is not the
                     // program holds locked): untouched; *why says what it is
    };
    // Looks at the record name of the file the player knows as `name` and takes a stopped
    // run's record. Its `by` must be one of the set's suffixes ("" or a companion). Where the
    // file system gives no locks, no live record can be told from a stopped one: every record
    // found is taken for a stopped one.
    Found take(const std::string& name, const std::vector<std::string>& companions, std::string* why);

    // Places a new record for the file known as `name`, made whole and synced under a
    // temporary, given its name unless taken (errno EEXIST), the folder synced; held from its
    // making. False with errno.
    bool place(const std::string& name, const AsideRecord& record);
    // Goes on without a record: what place() and rewrite() would write is kept in memory only.
    void goUnrecorded(const AsideRecord& record);
    // Replaces the held record by another: the same steps, renamed over it.
    bool rewrite(const AsideRecord& record);
    // Tells, and marks the held record told: the told record is made whole and synced beside it
    // first, `tell` is called, and it then takes the record's name by one rename, so that only a
    // stop between the telling and that rename leaves the telling to be done again. Where the
    // told record cannot be written, the player is told all the same.
    void markTold(const std::function<void()>& tell);
    // Removes the held record (while still locked, and only while its name still holds it),
    // syncs the folder, lets it go.
    void remove();
    // Lets the record go (closed, its lock with it); it stays at its name.
    void release();

    // Whether a set-aside is held: a record on the disk, or one kept in memory.
    bool held() const { return _fd >= 0 || _unrecorded; }
    const AsideRecord& record() const { return _record; }

private:
    bool put(const AsideRecord& record, bool over);
    // The text of a record made whole and synced under a temporary beside it.
    bool write(const AsideRecord& record, Temporary* temp);
    // A written record given the record's name (replacing it, or unless taken), held from then.
    bool placeWritten(const AsideRecord& record, Temporary* temp, bool over);

    int _fd = -1;
    bool _unrecorded = false;
    std::string _name;
    AsideRecord _record;
};

}  // namespace ge2d::files
