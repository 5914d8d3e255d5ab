// Index: MoveBy, MoveTo, RotateBy, ScaleTo, FadeTo, FadeIn, FadeOut, TintTo.

#include "scene/actions/PropertyActions.h"

#include "core/base/Macros.h"
#include "scene/Node.h"

namespace ge2d {

using detail::makeAutoreleased;

namespace {
// from + (to - from) * t in 32-bit float, truncated toward zero.
uint8_t lerpByte(uint8_t from, uint8_t to, float t) {
    // From 200 to 100 at t = 0.25 gives 175; from 0 to 255 at t = 0.5 gives 127.5, stored as 127.
    // The difference is taken as int so that it can be negative. t has to stay within 0 to 1 for
    // the result to be sure to fit a byte: 280 would wrap to 24.
    const float value =
        static_cast<float>(from) + static_cast<float>(static_cast<int>(to) - static_cast<int>(from)) * t;
    return static_cast<uint8_t>(static_cast<int>(value));
}
}  // namespace

// ---- MoveBy -------------------------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    return create3D(duration, Vec3(delta.x, delta.y, 0.0f));
}

MoveBy* MoveBy::create3D(float duration, const Vec3& delta) {
    return makeAutoreleased<MoveBy>([&](MoveBy* a) { return a->initWithDuration(duration, delta); });
}

// Stores only the offset; the starting point is read from the node in startWithTarget(), so one
// action can be run again from wherever the node then stands.
bool MoveBy::initWithDuration(float duration, const Vec3& delta) {
    ActionInterval::initWithDuration(duration);
    _positionDelta = delta;
    _is3D = true;
    return true;
}

MoveBy* MoveBy::clone() const {
    return create3D(_duration, _positionDelta);
}

MoveBy* MoveBy::reverse() const {
    return create3D(_duration, -_positionDelta);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Both positions start equal, so the first update() finds no outside movement.
    if (target) _previousPosition = _startPosition = target->getPosition3D();
}

// Example on one axis with a delta of 100: at t = 0.5 the node is put at 50, then other code moves
// it to 60. At t = 0.6 the start shifts from 0 to 10 and the node goes to 70. This lets several
// MoveBy actions on one node add up.
void MoveBy::update(float t) {
    if (!_target) return;
    const Vec3 current = _target->getPosition3D();
    // Whatever moved the node since this action's last write is carried along.
    _startPosition = _startPosition + (current - _previousPosition);
    const Vec3 next(_startPosition.x + _positionDelta.x * t, _startPosition.y + _positionDelta.y * t,
                    _startPosition.z + _positionDelta.z * t);
    _target->setPosition3D(next);
    // Remembers exactly what was written; any difference found by the next update() counts as
    // movement from outside.
    _previousPosition = next;
}

// ---- MoveTo -------------------------------------------------------------------------------------

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    // The destination has z = 0, so a node at another depth is also moved to z = 0.
    return create3D(duration, Vec3(position.x, position.y, 0.0f));
}

MoveTo* MoveTo::create3D(float duration, const Vec3& position) {
    return makeAutoreleased<MoveTo>([&](MoveTo* a) { return a->initWithPosition(duration, position); });
}

bool MoveTo::initWithPosition(float duration, const Vec3& position) {
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

// Copies the destination, not the offset, because the offset depends on where the copy's own
// target stands when it starts.
MoveTo* MoveTo::clone() const {
    return create3D(_duration, _endPosition);
}

// Turns the destination into an offset and leaves the movement to MoveBy::update(). From 30 to 100
// the offset is 70; if other code pushes the node by 10 on the way, it ends at 110, since outside
// movement is carried along.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    if (target) _positionDelta = _endPosition - target->getPosition3D();
}

// ---- RotateBy -----------------------------------------------------------------------------------

RotateBy* RotateBy::create(float duration, float deltaAngle) {
    return createXY(duration, deltaAngle, deltaAngle);
}

