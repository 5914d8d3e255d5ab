#include "ads/core/WQDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

#include "ads/core/WQExecutor.h"
#include "ads/core/WQSnapshotVfs.h"
#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/KeptCopies.h"

namespace {

std::atomic<uint64_t> g_statementsInDrains{0};

std::function<void(const std::string&)>& openHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Cut back to this after a checkpoint; checkpointed once it holds this many pages.
constexpr const char* kJournalLimits = "PRAGMA journal_size_limit=65536; PRAGMA wal_autocheckpoint=64;";

bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// What is at a name the database opens: nothing or a regular file, else *why says what
// ("it is a symbolic link"). Unusable when it cannot be looked at.
WQDatabase::Health lookAt(const std::string& name, std::string* why) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        if (errno == ENOENT) return WQDatabase::Health::Sound;
        *why = std::strerror(errno);
        return WQDatabase::Health::Unusable;
    }
    if (S_ISREG(st.st_mode)) return WQDatabase::Health::Sound;
    ge2d::files::mayWriteAt(name, why);  // in its words
    return WQDatabase::Health::Damaged;
}

// The database's own files, its journals among them, hold nothing but regular files: SQLite
// would follow a link at the database's name (and write its journals beside what it points
// at) and wait on a pipe. *why names the file and what is there.
WQDatabase::Health lookAtFiles(const std::string& path, std::string* why) {
    std::string what;
    if (WQDatabase::Health h = lookAt(path, &what); h != WQDatabase::Health::Sound) {
        *why = h == WQDatabase::Health::Damaged ? "not a regular file: " + what : what;
        return h;
    }
    for (const std::string& journal : WQDatabase::journals()) {
        if (WQDatabase::Health h = lookAt(path + journal, &what); h != WQDatabase::Health::Sound) {
            *why = "its " + journal + (h == WQDatabase::Health::Damaged ? " is not a regular file: " : ": ") +
                   what;
            return h;
        }
    }
    return WQDatabase::Health::Sound;
}

// The 16 bytes every SQLite database file begins with, its NUL among them.
constexpr char kDatabaseHeader[] = "SQLite format 3";
constexpr size_t kDatabaseHeaderBytes = sizeof(kDatabaseHeader);

// Whether the file at the database's name begins as a database does (or is empty: SQLite's
// new file), read no further than that. One that does not is damaged whatever lies beside it:
// a log holding a whole database of its own would stand in for every page of it, and SQLite's
// first checkpoint write over its bytes. Unusable when it cannot be read.
WQDatabase::Health lookAtHeader(const std::string& path, std::string* why) {
    std::vector<unsigned char> first;
    const ge2d::files::FileRead read = ge2d::files::readFileBounded(path, kDatabaseHeaderBytes, &first);
    switch (read.end) {
        case ge2d::files::ReadEnd::Missing:
            return WQDatabase::Health::Sound;
        case ge2d::files::ReadEnd::Whole:
        case ge2d::files::ReadEnd::Longer:
            break;
        default:
            *why = "it " + ge2d::files::describeRead(read, kDatabaseHeaderBytes);
            return read.end == ge2d::files::ReadEnd::Failed ? WQDatabase::Health::Unusable
                                                            : WQDatabase::Health::Damaged;
    }
    if (first.empty() || (first.size() == kDatabaseHeaderBytes &&
                          std::memcmp(first.data(), kDatabaseHeader, first.size()) == 0))
        return WQDatabase::Health::Sound;
    *why = "it does not begin with a database's header";
    return WQDatabase::Health::Damaged;
}

