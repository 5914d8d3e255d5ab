#pragma once
// The SDK's one clock: wall time in seconds since 1970, with a fraction. Timers, counter
// times and advert play times all read it, so tests step it instead of waiting.

#include <atomic>

class WQClock {
public:
    virtual ~WQClock() = default;
    virtual double now() const = 0;
};

class WQSystemClock : public WQClock {
public:
    double now() const override;
};

// A clock that moves only when told to. Safe to read from any thread.
class WQManualClock : public WQClock {
public:
    explicit WQManualClock(double start = 1700000000.0) : _now(start) {}
    double now() const override { return _now.load(); }
    void set(double seconds) { _now.store(seconds); }
    void advance(double seconds) { _now.store(_now.load() + seconds); }

private:
    std::atomic<double> _now;
};
