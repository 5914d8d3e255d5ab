#pragma once
// GEAccelerometerDispatcher: turns accelerometer samples into EventAcceleration events for
// the director's dispatcher. This platform has no motion sensor of its own; samples come
// from whoever feeds them (the headless input script's "accel" command) while enabled.

#include "scene/events/EventAcceleration.h"

namespace ge2d {

class GEAccelerometerDispatcher {
public:
    // Interface orientations, as the phone numbers them.
    enum Orientation { PORTRAIT = 1, PORTRAIT_UPSIDE_DOWN = 2, LANDSCAPE_RIGHT = 3, LANDSCAPE_LEFT = 4 };

    static GEAccelerometerDispatcher* sharedAccelerometerDispatcher();

    void setAccelerometerEnabled(bool enabled) { _enabled = enabled; }
    bool isAccelerometerEnabled() const { return _enabled; }
    void setAccelerometerInterval(double seconds) { _interval = seconds; }
    double getAccelerometerInterval() const { return _interval; }
    // The desktop window is always upright; tests turn it.
    void setInterfaceOrientation(int orientation) { _orientation = orientation; }

    // One sample: copied, its x and y turned with the interface orientation, dispatched.
    void accelerometer(double x, double y, double z, double timestamp);
    const Acceleration& getLastSample() const { return _acceleration; }

    // The sample's axes as the upright interface sees them; an unknown orientation is logged
    // and keeps the axes.
    static void remapForOrientation(int orientation, double* x, double* y);

private:
    GEAccelerometerDispatcher();

    Acceleration _acceleration;
    double _interval;
    int _orientation = PORTRAIT;
    bool _enabled = false;
};

}  // namespace ge2d
