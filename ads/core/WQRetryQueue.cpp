/*
 * Keeps reports in an SQLite table until they are delivered, oldest first and up to a limit.
 * WQRetryQueue does the database work: a taken row stays in the table and is only marked in memory
 * until it is removed, released or requeued. WQAsyncRetryQueue is its front for the SDK's thread:
 * it posts each operation to the worker, where the queue is opened on first use, and hands taken
 * rows back through the executor.
 */
#include "ads/core/WQRetryQueue.h"

#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKContext.h"
#include "ads/core/WQSDKUtil.h"
#include "core/base/Log.h"
#include "core/files/FilesConfig.h"

namespace {

// Builds column lists: {"a", "b"} with " TEXT" gives "a TEXT, b TEXT", and with "" gives "a, b".
std::string joined(const std::vector<std::string>& items, const std::string& each) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += ", ";
        out += item + each;
    }
    return out;
}

}  // namespace

// ---- the table, on the worker ----------------------------------------------------------

WQRetryQueue::WQRetryQueue(const std::string& path, std::vector<std::string> columns, uint32_t limit)
    : _columns(std::move(columns)), _limit(limit) {
    _db = std::make_unique<WQDatabase>(path);
    if (!openQueue(path)) {
        // Without a database, push, take and requeue return at once and remove only clears its
        // mark.
        _db.reset();
        return;
    }
    // Counted once here; insert and remove keep the number in step from then on.
    if (auto rows = _db->executeQuery("SELECT COUNT(*) FROM counter_queue;"); rows && rows->next())
        _count = uint32_t(rows->intForColumnIndex(0));
    // An empty queue starts its ids at 1 again.
    if (_count == 0) _db->executeUpdate("DELETE FROM SQLITE_SEQUENCE WHERE NAME = 'counter_queue';");
}

// Checks the file, then opens it and makes the table if needed. A damaged file is moved aside and
// the loop starts over with a fresh one. True only when the table can be read with this queue's
// columns.
bool WQRetryQueue::openQueue(const std::string& path) {
    const std::string create =
        "CREATE TABLE IF NOT EXISTS counter_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, " +
        joined(_columns, " TEXT") + ");";
    // Only ever prepared, never run: preparing fails when the table or one of the columns is
    // missing.
    const std::string shape = "SELECT id, " + joined(_columns, "") + " FROM counter_queue LIMIT 0;";
    // One a stop left half set aside goes first: its journals are not the fresh file's.
    WQDatabase::finishSetAside(path);
    // A damaged file is set aside once; what a fresh file cannot mend is not tried again. One that
    // another run set aside first (the name holds another file since) is checked again.
    int checks = 0;
    for (bool fresh = false;;) {
        std::string why;
        ge2d::files::FileId found;
        const WQDatabase::Health health = checkAsFound(path, shape, &why, &found);
        if (health == WQDatabase::Health::Sound) {
            if (!_db->open()) return false;                 // logged
            if (!_db->executeUpdate(create)) return false;  // logged: a read-only or full disk
            if (_db->canPrepare(shape, &why)) return true;
            _db->close();  // changed since it was checked: by another program
        }
        // Also reached with a Sound verdict when the opened file failed the shape test; that file
        // is given up, not set aside.
        if (health != WQDatabase::Health::Damaged || fresh) {
            ge2d::logMessage("WQSDK: database \"%s\" cannot be used (%s); nothing is kept", path.c_str(),
                             why.c_str());
            return false;
        }
        // Passing the identity of the judged file ties the move to it: a file put there since is
        // reported as Changed and checked afresh.
        switch (WQDatabase::setAside(path, found, why)) {
            case ge2d::files::Aside::Kept:
                fresh = true;
                break;
            case ge2d::files::Aside::Changed:
                // This break leaves the switch, not the loop, so the file now under the name is
                // checked next.
                if (++checks < ge2d::files::kMostReadsOfChangedFile) break;
                ge2d::logMessage("WQSDK: database \"%s\" kept changing while it was checked; nothing is kept",
                                 path.c_str());
                return false;
            default:
                return false;  // logged
        }
    }
}

