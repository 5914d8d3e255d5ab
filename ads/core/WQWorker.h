#pragma once
// WQWorker: the SDK's thread for slow local work: the SQLite queues, the kept copy of the
// advert configuration, cross-promotion pictures written to the cache, the preference
// changes of each drain, and the freeing of large answers. Tasks run one after
// another in the order posted, on the worker's own thread, so no frame waits for a disk;
// what they find goes back to the SDK's thread through the executor. A task captures what
// it needs (never the runtime's state: that belongs to the SDK's thread) and logs through
// the engine's log only. Shutting down runs the tasks still posted (a failed counter must
// still reach its queue), then stops.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class WQWorker {
public:
    using Task = std::function<void()>;

    WQWorker();
    ~WQWorker();

    // Any thread: runs the task after those posted before it.
    void post(Task task);
    // Tasks posted and not finished yet.
    size_t pending() const;
    // Blocks until every task posted so far has finished. For runs on a virtual clock only
    // (a headless replay), where a frame has no deadline and must see the same answers in
    // every run; a frame that the player waits for never calls it.
    void waitIdle();

private:
    void loop();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Task> _tasks;  // guarded by _mutex
    size_t _pending = 0;      // guarded by _mutex
    bool _stop = false;       // guarded by _mutex
    std::thread _thread;
};
