#include "ads/core/WQDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "ads/core/WQExecutor.h"
#include "core/base/Log.h"
#include "core/files/FileIO.h"
#include "core/files/FilesConfig.h"

namespace {

std::atomic<uint64_t> g_statementsInDrains{0};

// Cut back to this after a checkpoint; checkpointed once it holds this many pages.
constexpr const char* kJournalLimits = "PRAGMA journal_size_limit=65536; PRAGMA wal_autocheckpoint=64;";

bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The journals that belong to a database file: they go wherever it goes.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A copy name is free only when neither it nor any journal of that name is there: a journal
// left beside an older copy would otherwise pair with the wrong file.
bool isFreeCopyName(const std::string& aside) {
    if (exists(aside)) return false;
    for (const char* companion : kCompanions)
        if (exists(aside + companion)) return false;
    return true;
}

// Moves the database's journals, then the database, to the first free copy name (the
// engine's numbering: "<path>.bad", "<path>.bad.2", ...), each journal under the same
// number. The journals go first: a fresh file at the path never finds the damaged one's
// journal to replay, whatever moment a kill comes. False with errno set when nothing free
// could be taken.
bool takeFreeCopyName(const std::string& path, std::string* aside) {
    for (int n = 1; n <= ge2d::files::kMaxDamagedCopies; ++n) {
        *aside = ge2d::files::damagedCopyName(path, n);
        if (!isFreeCopyName(*aside)) continue;
        bool taken = false;
        for (const char* companion : kCompanions) {
            if (!ge2d::files::renameUnlessTaken(path + companion, *aside + companion) && errno != ENOENT) {
                if (errno != EEXIST) return false;
                taken = true;  // made meanwhile by someone else: the next number
                break;
            }
        }
        if (taken) continue;
        if (ge2d::files::renameUnlessTaken(path, *aside)) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace

void WQDatabase::noteCall() {
    if (WQExecutor::isDraining()) g_statementsInDrains.fetch_add(1, std::memory_order_relaxed);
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

bool WQDatabase::open() {
    if (_db) return true;
    noteCall();
    // SQLite makes a new file readable by everyone; the counters are the player's alone, so
    // the file is made (or set) owner-only first. Its write-ahead log and index take its mode.
    const int fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    if (sqlite3_open_v2(_path.c_str(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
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

void WQDatabase::close() {
    if (!_db) return;
    noteCall();
    sqlite3_close_v2(_db);
    _db = nullptr;
}

WQDatabase::Health WQDatabase::health(std::string* why) {
    if (!_db) {
        *why = "not open";
        return Health::Unusable;
    }
    noteCall();
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(_db, "PRAGMA quick_check;", -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    Health health = Health::Sound;
    if (rc == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        const std::string verdict = text ? reinterpret_cast<const char*>(text) : "";
        if (verdict != "ok") {
            *why = verdict.empty() ? "its pages do not check out" : verdict;
            health = Health::Damaged;
        }
    } else if (rc != SQLITE_DONE) {
        *why = sqlite3_errmsg(_db);
        health = isDamage(sqlite3_extended_errcode(_db)) ? Health::Damaged : Health::Unusable;
    }
    sqlite3_finalize(statement);
    return health;
}

void WQDatabase::checkpoint() {
    if (!_db) return;
    noteCall();
    sqlite3_exec(_db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
}

bool WQDatabase::setAside(const std::string& path, const std::string& why) {
    std::string aside;
    if (!takeFreeCopyName(path, &aside)) {
        ge2d::logMessage("WQSDK: database \"%s\" is damaged (%s) and cannot be set aside (%s)", path.c_str(),
                         why.c_str(), std::strerror(errno));
        return false;
    }
    ge2d::logMessage("WQSDK: database \"%s\" is damaged (%s); kept as \"%s\", starting afresh", path.c_str(),
                     why.c_str(), aside.c_str());
    return true;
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