// Judges the file through a connection of its own, separate from _db, and reports in *judged which
// file the verdict is about.
WQDatabase::Health WQRetryQueue::checkAsFound(const std::string& path, const std::string& shape,
                                              std::string* why, ge2d::files::FileId* judged) {
    WQDatabase found(path);
    WQDatabase::Health health = found.openAsFound(why);
    *judged = found.found();
    if (health == WQDatabase::Health::Sound) health = found.health(why);
    // A table of that name with other columns is another program's: this queue's is made when
    // there is none.
    std::string other;
    // The first statement prepares only if a counter_queue exists, the second only if it has our
    // columns. With no such table the verdict stays Sound and openQueue creates it.
    if (health == WQDatabase::Health::Sound &&
        found.canPrepare("SELECT 1 FROM counter_queue LIMIT 0;", &other) &&
        !found.canPrepare(shape, &other)) {
        *why = "its counter_queue is another table: " + other;
        health = WQDatabase::Health::Damaged;
    }
    return health;
}

uint32_t WQRetryQueue::configuredLimit() {
    const WQJson& limit = WQSDKContext::shared().config("counterLimit");
    // The text "25" gives 25; a missing value, 0 or a negative number gives 100.
    return wqjson::isScalar(limit) && wqjson::integer(limit) > 0 ? uint32_t(wqjson::integer(limit)) : 100;
}

bool WQRetryQueue::dropOldest() {
    auto rows = _db->executeQuery("SELECT id FROM counter_queue ORDER BY id ASC LIMIT 1;");
    if (!rows || !rows->next()) return false;
    const int64_t id = rows->intForColumnIndex(0);
    // Ends the select before the delete, so no read is still open on the table during it or a
    // checkpoint.
    rows.reset();
    remove(id);
    return true;
}

int64_t WQRetryQueue::push(const std::vector<std::string>& values) {
    if (!_db || values.size() != _columns.size()) return -1;
    // With a limit of 100 and 100 rows, the oldest goes and the new one brings the count back to
    // 100. The dropped row may be one already taken; remove and requeue cope with an id that is
    // gone.
    if (_count >= _limit) dropOldest();
    return insert(values);
}

int64_t WQRetryQueue::insert(const std::vector<std::string>& values) {
    std::string marks;
    WQSqlArgs args;
    for (const std::string& v : values) {
        // Three values give "?, ?, ?". The values are bound, not pasted into the statement, so
        // quotes in them need no escaping.
        marks += marks.empty() ? "?" : ", ?";
        args.emplace_back(v);
    }
    if (!_db->executeUpdate(
            "INSERT INTO counter_queue (" + joined(_columns, "") + ") VALUES (" + marks + ");", args))
        return -1;
    ++_count;
    return _db->lastInsertRowId();
}

// Marks the row as taken and leaves it in the table, so a report whose delivery was cut short by a
// stop is offered again on the next run.
std::optional<WQRetryQueue::Row> WQRetryQueue::take() {
    if (!_db) return std::nullopt;
    // The oldest rows, enough to pass every row already on its way.
    auto rows = _db->executeQuery(
        "SELECT id, " + joined(_columns, "") + " FROM counter_queue ORDER BY id ASC LIMIT ?;",
        {int64_t(_taken.size() + 1)});
    while (rows && rows->next()) {
        const int64_t id = rows->intForColumn("id");
        if (_taken.count(id)) continue;
        Row row;
        row.id = id;
        for (const std::string& column : _columns) row.values.push_back(rows->stringForColumn(column));
        _taken.insert(id);
        return row;
    }
    return std::nullopt;
}

// Takes the id of a row that is delivered or given up; -1, the answer of a failed push, does
// nothing.
void WQRetryQueue::remove(int64_t id) {
    _taken.erase(id);
    if (!_db || id < 0) return;
    // Counts down only if a row really went, since dropOldest may have deleted it earlier.
    if (_db->executeUpdate("DELETE FROM counter_queue WHERE id = ?;", {id}) && _db->changes() > 0 &&
        _count > 0)
        --_count;
    // Everything delivered: the log's pages go back to the disk.
    if (_count == 0) _db->checkpoint();
}

