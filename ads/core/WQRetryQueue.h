#pragma once
// The SDK's retry queue: reports that failed to arrive wait in a SQLite table (one text
// column or several per row), oldest first, and are sent again later. A row taken out for
// sending stays in the table until its sender removes it (the server took it, or it is
// given up), so a crash or a failed send in between loses nothing; a row that fails again
// moves to the back. A full queue loses its oldest row to make room. The counters and the
// analytics client each keep one, in a file of their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/core/WQDatabase.h"

class WQRetryQueue {
public:
    struct Row {
        int64_t id = -1;
        std::vector<std::string> values;  // one per column, in the columns' order
    };

    // Opens (or makes) the table "counter_queue" with these text columns in the file; a file
    // that cannot be opened or made leaves the queue unavailable (nothing is kept, sending
    // still works). `name` heads the row-count log line.
    WQRetryQueue(const std::string& path, std::vector<std::string> columns, uint32_t limit, const char* name);

    // Most rows kept: the SDK configuration's "counterLimit", 100 when absent.
    static uint32_t configuredLimit();

    bool available() const { return _db != nullptr; }
    uint32_t count() const { return _count; }
    uint32_t limit() const { return _limit; }

    // Adds a row at the back; the new row's id, or -1 when it could not be kept.
    int64_t push(const std::vector<std::string>& values);
    // The oldest row not already taken; it stays taken until remove, release or requeue.
    std::optional<Row> take();
    // The row's report arrived, or is given up.
    void remove(int64_t id);
    // The row's send ended without an answer worth acting on: it may be taken again.
    void release(int64_t id);
    // The row failed again: it moves to the back under a new id (-1 when it could not).
    int64_t requeue(int64_t id);

private:
    bool dropOldest();
    int64_t insert(const std::vector<std::string>& values);

    std::vector<std::string> _columns;
    std::unique_ptr<WQDatabase> _db;
    uint32_t _count = 0;
    uint32_t _limit;
    std::set<int64_t> _taken;
};
