/*
 * Intersects the line through the unprojected near and far points with the rectangle's plane,
 * working in the node's space so that the final test is a plain 2D one.
 */
#include "scene/HitTest.h"

#include "scene/Camera.h"

namespace ge2d {

bool isScreenPointInRect(const Vec2& point, const Camera* camera, const Mat4& worldToLocal, const Rect& rect,
                         Vec3* hitPoint) {
    if (!camera || rect.size.width <= 0.0f || rect.size.height <= 0.0f) return false;

    Vec3 nearPoint = camera->unprojectGL(Vec3(point.x, point.y, -1.0f));
    Vec3 farPoint = camera->unprojectGL(Vec3(point.x, point.y, 1.0f));
    worldToLocal.transformPoint(&nearPoint);
    worldToLocal.transformPoint(&farPoint);

    const Vec3 a(rect.origin.x, rect.origin.y, 0.0f);
    const Vec3 b(rect.origin.x + rect.size.width, rect.origin.y, 0.0f);
    const Vec3 c(rect.origin.x, rect.origin.y + rect.size.height, 0.0f);
    Vec3 normal;
    Vec3::cross(b - a, c - a, &normal);
    const Vec3 along = farPoint - nearPoint;
    const float facing = Vec3::dot(normal, along);
    if (facing == 0.0f) return false;
    // The fraction of the way from near to far: z = 10 and z = -10 give t = 0.5. The normal's
    // length, the rectangle's area, cancels out.
    const float t = (Vec3::dot(normal, a) - Vec3::dot(normal, nearPoint)) / facing;
    const Vec3 hit = nearPoint + along * t;
    if (hitPoint) *hitPoint = hit;
    return rect.containsPoint(Vec2(hit.x, hit.y));
}

}  // namespace ge2d
