#pragma once
// The engine thread's run loop and its display links: the stand-in for the phone's main run
// loop and screen-refresh timer.
//
// One pass of the loop is one screen refresh (1/60 s): first the sources run in their order
// (input, then view layout), then every display link that is due fires, then the sources of
// order kAfterDisplayLinks and above (sound, which must follow the frame), then the refresh
// count goes up. A display link with frame interval N fires on every N-th refresh from the
// one after it was added (an interval below 1 counts as 1).
//
// Two clocks: REAL paces refreshes at 60 a second against the monotonic clock (windows);
// VIRTUAL runs refreshes back to back and its time is exactly refreshes / 60 s (headless),
// so the same input gives the same frames on every machine.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ge2d::platform {

class RunLoop;

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Callback = std::function<void(DisplayLink* sender)>;

    static std::shared_ptr<DisplayLink> create(Callback callback);

    void setFrameInterval(int interval) { _frameInterval = interval; }
    int getFrameInterval() const { return _frameInterval; }
    // Schedules the link; the run loop keeps it alive until invalidate.
    void addToRunLoop(RunLoop* loop);
    // Removes it from its run loop; it never fires again.
    void invalidate();
    bool isValid() const { return _valid; }

    explicit DisplayLink(Callback callback) : _callback(std::move(callback)) {}

private:
    friend class RunLoop;
    // Called once a refresh by the loop; fires when due.
    void refresh();

    Callback _callback;
    RunLoop* _loop = nullptr;
    int _frameInterval = 1;
    int _refreshesToWait = 0;
    bool _valid = true;
};

class RunLoopSource {
public:
    virtual ~RunLoopSource() = default;
    virtual void perform(RunLoop& loop) = 0;
};

class RunLoop {
public:
    enum class Clock { REAL, VIRTUAL };
    // Sources of this order or above run after the display links of the pass.
    static constexpr int kAfterDisplayLinks = 1000;

    // The loop of the engine thread.
    static RunLoop* current();

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void setClock(Clock clock);
    Clock getClock() const { return _clock; }
    // Seconds: refreshes / 60 on the virtual clock, the monotonic clock on the real one.
    double now() const;
    uint64_t getRefreshCount() const { return _refreshes; }

    // Sources run each pass in ascending order (equal orders in the order added). Not owned.
    void addSource(RunLoopSource* source, int order);
    void removeSource(RunLoopSource* source);
    size_t getDisplayLinkCount() const { return _links.size(); }

    // One refresh.
    void runOnce();
    // Refreshes until stop; on the real clock each waits for its turn.
    void run();
    void stop() { _stopped = true; }
    bool isStopped() const { return _stopped; }
    // Refresh 0 again: a run starts its virtual time at 0.
    void restartClock();
    // Back to a fresh loop: no sources, no links, refresh 0, virtual clock off.
    void reset();

private:
    friend class DisplayLink;
    struct SourceEntry {
        RunLoopSource* source;
        int order;
    };

    void addLink(const std::shared_ptr<DisplayLink>& link);
    void removeLink(DisplayLink* link);
    void waitForRefresh();
    void performSources(bool afterLinks);

    std::vector<SourceEntry> _sources;
    std::vector<std::shared_ptr<DisplayLink>> _links;
    Clock _clock = Clock::REAL;
    uint64_t _refreshes = 0;
    double _pacingStart = -1.0;
    uint64_t _pacingBase = 0;
    bool _stopped = false;
};

}  // namespace ge2d::platform
