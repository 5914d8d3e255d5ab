/*
 * Turns the x and y of each motion sample to the interface orientation, keeps the result as the
 * last sample, and dispatches it as an event when there is a director.
 */
#include "platform/GEAccelerometerDispatcher.h"

#include "core/base/Log.h"
#include "director/Director.h"
#include "scene/events/EventDispatcher.h"
#include "platform/PlatformDefaults.h"

namespace ge2d {

GEAccelerometerDispatcher* GEAccelerometerDispatcher::sharedAccelerometerDispatcher() {
    static GEAccelerometerDispatcher dispatcher;
    return &dispatcher;
}

GEAccelerometerDispatcher::GEAccelerometerDispatcher() : _interval(platform::kAccelerometerInterval) {}

void GEAccelerometerDispatcher::remapForOrientation(int orientation, double* x, double* y) {
    // Both values are read before either is written, since the landscape cases swap the axes:
    // LANDSCAPE_RIGHT turns (1, 0) into (0, 1).
    double ox = *x, oy = *y;
    switch (orientation) {
        case PORTRAIT:
            break;
        case PORTRAIT_UPSIDE_DOWN:  // a half turn
            *x = -ox;
            *y = -oy;
            break;
        case LANDSCAPE_RIGHT:
            *x = -oy;
            *y = ox;
            break;
        case LANDSCAPE_LEFT:
            *x = oy;
            *y = -ox;
            break;
        default:
            logMessage("PLATFORM: unknown interface orientation %d; accelerometer axes left as they are",
                       orientation);
            break;
    }
}

void GEAccelerometerDispatcher::accelerometer(double x, double y, double z, double timestamp) {
    _acceleration.x = x;
    _acceleration.y = y;
    _acceleration.z = z;
    _acceleration.timestamp = timestamp;
    remapForOrientation(_orientation, &_acceleration.x, &_acceleration.y);
    // The turned sample is already stored, so getLastSample has it even without a director.
    if (!Director::hasInstance()) return;
    // The event lives on the stack, so listeners must not keep its address after the dispatch.
    EventAcceleration event(_acceleration);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

}  // namespace ge2d
