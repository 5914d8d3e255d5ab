#pragma once
// Touch: one finger, as the GL view tracks it. Points are in view coordinates (design units,
// y down); getLocation and getPreviousLocation give GL coordinates (y up).

#include "core/base/Ref.h"
#include "core/math/Vec2.h"

namespace ge2d {

class Touch : public Ref {
public:
    Touch() = default;

    // The first call also captures the start point, so start, previous and current agree.
    void setTouchInfo(int id, float x, float y);

    int getID() const { return _id; }
    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }

    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    // Current minus previous location, in GL coordinates.
    Vec2 getDelta() const { return getLocation() - getPreviousLocation(); }

private:
    int _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
};

}  // namespace ge2d
