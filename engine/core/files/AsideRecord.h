#pragma once
// The record of a set-aside in progress: a small file beside the file it keeps
// ("<path>.aside"), made whole and synced before the claim, locked (flock) by its run for as
// long as the set-aside lasts, and removed last. It says which number was claimed, of which
// file, and what the player is told, so a start that ends a set-aside a stop cut short acts on
// what the stopped run did, never on which names happen to be taken, and leaves alone one that
// a live run still holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ge2d::files {

struct AsideRecord {
    int number = 0;       // the copy number claimed (damagedCopyName), 1..kMaxDamagedCopies
    std::string by;       // the suffix of the set's file whose link, copy or rename claims it
    uint64_t device = 0;  // that file, as it was at its name when the claim was made
    uint64_t inode = 0;
    bool stays = false;  // the file stays at its name: a copy kept of a file in use, or a mend
    std::string state;   // what the player is told of the file ("is damaged (...)")
    bool told = false;   // the player was told
};

// "<path>.aside".
std::string asideRecordName(const std::string& path);

// The record's text: a heading line, then one line a field; the state's bytes outside
// printable ASCII as \xNN, so it stays one line. The state is kept to its first
// kMostAsideStateBytes bytes.
std::string encodeAsideRecord(const AsideRecord& record);
// The mark appended once the player was told.
constexpr const char* kAsideToldLine = "told\n";
// Reads a record's text. False with *why when it is not one this program wrote (a heading,
// field or line of another shape, a number out of range, anything after the told mark).
bool decodeAsideRecord(const std::string& text, AsideRecord* record, std::string* why);

constexpr size_t kMostAsideStateBytes = 4096;
// The most of a record read: past the longest one written.
constexpr size_t kMostAsideRecordBytes = 4 * kMostAsideStateBytes + 512;

// A record this run holds: its descriptor open and locked. Closed (the lock let go) at its end.
class HeldAside {
public:
    HeldAside() = default;
    HeldAside(const HeldAside&) = delete;
    HeldAside& operator=(const HeldAside&) = delete;
    ~HeldAside() { release(); }

    // What stands at a file's record name.
    enum class Found {
        None,     // nothing: no set-aside of the file is in progress
        Live,     // a record a live run holds locked: its set-aside is that run's
        Stopped,  // the record of a run that stopped: now held here, its fields in record()
        Foreign,  // something this program did not write, or cannot read (errno set)
    };
    // Looks at `path`'s record name and takes a stopped run's record. Its `by` must be one of
    // the set's suffixes ("" or a companion): any other names no file of the set (Foreign).
    // Where the file system gives no locks, no live record can be told from a stopped one:
    // every record found is taken for a stopped one.
    Found take(const std::string& path, const std::vector<std::string>& companions);

    // Places a new record for `path`, made whole and synced under a temporary, given its name
    // unless taken (errno EEXIST), the folder synced; held from its making. False with errno.
    bool place(const std::string& path, const AsideRecord& record);
    // Replaces the held record by another: the same steps, renamed over it.
    bool rewrite(const AsideRecord& record);
    // Marks the held record told (appended, synced).
    void markTold();
    // Removes the held record (while still locked), syncs the folder, lets it go.
    void remove();
    // Lets the record go (closed, its lock with it); it stays at its name.
    void release();

    bool held() const { return _fd >= 0; }
    const AsideRecord& record() const { return _record; }

private:
    bool put(const AsideRecord& record, bool over);

    int _fd = -1;
    std::string _name;
    AsideRecord _record;
};

}  // namespace ge2d::files
