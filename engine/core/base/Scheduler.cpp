/*
 * Drives time-based callbacks from one update call per frame. A tick runs the per-frame callbacks
 * in three priority lists, then the interval timers target by target, then the functions queued by
 * performFunctionInEngineThread. Hash tables keyed by target pointer lead to a target's list entry
 * or its timer array. Callbacks may schedule and unschedule while the tick walks these structures,
 * so removal of whatever the walk stands on is deferred: per-frame entries are marked and purged
 * later, a running timer gets an extra reference, and the current target's record is deleted after
 * its timers return.
 */
#include "core/base/Scheduler.h"

#include <new>
#include <utility>

#include <uthash.h>
#include <utlist.h>

#include "core/base/Log.h"
#include "core/base/RefArray.h"

// Index: Timer stepping; TimerTargetSelector; table records; per-frame registration;
// timer registration and removal; pausing; the tick; the engine-thread queue.

namespace ge2d {

namespace {
constexpr int64_t kTimerArrayCapacity = 10;
constexpr size_t kPerformQueueReserve = 30;
}  // namespace

// ---- Timer ----------------------------------------------------------------------------

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
    // A value of -1 means not started; update turns it into 0 on its first call.
    _elapsed = -1.0f;
    _interval = seconds;
    _delay = delay;
    _useDelay = delay > 0.0f;
    _repeat = repeat;
    _runForever = repeat == Scheduler::kRepeatForever;
}

// Fires once with delta; false when the timer must not fire again in this tick (its
// repeat count ran out, or the firing removed it).
bool Timer::fireOnce(float delta) {
    trigger(delta);
    // The callback may have unscheduled this very timer, which sets the flag through setAborted.
    if (_aborted) return false;
    // Subtracting instead of zeroing carries the surplus time into the next interval.
    _elapsed -= delta;
    ++_timesExecuted;
    // repeat counts the firings after the first: 0 fires once, 2 fires three times.
    if (!_runForever && _timesExecuted > _repeat) {
        cancel();
        return false;
    }
    return true;
}

void Timer::update(float dt) {
    if (_elapsed == -1.0f) {
        // The first tick after scheduling only starts the timer.
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }
    _elapsed += dt;
    if (_useDelay) {
        // The first firing waits for the delay instead of the interval. With delay 1.0, interval
        // 0.5 and 1.6 elapsed, it fires with 1.0, then the loop below fires once with 0.5 and
        // leaves about 0.1.
        if (_elapsed < _delay) return;
        _useDelay = false;
        if (!fireOnce(_delay)) return;
    }
    // A zero interval fires once per tick with the whole elapsed time.
    const float interval = _interval > 0.0f ? _interval : _elapsed;
    // Catches up after a long frame: an interval of 0.5 with 1.25 elapsed fires twice and keeps
    // 0.25.
    while (_elapsed >= interval) {
        const float before = _elapsed;
        if (!fireOnce(interval)) return;
        // When interval and elapsed are both 0, the condition 0 >= 0 would hold again, so the tick
        // ends after one firing.
        if (_elapsed <= 0.0f) return;
        // An interval too small to change elapsed would never end the catch-up.
        if (_elapsed >= before) {
            _elapsed = 0.0f;
            return;
        }
    }
}