// The row keeps its id and so its place: the next take may offer it again at once.
void WQRetryQueue::release(int64_t id) {
    _taken.erase(id);
}

// Moves a row behind all others under a new id: with rows 1, 2 and 3, requeue(1) gives 4 and the
// order 2, 3, 4. The new id carries no mark, so it can be taken.
int64_t WQRetryQueue::requeue(int64_t id) {
    if (!_db) return -1;
    auto rows =
        _db->executeQuery("SELECT " + joined(_columns, "") + " FROM counter_queue WHERE id = ?;", {id});
    if (!rows || !rows->next()) {
        release(id);
        return -1;
    }
    std::vector<std::string> values;
    for (const std::string& column : _columns) values.push_back(rows->stringForColumn(column));
    rows.reset();
    // The copy first: a crash between the two leaves the report twice, never not at all.
    const int64_t moved = insert(values);
    // The old row is still there, so it is unmarked and offered again in its old place.
    if (moved < 0) {
        release(id);
        return -1;
    }
    remove(id);
    return moved;
}

// ---- seen from the SDK's thread ----------------------------------------------------------

WQAsyncRetryQueue::WQAsyncRetryQueue(const std::string& file, std::vector<std::string> columns,
                                     const char* name)
    : _path(WQRuntime::get().cachesFolder() + file),
      _columns(std::move(columns)),
      _limit(WQRetryQueue::configuredLimit()),
      _name(name),
      _worker(WQRuntime::get().worker()),
      _executor(WQRuntime::get().executor()) {}

WQAsyncRetryQueue::~WQAsyncRetryQueue() {
    // Closed where it was used: closing checkpoints the log, which may wait on the disk.
    _worker.post([shared = std::move(_shared)] { shared->queue.reset(); });
}

void WQAsyncRetryQueue::run(std::function<void(WQRetryQueue&)> work) {
    // The job holds copies and a share of the state instead of this object, which may be gone by
    // the time it runs.
    _worker.post([shared = _shared, work = std::move(work), path = _path, columns = _columns, limit = _limit,
                  name = _name, &executor = _executor] {
        // Opened by the first job, on the worker. The object is kept even if its database could
        // not be used, so opening is not tried again with each job.
        if (!shared->queue) {
            shared->queue = std::make_unique<WQRetryQueue>(path, columns, limit);
            const uint32_t count = shared->queue->count();
            executor.post([name, count] { WQSDKUtil::debug("%s count : %u", name.c_str(), count); });
        }
        work(*shared->queue);
        // Published after the work, for count and available to read without a trip to the worker.
        shared->count = shared->queue->count();
        shared->available = shared->queue->available();
    });
}

void WQAsyncRetryQueue::push(std::vector<std::string> values) {
    run([values = std::move(values)](WQRetryQueue& q) { q.push(values); });
}

// Each row handed to done must end in remove, release or requeue; until then this queue does not
// offer it again.
void WQAsyncRetryQueue::take(Taken done) {
    run([done = std::move(done), &executor = _executor](WQRetryQueue& q) {
        // The capture runs q.take() here on the worker; only done runs on the executor.
        executor.post([done, row = q.take()] { done(row); });
    });
}

void WQAsyncRetryQueue::remove(int64_t id) {
    run([id](WQRetryQueue& q) { q.remove(id); });
}

void WQAsyncRetryQueue::release(int64_t id) {
    run([id](WQRetryQueue& q) { q.release(id); });
}

void WQAsyncRetryQueue::requeue(int64_t id) {
    run([id](WQRetryQueue& q) { q.requeue(id); });
}

// The number as of the last finished job, so a push just posted is not in it yet.
uint32_t WQAsyncRetryQueue::count() const {
    return _shared->count;
}

bool WQAsyncRetryQueue::available() const {
    return _shared->available;
}
