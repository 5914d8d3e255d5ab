#include "ads/core/WQRetryQueue.h"

#include "ads/core/WQSDKContext.h"
#include "ads/core/WQSDKUtil.h"

namespace {

std::string joined(const std::vector<std::string>& items, const std::string& each) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += ", ";
        out += item + each;
    }
    return out;
}

}  // namespace

WQRetryQueue::WQRetryQueue(const std::string& path, std::vector<std::string> columns, uint32_t limit,
                           const char* name)
    : _columns(std::move(columns)), _limit(limit) {
    _db = std::make_unique<WQDatabase>(path);
    if (!_db->open()) {
        _db.reset();
        return;
    }
    if (!_db->executeUpdate(
            "CREATE TABLE IF NOT EXISTS counter_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, " +
            joined(_columns, " TEXT") + ");")) {
        _db.reset();
        return;
    }
    if (auto rows = _db->executeQuery("SELECT COUNT(*) FROM counter_queue;"); rows && rows->next())
        _count = uint32_t(rows->intForColumnIndex(0));
    WQSDKUtil::debug("%s count : %u", name, _count);
    // An empty queue starts its ids at 1 again.
    if (_count == 0) _db->executeUpdate("DELETE FROM SQLITE_SEQUENCE WHERE NAME = 'counter_queue';");
}

uint32_t WQRetryQueue::configuredLimit() {
    const WQJson& limit = WQSDKContext::shared().config("counterLimit");
    return wqjson::isScalar(limit) && wqjson::integer(limit) > 0 ? uint32_t(wqjson::integer(limit)) : 100;
}

bool WQRetryQueue::dropOldest() {
    auto rows = _db->executeQuery("SELECT id FROM counter_queue ORDER BY id ASC LIMIT 1;");
    if (!rows || !rows->next()) return false;
    const int64_t id = rows->intForColumnIndex(0);
    rows.reset();
    remove(id);
    return true;
}

int64_t WQRetryQueue::push(const std::vector<std::string>& values) {
    if (!_db || values.size() != _columns.size()) return -1;
    if (_count >= _limit) dropOldest();
    return insert(values);
}

int64_t WQRetryQueue::insert(const std::vector<std::string>& values) {
    std::string marks;
    WQSqlArgs args;
    for (const std::string& v : values) {
        marks += marks.empty() ? "?" : ", ?";
        args.emplace_back(v);
    }
    if (!_db->executeUpdate(
            "INSERT INTO counter_queue (" + joined(_columns, "") + ") VALUES (" + marks + ");", args))
        return -1;
    ++_count;
    return _db->lastInsertRowId();
}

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

void WQRetryQueue::remove(int64_t id) {
    _taken.erase(id);
    if (!_db || id < 0) return;
    if (_db->executeUpdate("DELETE FROM counter_queue WHERE id = ?;", {id}) && _db->changes() > 0 &&
        _count > 0)
        --_count;
}

void WQRetryQueue::release(int64_t id) {
    _taken.erase(id);
}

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
    if (moved < 0) {
        release(id);
        return -1;
    }
    remove(id);
    return moved;
}