// Makes the file when nothing is there, the player's alone, or finds a regular file of its
// own at the name. Only what this call makes, or a file of the player's that no other name
// reaches (one an earlier build made readable by everyone), has its mode set: a link, or a
// file with another name too, is never changed through. False with *why when neither.
bool makeOrFind(const std::string& path, std::string* why) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);  // whatever the umask left
        ::close(fd);
        return true;
    }
    if (errno != EEXIST) {
        *why = std::strerror(errno);
        return false;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = fd < 0 && errno != ELOOP ? std::strerror(errno) : "it is not a regular file";
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (st.st_nlink == 1 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
    return true;
}

bool cannotSetAside(const std::string& path, const std::string& state, int error) {
    ge2d::logMessage(
        "WQSDK: database \"%s\" %s and cannot be set aside (%s)", path.c_str(), state.c_str(),
        error == EALREADY ? "another run of the program is setting it aside" : std::strerror(error));
    return false;
}

// How the SDK tells of a database it kept, with its journals: in its log alone. It is told
// once the whole set is under its number, so a fresh file starts at its name.
ge2d::files::TellKept logKept(const std::string& path) {
    return [path](const std::string& state, const std::string& aside) {
        ge2d::logMessage("WQSDK: database \"%s\" %s; kept as \"%s\", starting afresh", path.c_str(),
                         state.c_str(), aside.c_str());
    };
}

// quick_check's first row, one error a line under a heading: the errors, on one line.
std::string oneLine(std::string verdict) {
    const std::string heading = "*** in database main ***\n";
    if (verdict.rfind(heading, 0) == 0) verdict.erase(0, heading.size());
    for (size_t at = verdict.find('\n'); at != std::string::npos; at = verdict.find('\n', at))
        verdict.replace(at, 1, "; ");
    return verdict;
}

}  // namespace

void WQDatabase::noteCall() {
    if (WQExecutor::isDraining()) g_statementsInDrains.fetch_add(1, std::memory_order_relaxed);
}

void WQDatabase::setOpenHookForTests(std::function<void(const std::string& name)> hook) {
    openHook() = std::move(hook);
}

uint64_t WQDatabase::statementsInDrains() {
    return g_statementsInDrains.load(std::memory_order_relaxed);
}

WQResultSet::~WQResultSet() {
    sqlite3_finalize(_statement);
}

bool WQResultSet::next() {
    return sqlite3_step(_statement) == SQLITE_ROW;
}

int64_t WQResultSet::intForColumnIndex(int index) const {
    return sqlite3_column_int64(_statement, index);
}

int WQResultSet::columnIndex(const std::string& name) const {
    const int n = sqlite3_column_count(_statement);
    for (int i = 0; i < n; ++i) {
        if (name == sqlite3_column_name(_statement, i)) return i;
    }
    return -1;
}

int64_t WQResultSet::intForColumn(const std::string& name) const {
    const int i = columnIndex(name);
    return i < 0 ? 0 : intForColumnIndex(i);
}

std::string WQResultSet::stringForColumn(const std::string& name) const {
    const int i = columnIndex(name);
    if (i < 0) return "";
    const auto* text = sqlite3_column_text(_statement, i);
    if (!text) return "";
    return std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(_statement, i)));
}

WQDatabase::WQDatabase(std::string path) : _path(std::move(path)) {}

WQDatabase::~WQDatabase() {
    close();
}

const std::vector<std::string>& WQDatabase::journals() {
    static const std::vector<std::string> names = {"-wal", "-shm", "-journal"};
    return names;
}

