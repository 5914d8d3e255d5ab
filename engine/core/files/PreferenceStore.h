#pragma once
// PreferenceStore: the desktop stand-in for the phone's user-defaults store. A typed
// key-value file, one entry per line, written atomically:
//
//   kolva-preferences 2
//   <type> <key> <value>        type: b bool, i int, f float, d double, s string, x bytes
//   end <count of the lines above, after the first>
//
// Keys and strings are percent-escaped (%, space, control bytes); numbers are written in
// their shortest exact form, independent of the C locale; bytes as hex. The closing line
// proves the file whole: one cut anywhere, even right after a line end, lacks it. Version 1
// files (the same without the closing line; empty lines skipped) are read as they are, and
// written as version 2 by the next write. A key never holds a control byte: set refuses one
// (with a log line), and a line whose key holds one is malformed.
//
// A store may also be written from another thread: snapshot() copies the values on the
// owner's thread, and the copy's write() runs anywhere. Writes of one store land in the
// order their values were taken (one at a time): a copy older than what the file already
// holds writes nothing, so a late copy never undoes a newer write, and none lands once the
// store is gone.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/files/KeptCopies.h"
#include "core/files/OwnFiles.h"

namespace ge2d {

class PreferenceStore {
public:
    using Bytes = std::vector<unsigned char>;
    using Item = std::variant<bool, int32_t, float, double, std::string, Bytes>;
    using Items = std::map<std::string, Item>;

    // The file's side, shared by the store and its snapshots.
    struct File;

    // The values as they were at one change, to be written on any thread.
    class Snapshot {
    public:
        Snapshot() = default;
        // True when there is nothing to write.
        bool empty() const { return !_file; }
        // Writes the values atomically (a temporary, synced, renamed, the folder synced), or
        // nothing when the file already holds these or newer values. True when the file holds
        // them or newer ones; false when the write failed (logged, and told once a run:
        // tellNotKept) or the store is gone.
        bool write() const;

    private:
        friend class PreferenceStore;
        std::shared_ptr<File> _file;
        uint64_t _change = 0;
        Items _items;
    };

    // `ownFiles`: the run's own files, which the store's file is one of (see OwnFiles); they
    // outlive the store.
    PreferenceStore(std::string path, files::OwnFiles& ownFiles);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Reads the file. A missing file gives an empty store. A damaged file is kept as
    // "<path>.bad" (or the next free numbered name) and said once on standard error
    // (files::setAsideDamaged, files::mendDamaged): one that cannot be read (the line says
    // why), is empty, is not a preference file or was written by a newer version goes aside
    // whole and the store starts empty; of one with malformed lines or that does not end as
    // written (a last line cut short, a version 2 file without its closing line or with a
    // wrong count) the whole lines that parse are kept and replace it at once, before load
    // returns (a failed write is logged, and the next save writes them). When no copy of a
    // damaged file can be kept, it stays as it is and nothing of this store writes over it
    // (save and snapshots answer false) until the next load. Unfinished temporary files of
    // earlier writes in the folder are removed first. A file that is the player's link to a
    // regular file elsewhere is read there; each write goes where the link leads when it writes
    // (files::OwnFiles::placeToWrite).
    void load();
    // Writes the whole store when the file does not hold its values yet (a snapshot still
    // unwritten, or one whose write failed, counts as not written). True when the file now
    // holds the store.
    bool save();
    // The values as they are now, when they changed since the last snapshot; an empty
    // snapshot otherwise. A snapshot whose write failed is not taken again: the next change
    // or save writes its values.
    Snapshot snapshot();

    const Item* find(const std::string& key) const;
    // Refuses (logs, changes nothing) a key with a control byte.
    void set(const std::string& key, Item item);
    void erase(const std::string& key);
    const std::string& path() const;

    // How a text ends, besides its malformed lines.
    enum class Ending {
        Whole,       // as written
        CutShort,    // text after the last newline: a line cut short, not read
        Unclosed,    // version 2 without its closing line: cut right after a line end
        Miscounted,  // version 2 whose closing line does not count the lines before it
        TooLong,     // longer than a load reads (kMostPreferenceBytes): read as cut there
    };

    // The text of a version 2 file.
    static std::string encode(const Items& items);
    // decode's answer for a file of a later version ("kolva-preferences 3" and up).
    static constexpr int kNewerVersion = -2;
    // Fills *items from text; returns the number of malformed lines (a line after the
    // closing one is malformed too), -1 when the text is not a preference file at all, or
    // kNewerVersion.
    // *ending (when given) says whether it ends as written.
    static int decode(const std::string& text, Items* items, Ending* ending = nullptr);

private:
    Snapshot take();
    // One read of the file at the store's target; true when it must be read again (keeping it
    // aside found another file at its name than the one read).
    bool readTarget();
    void holdUnless(bool keptAside);
    // After a set-aside, which took the player's link with the file: the store is written where
    // its name leads now, and nothing of it where no copy could be kept. True when the file
    // must be read again.
    bool keptAsideUnless(files::Aside aside);

    std::shared_ptr<File> _file;
    files::OwnFiles& _ownFiles;
    Items _items;
    uint64_t _change = 0;       // counts the changes of the values
    uint64_t _snapshotted = 0;  // the change the last snapshot holds
};

}  // namespace ge2d
