#pragma once
// A thin wrapper over SQLite 3: open, close, update with bound arguments, query with a
// row cursor, last inserted row id. Every value reaches SQL as a bound argument. A file is
// checked before anything writes it, on a copy in memory (openAsFound), so a damaged one is
// set aside with its journals as it was found; nothing but a regular file is ever opened.
//
// Databases live on the SDK's worker: a commit or a checkpoint may wait on the disk for
// longer than a frame. Each call made while a thread drains the SDK's executor is counted
// (statementsInDrains), so a test sees it when database work creeps back onto the engine
// thread. The write-ahead log is checkpointed every few hundred KB and cut back after it,
// and emptied whole on request (checkpoint), so it does not keep the size of its busiest hour.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/files/FileRead.h"
#include "core/files/KeptCopies.h"

struct sqlite3;
struct sqlite3_stmt;
class WQSnapshotVfs;

using WQSqlArg = std::variant<int64_t, std::string>;
using WQSqlArgs = std::vector<WQSqlArg>;

class WQResultSet {
public:
    ~WQResultSet();
    WQResultSet(const WQResultSet&) = delete;
    WQResultSet& operator=(const WQResultSet&) = delete;

    bool next();
    int64_t intForColumnIndex(int index) const;
    int64_t intForColumn(const std::string& name) const;
    std::string stringForColumn(const std::string& name) const;

private:
    friend class WQDatabase;
    explicit WQResultSet(sqlite3_stmt* statement) : _statement(statement) {}
    int columnIndex(const std::string& name) const;
    sqlite3_stmt* _statement;
};

class WQDatabase {
public:
    explicit WQDatabase(std::string path);
    ~WQDatabase();

    // Whether a file is a sound database: damaged (not a database, or its pages do not check
    // out: *why says how) or unusable for another reason (locked, unreadable), which setting
    // the file aside would not mend.
    enum class Health { Sound, Damaged, Unusable };

    // The journals SQLite keeps beside a database, by the suffix of their names: they go
    // wherever it goes.
    static const std::vector<std::string>& journals();

    // Opens the database, making the file when nothing is there (the player's alone). Only a
    // regular file is opened, at its name and at each journal's: anything else there (a link,
    // a pipe, a device, a folder) is refused with a log line, and so is a link put at one of
    // those names after that look (SQLite opens with SQLITE_OPEN_NOFOLLOW a name whose folder
    // was resolved first: a linked home folder still works). The mode is set only on a file
    // this call makes, or one of the player's that no other name reaches.
    bool open();  // true when open, also when it already was
    // Tests: called by open() between its look at the names and SQLite's open, with the name
    // SQLite is given. An empty function removes it.
    static void setOpenHookForTests(std::function<void(const std::string& name)> hook);
    // Opens a copy in memory of the file and its log and rollback journal as they are found
    // (WQSnapshotVfs), for health() and canPrepare(): SQLite recovers the copy as it would the
    // file (the log replayed, a hot journal rolled back) and nothing on the disk is written,
    // made or removed, so a damaged file can still be set aside as it was found. The -shm is
    // not copied: it is an index SQLite rebuilds from the log, and its bytes play no part.
    // Damaged, with *why, when a name, the -shm's too, holds anything but a regular file ("its
    // -wal is not a regular file: it is a named pipe"), the file is not empty and does not begin
    // with SQLite's 16-byte header (whatever its log holds: only those bytes are read, before
    // anything is copied) or a copied file is longer than kMostCheckedBytes; Unusable when one
    // cannot be read; else Sound and open (an empty copy when nothing is there). close() drops
    // the copy.
    Health openAsFound(std::string* why);
    // The file openAsFound judged: the set's first file at its name (the database's own, else
    // its first journal's), as it was read. A set-aside of it claims only that file.
    const ge2d::files::FileId& found() const { return _found; }
    void close();
    bool isOpen() const { return _db != nullptr; }

    // The most of a database file, or of its log or rollback journal, copied for openAsFound:
    // far past any queue the SDK keeps (a hundred rows by default, each a few hundred bytes).
    static constexpr size_t kMostCheckedBytes = size_t(16) << 20;
    // The most memory a check (openAsFound, health) takes, in all: its copies hold no more
    // than this together, as read (three files, each at most kMostCheckedBytes) and as SQLite
    // grows them while it recovers them (a rolled back journal's pages written in, its
    // temporary files); a journal that would grow them further (one naming a page near 2^31)
    // makes the file Damaged. Besides the copies, SQLite holds its page cache (2 MB by
    // default) and one bit for each page the database says it has, refused past this bound
    // too (Damaged): a few KB.
    static constexpr size_t kMostCheckMemory = 4 * kMostCheckedBytes;

    // Whether the open file is a sound database (see Health); *why on one line. A database
    // that says it has more pages than kMostCheckMemory holds is Damaged, unchecked.
    Health health(std::string* why);
    // Moves the write-ahead log into the database and empties it.
    void checkpoint();
    // Moves a damaged database file and its journals, as they are, to the first copy number of
    // the file layer free for all of them ("<path>.bad", "<path>.bad.2-wal", ...), so no copy
    // kept before is replaced or paired with another's journal: the file layer's set-aside
    // (files::setAside), the journals its companions (its steps, its one fallback for what can
    // be neither linked nor copied, its record, and what a kill at each step leaves, are stated
    // there). `found` is the file the check judged (found()): only it is claimed. The line that
    // names the copy is logged once its journals have followed it, before the database leaves
    // its name. Kept when a fresh file may start at the name; Changed when the name holds
    // another file since (another run set it aside and started afresh): nothing moved, check
    // again; otherwise (logged, nothing moved over anything) no number could be taken, another
    // run is setting the same database aside, or a journal could not follow (the next start
    // ends that set-aside). The database must be closed.
    static ge2d::files::Aside setAside(const std::string& path, const ge2d::files::FileId& found,
                                       const std::string& why);
    // Ends a set-aside that a stop cut short (files::finishSetAside) under its number, from its
    // record, the copy named on one log line unless the stopped run named it (or, when a step
    // fails, the set-aside stays for the next start, logged). One a live run holds is left to
    // it. A start calls this before its check.
    static void finishSetAside(const std::string& path);

    // Database calls made so far on threads while they drained the SDK's executor.
    static uint64_t statementsInDrains();

    bool executeUpdate(const std::string& sql, const WQSqlArgs& args = {});
    // Null when the statement cannot be prepared or bound.
    std::unique_ptr<WQResultSet> executeQuery(const std::string& sql, const WQSqlArgs& args = {});
    // Whether the statement compiles here (a table with other columns does not), without a
    // log line; *why says why not.
    bool canPrepare(const std::string& sql, std::string* why);
    int64_t lastInsertRowId() const;
    // Rows changed by the last update.
    int changes() const;
    const std::string& path() const { return _path; }

private:
    sqlite3_stmt* prepare(const std::string& sql, const WQSqlArgs& args);
    // Steps a statement once: its first row's first column into *number or *text; the code.
    int firstValue(const char* sql, int64_t* number, std::string* text);
    static void noteCall();

    std::string _path;
    ge2d::files::FileId _found;
    sqlite3* _db = nullptr;
    std::unique_ptr<WQSnapshotVfs> _snapshot;  // the copies an openAsFound connection reads
};
