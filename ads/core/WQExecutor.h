#pragma once
// WQExecutor: the SDK's one thread of work. The host drains it once per frame on its
// engine thread; everything the SDK keeps is touched only from there. Other threads (the
// HTTP worker, the disk worker, advert backends) hand work over with post. Timers are
// deadlines on the SDK clock, checked at each drain. A drain runs at most a budget of
// posted tasks, so a burst of work (an answer applied in slices, thousands of adapter
// preloads) spreads over frames instead of stalling one; work that is slow by nature
// (files, databases, parsing) belongs on a worker, never in a task.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ads/core/WQClock.h"

class WQExecutor {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;

    // `budget`: the most posted tasks one drain runs; 0: no limit.
    explicit WQExecutor(std::shared_ptr<WQClock> clock, size_t budget = 0);
    ~WQExecutor();

    // Any thread: runs the task at the next drain, after the tasks posted before it.
    void post(Task task);

    // Executor thread: runs the task after `delay` seconds, then every `interval` seconds
    // when interval > 0. A drain runs a timer at most once; a timer that fell behind (the
    // clock jumped) fires once and keeps its rhythm from now.
    TimerId schedule(double delay, double interval, Task task);
    void cancel(TimerId id);
    bool isScheduled(TimerId id) const;

    // Executor thread: runs the timers that are due, then the tasks posted before this
    // call, oldest first, up to the budget; the rest wait for the next drain, ahead of
    // later posts. Tasks posted while draining wait for the next drain. Returns how many ran.
    size_t drain();
    // Executor thread: runs `task` at the end of every drain (what the drain's tasks changed
    // is handed on from there as one batch); null: nothing.
    void setAfterDrain(Task task) { _afterDrain = std::move(task); }
    // Executor thread: tasks posted and not run yet.
    size_t backlog() const;
    // The SDK's probe of its longest drain. Counted in work: the most tasks and timers one
    // drain has run so far (the same figure on an idle or a busy machine). And in time: the
    // most processor time of the calling thread one drain took, with the tasks that drain
    // ran (load and a sanitized build stretch it). A drain with nothing to run is not timed.
    size_t mostPerDrain() const { return _mostPerDrain; }
    double longestDrainMs() const { return _longestMs; }
    size_t longestDrainTasks() const { return _longestTasks; }
    // True on a thread while it drains an executor: work that must never stall a frame
    // (SQLite, file writes) can tell it runs where it should not.
    static bool isDraining();

    // Drops every pending task and timer (shutdown).
    void clear();

    const WQClock& clock() const { return *_clock; }

private:
    struct Timer {
        TimerId id;
        double deadline;
        double interval;
        Task task;
    };

    size_t runDueTimers(double now);
    size_t runWork(double now, bool timersDue);

    std::shared_ptr<WQClock> _clock;
    mutable std::mutex _mutex;
    std::vector<Task> _posted;  // guarded by _mutex
    std::deque<Task> _batch;    // taken from _posted, not run yet (executor thread)
    std::atomic<bool> _hasPosted{false};
    size_t _budget;
    size_t _mostPerDrain = 0;
    double _longestMs = 0;
    size_t _longestTasks = 0;
    std::vector<Timer> _timers;
    double _nextDeadline;
    TimerId _nextTimerId = 1;
    Task _afterDrain;
};