// ---- TimerTargetSelector --------------------------------------------------------------

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target,
                                           float seconds, unsigned int repeat, float delay) {
    _scheduler = scheduler;
    _target = target;
    _selector = selector;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger(float dt) {
    if (_target && _selector) (_target->*_selector)(dt);
}

void TimerTargetSelector::cancel() {
    // Selector and target identify this timer, because scheduleSelector keeps at most one timer
    // per pair.
    _scheduler->unscheduleSelector(_selector, _target);
}

// ---- table records --------------------------------------------------------------------

struct Scheduler::ListEntry {
    // The utlist macros link through fields with these names; the head's prev points to the tail,
    // so appending needs no walk.
    ListEntry* prev = nullptr;
    ListEntry* next = nullptr;
    std::function<void(float)> callback;
    void* target = nullptr;
    int priority = 0;
    bool paused = false;
    // Set in place of unlinking while a tick runs; purgeMarkedUpdates deletes the entry at the end
    // of that tick.
    bool markedForDeletion = false;
};

// Leads from a target to its per-frame entry without searching the lists.
struct Scheduler::HashUpdateEntry {
    // Address of the list's head pointer, because deleting the first entry has to change the head
    // itself.
    ListEntry** list;
    ListEntry* entry;
    void* target;
    UT_hash_handle hh;
};

struct Scheduler::HashTimerEntry {
    RefArray* timers;
    // The hash key, a bare pointer that takes no reference on the target.
    void* target;
    // Position of the loop in runTimersOf; unscheduleSelector lowers it when a removal shifts the
    // timers.
    int timerIndex;
    // Set while that timer's update runs, null otherwise.
    Timer* currentTimer;
    // True once the running timer holds the extra reference that runTimersOf has to give back.
    bool currentTimerSalvaged;
    bool paused;
    UT_hash_handle hh;
};

Scheduler::Scheduler() {
    _functionsToPerform.reserve(kPerformQueueReserve);
}

Scheduler::~Scheduler() {
    unscheduleAll();
}

Scheduler::HashTimerEntry* Scheduler::findTimerEntry(const void* target) const {
    // uthash hashes the pointer's own bytes, so the macro needs the address of a variable that
    // holds the pointer.
    void* key = const_cast<void*>(target);
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &key, element);
    return element;
}

// ---- per-frame updates ----------------------------------------------------------------

void Scheduler::schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority,
                                 bool paused) {
    // A target has at most one per-frame entry. Scheduling it again with the same priority, or
    // during a tick, revives that entry with its existing callback and priority and takes over
    // just the paused state.
    void* key = target;
    HashUpdateEntry* existing = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &key, existing);
    if (existing) {
        // While a tick runs the entry keeps its place: relinking it could skip a callback.
        if (existing->entry->priority == priority || _updateHashLocked) {
            // An unschedule followed by a schedule within one tick thus survives the purge.
            existing->entry->markedForDeletion = false;
            existing->entry->paused = paused;
            return;
        }
        // No tick is running here, so the old entry is deleted at once and the target's key is
        // free for the new one.
        unscheduleUpdate(target);
    }
    if (priority == 0) {
        appendIn(&_updates0List, callback, target, paused);
    } else {
        priorityIn(priority < 0 ? &_updatesNegList : &_updatesPosList, callback, target, priority, paused);
    }
}

void Scheduler::appendIn(ListEntry** list, const std::function<void(float)>& callback, void* target,
                         bool paused) {
    priorityIn(list, callback, target, 0, paused);
}

void Scheduler::priorityIn(ListEntry** list, const std::function<void(float)>& callback, void* target,
                           int priority, bool paused) {
    auto* entry = new ListEntry();
    entry->callback = callback;
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;

    // Just before the first entry of strictly greater priority: equal priorities keep
    // their order of registration.
    ListEntry* before = nullptr;
    if (priority != 0) {
        // In a list with priorities 1, 3, 3, 5 a new 3 goes in front of the 5. The search is
        // skipped for priority 0, whose list holds equal priorities throughout.
        for (ListEntry* e = *list; e; e = e->next) {
            if (e->priority > priority) {
                before = e;
                break;
            }
        }
    }
    if (before) {
        DL_PREPEND_ELEM(*list, before, entry);
    } else {
        DL_APPEND(*list, entry);
    }

    auto* element = new HashUpdateEntry();
    element->list = list;
    element->entry = entry;
    element->target = target;
    // The second macro argument names the key field of HashUpdateEntry, not the parameter.
    HASH_ADD_PTR(_hashForUpdates, target, element);
}

