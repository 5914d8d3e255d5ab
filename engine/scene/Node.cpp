// Index:
//   creation, destruction, description
//   transform inputs (setters)
//   transforms: local matrix, ancestors, world, conversions, bounding box
//   children: adding, finding, enumerating, removing, ordering
//   identity, user data, GL program state
//   lifecycle and visiting
//   services, actions, updates, components
//   colour and opacity cascading, camera mask

#include "scene/Node.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <regex>
#include <unordered_map>

#include "core/base/Prefetch.h"
#include "core/base/Scheduler.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/Touch.h"
#include "core/math/MathUtil.h"
#include "scene/Camera.h"
#include "scene/Component.h"
#include "scene/Scene.h"

#include "scene/actions/ActionManager.h"
#include "renderer/GLProgramState.h"
#include "renderer/RenderServices.h"
#include "scene/SceneServices.h"

namespace ge2d {

// Implements the scene tree node: it keeps position, rotation, scale and skew, a list of children,
// and the displayed colour and opacity that cascade down. Setters store a value and mark the
// transform dirty; the local matrix and its inverse are rebuilt when next asked for. A visit
// merges the parent's dirty flags with the node's own, refreshes the cached model-view matrix,
// sorts the children and walks them around the node's own draw. Adding or removing a child under a
// running node also runs its enter or exit callbacks. Siblings with equal z are ordered by arrival
// number, taken from this counter, which all nodes share.
int Node::s_globalOrderOfArrival = 1;

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// An absolute tolerance, so it matters mainly near zero. Neighbouring floats from 1 up are at
// least this far apart and the tests use a strict less-than, so sizes such as 100 by 50 count as
// equal when they are identical.
constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr float kSingularDeterminant = 2e-37f;
constexpr size_t kInitialChildCapacity = 4;

bool fuzzyEqual(const Vec2& a, const Vec2& b) {
    return std::fabs(a.x - b.x) < kFloatEpsilon && std::fabs(a.y - b.y) < kFloatEpsilon;
}

bool fuzzyEqual(const Size& a, const Size& b) {
    return std::fabs(a.width - b.width) < kFloatEpsilon && std::fabs(a.height - b.height) < kFloatEpsilon;
}

uint64_t hashName(const std::string& name) {
    return static_cast<uint64_t>(std::hash<std::string>()(name));
}

// The point enters with z 0 and w 1, so the matrix's translation applies to it; the resulting z is
// dropped.
Vec2 transformPoint(const Mat4& m, const Vec2& p) {
    Vec3 out;
    m.transformVector(p.x, p.y, 0.0f, 1.0f, &out);
    return Vec2(out.x, out.y);
}

// Scales a 0..255 component by a parent's, rounding down: 200 under 100 gives 20000 / 255 = 78.4,
// stored as 78. A parent value of 255 returns the value unchanged, which is why 255 and white
// serve as the neutral parent in the cascades. The product is taken as int because it can reach
// 65025, far past a byte.
uint8_t scaleByte(uint8_t value, uint8_t parent) {
    return static_cast<uint8_t>(static_cast<double>(static_cast<int>(value) * static_cast<int>(parent)) /
                                255.0);
}
}  // namespace

// Sibling order for drawing: lower z first, and at equal z the earlier arrival first.
// addChildInternal uses it to tell whether an append has broken the order; sortNodesByOrder
// applies the same rule straight on the fields.
bool nodeOrderLess(const Node* a, const Node* b) {
    const int za = a->getLocalZOrder(), zb = b->getLocalZOrder();
    return za < zb || (za == zb && a->getOrderOfArrival() < b->getOrderOfArrival());
}

// A frame adds a few children (bullets, sparks) behind siblings of a higher z and leaves the
// rest where it was: an insertion sort moves only those few.
void sortNodesByOrder(Vector<Node*>& nodes) {
    const auto less = [](const Node* a, const Node* b) {
        return a->_localZOrder < b->_localZOrder ||
               (a->_localZOrder == b->_localZOrder && a->_orderOfArrival < b->_orderOfArrival);
    };
    const auto first = nodes.begin(), last = nodes.end();
    for (auto i = first; i != last; ++i) {
        // A node that is not less than its left neighbour is already in place, so a list in order
        // costs one comparison per node and no moves. With z values 0, 5, 5, 1 only the last node
        // goes on to the search, which puts it at index 1.
        if (i == first || !less(*i, *(i - 1))) continue;
        Node* node = *i;
        // After every equal key: the sort keeps their present order.
        const auto at = std::upper_bound(first, i, node, less);
        // Shifts the nodes between the insertion point and i one place right, overwriting slot i.
        // The pointer was copied into node beforehand, so it can then be written into the gap.
        std::move_backward(at, i, i + 1);
        *at = node;
    }
}

// --- creation, destruction, description ---------------------------------------------------

Node::Node() : _matrixStack(&renderServices().matrices) {
    // The scheduler, action manager and event dispatcher are shared services. The node holds a
    // reference to each until it is destroyed or given another one, so they outlive its last use
    // of them.
    const SceneServices& services = sceneServices();
    _scheduler = services.scheduler;
    _actionManager = services.actionManager;
    _eventDispatcher = services.eventDispatcher;
    GE_SAFE_RETAIN(_scheduler);
    GE_SAFE_RETAIN(_actionManager);
    GE_SAFE_RETAIN(_eventDispatcher);
}