bool WQDatabase::open() {
    if (_db) return true;
    noteCall();
    // SQLite makes a new file readable by everyone; the counters are the player's alone, so
    // the file is made owner-only first. Its write-ahead log and index take its mode.
    // Its folder resolved: a linked home folder is the player's arrangement, followed here once.
    const std::string name = ge2d::files::inItsFolder(_path);
    std::string why;
    if (lookAtFiles(name, &why) != Health::Sound || !makeOrFind(name, &why)) {
        ge2d::logMessage("WQSDK: cannot open database \"%s\" (%s)", _path.c_str(), why.c_str());
        return false;
    }
    if (openHook()) openHook()(name);
    // SQLite resolves every link in the name it is given and opens what it points at, so it
    // gets a name with no link left in it, and SQLITE_OPEN_NOFOLLOW: a link it meets now was
    // put there after the look above, and it refuses it. Its journals it opens without
    // following a link too.
    if (sqlite3_open_v2(
            name.c_str(), &_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
            nullptr) != SQLITE_OK) {
        ge2d::logMessage("WQSDK: cannot open database \"%s\" (%s)", _path.c_str(),
                         _db ? sqlite3_errmsg(_db) : "out of memory");
        sqlite3_close(_db);
        _db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(_db, 1000);
    // A write-ahead log keeps the queue consistent across a crash without a sync per row.
    // A damaged file fails these quietly; health() tells.
    sqlite3_exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    // A file from outside runs none of its own triggers or views' functions.
    sqlite3_exec(_db, "PRAGMA trusted_schema=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(_db, kJournalLimits, nullptr, nullptr, nullptr);
    return true;
}

WQDatabase::Health WQDatabase::openAsFound(std::string* why) {
    close();
    noteCall();
    // What the set's first file is as it is looked at, and, once its bytes are copied, as read.
    _found = ge2d::files::fileIdAt(_path);
    for (size_t i = 0; !_found.known() && i < journals().size(); ++i)
        _found = ge2d::files::fileIdAt(_path + journals()[i]);
    if (Health h = lookAtFiles(_path, why); h != Health::Sound) return h;
    if (Health h = lookAtHeader(_path, why); h != Health::Sound) return h;
    // Not the -shm: an index SQLite rebuilds from the log, which the copies never open.
    _snapshot =
        std::make_unique<WQSnapshotVfs>(std::vector<std::string>{_path, _path + "-wal", _path + "-journal"},
                                        kMostCheckedBytes, kMostCheckMemory);
    if (const ge2d::files::FileId read = _snapshot->fileOf(_path); read.known()) _found = read;
    if (!_snapshot->refusedPath().empty()) {
        const std::string refused = _snapshot->refusedPath();
        const ge2d::files::FileRead read = _snapshot->refusedRead();
        _snapshot.reset();
        *why = (refused == _path ? std::string("it ") : "its " + refused.substr(_path.size()) + " ") +
               ge2d::files::describeRead(read, kMostCheckedBytes);
        return read.end == ge2d::files::ReadEnd::Failed ? Health::Unusable : Health::Damaged;
    }
    if (sqlite3_open_v2(_path.c_str(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        _snapshot->name()) != SQLITE_OK) {
        *why = _db ? sqlite3_errmsg(_db) : "out of memory";
        close();
        return Health::Unusable;
    }
    // Before the first read: the log is indexed in this connection's memory, as the copies
    // have no shared memory; and nothing is moved into the copy at the end.
    sqlite3_exec(_db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA trusted_schema=OFF;", nullptr, nullptr, nullptr);
    sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return Health::Sound;
}

void WQDatabase::close() {
    if (!_db && !_snapshot) return;
    noteCall();
    sqlite3_close_v2(_db);
    _db = nullptr;
    _snapshot.reset();  // after its connection
}

WQDatabase::Health WQDatabase::health(std::string* why) {
    if (!_db) {
        *why = "not open";
        return Health::Unusable;
    }
    noteCall();
    // The check marks each page the database says it has (a bit each): a log may say 2^31, so
    // more than the check can hold is damage, said before anything is marked.
    int64_t pages = 0;
    int64_t pageSize = 0;
    std::string verdict;
    int rc = firstValue("PRAGMA page_count;", &pages, nullptr);
    if (rc == SQLITE_ROW) rc = firstValue("PRAGMA page_size;", &pageSize, nullptr);
    if (rc == SQLITE_ROW && pages > int64_t(kMostCheckMemory) / std::max<int64_t>(pageSize, 1)) {
        *why = "it says it has " + std::to_string(pages) + " pages, more than the " +
               std::to_string(kMostCheckMemory >> 20) + " MiB a check holds";
        return Health::Damaged;
    }
    // The first few errors are enough to tell, and to say.
    if (rc == SQLITE_ROW) rc = firstValue("PRAGMA quick_check(3);", nullptr, &verdict);
    if (rc == SQLITE_ROW) {
        if (verdict == "ok") return Health::Sound;
        *why = verdict.empty() ? "its pages do not check out" : oneLine(verdict);
        return Health::Damaged;
    }
    if (_snapshot && _snapshot->outgrew()) {
        *why = "its journal names pages past the " + std::to_string(kMostCheckMemory >> 20) +
               " MiB a check holds";
        return Health::Damaged;
    }
    *why = sqlite3_errmsg(_db);
    return isDamage(sqlite3_extended_errcode(_db)) ? Health::Damaged : Health::Unusable;
}

int WQDatabase::firstValue(const char* sql, int64_t* number, std::string* text) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW && number) *number = sqlite3_column_int64(statement, 0);
    if (rc == SQLITE_ROW && text) {
        const auto* value = sqlite3_column_text(statement, 0);
        *text = value ? reinterpret_cast<const char*>(value) : "";
    }
    sqlite3_finalize(statement);
    return rc;
}

void WQDatabase::checkpoint() {
    if (!_db) return;
    noteCall();
    sqlite3_exec(_db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
}

ge2d::files::Aside WQDatabase::setAside(const std::string& path, const ge2d::files::FileId& found,
                                        const std::string& why) {
    const std::string state = "is damaged (" + why + ")";
    const ge2d::files::Aside aside =
        ge2d::files::setAside({path, found, path, journals()}, "WQSDK", state, logKept(path));
    switch (aside) {
        case ge2d::files::Aside::Kept:
        case ge2d::files::Aside::Changed:
            break;
        case ge2d::files::Aside::Unfinished:
            // Said by the file layer: a journal left at its name would pair with a fresh file.
            ge2d::logMessage("WQSDK: database \"%s\" is not used this run; nothing is kept", path.c_str());
            break;
        case ge2d::files::Aside::NotKept:
            cannotSetAside(path, state, errno);
            break;
    }
    return aside;
}

void WQDatabase::finishSetAside(const std::string& path) {
    // What was not ended is logged by the file layer; the next start tries again.
    ge2d::files::finishSetAside(path, journals(), "WQSDK", logKept(path));
}

sqlite3_stmt* WQDatabase::prepare(const std::string& sql, const WQSqlArgs& args) {
    if (!_db) return nullptr;
    noteCall();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_db, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        ge2d::logMessage("WQSDK: database \"%s\": %s", _path.c_str(), sqlite3_errmsg(_db));
        return nullptr;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        int rc;
        if (const auto* n = std::get_if<int64_t>(&args[i])) {
            rc = sqlite3_bind_int64(statement, int(i + 1), *n);
        } else {
            const std::string& s = std::get<std::string>(args[i]);
            rc = sqlite3_bind_text(statement, int(i + 1), s.data(), int(s.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            ge2d::logMessage("WQSDK: database \"%s\": cannot bind (%s)", _path.c_str(), sqlite3_errmsg(_db));
            sqlite3_finalize(statement);
            return nullptr;
        }
    }
    return statement;
}

bool WQDatabase::executeUpdate(const std::string& sql, const WQSqlArgs& args) {
    sqlite3_stmt* statement = prepare(sql, args);
    if (!statement) return false;
    int rc = sqlite3_step(statement);
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) ge2d::logMessage("WQSDK: database \"%s\": %s", _path.c_str(), sqlite3_errmsg(_db));
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

std::unique_ptr<WQResultSet> WQDatabase::executeQuery(const std::string& sql, const WQSqlArgs& args) {
    sqlite3_stmt* statement = prepare(sql, args);
    if (!statement) return nullptr;
    return std::unique_ptr<WQResultSet>(new WQResultSet(statement));
}

bool WQDatabase::canPrepare(const std::string& sql, std::string* why) {
    if (!_db) return false;
    noteCall();
    sqlite3_stmt* statement = nullptr;
    const bool ok = sqlite3_prepare_v2(_db, sql.c_str(), int(sql.size()), &statement, nullptr) == SQLITE_OK;
    if (!ok) *why = sqlite3_errmsg(_db);
    sqlite3_finalize(statement);
    return ok;
}

int64_t WQDatabase::lastInsertRowId() const {
    return _db ? sqlite3_last_insert_rowid(_db) : 0;
}

int WQDatabase::changes() const {
    return _db ? sqlite3_changes(_db) : 0;
}