void Scheduler::unscheduleUpdate(void* target) {
    if (!target) return;
    HashUpdateEntry* element = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, element);
    if (!element) return;
    // runUpdateList may be standing on this entry or holding it as its next one, so during a tick
    // it is marked and stays linked.
    if (_updateHashLocked) {
        element->entry->markedForDeletion = true;
    } else {
        removeUpdateFromHash(element->entry);
    }
}

void Scheduler::removeUpdateFromHash(ListEntry* entry) {
    HashUpdateEntry* element = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &entry->target, element);
    if (!element) return;
    // Unlinks through the stored head address, so the list member stays right even when the first
    // entry goes. The caller must not touch entry afterwards.
    DL_DELETE(*element->list, element->entry);
    delete element->entry;
    HASH_DEL(_hashForUpdates, element);
    delete element;
}

bool Scheduler::isUpdateScheduled(void* target) const {
    HashUpdateEntry* element = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, element);
    // A marked entry still sits in the table until the purge but already counts as unscheduled.
    return element && !element->entry->markedForDeletion;
}

// ---- timers ---------------------------------------------------------------------------

Scheduler::HashTimerEntry* Scheduler::obtainTimerEntry(Ref* target, bool paused) {
    HashTimerEntry* element = findTimerEntry(target);
    if (!element) {
        // The parentheses zero the record, so timers starts as null, which scheduleSelector tests
        // for.
        element = new HashTimerEntry();
        element->target = target;
        HASH_ADD_PTR(_hashForTimers, target, element);
        element->paused = paused;  // only a new element takes the paused argument
    }
    return element;
}

void Scheduler::scheduleSelector(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat,
                                 float delay, bool paused) {
    GE_ASSERT(selector && target, "scheduleSelector needs a selector and a target");
    if (!selector || !target) return;
    HashTimerEntry* element = obtainTimerEntry(target, paused);
    if (!element->timers) {
        element->timers = refArrayNew(kTimerArrayCapacity);
    } else {
        for (int64_t i = 0; i < element->timers->num; ++i) {
            auto* timer = static_cast<TimerTargetSelector*>(element->timers->arr[i]);
            if (timer->getSelector() == selector) {
                // An already scheduled selector takes the new interval; the repeat, delay and
                // paused arguments are ignored.
                timer->setInterval(interval);
                return;
            }
        }
    }
    auto* timer = new (std::nothrow) TimerTargetSelector();
    if (!element->timers || !timer || !refArrayAppendObject(element->timers, timer)) {
        logMessage("SCHEDULER: out of memory, timer not scheduled");
    }
    if (timer) {
        timer->initWithSelector(this, selector, target, interval, repeat, delay);
        // Drops the creation reference. After a successful append the count goes from 2 to 1 and
        // the array is the owner; after a failed one it reaches 0 and the timer is deleted.
        timer->release();
    }
    // A record without timers is dropped at once, unless the tick is on it, because update still
    // reads its link to the next record.
    if ((!element->timers || element->timers->num == 0) && element != _currentTarget)
        removeHashElement(element);
}

void Scheduler::scheduleSelectorForever(SEL_SCHEDULE selector, Ref* target, float interval, bool paused) {
    scheduleSelector(selector, target, interval, kRepeatForever, 0.0f, paused);
}

// A timer that is running keeps an extra reference until its run returns.
void Scheduler::salvageCurrentTimer(HashTimerEntry* element) {
    // The flag limits this to one retain per run, matching the single release in runTimersOf.
    if (element->currentTimer && !element->currentTimerSalvaged) {
        element->currentTimer->retain();
        element->currentTimerSalvaged = true;
    }
}

