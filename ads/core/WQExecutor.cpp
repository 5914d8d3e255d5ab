/*
 * Runs posted tasks and timers on the thread that calls drain. Posts land in a locked vector; a
 * drain moves them to a deque of its own and runs them with the lock released, so a task may post
 * again. Timers sit in an unsorted vector whose earliest deadline is cached, which lets an idle
 * drain skip the scan and the lock.
 */
#include "ads/core/WQExecutor.h"

#include <time.h>

#include <algorithm>
#include <limits>

namespace {
// Stands for having no timer, so std::min with a real deadline needs no special case.
constexpr double kNever = std::numeric_limits<double>::infinity();
// A count rather than a flag, so a drain nested in another on the same thread does not clear the
// mark early.
thread_local int t_draining = 0;

double threadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct DrainingScope {
    DrainingScope() { ++t_draining; }
    ~DrainingScope() { --t_draining; }
};
}  // namespace

WQExecutor::WQExecutor(std::shared_ptr<WQClock> clock, size_t budget)
    : _clock(std::move(clock)), _budget(budget), _nextDeadline(kNever) {}

bool WQExecutor::isDraining() {
    return t_draining > 0;
}

size_t WQExecutor::backlog() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _batch.size() + _posted.size();
}

WQExecutor::~WQExecutor() {
    clear();
}

void WQExecutor::post(Task task) {
    std::lock_guard<std::mutex> lock(_mutex);
    _posted.push_back(std::move(task));
    _hasPosted.store(true, std::memory_order_release);
}

WQExecutor::TimerId WQExecutor::schedule(double delay, double interval, Task task) {
    // A negative delay counts as 0 and a negative interval as one-shot. At clock 10, delay 2 and
    // interval 5 give the deadlines 12 and then 17.
    Timer timer{_nextTimerId++, _clock->now() + std::max(0.0, delay), std::max(0.0, interval),
                std::move(task)};
    _nextDeadline = std::min(_nextDeadline, timer.deadline);
    _timers.push_back(std::move(timer));
    return _timers.back().id;
}

// The cached deadline stays as it was. At worst it is too early, and one drain finds nothing due
// and recomputes it.
void WQExecutor::cancel(TimerId id) {
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(), [id](const Timer& t) { return t.id == id; }),
                  _timers.end());
}

bool WQExecutor::isScheduled(TimerId id) const {
    return std::any_of(_timers.begin(), _timers.end(), [id](const Timer& t) { return t.id == id; });
}

size_t WQExecutor::runDueTimers(double now) {
    // Collect first: a timer's task may schedule or cancel timers.
    std::vector<TimerId> due;
    for (const Timer& t : _timers) {
        if (t.deadline <= now) due.push_back(t.id);
    }
    size_t ran = 0;
    for (TimerId id : due) {
        auto it = std::find_if(_timers.begin(), _timers.end(), [id](const Timer& t) { return t.id == id; });
        if (it == _timers.end()) continue;  // cancelled by an earlier task
        // Copied, because the task may cancel its own timer or schedule another, and either can
        // move or destroy the Timer behind this iterator.
        Task task = it->task;
        if (it->interval > 0) {
            it->deadline += it->interval;
            // Missed rounds are not made up: deadline 10, interval 2 and now 15 give 12, still
            // past, so the next is 17.
            if (it->deadline <= now) it->deadline = now + it->interval;
        } else {
            _timers.erase(it);
        }
        task();
        ++ran;
    }
    _nextDeadline = kNever;
    for (const Timer& t : _timers) _nextDeadline = std::min(_nextDeadline, t.deadline);
    return ran;
}

size_t WQExecutor::drain() {
    DrainingScope draining;
    const double now = _nextDeadline != kNever ? _clock->now() : 0;
    const bool timersDue = _nextDeadline != kNever && now >= _nextDeadline;
    if (!timersDue && _batch.empty() && !_hasPosted.load(std::memory_order_acquire)) {
        if (_afterDrain) _afterDrain();
        return 0;
    }
    const double start = threadCpuMs();
    const size_t ran = runWork(now, timersDue);
    if (_afterDrain) _afterDrain();
    const double spent = threadCpuMs() - start;
    _mostPerDrain = std::max(_mostPerDrain, ran);
    if (spent > _longestMs) {
        _longestMs = spent;
        _longestTasks = ran;
    }
    return ran;
}

size_t WQExecutor::runWork(double now, bool timersDue) {
    size_t ran = timersDue ? runDueTimers(now) : 0;
    if (_hasPosted.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(_mutex);
        // Appended behind what earlier drains left over, which keeps the order of posting.
        for (Task& task : _posted) _batch.push_back(std::move(task));
        _posted.clear();
        _hasPosted.store(false, std::memory_order_relaxed);
    }
    // Only what was posted before this drain: what the batch's tasks post waits its turn.
    size_t left = _batch.size();
    // Timers do not count against the budget. With a budget of 3 and 5 tasks in the batch, 3 run
    // and 2 stay at the front.
    if (_budget > 0) left = std::min(left, _budget);
    // The batch is tested too, since a task may call clear and empty it while left is still above
    // 0.
    for (; left > 0 && !_batch.empty(); --left) {
        Task task = std::move(_batch.front());
        _batch.pop_front();
        task();
        ++ran;
    }
    return ran;
}

void WQExecutor::clear() {
    std::vector<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        dropped.swap(_posted);
        _hasPosted.store(false);
    }
    std::deque<Task> batch;
    batch.swap(_batch);
    _timers.clear();
    _nextDeadline = kNever;
    dropped.clear();  // destroyed outside the lock: captures may post
    batch.clear();
}
