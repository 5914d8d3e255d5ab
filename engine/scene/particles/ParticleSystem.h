#pragma once
// ParticleSystem: the emitter. It spawns particles with random start values around the
// configured means and variances, ages and moves them every frame (gravity or radius
// mode), blends their colour, size and spin over their life and drops the dead ones. It
// draws nothing; ParticleSystemQuad turns the particles into quads. Effects are set up in
// code (a class deriving from ParticleSystemQuad, or its create function and setters):
// there is no loader for effect description files.
//
// Index:
//   ParticleData (the particle arrays)
//   ParticleSystem: creation, life cycle, simulation, mode parameters, the other
//   parameters, texture and blending, fields
//
// Random starts: every addParticles call seeds a small generator of its own from the C
// library's rand(), so seeding rand() once (srand) replays the same particles.
//
// Live particles are always the first `particleCount` elements of every array; a dead one
// is replaced by the last live one.

#include <cstdint>

#include "core/math/Color.h"
#include "core/math/Vec2.h"
#include "renderer/RenderTypes.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

namespace ge2d {

class Texture2D;

// One array per particle attribute; particle i is element i of each. Positions are relative
// to the start position the particle was spawned at.
struct ParticleData {
    float* posx = nullptr;
    float* posy = nullptr;
    float* startPosX = nullptr;
    float* startPosY = nullptr;
    float* colorR = nullptr;
    float* colorG = nullptr;
    float* colorB = nullptr;
    float* colorA = nullptr;
    float* deltaColorR = nullptr;
    float* deltaColorG = nullptr;
    float* deltaColorB = nullptr;
    float* deltaColorA = nullptr;
    float* size = nullptr;
    float* deltaSize = nullptr;
    float* rotation = nullptr;
    float* deltaRotation = nullptr;
    float* timeToLive = nullptr;
    // Gravity mode.
    float* dirX = nullptr;
    float* dirY = nullptr;
    float* radialAccel = nullptr;
    float* tangentialAccel = nullptr;
    // Radius mode; angles in radians.
    float* angle = nullptr;
    float* degreesPerSecond = nullptr;
    float* radius = nullptr;
    float* deltaRadius = nullptr;
    unsigned int maxCount = 0;

    ParticleData() = default;
    ~ParticleData() { release(); }
    ParticleData(const ParticleData&) = delete;
    ParticleData& operator=(const ParticleData&) = delete;

    // Room for `count` particles (contents undefined); false when an allocation failed, and
    // then nothing is held.
    bool init(int count);
    void release();
    // Element `from` of every array to element `to`.
    void copyParticle(int to, int from);
    // Takes over other's arrays, handing ours to it.
    void swap(ParticleData& other);
};

// The random draw of particle spawns: a linear congruential generator whose draws are values
// in [-1, 1) made straight from 15 bits of its state (as the float 2.xxx, minus 3).
struct ParticleRandom {
    uint32_t state;

    explicit ParticleRandom(uint32_t seed) : state(seed) {}
    float next();
    // mean ± variance, with a fresh draw.
    float around(float mean, float variance) { return mean + variance * next(); }
};

class ParticleSystem : public Node, public TextureProtocol {
public:
    enum class Mode : int32_t { GRAVITY = 0, RADIUS = 1 };
    // Where live particles are drawn when the emitter moves after spawning them: FREE leaves
    // them where they were spawned in the world, RELATIVE where they were spawned relative
    // to the emitter's parent, GROUPED moves them with the emitter.
    enum class PositionType : int32_t { FREE = 0, RELATIVE = 1, GROUPED = 2 };

    // `duration` for an emitter that never stops; `endSize` / `endRadius` for "same as at
    // the start".
    static constexpr float kForever = -1.0f;
    static constexpr float kSameAsStart = -1.0f;
    static constexpr int kDefaultCapacity = 150;

    // Autoreleased; null when the particle arrays cannot be made.
    static ParticleSystem* createWithTotalParticles(int count);

    ~ParticleSystem() override;

    bool init() override;  // kDefaultCapacity particles
    // Negative capacities are refused (logged).
    virtual bool initWithTotalParticles(int count);

