/*
 * Sets up one-shot particle bursts. In each, initWithTotalParticles comes first to size the
 * system, applySetup then fills in the motion, size and colour values, and the texture comes last.
 * The three fixed effects are made through makeEffect and take a whole sprite frame, while the
 * splinter has its own create and spreads one frame over its particles as a grid. The caller
 * places the result and adds it to a parent.
 */
#include "game/stage/PlayEffects.h"

#include <new>

#include "core/base/Log.h"
#include "director/Director.h"
#include "renderer/Texture2D.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"

using namespace ge2d;

namespace {

// The values in which the effects differ. They are filled by position in the braces below, so a
// change in the order of the fields must be carried into each of those lists.
struct Setup {
    int total;
    float duration;
    float speed, speedVar;
    float angle, angleVar;
    float life, lifeVar;
    float startSize, startSizeVar;
    float endSize;
    Color4F endColor;
};

// What every effect of play shares: gravity mode without gravity or accelerations, born at
// one point, white at the start, normal blending, gone when done.
void applySetup(ParticleSystemQuad* s, const Setup& u) {
    s->setDuration(u.duration);
    s->setEmitterMode(ParticleSystem::Mode::GRAVITY);
    s->setGravity(Vec2(0, 0));
    s->setRadialAccel(0), s->setRadialAccelVar(0);
    s->setTangentialAccel(0), s->setTangentialAccelVar(0);
    s->setSpeed(u.speed), s->setSpeedVar(u.speedVar);
    s->setAngle(u.angle), s->setAngleVar(u.angleVar);
    s->setPosVar(Vec2(0, 0));
    s->setLife(u.life), s->setLifeVar(u.lifeVar);
    s->setStartSize(u.startSize), s->setStartSizeVar(u.startSizeVar);
    s->setEndSize(u.endSize), s->setEndSizeVar(0);
    s->setStartColor(Color4F(1, 1, 1, 1));
    s->setStartColorVar(Color4F(0, 0, 0, 0));
    s->setEndColor(u.endColor);
    s->setEndColorVar(Color4F(0, 0, 0, 0));
    // The rate lets the full number be born within the duration: 18 particles in 0.1 s is 180 per
    // second, and a 4 by 4 splinter in 0.01 s is 1600 per second.
    s->setEmissionRate(static_cast<float>(u.total) / u.duration);
    s->setBlendAdditive(false);
    s->setAutoRemoveOnFinish(true);
}

// The frame's texture and rectangle; a missing frame leaves the system untextured (it then
// draws nothing) and the miss journal names it.
void useFrame(ParticleSystemQuad* s, const char* name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (frame && frame->getTexture()) s->setTextureWithRect(frame->getTexture(), frame->getRect());
}

// Two-step creation: an effect whose init fails is deleted directly, as it has not been given to
// the autorelease pool yet. T needs a public default constructor.
template <typename T>
T* makeEffect() {
    auto* effect = new (std::nothrow) T();
    if (!effect) return nullptr;
    if (!effect->init()) {
        delete effect;
        return nullptr;
    }
    effect->autorelease();
    return effect;
}

}  // namespace

zuParticleBullet* zuParticleBullet::create() {
    return makeEffect<zuParticleBullet>();
}

bool zuParticleBullet::init() {
    if (!initWithTotalParticles(18)) return false;
    // An angle of 90 with a variance of 360 throws the sparks in all directions.
    applySetup(this, {18, 0.1f, 30, 20, 90, 360, 0.8f, 0.2f, 3, 2, kSameAsStart, Color4F(1, 1, 1, 0.1f)});
    useFrame(this, "bullet_1.png");
    return true;
}

zuParticleBulletBlue* zuParticleBulletBlue::create() {
    return makeEffect<zuParticleBulletBlue>();
}

bool zuParticleBulletBlue::init() {
    if (!initWithTotalParticles(18)) return false;
    applySetup(this, {18, 0.1f, 30, 20, 90, 360, 0.8f, 0.2f, 2.5f, 1, kSameAsStart, Color4F(1, 1, 1, 0.1f)});
    useFrame(this, "bullet_0.png");
    return true;
}