void Scheduler::unscheduleSelector(SEL_SCHEDULE selector, Ref* target) {
    if (!selector || !target) return;
    HashTimerEntry* element = findTimerEntry(target);
    if (!element || !element->timers) return;
    for (int64_t i = 0; i < element->timers->num; ++i) {
        auto* timer = static_cast<TimerTargetSelector*>(element->timers->arr[i]);
        if (timer->getSelector() != selector) continue;
        if (timer == element->currentTimer) salvageCurrentTimer(element);
        // Marked before the removal, so that fireOnce stops as soon as the callback returns.
        timer->setAborted();
        // Later timers slide down by one. If B at index 1 of A, B, C removes itself, timerIndex
        // drops to 0 and the loop's increment brings it to 1, where C now is.
        refArrayRemoveObjectAtIndex(element->timers, i, true);
        // Keeps the running loop from skipping or repeating a timer.
        if (element->timerIndex >= i) element->timerIndex--;
        if (element->timers->num == 0) {
            if (_currentTarget == element) {
                // update deletes the record once runTimersOf has returned.
                _currentTargetSalvaged = true;
            } else {
                removeHashElement(element);
            }
        }
        return;
    }
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, Ref* target) const {
    HashTimerEntry* element = findTimerEntry(target);
    if (!element || !element->timers) return false;
    for (int64_t i = 0; i < element->timers->num; ++i) {
        if (static_cast<TimerTargetSelector*>(element->timers->arr[i])->getSelector() == selector)
            return true;
    }
    return false;
}

void Scheduler::removeHashElement(HashTimerEntry* element) {
    // Leaves the table before its timers are released; refArrayFree accepts an array that was not
    // allocated.
    HASH_DEL(_hashForTimers, element);
    refArrayFree(&element->timers);
    delete element;
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (!target) return;
    if (HashTimerEntry* element = findTimerEntry(target)) {
        if (element->timers) {
            if (element->currentTimer && refArrayContainsObject(element->timers, element->currentTimer)) {
                salvageCurrentTimer(element);
            }
            for (int64_t i = 0; i < element->timers->num; ++i) {
                // A timer in the middle of its run outlives the array's release and must see that
                // it may not fire again.
                static_cast<Timer*>(element->timers->arr[i])->setAborted();
            }
            refArrayRemoveAllObjects(element->timers);
        }
        if (_currentTarget == element) {
            _currentTargetSalvaged = true;
        } else {
            removeHashElement(element);
        }
    }
    // Outside the block above, because a target can have a per-frame callback without any timers.
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() {
    unscheduleAllWithMinPriority(PRIORITY_SYSTEM);
}

void Scheduler::unscheduleAllWithMinPriority(int minPriority) {
    // Timers have no priority: every target with timers loses everything.
    for (HashTimerEntry* element = _hashForTimers; element;) {
        // Read first, because the call below can delete this record.
        auto* next = static_cast<HashTimerEntry*>(element->hh.next);
        unscheduleAllForTarget(element->target);
        element = next;
    }
    ListEntry* entry = nullptr;
    ListEntry* tmp = nullptr;
    // A minimum of -5 leaves updates below -5 running; a minimum of 1 leaves the negative and zero
    // lists alone.
    if (minPriority < 0) {
        DL_FOREACH_SAFE(_updatesNegList, entry, tmp) {
            if (entry->priority >= minPriority) unscheduleUpdate(entry->target);
        }
    }
    if (minPriority <= 0) {
        DL_FOREACH_SAFE(_updates0List, entry, tmp) {
            unscheduleUpdate(entry->target);
        }
    }
    DL_FOREACH_SAFE(_updatesPosList, entry, tmp) {
        if (entry->priority >= minPriority) unscheduleUpdate(entry->target);
    }
}

// ---- pausing --------------------------------------------------------------------------

void Scheduler::pauseTarget(void* target) {
    GE_ASSERT(target != nullptr, "pauseTarget of null");
    // The pause is stored in the target's records, so pausing a target with nothing scheduled has
    // no effect on what it schedules later.
    if (HashTimerEntry* element = findTimerEntry(target)) element->paused = true;
    HashUpdateEntry* update = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, update);
    if (update) update->entry->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    GE_ASSERT(target != nullptr, "resumeTarget of null");
    if (HashTimerEntry* element = findTimerEntry(target)) element->paused = false;
    HashUpdateEntry* update = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, update);
    if (update) update->entry->paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    // When a target has both records, the timer record decides; a target with neither counts as
    // not paused.
    if (HashTimerEntry* element = findTimerEntry(target)) return element->paused;
    HashUpdateEntry* update = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, update);
    return update && update->entry->paused;
}