    // --- life cycle: updated every frame (priority 1) while running -----------------------
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    virtual void updateWithNoTime() { update(0.0f); }
    // Starts emitting again from the beginning; every live particle goes at the next update.
    void resetSystem();
    // Spawns up to `count` particles (never past the capacity).
    void addParticles(int count);
    virtual bool isActive() const { return _active; }
    // With it set, the system leaves its parent in the update in which its count drops to 0.
    virtual bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }
    virtual void setAutoRemoveOnFinish(bool value) { _autoRemoveOnFinish = value; }
    int getParticleCount() const { return _particleCount; }
    const ParticleData& getParticleData() const { return _particleData; }

    // --- gravity mode ----------------------------------------------------------------------
    virtual const Vec2& getGravity() const { return _gravity; }
    virtual void setGravity(const Vec2& gravity) { _gravity = gravity; }
    virtual float getSpeed() const { return _speed; }
    virtual void setSpeed(float speed) { _speed = speed; }
    virtual float getSpeedVar() const { return _speedVar; }
    virtual void setSpeedVar(float speedVar) { _speedVar = speedVar; }
    virtual float getTangentialAccel() const { return _tangentialAccel; }
    virtual void setTangentialAccel(float accel) { _tangentialAccel = accel; }
    virtual float getTangentialAccelVar() const { return _tangentialAccelVar; }
    virtual void setTangentialAccelVar(float accelVar) { _tangentialAccelVar = accelVar; }
    virtual float getRadialAccel() const { return _radialAccel; }
    virtual void setRadialAccel(float accel) { _radialAccel = accel; }
    virtual float getRadialAccelVar() const { return _radialAccelVar; }
    virtual void setRadialAccelVar(float accelVar) { _radialAccelVar = accelVar; }
    // Particles face the direction they were launched in.
    virtual bool getRotationIsDir() const { return _rotationIsDir; }
    virtual void setRotationIsDir(bool value) { _rotationIsDir = value; }

    // --- radius mode (angles in degrees) ---------------------------------------------------
    virtual float getStartRadius() const { return _startRadius; }
    virtual void setStartRadius(float radius) { _startRadius = radius; }
    virtual float getStartRadiusVar() const { return _startRadiusVar; }
    virtual void setStartRadiusVar(float radiusVar) { _startRadiusVar = radiusVar; }
    virtual float getEndRadius() const { return _endRadius; }
    virtual void setEndRadius(float radius) { _endRadius = radius; }
    virtual float getEndRadiusVar() const { return _endRadiusVar; }
    virtual void setEndRadiusVar(float radiusVar) { _endRadiusVar = radiusVar; }
    virtual float getRotatePerSecond() const { return _rotatePerSecond; }
    virtual void setRotatePerSecond(float degrees) { _rotatePerSecond = degrees; }
    virtual float getRotatePerSecondVar() const { return _rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float degrees) { _rotatePerSecondVar = degrees; }

