#pragma once
// Screen-point hit test of a node's rectangle: the touch is turned into a ray through the
// camera and met with the node's plane, so it works for nodes a 3D camera sees at an angle
// as well as for flat 2D scenes.

#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "core/math/Vec2.h"
#include "core/math/Vec3.h"

namespace ge2d {

class Camera;

// `point` is in GL coordinates (origin bottom left); `worldToLocal` takes world space into
// the node's space, where `rect` lies in the z = 0 plane. False for a null camera or a
// rectangle without area (`hitPoint` untouched then), and for a ray parallel to the plane.
// Otherwise the hit is written to `hitPoint` when given, and the answer is whether it lies in
// the rectangle, edges included.
bool isScreenPointInRect(const Vec2& point, const Camera* camera, const Mat4& worldToLocal, const Rect& rect,
                         Vec3* hitPoint);

}  // namespace ge2d
