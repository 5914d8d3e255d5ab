#pragma once
// GEDirectorCaller: the engine's heartbeat. It owns one display link on the current run loop
// and, each time the link fires, makes the GL view's context current and runs one pass of
// the director's main loop. One shared driver per process.

#include <memory>

namespace ge2d {

namespace platform {
class DisplayLink;
}

class GEDirectorCaller {
public:
    // The shared driver, made on first use with an interval of 1.
    static GEDirectorCaller* sharedDirectorCaller();
    // Stops the shared driver's display link and ends the driver; the next
    // sharedDirectorCaller makes a fresh one.
    static void destroy();

    // Replaces any display link with a new one firing every `interval` refreshes.
    void startMainLoop();
    void stopMainLoop();
    // interval = trunc(seconds x 60); then as startMainLoop.
    void setAnimationInterval(double seconds);
    // The display link's action: one pass of the director's main loop.
    void doCaller(platform::DisplayLink* sender);

    int getInterval() const { return _interval; }
    void setInterval(int interval) { _interval = interval; }
    bool isRunning() const { return _displayLink != nullptr; }

    ~GEDirectorCaller();

private:
    GEDirectorCaller() = default;

    // Scheduled on the run loop, which keeps it alive; the driver only points to it.
    platform::DisplayLink* _displayLink = nullptr;
    int _interval = 1;
};

}  // namespace ge2d