// Returns an autoreleased node, so a caller that wants to keep it must retain it or add it to a
// parent. A failed allocation or a failed init gives null; deleting a null pointer does nothing,
// so both failures share one exit.
Node* Node::create() {
    Node* node = new (std::nothrow) Node();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

Node::~Node() {
    GE_SAFE_RELEASE(_userObject);
    GE_SAFE_RELEASE(_glProgramState);
    // Children that something else still retains outlive this node. Their parent pointer is not a
    // counted reference, so it must be cleared here or it would dangle.
    for (Node* child : _children) child->_parent = nullptr;
    removeAllComponents();
    delete _componentContainer;
    _componentContainer = nullptr;
    // Actions, scheduled callbacks and listeners are registered under this node's address, so each
    // service has to drop them before the node gives up its reference to that service.
    stopAllActions();
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    GE_SAFE_RELEASE(_actionManager);
    GE_SAFE_RELEASE(_scheduler);
    if (_eventDispatcher) _eventDispatcher->removeListenersForNode(this);
    GE_SAFE_RELEASE(_eventDispatcher);
}

std::string Node::getDescription() const {
    return "<Node | Tag = " + std::to_string(_tag);
}

// --- transform inputs ---------------------------------------------------------------------

void Node::setScaleX(float scaleX) {
    if (_scaleX == scaleX) return;
    _scaleX = scaleX;
    markTransformDirty();
}

void Node::setScaleY(float scaleY) {
    if (_scaleY == scaleY) return;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setScaleZ(float scaleZ) {
    if (_scaleZ == scaleZ) return;
    _scaleZ = scaleZ;
    markTransformDirty();
}

// The early return needs all three axes to match, since setScaleX, setScaleY and setScaleZ can
// have set them apart. Returning early also spares the matrix rebuild and the redraw flags passed
// down the subtree.
void Node::setScale(float scale) {
    if (_scaleX == scale && _scaleY == scale && _scaleZ == scale) return;
    _scaleX = _scaleY = _scaleZ = scale;
    markTransformDirty();
}

void Node::setScaleXY(float scaleX, float scaleY) {
    if (_scaleX == scaleX && _scaleY == scaleY) return;
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setPosition(const Vec2& position) {
    setPositionXY(position.x, position.y);
}

// An explicit position ends normalized positioning; otherwise the next change of the parent's size
// would overwrite it in processParentFlags. The X-only and Y-only setters come through here and so
// have the same effect.
void Node::setPositionXY(float x, float y) {
    if (_position.x == x && _position.y == y) return;
    _position.set(x, y);
    markTransformDirty();
    _usingNormalizedPosition = false;
}

void Node::getPositionXY(float* x, float* y) const {
    *x = _position.x;
    *y = _position.y;
}

void Node::setPositionX(float x) {
    setPositionXY(x, _position.y);
}

void Node::setPositionY(float y) {
    setPositionXY(_position.x, y);
}

void Node::setPositionZ(float positionZ) {
    if (_positionZ == positionZ) return;
    _positionZ = positionZ;
    markTransformDirty();
}

void Node::setPosition3D(const Vec3& position) {
    setPositionZ(position.z);
    setPositionXY(position.x, position.y);
}

// Stores fractions of the parent's size and leaves the actual position alone. processParentFlags
// turns them into points during a visit, when the parent's size is known, so getPositionXY gives
// the old value until then.
void Node::setNormalizedPosition(const Vec2& position) {
    if (fuzzyEqual(_normalizedPosition, position)) return;
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    _normalizedPositionDirty = true;
    markTransformDirty();
}

void Node::setSkewX(float skewX) {
    if (_skewX == skewX) return;
    _skewX = skewX;
    markTransformDirty();
}

void Node::setSkewY(float skewY) {
    if (_skewY == skewY) return;
    _skewY = skewY;
    markTransformDirty();
}

void Node::setRotation(float rotation) {
    if (_rotationZ_X == rotation) return;
    _rotationZ_X = _rotationZ_Y = rotation;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewX(float rotationX) {
    if (_rotationZ_X == rotationX) return;
    _rotationZ_X = rotationX;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewY(float rotationY) {
    if (_rotationZ_Y == rotationY) return;
    _rotationZ_Y = rotationY;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotation3D(const Vec3& rotation) {
    if (_rotationX == rotation.x && _rotationY == rotation.y && _rotationZ_X == rotation.z) return;
    markTransformDirty();
    _rotationX = rotation.x;
    _rotationY = rotation.y;
    _rotationZ_X = _rotationZ_Y = rotation.z;
    updateRotationQuat();
}

// The Euler angles are derived from the quaternion here, so both descriptions of the rotation
// agree. The matrix is built from the quaternion; the angles serve the getters and the rotation
// skew test.
void Node::setRotationQuat(const Quaternion& quat) {
    _rotationQuat = quat;
    updateRotation3D();
    markTransformDirty();
}

// A Z rotation goes into the quaternion only when it is a plain rotation; a rotation skew
// (different X and Y angles) is applied in the local transform instead.
void Node::updateRotationQuat() {
    const float halfRadX = _rotationX * 0.5f * kDegreesToRadians;
    const float halfRadY = _rotationY * 0.5f * kDegreesToRadians;
    // Z is negated because positive degrees turn clockwise with y pointing up, while a positive
    // quaternion angle turns counter-clockwise. A rotation of 90 with no X or Y part gives a half
    // angle of -45 degrees, hence z = -0.707 and w = 0.707. A skewed pair contributes 0 here.
    const float halfRadZ = _rotationZ_X == _rotationZ_Y ? -_rotationZ_X * 0.5f * kDegreesToRadians : 0.0f;
    const float sx = std::sin(halfRadX), cx = std::cos(halfRadX);
    const float sy = std::sin(halfRadY), cy = std::cos(halfRadY);
    const float sz = std::sin(halfRadZ), cz = std::cos(halfRadZ);
    _rotationQuat.x = sx * cy * cz - cx * sy * sz;
    _rotationQuat.y = cx * sy * cz + sx * cy * sz;
    _rotationQuat.z = cx * cy * sz - sx * sy * cz;
    _rotationQuat.w = cx * cy * cz + sx * sy * sz;
}

// The reverse of updateRotationQuat: z = -0.707 and w = 0.707 give atan2(-1, 0), which is -90, and
// the negation returns 90. Both Z angles receive the same value, so setting a quaternion replaces
// any rotation skew.
void Node::updateRotation3D() {
    const float x = _rotationQuat.x, y = _rotationQuat.y, z = _rotationQuat.z, w = _rotationQuat.w;
    _rotationX = std::atan2(2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)) * kRadiansToDegrees;
    // Rounding can push this sine slightly beyond 1 in size, where asin would return NaN and spoil
    // the Y angle.
    const float sy = std::clamp(2.0f * (y * w - x * z), -1.0f, 1.0f);
    _rotationY = std::asin(sy) * kRadiansToDegrees;
    _rotationZ_X = _rotationZ_Y =
        -std::atan2(2.0f * (x * y + z * w), 1.0f - 2.0f * (y * y + z * z)) * kRadiansToDegrees;
}

void Node::setAnchorPoint(const Vec2& point) {
    if (fuzzyEqual(point, _anchorPoint)) return;
    _anchorPoint = point;
    // The anchor in points is cached from the size and the fraction, so both this method and
    // setContentSize must refresh it. An anchor of (0.5, 0.5) on a 200 by 100 node is (100, 50).
    _anchorPointInPoints.set(_contentSize.width * point.x, _contentSize.height * point.y);
    markTransformDirty();
}

void Node::setContentSize(const Size& size) {
    if (fuzzyEqual(size, _contentSize)) return;
    _contentSize = size;
    _anchorPointInPoints.set(size.width * _anchorPoint.x, size.height * _anchorPoint.y);
    // The next visit hands this to the children as FLAGS_CONTENT_SIZE_DIRTY, which makes those
    // with a normalized position work out their place again.
    _contentSizeDirty = true;
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == _ignoreAnchorPointForPosition) return;
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setVisible(bool visible) {
    if (visible == _visible) return;
    _visible = visible;
    // A hidden node returns from visit before looking at its parent's flags, so it may have missed
    // moves of its ancestors. Marking it dirty when shown makes the next visit rebuild the
    // model-view matrix for it and its subtree.
    if (_visible) markTransformDirty();
}

// Changes the back pointer alone, without touching either child list or any reference count.
// addChildInternal and detachChild pair it with the list change. The mark is needed because the
// cached model-view matrix was built from the former parent.
void Node::setParent(Node* parent) {
    _parent = parent;
    markTransformDirty();
}

// --- transforms ---------------------------------------------------------------------------

namespace {

// A transform that stays in the xy plane: its first two columns have no z or w and its third
// column is the unit z axis.
bool isPlanar(const float* c) {
    return c[2] == 0.0f && c[3] == 0.0f && c[6] == 0.0f && c[7] == 0.0f && c[8] == 0.0f && c[9] == 0.0f &&
           c[10] == 1.0f && c[11] == 0.0f;
}

}  // namespace

// Rebuilds the local matrix so that the anchor point lands on the position. For position (100,
// 50), an anchor of (20, 10) points and scale 2, the scaled anchor is (40, 20) and the node's
// origin goes to (60, 30); the anchor then maps to 60 + 2 * 20 = 100 and 30 + 2 * 10 = 50. It is
// const because it fills a cache.
void Node::computeNodeToParentTransform() const {
    float x = _position.x, y = _position.y;
    const float z = _positionZ;
    // Here the position means the unscaled bottom-left corner, so the anchor offset is added back.
    // At scale 1 it cancels the subtraction below; at other scales the node still grows about its
    // anchor.
    if (_ignoreAnchorPointForPosition) {
        x += _anchorPointInPoints.x;
        y += _anchorPointInPoints.y;
    }
    const bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;
    const Vec2 anchor(_anchorPointInPoints.x * _scaleX, _anchorPointInPoints.y * _scaleY);
    // With skew the anchor is not subtracted here: computeRotatedTransform takes it off after the
    // skew matrix is in, using the finished columns.
    if (!needsSkew && !_anchorPointInPoints.isZero()) {
        x -= anchor.x;
        y -= anchor.y;
    }

    // Remembered beside the matrix so that processParentFlags can pick the cheapest multiply. It
    // must describe the matrix now in _transform, which is why setNodeToParentTransform resets it.
    _transformIsScaleTranslate = !needsSkew && hasNoRotation();
    if (_transformIsScaleTranslate) {
        setScaleTranslation(x + anchor.x, y + anchor.y, z, anchor);
    } else {
        computeRotatedTransform(x, y, z, anchor, needsSkew);
    }
    _transformDirty = false;
}

// Builds the matrix in the order translation, rotation, anchor offset, scale, skew. The scale
// comes after the anchor offset, so that offset is passed in already scaled. The node turns about
// its anchor because the offset is applied inside the rotation.
void Node::computeRotatedTransform(float x, float y, float z, const Vec2& anchor, bool needsSkew) const {
    Mat4& m = _transform;
    Mat4::createRotation(_rotationQuat, &m);
    if (_rotationZ_X != _rotationZ_Y) {
        // Rotation skew: the X and Y axes turn by different angles.
        const float radX = _rotationZ_X * kDegreesToRadians, radY = _rotationZ_Y * kDegreesToRadians;
        const float cx = std::cos(radX), sx = std::sin(-radX);
        const float cy = std::cos(radY), sy = std::sin(-radY);
        // Combines the top two rows of the three axis columns, four floats apart. Both old values
        // are read first because the second row needs the row 0 value that the first assignment
        // replaces. The fourth column can be left out, as the translation has not been multiplied
        // in yet.
        for (int k = 0; k < 3; ++k) {
            const float row0 = m.m[4 * k], row1 = m.m[4 * k + 1];
            m.m[4 * k] = cy * row0 - sx * row1;
            m.m[4 * k + 1] = sy * row0 + cx * row1;
        }
    }
    Mat4 translation;
    Mat4::createTranslation(x + anchor.x, y + anchor.y, z, &translation);
    Mat4::multiply(translation, m, &m);
    m.translate(-anchor.x, -anchor.y, 0.0f);

    // Scaling a column in place equals multiplying by a scale matrix on the right, without a full
    // product. The fourth entry of each column is 0 in a rotation with translation, so it needs no
    // scaling.
    if (_scaleX != 1.0f) {
        m.m[0] *= _scaleX, m.m[1] *= _scaleX, m.m[2] *= _scaleX;
    }
    if (_scaleY != 1.0f) {
        m.m[4] *= _scaleY, m.m[5] *= _scaleY, m.m[6] *= _scaleY;
    }
    if (_scaleZ != 1.0f) {
        m.m[8] *= _scaleZ, m.m[9] *= _scaleZ, m.m[10] *= _scaleZ;
    }

    if (needsSkew) {
        // Column order: the tangent of skew Y adds x to y, and the tangent of skew X adds y to x.
        // A skew X of 45 degrees has tangent 1, so the point (0, 10) moves to (10, 10).
        const float skew[] = {1.0f,
                              std::tan(_skewY * kDegreesToRadians),
                              0.0f,
                              0.0f,
                              std::tan(_skewX * kDegreesToRadians),
                              1.0f,
                              0.0f,
                              0.0f,
                              0.0f,
                              0.0f,
                              1.0f,
                              0.0f,
                              0.0f,
                              0.0f,
                              0.0f,
                              1.0f};
        m.multiply(Mat4(skew));
        // The anchor correction uses the unscaled anchor: the columns already carry the scale.
        const float ax = _anchorPointInPoints.x, ay = _anchorPointInPoints.y;
        if (ax != 0.0f || ay != 0.0f) {
            m.m[12] += -m.m[0] * ax - m.m[4] * ay;
            m.m[13] += -m.m[1] * ax - m.m[5] * ay;
        }
    }
}

// The two Z angles must be compared as well as the quaternion: updateRotationQuat leaves a
// rotation skew out, so a skewed node can hold the identity quaternion and still need the general
// path.
bool Node::hasNoRotation() const {
    return _rotationZ_X == _rotationZ_Y && _rotationQuat.x == 0.0f && _rotationQuat.y == 0.0f &&
           _rotationQuat.z == 0.0f && _rotationQuat.w == 1.0f;
}

// The general path's result when the rotation is the identity: translate by (tx, ty, tz), move
// back by the scaled anchor, scale. The translation keeps the same two roundings, so both
// paths give the same matrix.
void Node::setScaleTranslation(float tx, float ty, float tz, const Vec2& anchor) const {
    float* m = _transform.m;
    std::fill(m, m + 16, 0.0f);
    m[0] = _scaleX;
    m[5] = _scaleY;
    m[10] = _scaleZ;
    m[12] = tx + -anchor.x;
    m[13] = ty + -anchor.y;
    m[14] = tz;
    m[15] = 1.0f;
}

// Returns a reference to the cached matrix, computed on demand. Its contents change when the
// transform is next rebuilt, so a caller that needs the old values later must copy them.
const Mat4& Node::getNodeToParentTransform() const {
    if (_transformDirty) computeNodeToParentTransform();
    return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
    return mat4ToAffineTransform(getNodeToParentTransform());
}

// Installs a matrix directly, leaving position, rotation and scale as they were. It lasts until a
// setter marks the transform dirty, when the matrix is computed from those fields again.
void Node::setNodeToParentTransform(const Mat4& transform) {
    _transform = transform;
    _transformIsScaleTranslate = false;
    _transformDirty = false;
    _transformUpdated = true;
    // The cached inverse belongs to the old matrix.
    _inverseDirty = true;
}

const Mat4& Node::getParentToNodeTransform() const {
    if (_inverseDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const {
    return mat4ToAffineTransform(getParentToNodeTransform());
}

// Multiplies each parent's matrix on the left, so the node's own transform applies first. The walk
// stops before the ancestor, whose own transform is left out, and the result is in the ancestor's
// space. If the ancestor is null or not met on the way up, it runs to the root, which is how the
// world transform is obtained.
Mat4 Node::getNodeToAncestorTransform(Node* ancestor) const {
    Mat4 t = getNodeToParentTransform();
    for (const Node* p = _parent; p != nullptr && p != ancestor; p = p->getParent()) {
        Mat4::multiply(p->getNodeToParentTransform(), t, &t);
    }
    return t;
}

AffineTransform Node::getNodeToAncestorAffineTransform(Node* ancestor) const {
    AffineTransform t = getNodeToParentAffineTransform();
    for (const Node* p = _parent; p != nullptr && p != ancestor; p = p->getParent()) {
        t = affineTransformConcat(t, p->getNodeToParentAffineTransform());
    }
    return t;
}

Mat4 Node::getNodeToWorldTransform() const {
    return getNodeToAncestorTransform(nullptr);
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
    return getNodeToAncestorAffineTransform(nullptr);
}

Mat4 Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getWorldToNodeAffineTransform() const {
    const AffineTransform world = getNodeToWorldAffineTransform();
    // A zero scale (the middle of a scale action) has no inverse: answer as the matrix path
    // does, with the transform itself, instead of dividing by zero.
    if (std::fabs(world.a * world.d - world.b * world.c) <= kSingularDeterminant) return world;
    return affineTransformInvert(world);
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return transformPoint(getWorldToNodeTransform(), worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return transformPoint(getNodeToWorldTransform(), nodePoint);
}

// The AR variants measure from the anchor point instead of the node's origin. With an anchor of
// (20, 10) points, the node-space point (30, 10) becomes (10, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(Touch* touch) const {
    return convertToNodeSpace(touch->getLocation());
}

Vec2 Node::convertTouchToNodeSpaceAR(Touch* touch) const {
    return convertTouchToNodeSpace(touch) - _anchorPointInPoints;
}

// The result is in the parent's space and aligned to its axes, so a rotated node gets the larger
// rectangle that encloses its four corners. Children are not counted.
Rect Node::getBoundingBox() const {
    Rect rect(0.0f, 0.0f, _contentSize.width, _contentSize.height);
    return rectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

// Returns the flags to hand to the children: what the parent passed plus what changed on this
// node. Flags accumulate downwards, so one moved ancestor makes the whole visited subtree rebuild
// its model-view matrices, while an unchanged branch keeps its cached ones.
uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags) {
    if (_usingNormalizedPosition && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || _normalizedPositionDirty)) {
        // Without a parent there is no size to take the fractions of: keep the request
        // pending until the node has one.
        if (_parent) {
            const Size& s = _parent->getContentSize();
            // Fractions (0.5, 0.25) in a 200 by 100 parent give the position (100, 25). The field
            // is written directly because setPositionXY would switch normalized positioning off.
            // This has to come before the flags are gathered below, so that the move counts in the
            // same visit.
            _position.set(_normalizedPosition.x * s.width, _normalizedPosition.y * s.height);
            markTransformDirty();
            _normalizedPositionDirty = false;
        }
    }
    uint32_t flags = parentFlags;
    if (_transformUpdated) flags |= FLAGS_TRANSFORM_DIRTY;
    if (_contentSizeDirty) flags |= FLAGS_CONTENT_SIZE_DIRTY;
    if (flags & FLAGS_DIRTY_MASK) {
        // The cheapest multiply the local transform allows; all give the full product's values.
        const Mat4& local = getNodeToParentTransform();
        if (_transformIsScaleTranslate)
            matrixMultiplyScaleTranslate(parentTransform.m, local.m, _modelViewTransform.m);
        else if (isPlanar(local.m))
            matrixMultiplyPlanar(parentTransform.m, local.m, _modelViewTransform.m);
        else
            Mat4::multiply(parentTransform, local, &_modelViewTransform);
    }
    // Cleared after being merged into the returned flags, so each change is passed down once.
    // Clearing them earlier would leave the children with stale matrices.
    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

// --- children -------------------------------------------------------------------------------

bool Node::canAdopt(const Node* child) const {
    const char* reason = nullptr;
    if (!child) {
        reason = "null child";
    } else if (child == this) {
        reason = "a node cannot be its own child";
    } else if (child->_parent) {
        reason = "the child already has a parent";
    } else {
        // A child that already has a parent was refused above, so what this walk can still find is
        // the parentless root of this node's own tree. Adding it would close a loop and make the
        // recursive walks endless.
        for (const Node* p = _parent; p; p = p->_parent) {
            if (p == child) {
                reason = "the child is an ancestor of this node";
                break;
            }
        }
    }
    if (reason) logMessage("NODE: addChild refused (%s)", reason);
    return reason == nullptr;
}

void Node::addChild(Node* child) {
    if (!canAdopt(child)) return;
    // The current name is handed back in because the shared helper sets either a tag or a name;
    // this way a plain add leaves both unchanged. The z order is kept in the same manner.
    addChildInternal(child, child->_localZOrder, INVALID_TAG, child->_name, false);
}

void Node::addChildWithZOrder(Node* child, int localZOrder) {
    if (!canAdopt(child)) return;
    addChildInternal(child, localZOrder, INVALID_TAG, child->_name, false);
}

void Node::addChildWithTag(Node* child, int localZOrder, int tag) {
    if (!canAdopt(child)) return;
    addChildInternal(child, localZOrder, tag, std::string(), true);
}

void Node::addChildWithName(Node* child, int localZOrder, const std::string& name) {
    if (!canAdopt(child)) return;
    addChildInternal(child, localZOrder, INVALID_TAG, name, false);
}

// Shared tail of the addChild variants, which must have passed canAdopt first. The child is in the
// list with its parent, z and arrival number set before its onEnter runs, so callbacks see a
// complete tree.
void Node::addChildInternal(Node* child, int localZOrder, int tag, const std::string& name, bool setTag) {
    if (_children.empty()) _children.reserve(kInitialChildCapacity);
    _transformUpdated = true;
    // Read before the push, after which the back of the list would be the new child itself.
    const Node* last = _children.empty() ? nullptr : _children.back();
    _children.pushBack(child);
    child->_localZOrder = localZOrder;
    if (setTag)
        child->setTag(tag);
    else
        child->setName(name);
    child->setParent(this);
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    // The newest arrival: a list in order stays in order when it goes after the last one.
    if (last && !nodeOrderLess(last, child)) _reorderChildDirty = true;
    if (_running) {
        // A child added to a running node has missed the parent's own enter walk, so it is entered
        // here. The second callback follows at once if the parent's transition is over; otherwise
        // the parent's own walk delivers it later.
        child->onEnter();
        if (_isTransitionFinished) child->onEnterTransitionDidFinish();
    }
    if (_cascadeColorEnabled) updateCascadeColor();
    if (_cascadeOpacityEnabled) updateCascadeOpacity();
}

// Returns the first match in list order. When several children share a tag, the answer can change
// after a sort.
Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children) {
        if (child && child->_tag == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    const uint64_t hash = hashName(name);
    for (Node* child : _children) {
        // The hash weeds out most names cheaply; the string comparison settles collisions, as
        // different names can share a hash.
        if (child->_hashOfName == hash && child->_name == name) return child;
    }
    return nullptr;
}

namespace {
// One enumerateChildren call: compiles each distinct segment once and reports a bad
// pattern once.
class ChildEnumerator {
public:
    ChildEnumerator(const std::function<bool(Node*)>& callback, const std::string& pattern)
        : _callback(callback), _pattern(pattern) {}

    // Matches one path segment against the direct children and passes the rest of the path to
    // those that match; the callback runs on matches of the last segment. Returns true once the
    // callback asks to stop, and that unwinds every level. For "a/b" it calls back on children
    // named b under children named a.
    bool level(const Node* node, const std::string& path) {
        if (node->getChildren().empty()) return false;
        const size_t slash = path.find('/');
        const bool hasRemainder = slash != std::string::npos;
        const std::string segment = hasRemainder ? path.substr(0, slash) : path;
        const std::regex* re = compile(segment);
        if (!re) return false;
        for (Node* child : node->getChildren()) {
            if (!matches(*re, child->getName())) continue;
            if (hasRemainder) {
                if (level(child, path.substr(slash + 1))) return true;
            } else if (_callback(child)) {
                return true;
            }
        }
        return false;
    }

    // Tries the path from this node first, then from each descendant in depth-first order, so a
    // match may begin at any depth.
    bool recursively(const Node* node, const std::string& path) {
        if (level(node, path)) return true;
        for (Node* child : node->getChildren()) {
            if (recursively(child, path)) return true;
        }
        return false;
    }

private:
    const std::regex* compile(const std::string& segment) {
        auto it = _compiled.find(segment);
        if (it != _compiled.end()) return it->second.ok ? &it->second.re : nullptr;
        Compiled& entry = _compiled[segment];
        try {
            entry.re = std::regex(segment, std::regex::ECMAScript);
            entry.ok = true;
        } catch (const std::regex_error&) {
            entry.ok = false;
            // A failed segment stays in the map with ok false, so later lookups return null
            // without compiling or logging again.
            reportBadPattern();
        }
        return entry.ok ? &entry.re : nullptr;
    }

    bool matches(const std::regex& re, const std::string& name) {
        try {
            // The whole name has to match: the pattern "ab" does not match "abc", while "ab.*"
            // does.
            return std::regex_match(name, re);
        } catch (const std::regex_error&) {  // too complex to match: no match
            reportBadPattern();
            return false;
        }
    }

    void reportBadPattern() {
        if (_reported) return;
        _reported = true;
        logMessage("NODE: enumerateChildren: invalid pattern \"%s\" matches nothing", _pattern.c_str());
    }

    struct Compiled {
        std::regex re;
        bool ok = false;
    };
    const std::function<bool(Node*)>& _callback;
    const std::string& _pattern;
    // compile hands out pointers into this map, and level keeps using one while deeper calls
    // insert more segments. An unordered_map keeps its elements in place when it grows; a vector
    // here would leave those pointers dangling.
    std::unordered_map<std::string, Compiled> _compiled;
    bool _reported = false;
};
}  // namespace

// A leading "//" searches at every depth, and the callback ends the search by returning true. The
// child lists are walked directly, not copied, so the callback must not add or remove children in
// a list being walked.
void Node::enumerateChildren(const std::string& name, const std::function<bool(Node*)>& callback) const {
    if (!callback) return;
    std::string rest = name;
    const bool recursive = rest.size() >= 3 && rest.compare(0, 2, "//") == 0;
    if (recursive) rest.erase(0, 2);
    // Checked on what is left, so "//.." cannot drop overlapping characters.
    const bool fromParent =
        name.size() >= 4 && rest.size() >= 3 && rest.compare(rest.size() - 3, 3, "/..") == 0;
    // "//ab/.." loses its prefix and suffix and becomes "[[:alnum:]]+/ab", which matches nodes
    // named ab whose parent has a name made of letters and digits. With "//.." just ".." is left,
    // too short for the suffix, and it is used as a pattern for two-character names.
    if (fromParent) {
        rest.erase(rest.size() - 3);
        rest.insert(0, "[[:alnum:]]+/");
    }
    ChildEnumerator enumerator(callback, name);
    if (recursive)
        enumerator.recursively(this, rest);
    else
        enumerator.level(this, rest);
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (_children.empty()) return;
    const ssize_t index = _children.getIndex(child);
    if (index >= 0) detachChild(child, index, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

// Runs the exit callbacks and the cleanup while the child still has its parent and its place in
// the list, then unlinks it. With cleanup off, its actions and schedules are kept, paused if it
// was running, so the child can be added again and carry on.
void Node::detachChild(Node* child, ssize_t index, bool doCleanup) {
    // Kept alive through the callbacks: they may remove the child themselves.
    child->retain();
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) child->cleanup();
    child->setParent(nullptr);
    // The callbacks may have changed the list: find the child again.
    const bool unmoved =
        static_cast<size_t>(index) < _children.size() && _children.at(static_cast<size_t>(index)) == child;
    const ssize_t at = unmoved ? index : _children.getIndex(child);
    // The index is -1 when a callback has already removed the child; there is nothing left to
    // erase then, and just the extra reference is released.
    if (at >= 0) _children.erase(static_cast<size_t>(at));
    child->release();
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Detach the whole list first: callbacks below may add children, which stay.
    Vector<Node*> removed;
    // A removed child that calls removeFromParent from its callback still has its parent pointer,
    // but removeChild no longer finds it in the list and does nothing. The local list holds the
    // children until the walk ends.
    std::swap(removed, _children);
    for (Node* child : removed) {
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    removed.clear();
}

void Node::reorderChild(Node* child, int localZOrder) {
    GE_ASSERT(child != nullptr, "reorderChild of null");
    if (!child) return;
    _reorderChildDirty = true;
    // A fresh arrival number puts the child behind siblings of the same z, even when its z has not
    // changed. Reordering is thus also a way to bring a child to the front of its z level.
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->_localZOrder = localZOrder;
}

void Node::sortAllChildren() {
    if (!_reorderChildDirty) return;
    sortNodesByOrder(_children);
    _reorderChildDirty = false;
}

void Node::setLocalZOrder(int localZOrder) {
    if (_localZOrder == localZOrder) return;
    _localZOrder = localZOrder;
    if (_parent) _parent->reorderChild(this, localZOrder);
    // Listener priority follows the order in the tree, so the dispatcher is told that this node's
    // place has changed.
    if (_eventDispatcher) _eventDispatcher->markNodeDirty(this);
}

void Node::setGlobalZOrder(float globalZOrder) {
    if (_globalZOrder == globalZOrder) return;
    _globalZOrder = globalZOrder;
    if (_eventDispatcher) _eventDispatcher->markNodeDirty(this);
}

// --- identity, user data, GL program state -------------------------------------------------

void Node::setName(const std::string& name) {
    _name = name;
    _hashOfName = hashName(name);
}

void Node::setUserObject(Ref* userObject) {
    // Retaining the new object before releasing the old one means that setting the same object
    // again cannot destroy it in between.
    GE_SAFE_RETAIN(userObject);
    GE_SAFE_RELEASE(_userObject);
    _userObject = userObject;
}

void Node::setGLProgramState(GLProgramState* glProgramState) {
    if (glProgramState == _glProgramState) return;
    GE_SAFE_RELEASE(_glProgramState);
    _glProgramState = glProgramState;
    if (_glProgramState) {
        _glProgramState->retain();
        _glProgramState->setNodeBinding(this);
    }
}

void Node::setGLProgram(GLProgram* glProgram) {
    if (_glProgramState && _glProgramState->getGLProgram() == glProgram) return;
    GE_SAFE_RELEASE(_glProgramState);
    _glProgramState = GLProgramState::getOrCreateWithGLProgram(glProgram);
    if (_glProgramState) {
        _glProgramState->retain();
        _glProgramState->setNodeBinding(this);
    }
}

GLProgram* Node::getGLProgram() const {
    return _glProgramState ? _glProgramState->getGLProgram() : nullptr;
}

// --- lifecycle and visiting --------------------------------------------------------------------

// The lifecycle walks go over a retained copy of the child list: a callback may add or
// remove children (a panel that closes itself on exit) without breaking the walk.

void Node::onEnter() {
    if (_onEnterCallback) _onEnterCallback();
    if (_componentContainer && !_componentContainer->isEmpty()) _componentContainer->onEnter();
    _isTransitionFinished = false;
    // Copied after the callback and the components have run, so children they add are part of this
    // walk. They were not entered when added, because the node does not count as running until the
    // end of this method.
    const Vector<Node*> children = _children;
    for (Node* child : children) child->onEnter();
    resume();
    _running = true;
}

void Node::onEnterTransitionDidFinish() {
    if (_onEnterTransitionDidFinishCallback) _onEnterTransitionDidFinishCallback();
    _isTransitionFinished = true;
    const Vector<Node*> children = _children;
    for (Node* child : children) child->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    if (_onExitTransitionDidStartCallback) _onExitTransitionDidStartCallback();
    const Vector<Node*> children = _children;
    for (Node* child : children) child->onExitTransitionDidStart();
}

void Node::onExit() {
    if (_onExitCallback) _onExitCallback();
    if (_componentContainer && !_componentContainer->isEmpty()) _componentContainer->onExit();
    pause();
    // Cleared before the children are walked. A child removed during the walk is then not exited
    // by detachChild as well, and gets its one onExit from the copied list.
    _running = false;
    const Vector<Node*> children = _children;
    for (Node* child : children) child->onExit();
}

// Drops the actions and schedules of the whole subtree, whether or not it is running. Event
// listeners are untouched here; they go when the node is destroyed or its dispatcher replaced.
void Node::cleanup() {
    stopAllActions();
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    const Vector<Node*> children = _children;
    for (Node* child : children) child->cleanup();
}

void Node::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {}

void Node::drawWithDirectorRenderer() {
    // Draws with the model-view matrix left by the last visit; a transform changed since then does
    // not show until the node is visited again.
    if (Renderer* renderer = renderServices().renderer)
        draw(renderer, _modelViewTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::visitWithDirectorRenderer() {
    if (Renderer* renderer = renderServices().renderer)
        visit(renderer, _matrixStack->modelView(), FLAGS_TRANSFORM_DIRTY);
}

namespace {

// Long child lists prefetch the child this many places ahead: its first kilobyte, which holds
// its own hot fields and those of a sprite's draw.
constexpr size_t kPrefetchFrom = 256;
constexpr size_t kPrefetchAhead = 8;
constexpr int kPrefetchNodeLines = 16;

}  // namespace

// Children with a negative z first, then the node itself, then the rest. The list is read by
// index with its current length, so a draw that changes the list cannot run off its end.
void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // Pushed after the hidden-node return and popped once at the end, so the stack comes out
    // balanced. Code run by draw or by the children finds this node's matrix on top.
    _matrixStack->pushModelView(_modelViewTransform);
    const bool visibleByCamera = isVisitableByVisitingCamera();

    if (!_children.empty()) {
        sortAllChildren();
        size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            // The list has just been sorted, so the first child with z 0 or more ends the part
            // behind the node. With z values -1, 0 and 3 the loop stops at index 1, the node
            // draws, and the second loop goes on from there.
            if (!child || child->_localZOrder >= 0) break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        // The camera test covers this node's own draw alone. The children are visited either way,
        // since each has its own mask.
        if (visibleByCamera) draw(renderer, _modelViewTransform, flags);
        const bool prefetch = _children.size() > kPrefetchFrom;
        for (; i < _children.size(); ++i) {
            // Thousands of children outrun the caches: a visit waits on memory, not arithmetic.
            if (prefetch && i + kPrefetchAhead < _children.size())
                prefetchLines(_children.at(i + kPrefetchAhead), kPrefetchNodeLines);
            _children.at(i)->visit(renderer, _modelViewTransform, flags);
        }
    } else if (visibleByCamera) {
        draw(renderer, _modelViewTransform, flags);
    }
    _matrixStack->popModelView();
}

bool Node::isVisitableByVisitingCamera() const {
    const Camera* camera = Camera::getVisitingCamera();
    // Without a visiting camera everything is drawn. Otherwise one shared bit is enough: mask 3 is
    // seen by a camera with flag 2, mask 1 is not.
    return camera == nullptr || (camera->getCameraFlag() & _cameraMask) != 0;
}

Scene* Node::getScene() const {
    // A node without a parent answers null, even if it is itself a scene. Otherwise the topmost
    // ancestor is returned if it is a Scene, and null if the tree hangs from some other node.
    if (!_parent) return nullptr;
    const Node* root = _parent;
    while (root->_parent) root = root->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::updateTransform() {
    const Vector<Node*> children = _children;
    for (Node* child : children) child->updateTransform();
}

// --- services, actions, updates, components ------------------------------------------------------

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
    if (dispatcher == _eventDispatcher) return;
    // Listeners are registered with the old dispatcher and are not carried over; they must be
    // added again to the new one. setActionManager and setScheduler drop their registrations in
    // the same way.
    if (_eventDispatcher) _eventDispatcher->removeListenersForNode(this);
    GE_SAFE_RETAIN(dispatcher);
    GE_SAFE_RELEASE(_eventDispatcher);
    _eventDispatcher = dispatcher;
}

void Node::setActionManager(ActionManager* actionManager) {
    if (actionManager == _actionManager) return;
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
    GE_SAFE_RETAIN(actionManager);
    GE_SAFE_RELEASE(_actionManager);
    _actionManager = actionManager;
}

Action* Node::runAction(Action* action) {
    GE_ASSERT(action != nullptr, "runAction of null");
    // Outside a running scene the action is added paused, and the resume in onEnter starts it.
    // scheduleUpdateWithPriority passes the same flag for the same reason.
    if (action && _actionManager) _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
}

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == _scheduler) return;
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    GE_SAFE_RETAIN(scheduler);
    GE_SAFE_RELEASE(_scheduler);
    _scheduler = scheduler;
}

void Node::resume() {
    if (_scheduler) _scheduler->resumeTarget(this);
    if (_actionManager) _actionManager->resumeTarget(this);
    if (_eventDispatcher) _eventDispatcher->resumeListenersForNode(this, false);
}

void Node::pause() {
    if (_scheduler) _scheduler->pauseTarget(this);
    if (_actionManager) _actionManager->pauseTarget(this);
    if (_eventDispatcher) _eventDispatcher->pauseListenersForNode(this, false);
}

void Node::update(float delta) {
    if (_componentContainer && !_componentContainer->isEmpty()) _componentContainer->visit(delta);
}

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    if (_scheduler) _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::unscheduleUpdate() {
    if (_scheduler) _scheduler->unscheduleUpdate(this);
}

bool Node::addComponent(Component* component) {
    if (!_componentContainer) _componentContainer = new ComponentContainer(this);
    // Components are driven from the node's update, so adding one makes sure that it is scheduled.
    // A subclass that overrides update must call this class's version for its components to keep
    // running.
    scheduleUpdate();
    return _componentContainer->add(component);
}

bool Node::removeComponentByName(const std::string& name) {
    return _componentContainer ? _componentContainer->removeByName(name) : false;
}

bool Node::removeComponent(Component* component) {
    return _componentContainer ? _componentContainer->remove(component) : false;
}

void Node::removeAllComponents() {
    if (_componentContainer) _componentContainer->removeAll();
}

Component* Node::getComponent(const std::string& name) const {
    return _componentContainer ? _componentContainer->get(name) : nullptr;
}

// --- colour and opacity cascading, camera mask ---------------------------------------------------

void Node::setOpacity(uint8_t opacity) {
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    _displayedOpacity = scaleByte(_realOpacity, parentOpacity);
    // Called even when cascading is off, because the node's own displayed value has changed and a
    // subclass such as LayerColor overrides updateColor to take it up.
    updateColor();
    if (!_cascadeOpacityEnabled) return;
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->updateDisplayedOpacity(_displayedOpacity);
}

void Node::updateCascadeOpacity() {
    uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::setCascadeOpacityEnabled(bool cascadeOpacityEnabled) {
    if (_cascadeOpacityEnabled == cascadeOpacityEnabled) return;
    _cascadeOpacityEnabled = cascadeOpacityEnabled;
    if (cascadeOpacityEnabled)
        updateCascadeOpacity();
    else
        disableCascadeOpacity();
}

void Node::disableCascadeOpacity() {
    _displayedOpacity = _realOpacity;
    // The neutral parent value 255 gives the children back their own opacity, and they pass it on
    // wherever they cascade themselves.
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->updateDisplayedOpacity(255);
}

void Node::setColor(const Color3B& color) {
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

// Each channel is scaled on its own, so a red parent (255, 0, 0) leaves a white child red and
// turns a green one black. The children receive the scaled result, so tints multiply down the
// tree.
void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = scaleByte(_realColor.r, parentColor.r);
    _displayedColor.g = scaleByte(_realColor.g, parentColor.g);
    _displayedColor.b = scaleByte(_realColor.b, parentColor.b);
    updateColor();
    if (!_cascadeColorEnabled) return;
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->updateDisplayedColor(_displayedColor);
}

void Node::updateCascadeColor() {
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::setCascadeColorEnabled(bool cascadeColorEnabled) {
    if (_cascadeColorEnabled == cascadeColorEnabled) return;
    _cascadeColorEnabled = cascadeColorEnabled;
    if (cascadeColorEnabled)
        updateCascadeColor();
    else
        disableCascadeColor();
}

// Unlike its opacity twin, this leaves the node's own displayed colour as it is.
void Node::disableCascadeColor() {
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->updateDisplayedColor(Color3B::WHITE);
}

// Children added later do not take over the mask: addChildInternal leaves it alone, so it has to
// be set on them as well.
void Node::setCameraMask(unsigned short mask, bool applyChildren) {
    _cameraMask = mask;
    if (!applyChildren) return;
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->setCameraMask(mask, true);
}

}  // namespace ge2d
