#pragma once
// Scheduler: runs everything that happens over time on the engine thread.
//
// Index:
//   Timer, TimerTargetSelector   one repeating or delayed callback of a target
//   Scheduler                    per-frame updates in three priority lists, timers per
//                                target, and a queue of functions posted from any thread
//
// Targets are opaque pointers and are never retained; the scheduler retains only its
// own timers. Removal during a tick is deferred to the end of the tick so that walks
// never follow a freed link.

#include <climits>
#include <functional>
#include <mutex>
#include <vector>

#include "core/base/Ref.h"

namespace ge2d {

class Scheduler;
struct RefArray;

class Timer : public Ref {
public:
    // Advances the timer by dt and fires it as many times as the time allows.
    void update(float dt);
    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }
    unsigned int getTimesExecuted() const { return _timesExecuted; }
    float getElapsed() const { return _elapsed; }
    // Set by the scheduler when the timer leaves its array; a removed timer stops firing.
    void setAborted() { _aborted = true; }
    bool isAborted() const { return _aborted; }

protected:
    Timer() = default;
    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);

    Scheduler* _scheduler = nullptr;
    float _elapsed = -1.0f;
    bool _runForever = false;
    bool _useDelay = false;
    unsigned int _timesExecuted = 0;
    unsigned int _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;
    bool _aborted = false;

private:
    bool fireOnce(float dt);
};

class TimerTargetSelector : public Timer {
public:
    bool initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target, float seconds,
                          unsigned int repeat, float delay);
    void trigger(float dt) override;
    void cancel() override;

    SEL_SCHEDULE getSelector() const { return _selector; }
    Ref* getTarget() const { return _target; }

private:
    Ref* _target = nullptr;
    SEL_SCHEDULE _selector = nullptr;
};

class Scheduler : public Ref {
public:
    // The action manager's priority: runs before every other per-frame update.
    static constexpr int PRIORITY_SYSTEM = INT_MIN;
    static constexpr unsigned int kRepeatForever = UINT_MAX - 1;

    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float timeScale) { _timeScale = timeScale; }

    // One tick: per-frame updates, timers, deferred removals, then the posted functions.
    void update(float dt);

    // Registers target->update(dt) as the target's per-frame callback.
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused) {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    void schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority,
                          bool paused);
    void unscheduleUpdate(void* target);

    // repeat counts firings after the first; delay postpones the first firing.
    void scheduleSelector(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat,
                          float delay, bool paused);
    void scheduleSelectorForever(SEL_SCHEDULE selector, Ref* target, float interval, bool paused);
    void unscheduleSelector(SEL_SCHEDULE selector, Ref* target);
    bool isScheduled(SEL_SCHEDULE selector, Ref* target) const;
    bool isUpdateScheduled(void* target) const;

    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    void unscheduleAllWithMinPriority(int minPriority);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Thread-safe: fn runs on the engine thread at the end of the next tick.
    void performFunctionInEngineThread(const std::function<void()>& fn);

private:
    struct ListEntry;
    struct HashUpdateEntry;
    struct HashTimerEntry;

    void appendIn(ListEntry** list, const std::function<void(float)>& callback, void* target, bool paused);
    void priorityIn(ListEntry** list, const std::function<void(float)>& callback, void* target, int priority,
                    bool paused);
    void removeUpdateFromHash(ListEntry* entry);
    HashTimerEntry* findTimerEntry(const void* target) const;
    HashTimerEntry* obtainTimerEntry(Ref* target, bool paused);
    void removeHashElement(HashTimerEntry* element);
    void salvageCurrentTimer(HashTimerEntry* element);
    void runTimersOf(HashTimerEntry* element, float dt);
    void runUpdateList(ListEntry* list, float dt);
    void purgeMarkedUpdates(ListEntry* list);
    void runPostedFunctions();

    float _timeScale = 1.0f;
    ListEntry* _updatesNegList = nullptr;
    ListEntry* _updates0List = nullptr;
    ListEntry* _updatesPosList = nullptr;
    HashUpdateEntry* _hashForUpdates = nullptr;
    HashTimerEntry* _hashForTimers = nullptr;
    HashTimerEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateHashLocked = false;
    std::vector<std::function<void()>> _functionsToPerform;
    std::mutex _performMutex;
};

}  // namespace ge2d
