#include "scene/events/Touch.h"

#include "scene/SceneServices.h"

namespace ge2d {

namespace {
// Without a host there is no view to map from: points stay as they are.
Vec2 toGL(const Vec2& point) {
    const SceneHost* host = sceneServices().host;
    return host ? host->convertToGL(point) : point;
}
}  // namespace

void Touch::setTouchInfo(int id, float x, float y) {
    _id = id;
    _prevPoint = _point;
    _point = Vec2(x, y);
    if (!_startPointCaptured) {
        _startPoint = _point;
        _prevPoint = _point;
        _startPointCaptured = true;
    }
}

Vec2 Touch::getLocation() const {
    return toGL(_point);
}

Vec2 Touch::getPreviousLocation() const {
    return toGL(_prevPoint);
}

Vec2 Touch::getStartLocation() const {
    return toGL(_startPoint);
}

}  // namespace ge2d