RotateBy* RotateBy::createXY(float duration, float deltaAngleX, float deltaAngleY) {
    // z is a filler here: with is3D false, update() applies x and y only.
    const Vec3 angles(deltaAngleX, deltaAngleY, 0.0f);
    return makeAutoreleased<RotateBy>(
        [&](RotateBy* a) { return a->initWithAngles(duration, angles, false); });
}

RotateBy* RotateBy::create3D(float duration, const Vec3& deltaAngle3D) {
    return makeAutoreleased<RotateBy>(
        [&](RotateBy* a) { return a->initWithAngles(duration, deltaAngle3D, true); });
}

bool RotateBy::initWithAngles(float duration, const Vec3& deltaAngle, bool is3D) {
    ActionInterval::initWithDuration(duration);
    _deltaAngle = deltaAngle;
    _is3D = is3D;
    return true;
}

// Goes through initWithAngles() instead of a create function so that the 3D flag is copied along
// with the angles.
RotateBy* RotateBy::clone() const {
    return makeAutoreleased<RotateBy>(
        [this](RotateBy* a) { return a->initWithAngles(_duration, _deltaAngle, _is3D); });
}

RotateBy* RotateBy::reverse() const {
    return makeAutoreleased<RotateBy>(
        [this](RotateBy* a) { return a->initWithAngles(_duration, -_deltaAngle, _is3D); });
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    // The start angle must come from the same pair of properties that update() writes, so both
    // branch on _is3D.
    if (_is3D)
        _startAngle = target->getRotation3D();
    else
        _startAngle = Vec3(target->getRotationSkewX(), target->getRotationSkewY(), 0.0f);
}

// Computed from the start angle, not from the current one: a start of 30 and a delta of 90 give 75
// at t = 0.5. Unlike MoveBy, rotation applied by other code in the meantime is overwritten.
void RotateBy::update(float t) {
    if (!_target) return;
    if (_is3D) {
        _target->setRotation3D(_startAngle + _deltaAngle * t);
        return;
    }
    _target->setRotationSkewX(_startAngle.x + _deltaAngle.x * t);
    _target->setRotationSkewY(_startAngle.y + _deltaAngle.y * t);
}

// ---- ScaleTo ------------------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) {
    return makeAutoreleased<ScaleTo>(
        [&](ScaleTo* a) { return a->initWithScales(duration, scale, scale, scale); });
}

// The z scale is driven to 1, whatever it was when the action started.
ScaleTo* ScaleTo::createXY(float duration, float scaleX, float scaleY) {
    return makeAutoreleased<ScaleTo>(
        [&](ScaleTo* a) { return a->initWithScales(duration, scaleX, scaleY, 1.0f); });
}

bool ScaleTo::initWithScales(float duration, float scaleX, float scaleY, float scaleZ) {
    ActionInterval::initWithDuration(duration);
    _endScaleX = scaleX;
    _endScaleY = scaleY;
    _endScaleZ = scaleZ;
    return true;
}

ScaleTo* ScaleTo::clone() const {
    return makeAutoreleased<ScaleTo>(
        [this](ScaleTo* a) { return a->initWithScales(_duration, _endScaleX, _endScaleY, _endScaleZ); });
}

// The differences are worked out at start, so a rerun begins from the node's current scale. From 2
// to 0.5 the delta is -1.5, which gives 1.25 at t = 0.5.
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    _startScaleX = target->getScaleX();
    _startScaleY = target->getScaleY();
    _startScaleZ = target->getScaleZ();
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
    _deltaZ = _endScaleZ - _startScaleZ;
}

void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(_startScaleX + _deltaX * t);
    _target->setScaleY(_startScaleY + _deltaY * t);
    _target->setScaleZ(_startScaleZ + _deltaZ * t);
}

// ---- FadeTo -------------------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return makeAutoreleased<FadeTo>([&](FadeTo* a) { return a->initWithOpacity(duration, opacity); });
}

