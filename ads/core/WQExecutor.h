#pragma once
// WQExecutor: the SDK's one thread of work. The host drains it once per frame on its
// engine thread; everything the SDK keeps is touched only from there. Other threads (the
// HTTP worker, advert backends) hand work over with post. Timers are deadlines on the
// SDK clock, checked at each drain.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ads/core/WQClock.h"

class WQExecutor {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;

    explicit WQExecutor(std::shared_ptr<WQClock> clock);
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
    // call. Tasks posted while draining wait for the next drain. Returns how many ran.
    size_t drain();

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

    std::shared_ptr<WQClock> _clock;
    std::mutex _mutex;
    std::vector<Task> _posted;   // guarded by _mutex
    std::vector<Task> _running;  // the batch of the current drain
    std::atomic<bool> _hasPosted{false};
    std::vector<Timer> _timers;
    double _nextDeadline;
    TimerId _nextTimerId = 1;
};