zuParticleBoom* zuParticleBoom::create() {
    return makeEffect<zuParticleBoom>();
}

bool zuParticleBoom::init() {
    // Calls the override below, which does the whole setup, so a caller that passes its own count
    // gets the same explosion with more or fewer particles.
    return initWithTotalParticles(60);
}

bool zuParticleBoom::initWithTotalParticles(int count) {
    // The class name is needed here: without it the method would call itself without end.
    if (!ParticleSystemQuad::initWithTotalParticles(count)) return false;
    applySetup(this, {count, 0.1f, 200, 0, 360, 360, 0.5f, 0.2f, 20, 2, 15, Color4F(1, 1, 1, 0.3f)});
    const Size win = Director::getInstance()->getWinSize();
    // The window's centre is just a starting place until the caller sets another position.
    setPosition(Vec2(win.width * 0.5f, win.height * 0.5f));
    useFrame(this, "tile_r.png");
    return true;
}

// Does not go through makeEffect, because the constructor is protected and the setup needs the
// frame and the grid.
zuParticleSplinter* zuParticleSplinter::create(SpriteFrame* frame, int a, int b) {
    auto* effect = new (std::nothrow) zuParticleSplinter();
    if (!effect) return nullptr;
    if (!effect->InitWithFrame(frame, a, b)) {
        delete effect;
        return nullptr;
    }
    effect->autorelease();
    return effect;
}

bool zuParticleSplinter::InitWithFrame(SpriteFrame* frame, int a, int b) {
    if (!frame || !frame->getTexture() || a <= 0 || b <= 0) {
        logMessage("PARTICLES: no splinter burst without a frame and a grid");
        return false;
    }
    // The grid is stored before SetGridTexCoords runs, which divides by both numbers; the check
    // above has ruled out zero.
    m_rows = a;
    m_columns = b;
    if (!initWithTotalParticles(a * b)) return false;
    // A piece's size comes from the frame's width alone: 80 wide in 4 columns gives 20. Start and
    // end size are both w, so pieces keep their size apart from the start variance of 1.
    const float w = frame->getRect().size.width / static_cast<float>(b);
    applySetup(this, {a * b, 0.01f, 60, 30, 90, 360, 0.8f, 0.3f, w, 1, w, Color4F(1, 1, 1, 0.2f)});
    // Texture first, then the coordinates: SetGridTexCoords overwrites what the quads held with
    // one grid piece each.
    ParticleSystem::setTexture(frame->getTexture());
    SetGridTexCoords(frame);
    return true;
}

void zuParticleSplinter::SetGridTexCoords(SpriteFrame* frame) {
    Texture2D* texture = frame->getTexture();
    const float wide = static_cast<float>(texture->getPixelsWide());
    const float high = static_cast<float>(texture->getPixelsHigh());
    // A texture without a size would mean dividing by zero; the quads then keep the coordinates
    // they have.
    if (wide <= 0 || high <= 0) return;
    const float scale = Director::getInstance()->getContentScaleFactor();
    const Rect& r = frame->getRect();
    // The content scale factor turns the frame's rectangle into pixels, and dividing by the
    // texture's size gives fractions of the texture. At scale 1, x 64 in a texture 512 wide gives
    // x0 = 0.125.
    const float x0 = r.origin.x * scale / wide, y0 = r.origin.y * scale / high;
    const float pw = r.size.width * scale / wide / static_cast<float>(m_columns);
    const float ph = r.size.height * scale / high / static_cast<float>(m_rows);
    // Pieces are numbered row by row: with 4 columns, particle 6 takes column 2 of row 1. The
    // vertical coordinate grows downwards, so the bottom corners use top + ph.
    for (int i = 0; i < _totalParticles; ++i) {
        const float left = x0 + static_cast<float>(i % m_columns) * pw;
        const float top = y0 + static_cast<float>(i / m_columns) * ph;
        V3F_C4B_T2F_Quad& q = _quads[i];
        q.bl.texCoords = Tex2F(left, top + ph);
        q.br.texCoords = Tex2F(left + pw, top + ph);
        q.tl.texCoords = Tex2F(left, top);
        q.tr.texCoords = Tex2F(left + pw, top);
    }
}
