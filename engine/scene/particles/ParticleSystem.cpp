// Index:
//   ParticleData
//   the random draw
//   creation and life cycle
//   spawning (addParticles and its steps)
//   the simulation step (update and its steps)
//   texture, blending, transform setters
//
// All particle arithmetic is in 32-bit floats. Each step is a pass over one or a few arrays,
// so the compiler can keep them in vector registers.

#include "scene/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "renderer/Texture2D.h"

namespace ge2d {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// Below this length a position has no direction (the radial and tangential pulls vanish).
constexpr float kMinDirectionLength = 2e-37f;

// The float arrays of ParticleData, in declaration order.
template <class Data, class Fn>
void forEachArray(Data& d, Fn fn) {
    // Allocation, release, compaction and swapping all walk this list. An array added to
    // ParticleData must be added here too, or it stays null and its values are not moved with
    // their particle. The tables in swap are sized for these 25 entries and must grow with it.
    fn(d.posx), fn(d.posy), fn(d.startPosX), fn(d.startPosY);
    fn(d.colorR), fn(d.colorG), fn(d.colorB), fn(d.colorA);
    fn(d.deltaColorR), fn(d.deltaColorG), fn(d.deltaColorB), fn(d.deltaColorA);
    fn(d.size), fn(d.deltaSize), fn(d.rotation), fn(d.deltaRotation), fn(d.timeToLive);
    fn(d.dirX), fn(d.dirY), fn(d.radialAccel), fn(d.tangentialAccel);
    fn(d.angle), fn(d.degreesPerSecond), fn(d.radius), fn(d.deltaRadius);
}

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

// --- ParticleData ----------------------------------------------------------------------------

bool ParticleData::init(int count) {
    // Any arrays held from an earlier call are freed first, so init can be called again to change
    // the capacity.
    release();
    if (count < 0) return false;
    maxCount = static_cast<unsigned int>(count);
    // One element at least, so an empty system still holds valid arrays.
    const size_t bytes = std::max<size_t>(1, static_cast<size_t>(count)) * sizeof(float);
    bool ok = true;
    forEachArray(*this, [&](float*& array) {
        // The pass goes on after a failed allocation, so every pointer ends up either valid or
        // null and release can free whatever was obtained.
        array = static_cast<float*>(std::malloc(bytes));
        ok = ok && array;
    });
    if (!ok) release();
    return ok;
}

void ParticleData::release() {
    forEachArray(*this, [](float*& array) {
        std::free(array);
        // Nulling each pointer makes a second release harmless. One does happen: the
        // ParticleSystem destructor calls it, and then the destructor of ParticleData calls it
        // again.
        array = nullptr;
    });
    maxCount = 0;
}

void ParticleData::copyParticle(int to, int from) {
    forEachArray(*this, [to, from](float* array) { array[to] = array[from]; });
}

void ParticleData::swap(ParticleData& other) {
    float** mine[25];
    float** theirs[25];
    int n = 0;
    // Both walks collect the addresses of the pointers in the same order, so entry i names the
    // same attribute on both sides. Only pointers change hands; no particle is copied.
    forEachArray(*this, [&](float*& array) { mine[n++] = &array; });
    n = 0;
    forEachArray(other, [&](float*& array) { theirs[n++] = &array; });
    for (int i = 0; i < n; ++i) std::swap(*mine[i], *theirs[i]);
    std::swap(maxCount, other.maxCount);
}

// --- the random draw ---------------------------------------------------------------------------

float ParticleRandom::next() {
    state = state * 134775813u + 1u;
    // The low 15 bits of the state fill the top of a float's mantissa under the exponent of 2.0,
    // giving a value in [2, 4). From seed 0 the state becomes 1, the float is 2 + 1/16384, and the
    // draw is about -0.99994.
    const uint32_t bits = ((state & 0x7fffu) << 8) | 0x40000000u;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value - 3.0f;
}

// --- creation and life cycle ---------------------------------------------------------------------

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() {
    _particleData.release();
    GE_SAFE_RELEASE(_texture);
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int count) {
    auto* system = new (std::nothrow) ParticleSystem();
    if (!system) return nullptr;
    if (!system->initWithTotalParticles(count)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

bool ParticleSystem::init() {
    return initWithTotalParticles(kDefaultCapacity);
}

bool ParticleSystem::initWithTotalParticles(int count) {
    if (count < 0) {
        logMessage("PARTICLES: capacity %d refused (negative)", count);
        return false;
    }
    _totalParticles = count;
    if (!_particleData.init(count)) return false;
    // Recorded only once the arrays exist. addParticles limits itself to the smaller of this and
    // _totalParticles, because setTotalParticles can raise the latter without any new storage.
    _allocatedParticles = count;
    _active = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _positionType = PositionType::FREE;
    _emitterMode = Mode::GRAVITY;
    _autoRemoveOnFinish = false;
    _transformChanged = false;
    return true;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    // Updates run only between onEnter and onExit, so particles neither age nor move while the
    // node is off the running scene.
    scheduleUpdateWithPriority(1);
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0.0f;
    // Nothing is removed here. A remaining life of 0 makes removeDeadParticles drop these
    // particles in the next update, even one with a dt of 0.
    std::fill(_particleData.timeToLive, _particleData.timeToLive + _particleCount, 0.0f);
}

Vec2 ParticleSystem::currentStartPosition() const {
    switch (_positionType) {
        case PositionType::FREE:
            return convertToWorldSpace(Vec2::ZERO);
        case PositionType::RELATIVE:
            return _position;
        case PositionType::GROUPED:
            break;
    }
    return Vec2::ZERO;
}

// --- spawning ------------------------------------------------------------------------------------------
//
// The draws are taken step by step, each step over all new particles before the next one
// starts: a replay with the same seed must take them in exactly this order.

void ParticleSystem::addParticles(int count) {
    // Never past the storage, whatever the caller asks.
    const int room = std::min(_totalParticles, _allocatedParticles) - _particleCount;
    // The room is negative when the capacity was lowered below the live count; the check below
    // then returns before rand() is called, so a refused spawn does not disturb the replay
    // sequence.
    count = std::min(count, room);
    if (count <= 0) return;
    const int start = _particleCount;
    const int end = start + count;
    _particleCount = end;

    ParticleRandom draw(static_cast<uint32_t>(std::rand()));
    // Life has to come first: the colour, size, spin and radius steps divide by it to get their
    // change per second.
    spawnLife(draw, start, end);
    spawnPositions(draw, start, end);
    spawnColors(draw, start, end);
    spawnSizeAndSpin(draw, start, end);
    spawnStartPositions(start, end);
    // Only the arrays of the current mode are filled. Those of the other mode keep whatever malloc
    // or an earlier particle left there, so the mode has to be settled before particles are
    // spawned.
    if (_emitterMode == Mode::RADIUS) {
        spawnRadiusMode(draw, start, end);
    } else {
        spawnGravityMode(draw, start, end);
    }
}

void ParticleSystem::spawnLife(ParticleRandom& draw, int start, int end) {
    float* ttl = _particleData.timeToLive;
    // Life may be clamped to 0, and the divisions by it then give infinity or NaN. Those deltas
    // are never applied, since update removes the particle before the movement and ageing steps.
    for (int i = start; i < end; ++i) ttl[i] = std::max(draw.around(_life, _lifeVar), 0.0f);
}

void ParticleSystem::spawnPositions(ParticleRandom& draw, int start, int end) {
    for (int i = start; i < end; ++i) _particleData.posx[i] = draw.around(_sourcePosition.x, _posVar.x);
    for (int i = start; i < end; ++i) _particleData.posy[i] = draw.around(_sourcePosition.y, _posVar.y);
}

void ParticleSystem::spawnColors(ParticleRandom& draw, int start, int end) {
    ParticleData& d = _particleData;
    auto pass = [&](float* out, float mean, float variance) {
        // Start and end colours are both clamped, so the straight line between them stays within 0
        // to 1 as well.
        for (int i = start; i < end; ++i) out[i] = clamp01(draw.around(mean, variance));
    };
    pass(d.colorR, _startColor.r, _startColorVar.r);
    pass(d.colorG, _startColor.g, _startColorVar.g);
    pass(d.colorB, _startColor.b, _startColorVar.b);
    pass(d.colorA, _startColor.a, _startColorVar.a);
    // The end colours go into the delta arrays first, then become per-second changes.
    pass(d.deltaColorR, _endColor.r, _endColorVar.r);
    pass(d.deltaColorG, _endColor.g, _endColorVar.g);
    pass(d.deltaColorB, _endColor.b, _endColorVar.b);
    pass(d.deltaColorA, _endColor.a, _endColorVar.a);
    const float* ttl = d.timeToLive;
    auto toDelta = [&](float* delta, const float* color) {
        // A red of 1.0 that should end at 0.2 after a life of 2 seconds gives (0.2 - 1.0) / 2 =
        // -0.4 per second.
        for (int i = start; i < end; ++i) delta[i] = (delta[i] - color[i]) / ttl[i];
    };
    toDelta(d.deltaColorR, d.colorR);
    toDelta(d.deltaColorG, d.colorG);
    toDelta(d.deltaColorB, d.colorB);
    toDelta(d.deltaColorA, d.colorA);
}

void ParticleSystem::spawnSizeAndSpin(ParticleRandom& draw, int start, int end) {
    ParticleData& d = _particleData;
    for (int i = start; i < end; ++i) d.size[i] = std::max(draw.around(_startSize, _startSizeVar), 0.0f);
    // With the "same as start" marker no end sizes are drawn at all, so setting or clearing it
    // shifts every later draw of the same spawn.
    if (_endSize != kSameAsStart) {
        for (int i = start; i < end; ++i) {
            const float endSize = std::max(draw.around(_endSize, _endSizeVar), 0.0f);
            d.deltaSize[i] = (endSize - d.size[i]) / d.timeToLive[i];
        }
    } else {
        std::fill(d.deltaSize + start, d.deltaSize + end, 0.0f);
    }
    for (int i = start; i < end; ++i) d.rotation[i] = draw.around(_startSpin, _startSpinVar);
    for (int i = start; i < end; ++i) {
        const float endSpin = draw.around(_endSpin, _endSpinVar);
        d.deltaRotation[i] = (endSpin - d.rotation[i]) / d.timeToLive[i];
    }
}

void ParticleSystem::spawnStartPositions(int start, int end) {
    // The whole batch shares one origin, read once. It is kept per particle and not written again
    // by the movement steps, so later batches can start elsewhere.
    const Vec2 origin = currentStartPosition();
    std::fill(_particleData.startPosX + start, _particleData.startPosX + end, origin.x);
    std::fill(_particleData.startPosY + start, _particleData.startPosY + end, origin.y);
}

void ParticleSystem::spawnRadiusMode(ParticleRandom& draw, int start, int end) {
    ParticleData& d = _particleData;
    for (int i = start; i < end; ++i) d.radius[i] = draw.around(_startRadius, _startRadiusVar);
    for (int i = start; i < end; ++i) d.angle[i] = draw.around(_angle, _angleVar) * kDegreesToRadians;
    for (int i = start; i < end; ++i) {
        // Despite its name the array holds radians per second: a setting of 180 is stored as about
        // 3.14159.
        d.degreesPerSecond[i] = draw.around(_rotatePerSecond, _rotatePerSecondVar) * kDegreesToRadians;
    }
    if (_endRadius != kSameAsStart) {
        for (int i = start; i < end; ++i) {
            const float endRadius = draw.around(_endRadius, _endRadiusVar);
            d.deltaRadius[i] = (endRadius - d.radius[i]) / d.timeToLive[i];
        }
    } else {
        std::fill(d.deltaRadius + start, d.deltaRadius + end, 0.0f);
    }
}

void ParticleSystem::spawnGravityMode(ParticleRandom& draw, int start, int end) {
    ParticleData& d = _particleData;
    for (int i = start; i < end; ++i) d.radialAccel[i] = draw.around(_radialAccel, _radialAccelVar);
    for (int i = start; i < end; ++i)
        d.tangentialAccel[i] = draw.around(_tangentialAccel, _tangentialAccelVar);
    // Angle and speed are drawn alternately for each particle, unlike the one-value passes above.
    // Splitting this loop would change the order of the draws and break replays.
    for (int i = start; i < end; ++i) {
        const float a = draw.around(_angle, _angleVar) * kDegreesToRadians;
        const float s = draw.around(_speed, _speedVar);
        d.dirX[i] = std::cos(a) * s;
        d.dirY[i] = std::sin(a) * s;
        // This replaces the start spin set by spawnSizeAndSpin, while the spin per second computed
        // there still applies. A launch straight up, (0, 100), gives atan2 = 90 degrees and a
        // rotation of -90.
        if (_rotationIsDir) d.rotation[i] = std::atan2(d.dirY[i], d.dirX[i]) * -kRadiansToDegrees;
    }
}

// --- the simulation step -----------------------------------------------------------------------------

void ParticleSystem::update(float dt) {
    // A rate of 0 would be a division by zero in emit. Skipping it also stops _elapsed, so the
    // duration does not run out while the rate is 0.
    if (_active && _emissionRate != 0.0f) emit(dt);

    float* ttl = _particleData.timeToLive;
    // Particles emitted a moment ago are aged by the full dt as well.
    for (int i = 0, n = _particleCount; i < n; ++i) ttl[i] -= dt;
    if (!removeDeadParticles()) return;

    if (_emitterMode == Mode::GRAVITY) {
        moveGravity(dt);
    } else {
        moveRadius(dt);
    }
    ageLooks(dt);

    // The flag is cleared after this call, so an override can still see that the scale or rotation
    // changed; postStep no longer can.
    updateParticleQuads();
    _transformChanged = false;
    if (_visible) postStep();
}

void ParticleSystem::emit(float dt) {
    // Seconds per particle. At 50 per second this is 0.02, so a dt of 0.05 on an empty counter
    // spawns 2 particles and carries about 0.01 seconds over to the next update.
    const float rate = 1.0f / _emissionRate;
    // Time is not saved up while the system is full; otherwise a burst would follow as soon as
    // slots came free.
    if (_particleCount < _totalParticles) {
        _emitCounter += dt;
        if (_emitCounter < 0.0f) _emitCounter = 0.0f;
    }
    const float room = static_cast<float>(_totalParticles - _particleCount);
    // A system holding more than its (lowered) capacity spawns nothing, rather than a
    // negative number that would inflate the counter.
    const int count = std::max(0, static_cast<int>(std::min(room, _emitCounter / rate)));
    addParticles(count);
    _emitCounter -= rate * static_cast<float>(count);

    _elapsed = std::max(_elapsed + dt, 0.0f);
    // Checked after spawning, so the update that passes the end still emits. Particles already
    // alive live on after _active goes false.
    if (_duration != kForever && _duration < _elapsed) {
        _active = false;
        _elapsed = _duration;
        _emitCounter = 0.0f;
    }
}

bool ParticleSystem::removeDeadParticles() {
    const float* ttl = _particleData.timeToLive;
    for (int i = 0; i < _particleCount; ++i) {
        if (ttl[i] > 0.0f) continue;
        // Dead particles at the end go first, down to (not past) this slot, so the one moved
        // here is a live one whenever a live one is left behind it.
        while (_particleCount - 1 > i && ttl[_particleCount - 1] <= 0.0f) --_particleCount;
        // With remaining lives 1, -1, 2, -1, slot 1 is dead: the last particle is dropped, slot 2
        // is copied into slot 1, and two live ones remain. Particle order is not preserved.
        _particleData.copyParticle(i, _particleCount - 1);
        --_particleCount;
        // Reached only after a removal, so a system that has not spawned yet stays with its
        // parent. _active is not consulted: an emitter whose last particle dies between two spawns
        // leaves too.
        if (_particleCount == 0 && _autoRemoveOnFinish) {
            unscheduleUpdate();
            // The parent may hold the last reference: nothing of this object is touched
            // after the removal.
            if (_parent) _parent->removeChild(this, true);
            return false;
        }
    }
    return true;
}

void ParticleSystem::moveGravity(float dt) {
    ParticleData& d = _particleData;
    // __restrict promises that the arrays do not overlap, which holds because init allocates each
    // one separately.
    float* __restrict posx = d.posx;
    float* __restrict posy = d.posy;
    float* __restrict dirX = d.dirX;
    float* __restrict dirY = d.dirY;
    const float* __restrict radial = d.radialAccel;
    const float* __restrict tangential = d.tangentialAccel;
    const float gx = _gravity.x, gy = _gravity.y;
    const float flip = static_cast<float>(_yCoordFlipped);
    for (int i = 0, n = _particleCount; i < n; ++i) {
        const float px = posx[i], py = posy[i];
        const float length = std::sqrt(px * px + py * py);
        // Computed even for a length of 0, where the result is infinity; the selections below
        // discard it, which keeps the loop free of branches.
        const float inverse = 1.0f / length;
        const bool hasDirection = length >= kMinDirectionLength;
        const float nx = hasDirection ? px * inverse : 0.0f;
        const float ny = hasDirection ? py * inverse : 0.0f;
        const float ra = radial[i], ta = tangential[i];
        // The radial pull acts along the direction from the start position and the tangential one
        // along that direction turned by 90 degrees. At (10, 0) a radial value of 5 pushes along
        // +x and a tangential 3 along +y. The position step below uses the velocity already
        // updated here.
        dirX[i] += (nx * ra + -ny * ta + gx) * dt;
        dirY[i] += (ny * ra + nx * ta + gy) * dt;
        posx[i] = px + dirX[i] * dt * flip;
        posy[i] = py + dirY[i] * dt * flip;
    }
}

void ParticleSystem::moveRadius(float dt) {
    ParticleData& d = _particleData;
    const int n = _particleCount;
    const float flip = static_cast<float>(_yCoordFlipped);
    for (int i = 0; i < n; ++i) d.angle[i] += d.degreesPerSecond[i] * dt;
    for (int i = 0; i < n; ++i) d.radius[i] += d.deltaRadius[i] * dt;
    // The position is rebuilt from angle and radius each time, so the source position drawn at
    // spawn has no effect in this mode. Angle 0 with radius 10 lies at (-10, 0).
    for (int i = 0; i < n; ++i) d.posx[i] = -std::cos(d.angle[i]) * d.radius[i];
    for (int i = 0; i < n; ++i) d.posy[i] = -(std::sin(d.angle[i]) * d.radius[i]) * flip;
}

void ParticleSystem::ageLooks(float dt) {
    ParticleData& d = _particleData;
    const int n = _particleCount;
    auto pass = [n, dt](float* __restrict value, const float* __restrict delta) {
        // No clamp is needed for colours: a particle is removed once its life is used up, before
        // this step, so rounding aside it does not pass its end value.
        for (int i = 0; i < n; ++i) value[i] += delta[i] * dt;
    };
    pass(d.colorR, d.deltaColorR);
    pass(d.colorG, d.deltaColorG);
    pass(d.colorB, d.deltaColorB);
    pass(d.colorA, d.deltaColorA);
    float* __restrict size = d.size;
    const float* __restrict deltaSize = d.deltaSize;
    for (int i = 0; i < n; ++i) size[i] = std::max(size[i] + deltaSize[i] * dt, 0.0f);
    pass(d.rotation, d.deltaRotation);
}

// --- texture, blending, transform setters --------------------------------------------------------------

void ParticleSystem::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    // The new texture is retained before the old one is released, and the destructor drops the
    // last reference. The blend update must follow the assignment because it reads _texture.
    GE_SAFE_RETAIN(texture);
    GE_SAFE_RELEASE(_texture);
    _texture = texture;
    updateBlendFunc();
}

void ParticleSystem::updateBlendFunc() {
    if (!_texture) return;
    _opacityModifiesRGB = false;
    // Only the premultiplied default is adapted to the texture; any other blend function is the
    // caller's choice and stays. Setting the default with a non-premultiplied texture therefore
    // reads back as ALPHA_NON_PREMULTIPLIED.
    if (_blendFunc != BlendFunc::ALPHA_PREMULTIPLIED) return;
    if (_texture->hasPremultipliedAlpha()) {
        _opacityModifiesRGB = true;
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
}

void ParticleSystem::setBlendFunc(const BlendFunc& blendFunc) {
    if (_blendFunc == blendFunc) return;
    _blendFunc = blendFunc;
    updateBlendFunc();
}

bool ParticleSystem::isBlendAdditive() const {
    return _blendFunc == BlendFunc::ADDITIVE;
}

void ParticleSystem::setBlendAdditive(bool additive) {
    if (additive) {
        _blendFunc = BlendFunc::ADDITIVE;
    } else if (!_texture || _texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
}

void ParticleSystem::setScale(float scale) {
    // Set even when the value is unchanged, and by the three setters below too, to tell the next
    // updateParticleQuads that the transform may differ.
    _transformChanged = true;
    Node::setScale(scale);
}

void ParticleSystem::setScaleX(float scaleX) {
    _transformChanged = true;
    Node::setScaleX(scaleX);
}

void ParticleSystem::setScaleY(float scaleY) {
    _transformChanged = true;
    Node::setScaleY(scaleY);
}

void ParticleSystem::setRotation(float rotation) {
    _transformChanged = true;
    Node::setRotation(rotation);
}

}  // namespace ge2d
