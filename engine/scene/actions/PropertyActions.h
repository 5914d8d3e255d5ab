#pragma once
// Interval actions that change one property of their target over their duration:
// position (MoveBy, MoveTo), rotation (RotateBy), scale (ScaleTo), opacity (FadeTo, FadeIn,
// FadeOut) and colour (TintTo). Each reads its start value when started and writes through
// the node's setters on every update; an update without a target does nothing.
//
// Moves stack: a move carries along whatever else moved the node since its last write, so
// several moves on one node add up. Rotations and scales overwrite each other.

#include <cstdint>

#include "scene/actions/ActionInterval.h"
#include "core/math/Color.h"
#include "core/math/Vec2.h"
#include "core/math/Vec3.h"

namespace ge2d {

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    static MoveBy* create3D(float duration, const Vec3& delta);

    bool initWithDuration(float duration, const Vec3& delta);
    MoveBy* clone() const override;
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

    // Public for the create functions; build instances with create.
    MoveBy() = default;

protected:
    bool _is3D = false;
    Vec3 _positionDelta;
    Vec3 _startPosition;
    Vec3 _previousPosition;
};

class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    static MoveTo* create3D(float duration, const Vec3& position);

    bool initWithPosition(float duration, const Vec3& position);
    MoveTo* clone() const override;
    MoveTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;

    MoveTo() = default;

private:
    Vec3 _endPosition;
};

class RotateBy : public ActionInterval {
public:
    // The same angle on both rotation skews.
    static RotateBy* create(float duration, float deltaAngle);
    static RotateBy* createXY(float duration, float deltaAngleX, float deltaAngleY);
    static RotateBy* create3D(float duration, const Vec3& deltaAngle3D);

    bool initWithAngles(float duration, const Vec3& deltaAngle, bool is3D);
    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

    RotateBy() = default;

private:
    bool _is3D = false;
    Vec3 _deltaAngle;
    Vec3 _startAngle;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* createXY(float duration, float scaleX, float scaleY);

    bool initWithScales(float duration, float scaleX, float scaleY, float scaleZ);
    ScaleTo* clone() const override;
    ScaleTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

    ScaleTo() = default;

private:
    float _startScaleX = 1.0f, _startScaleY = 1.0f, _startScaleZ = 1.0f;
    float _endScaleX = 1.0f, _endScaleY = 1.0f, _endScaleZ = 1.0f;
    float _deltaX = 0.0f, _deltaY = 0.0f, _deltaZ = 0.0f;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);

    bool initWithOpacity(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    FadeTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    // The opacity read at the last start.
    uint8_t getFromOpacity() const { return _fromOpacity; }

    FadeTo() = default;

protected:
    uint8_t _toOpacity = 0;
    // Zero until a start reads it, so a reverse made before this fade ran fades to 0.
    uint8_t _fromOpacity = 0;
};

// FadeIn and FadeOut made by the other's reverse fade back to the opacity the other
// started from; they keep that other action alive (retained) to read it.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);

    ~FadeIn() override;
    FadeIn* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void setReverseSource(FadeTo* source);

    FadeIn() = default;

private:
    FadeTo* _reverseSource = nullptr;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);

    ~FadeOut() override;
    FadeOut* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void setReverseSource(FadeTo* source);

    FadeOut() = default;

private:
    FadeTo* _reverseSource = nullptr;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);

    bool initWithColor(float duration, const Color3B& color);
    TintTo* clone() const override;
    TintTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

    TintTo() = default;

private:
    Color3B _toColor;
    Color3B _fromColor;
};

}  // namespace ge2d