    // --- the other parameters ----------------------------------------------------------------
    float getDuration() const { return _duration; }
    void setDuration(float seconds) { _duration = seconds; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setSourcePosition(const Vec2& position) { _sourcePosition = position; }
    const Vec2& getPosVar() const { return _posVar; }
    void setPosVar(const Vec2& posVar) { _posVar = posVar; }
    float getLife() const { return _life; }
    void setLife(float seconds) { _life = seconds; }
    float getLifeVar() const { return _lifeVar; }
    void setLifeVar(float seconds) { _lifeVar = seconds; }
    float getAngle() const { return _angle; }
    void setAngle(float degrees) { _angle = degrees; }
    float getAngleVar() const { return _angleVar; }
    void setAngleVar(float degrees) { _angleVar = degrees; }
    Mode getEmitterMode() const { return _emitterMode; }
    void setEmitterMode(Mode mode) { _emitterMode = mode; }
    float getStartSize() const { return _startSize; }
    void setStartSize(float size) { _startSize = size; }
    float getStartSizeVar() const { return _startSizeVar; }
    void setStartSizeVar(float sizeVar) { _startSizeVar = sizeVar; }
    float getEndSize() const { return _endSize; }
    void setEndSize(float size) { _endSize = size; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setEndSizeVar(float sizeVar) { _endSizeVar = sizeVar; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColor(const Color4F& color) { _startColor = color; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setStartColorVar(const Color4F& color) { _startColorVar = color; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColor(const Color4F& color) { _endColor = color; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    void setEndColorVar(const Color4F& color) { _endColorVar = color; }
    float getStartSpin() const { return _startSpin; }
    void setStartSpin(float degrees) { _startSpin = degrees; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setStartSpinVar(float degrees) { _startSpinVar = degrees; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpin(float degrees) { _endSpin = degrees; }
    float getEndSpinVar() const { return _endSpinVar; }
    void setEndSpinVar(float degrees) { _endSpinVar = degrees; }
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float perSecond) { _emissionRate = perSecond; }
    virtual int getTotalParticles() const { return _totalParticles; }
    // The most live particles; ParticleSystemQuad grows its storage to match.
    virtual void setTotalParticles(int count) { _totalParticles = count; }
    PositionType getPositionType() const { return _positionType; }
    void setPositionType(PositionType type) { _positionType = type; }
    // 1, or -1 to mirror the motion for a y axis pointing down.
    int getYCoordFlipped() const { return _yCoordFlipped; }
    void setYCoordFlipped(int flipped) { _yCoordFlipped = flipped; }

    // --- texture and blending ----------------------------------------------------------------
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    // (GL_SRC_ALPHA, GL_ONE) exactly.
    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool additive);
    void setOpacityModifyRGB(bool value) override { _opacityModifiesRGB = value; }
    bool isOpacityModifyRGB() const override { return _opacityModifiesRGB; }

    void setScale(float scale) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setRotation(float rotation) override;

protected:
    ParticleSystem();

    // Called at the end of every update: ParticleSystemQuad rebuilds its quads and uploads
    // them (postStep runs only while the node is visible).
    virtual void updateParticleQuads() {}
    virtual void postStep() {}
    // Matches blending and opacity handling to the texture (premultiplied or not).
    virtual void updateBlendFunc();

    // Where particles spawned now start, by position type.
    Vec2 currentStartPosition() const;

    // The simulation steps of update.
    void emit(float dt);
    // False when the system left its parent (and must not be touched again this update).
    bool removeDeadParticles();
    void moveGravity(float dt);
    void moveRadius(float dt);
    void ageLooks(float dt);

    // The spawn steps of addParticles, each over the particles [start, end).
    void spawnLife(ParticleRandom& draw, int start, int end);
    void spawnPositions(ParticleRandom& draw, int start, int end);
    void spawnColors(ParticleRandom& draw, int start, int end);
    void spawnSizeAndSpin(ParticleRandom& draw, int start, int end);
    void spawnStartPositions(int start, int end);
    void spawnRadiusMode(ParticleRandom& draw, int start, int end);
    void spawnGravityMode(ParticleRandom& draw, int start, int end);

    bool _autoRemoveOnFinish = false;
    float _elapsed = 0.0f;
    // Gravity mode.
    Vec2 _gravity;
    float _speed = 0.0f;
    float _speedVar = 0.0f;
    float _tangentialAccel = 0.0f;
    float _tangentialAccelVar = 0.0f;
    float _radialAccel = 0.0f;
    float _radialAccelVar = 0.0f;
    bool _rotationIsDir = false;
    // Radius mode.
    float _startRadius = 0.0f;
    float _startRadiusVar = 0.0f;
    float _endRadius = 0.0f;
    float _endRadiusVar = 0.0f;
    float _rotatePerSecond = 0.0f;
    float _rotatePerSecondVar = 0.0f;

    ParticleData _particleData;
    float _emitCounter = 0.0f;
    // Set by the scale and rotation setters, cleared by every update.
    bool _transformChanged = false;
    int _allocatedParticles = 0;
    bool _active = true;
    int _particleCount = 0;
    float _duration = 0.0f;
    Vec2 _sourcePosition;
    Vec2 _posVar;
    float _life = 0.0f;
    float _lifeVar = 0.0f;
    float _angle = 0.0f;
    float _angleVar = 0.0f;
    Mode _emitterMode = Mode::GRAVITY;
    float _startSize = 0.0f;
    float _startSizeVar = 0.0f;
    float _endSize = 0.0f;
    float _endSizeVar = 0.0f;
    Color4F _startColor = Color4F(0, 0, 0, 0);
    Color4F _startColorVar = Color4F(0, 0, 0, 0);
    Color4F _endColor = Color4F(0, 0, 0, 0);
    Color4F _endColorVar = Color4F(0, 0, 0, 0);
    float _startSpin = 0.0f;
    float _startSpinVar = 0.0f;
    float _endSpin = 0.0f;
    float _endSpinVar = 0.0f;
    float _emissionRate = 0.0f;
    int _totalParticles = 0;
    Texture2D* _texture = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _opacityModifiesRGB = false;
    int _yCoordFlipped = 1;
    PositionType _positionType = PositionType::FREE;
};

}  // namespace ge2d