bool FadeTo::initWithOpacity(float duration, uint8_t opacity) {
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

FadeTo* FadeTo::clone() const {
    return create(_duration, _toOpacity);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Besides feeding update(), this value is what a reversed fade reads through getFromOpacity()
    // to find its way back.
    if (target) _fromOpacity = target->getOpacity();
}

void FadeTo::update(float t) {
    if (_target) _target->setOpacity(lerpByte(_fromOpacity, _toOpacity, t));
}

// ---- FadeIn -------------------------------------------------------------------------------------

FadeIn* FadeIn::create(float duration) {
    return makeAutoreleased<FadeIn>([&](FadeIn* a) { return a->initWithOpacity(duration, 255); });
}

FadeIn::~FadeIn() {
    GE_SAFE_RELEASE(_reverseSource);
}

// The copy gets no reverse source, so it fades to 255 even when this action has one.
FadeIn* FadeIn::clone() const {
    return create(_duration);
}

// The FadeOut keeps this action as its source and returns to the opacity this one started from. If
// the node was at 100, this fades 100 to 255 and the reverse fades 255 to 100, not to 0. The
// const_cast is needed because the source is retained through a non-const pointer.
FadeTo* FadeIn::reverse() const {
    FadeOut* out = FadeOut::create(_duration);
    if (out) out->setReverseSource(const_cast<FadeIn*>(this));
    return out;
}

void FadeIn::setReverseSource(FadeTo* source) {
    // Retaining first keeps the source alive when the same one is set again.
    GE_SAFE_RETAIN(source);
    GE_SAFE_RELEASE(_reverseSource);
    _reverseSource = source;
}

void FadeIn::startWithTarget(Node* target) {
    // Read at start and not when reverse() is called, because the source learns its opening
    // opacity only once it has been started. It therefore has to start before its reverse does.
    _toOpacity = _reverseSource ? _reverseSource->getFromOpacity() : 255;
    FadeTo::startWithTarget(target);
}

// ---- FadeOut ------------------------------------------------------------------------------------

FadeOut* FadeOut::create(float duration) {
    return makeAutoreleased<FadeOut>([&](FadeOut* a) { return a->initWithOpacity(duration, 0); });
}

FadeOut::~FadeOut() {
    GE_SAFE_RELEASE(_reverseSource);
}

// As with FadeIn, the source is not copied, so the copy fades to 0.
FadeOut* FadeOut::clone() const {
    return create(_duration);
}

// Mirror of FadeIn::reverse(): for a node that was at 200, this fades 200 to 0 and the returned
// FadeIn goes from 0 back to 200 instead of 255.
FadeTo* FadeOut::reverse() const {
    FadeIn* in = FadeIn::create(_duration);
    if (in) in->setReverseSource(const_cast<FadeOut*>(this));
    return in;
}

void FadeOut::setReverseSource(FadeTo* source) {
    GE_SAFE_RETAIN(source);
    GE_SAFE_RELEASE(_reverseSource);
    _reverseSource = source;
}

void FadeOut::startWithTarget(Node* target) {
    // Evaluated again on each start, so a repeated run picks up the source's latest opening
    // opacity.
    _toOpacity = _reverseSource ? _reverseSource->getFromOpacity() : 0;
    FadeTo::startWithTarget(target);
}

// ---- TintTo -------------------------------------------------------------------------------------

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    const Color3B color(red, green, blue);
    return makeAutoreleased<TintTo>([&](TintTo* a) { return a->initWithColor(duration, color); });
}

bool TintTo::initWithColor(float duration, const Color3B& color) {
    ActionInterval::initWithDuration(duration);
    _toColor = color;
    return true;
}

TintTo* TintTo::clone() const {
    return create(_duration, _toColor.r, _toColor.g, _toColor.b);
}

// The starting color is taken from the node here, so update() blends between two fixed colors and
// overwrites color changes made by other code while it runs.
void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) _fromColor = target->getColor();
}

void TintTo::update(float t) {
    if (!_target) return;
    // The channels are blended independently: red from 100 to 200 and green from 0 to 50 give 150
    // and 25 at t = 0.5.
    _target->setColor(Color3B(lerpByte(_fromColor.r, _toColor.r, t), lerpByte(_fromColor.g, _toColor.g, t),
                              lerpByte(_fromColor.b, _toColor.b, t)));
}

}  // namespace ge2d
