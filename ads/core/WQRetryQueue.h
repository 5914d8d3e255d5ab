#pragma once
// The SDK's retry queue: reports that failed to arrive wait in a SQLite table (one text
// column or several per row), oldest first, and are sent again later. A row taken out for
// sending stays in the table until its sender removes it (the server took it, or it is
// given up), so a crash or a failed send in between loses nothing; a row that fails again
// moves to the back. A full queue loses its oldest row to make room. The counters and the
// analytics client each keep one, in a file of their own.
//
// WQRetryQueue is the table itself and runs on the SDK's worker only (a commit may wait on
// the disk). A file that is not a sound database, or whose table is not this queue's, or
// anything but a regular file at its name or a journal's, is set aside once as "<file>.bad"
// with its journals, all as they were found (the check reads a copy in memory), and the
// queue starts afresh (a set-aside a stop cut short is ended first, under its number); a
// file that cannot be used for another reason (locked, unreadable, read-only folder) leaves
// the queue unavailable: nothing is kept, sending still works. WQAsyncRetryQueue is how the
// SDK's thread uses it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/core/WQDatabase.h"

class WQExecutor;
class WQWorker;

class WQRetryQueue {
public:
    struct Row {
        int64_t id = -1;
        std::vector<std::string> values;  // one per column, in the columns' order
    };

    // Opens (or makes) the table "counter_queue" with these text columns in the file.
    WQRetryQueue(const std::string& path, std::vector<std::string> columns, uint32_t limit);

    // Most rows kept: the SDK configuration's "counterLimit", 100 when absent (SDK thread).
    static uint32_t configuredLimit();

    bool available() const { return _db != nullptr; }
    uint32_t count() const { return _count; }
    uint32_t limit() const { return _limit; }

    // Adds a row at the back; the new row's id, or -1 when it could not be kept.
    int64_t push(const std::vector<std::string>& values);
    // The oldest row not already taken; it stays taken until remove, release or requeue.
    std::optional<Row> take();
    // The row's report arrived, or is given up. The last row out empties the log as well.
    void remove(int64_t id);
    // The row's send ended without an answer worth acting on: it may be taken again.
    void release(int64_t id);
    // The row failed again: it moves to the back under a new id (-1 when it could not).
    int64_t requeue(int64_t id);

private:
    bool openQueue(const std::string& path);
    // The file and its journals as found, checked on a copy in memory (nothing on the disk
    // changes): a sound database whose counter_queue, if any, has this queue's columns. *judged:
    // the file judged (WQDatabase::found).
    static WQDatabase::Health checkAsFound(const std::string& path, const std::string& shape,
                                           std::string* why, ge2d::files::FileId* judged);
    bool dropOldest();
    int64_t insert(const std::vector<std::string>& values);

    std::vector<std::string> _columns;
    std::unique_ptr<WQDatabase> _db;
    uint32_t _count = 0;
    uint32_t _limit;
    std::set<int64_t> _taken;
};

// The retry queue seen from the SDK's thread: each call is handed to the worker, in order,
// and returns at once; take answers through the executor. The table is opened on the worker
// by the first call and closed there when this object goes.
class WQAsyncRetryQueue {
public:
    using Row = WQRetryQueue::Row;
    using Taken = std::function<void(const std::optional<Row>&)>;

    // In the runtime's caches folder; `name` heads the row-count debug line.
    WQAsyncRetryQueue(const std::string& file, std::vector<std::string> columns, const char* name);
    ~WQAsyncRetryQueue();
    WQAsyncRetryQueue(const WQAsyncRetryQueue&) = delete;
    WQAsyncRetryQueue& operator=(const WQAsyncRetryQueue&) = delete;

    void push(std::vector<std::string> values);
    // The oldest row not already taken, or none, at a later drain.
    void take(Taken done);
    void remove(int64_t id);
    void release(int64_t id);
    void requeue(int64_t id);

    // As the worker last left them (final once the worker is idle).
    uint32_t count() const;
    bool available() const;
    uint32_t limit() const { return _limit; }

private:
    struct Shared {
        std::unique_ptr<WQRetryQueue> queue;
        std::atomic<uint32_t> count{0};
        std::atomic<bool> available{true};
    };
    // Runs `work` on the worker with the queue, made there first when needed.
    void run(std::function<void(WQRetryQueue&)> work);

    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
    std::string _path;
    std::vector<std::string> _columns;
    uint32_t _limit;
    std::string _name;
    WQWorker& _worker;
    WQExecutor& _executor;
};