// ---- the tick -------------------------------------------------------------------------

void Scheduler::runUpdateList(ListEntry* list, float dt) {
    for (ListEntry* entry = list; entry;) {
        // Read before the call; removals wait for the purge, so this link stays valid.
        ListEntry* next = entry->next;
        // Both flags are tested just before the call, so an earlier callback can still stop a
        // later one in the same tick.
        if (!entry->paused && !entry->markedForDeletion) entry->callback(dt);
        entry = next;
    }
}

void Scheduler::runTimersOf(HashTimerEntry* element, float dt) {
    // The count is read again on each pass because callbacks change the array. A timer appended
    // meanwhile can be reached in this tick, but its first update just starts its clock.
    for (element->timerIndex = 0; element->timers && element->timerIndex < element->timers->num;
         ++element->timerIndex) {
        element->currentTimer = static_cast<Timer*>(element->timers->arr[element->timerIndex]);
        element->currentTimerSalvaged = false;
        element->currentTimer->update(dt);
        // Gives back the extra reference, which may delete the timer, so it comes after the last
        // use.
        if (element->currentTimerSalvaged) element->currentTimer->release();
        element->currentTimer = nullptr;
    }
}

void Scheduler::purgeMarkedUpdates(ListEntry* list) {
    ListEntry* entry = nullptr;
    ListEntry* tmp = nullptr;
    // The local list pointer may go stale when the first entry is deleted; the loop continues from
    // tmp, and the real head is corrected through the hash record.
    DL_FOREACH_SAFE(list, entry, tmp) {
        if (entry->markedForDeletion) removeUpdateFromHash(entry);
    }
}

void Scheduler::update(float dt) {
    // From here until the purge is done, unscheduleUpdate marks entries instead of deleting them.
    _updateHashLocked = true;
    if (_timeScale != 1.0f) dt *= _timeScale;

    runUpdateList(_updatesNegList, dt);
    runUpdateList(_updates0List, dt);
    runUpdateList(_updatesPosList, dt);

    for (HashTimerEntry* element = _hashForTimers; element;) {
        _currentTarget = element;
        _currentTargetSalvaged = false;
        // Tested once per target, so a timer that pauses its own target does not hold back that
        // target's remaining timers in this tick.
        if (!element->paused) runTimersOf(element, dt);
        // Read after the timers ran, because a callback may have deleted the record that used to
        // follow.
        auto* next = static_cast<HashTimerEntry*>(element->hh.next);
        // The array is checked as well: a callback may remove all timers and then schedule a new
        // one, and the record must then stay.
        if (_currentTargetSalvaged && (!element->timers || element->timers->num == 0))
            removeHashElement(element);
        element = next;
    }

    purgeMarkedUpdates(_updatesNegList);
    purgeMarkedUpdates(_updates0List);
    purgeMarkedUpdates(_updatesPosList);

    // Reset before the posted functions run, so their removals take effect at once and are not
    // compared with a record that may be deleted.
    _updateHashLocked = false;
    _currentTarget = nullptr;
    runPostedFunctions();
}

// ---- engine-thread queue --------------------------------------------------------------

void Scheduler::performFunctionInEngineThread(const std::function<void()>& fn) {
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(fn);
}

void Scheduler::runPostedFunctions() {
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        // Taking the whole queue keeps the lock short, so posting threads do not wait for the
        // functions to run.
        functions.swap(_functionsToPerform);
        // The swap left an empty vector without capacity, so the reserve is made again.
        _functionsToPerform.reserve(kPerformQueueReserve);
    }
    // Run unlocked, so a function may post further functions (they wait a tick).
    for (const auto& fn : functions) fn();
}

}  // namespace ge2d
