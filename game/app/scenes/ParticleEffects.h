#pragma once
// The particle showcase's pieces, shared by the scene (`kolva --scene particles`), its
// end-to-end test and the particle benchmark: the layout on the 720 x 1280 design area,
// the textures (drawn here in code) and the three effects: a gravity burst that removes
// itself, a radius-mode ring that runs forever and a streak behind a moving head.
//
// The layout keeps the effects apart, so a test can tell each one's pixels from the others'
// by where they are: every bound below is a worst case worked out from the effect's own
// parameters (speed, life, gravity, size), not a measurement.

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/math/Color.h"
#include "core/math/Vec2.h"
#include "renderer/Texture2D.h"
#include "scene/particles/ParticleSystemQuad.h"
#include "scene/streak/MotionStreak.h"

namespace kolva::particles {

// --- layout ------------------------------------------------------------------------------------------

inline constexpr ge2d::Color3B kBackground(16, 20, 36);

// The burst: launched at once in every direction, pulled down, gone after its longest life.
inline constexpr ge2d::Vec2 kBurstCentre(360, 980);
inline constexpr int kBurstParticles = 60;
inline constexpr float kBurstSpeed = 150, kBurstSpeedVar = 50;
inline constexpr float kBurstLife = 0.6f, kBurstLifeVar = 0.2f;
inline constexpr float kBurstGravity = -200;
inline constexpr float kBurstSize = 24, kBurstSizeVar = 8;

// The ring: particles circling the centre at a fixed radius.
inline constexpr ge2d::Vec2 kRingCentre(360, 400);
inline constexpr float kRingRadius = 120;
inline constexpr float kRingSize = 16;

// The streak: the head moves along a horizontal line for kStreakMove seconds, then stops.
inline constexpr ge2d::Vec2 kStreakFrom(100, 660), kStreakTo(620, 660);
inline constexpr float kStreakMove = 1.0f;
inline constexpr float kStreakFade = 0.4f;
inline constexpr float kStreakStroke = 12;

// Half the diagonal of a particle quad of this size, turned any way.
inline float quadReach(float size) {
    return size * 0.5f * std::sqrt(2.0f);
}

// No burst particle's quad reaches further from the burst centre than this: the farthest
// launch for the longest life, plus the fall, plus the largest quad.
inline float burstReach() {
    const float t = kBurstLife + kBurstLifeVar;
    return (kBurstSpeed + kBurstSpeedVar) * t + 0.5f * std::fabs(kBurstGravity) * t * t +
           quadReach(kBurstSize + kBurstSizeVar);
}

// --- textures ----------------------------------------------------------------------------------------

// A white disc of radius 12 with a soft rim to 16 pixels, transparent beyond: 32 x 32.
inline ge2d::Texture2D* makeDiscTexture() {
    constexpr int kSide = 32;
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - kSide / 2,
                        dy = static_cast<float>(y) + 0.5f - kSide / 2;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float alpha = r <= 12 ? 1.0f : r >= 16 ? 0.0f : (16 - r) / 4;
            uint8_t* p = &pixels[(y * kSide + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(alpha * 255);
        }
    }
    auto* texture = new (std::nothrow) ge2d::Texture2D();
    if (!texture) return nullptr;
    if (!texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()),
                               ge2d::Texture2D::PixelFormat::RGBA8888, kSide, kSide,
                               ge2d::Size(kSide, kSide))) {
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

// Opaque white, for the streak (its alpha comes from the points' life).
inline ge2d::Texture2D* makeWhiteTexture() {
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    auto* texture = new (std::nothrow) ge2d::Texture2D();
    if (!texture) return nullptr;
    if (!texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()),
                               ge2d::Texture2D::PixelFormat::RGBA8888, 4, 4, ge2d::Size(4, 4))) {
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

// --- effects -----------------------------------------------------------------------------------------

// Orange sparks thrown out in every direction within the first frames, then pulled down;
// the system leaves its parent when the last one dies.
inline ge2d::ParticleSystemQuad* makeBurst(ge2d::Texture2D* texture, int particles = kBurstParticles) {
    using ge2d::ParticleSystem;
    auto* s = ge2d::ParticleSystemQuad::createWithTotalParticles(particles);
    if (!s || !texture) return nullptr;
    s->setTexture(texture);
    s->setBlendAdditive(true);
    s->setEmitterMode(ParticleSystem::Mode::GRAVITY);
    s->setDuration(0.05f);
    s->setEmissionRate(static_cast<float>(particles) / 0.05f);
    s->setLife(kBurstLife), s->setLifeVar(kBurstLifeVar);
    s->setAngle(90), s->setAngleVar(180);
    s->setSpeed(kBurstSpeed), s->setSpeedVar(kBurstSpeedVar);
    s->setGravity(ge2d::Vec2(0, kBurstGravity));
    s->setStartSize(kBurstSize), s->setStartSizeVar(kBurstSizeVar);
    s->setEndSize(8), s->setEndSizeVar(0);
    s->setStartSpin(0), s->setStartSpinVar(90), s->setEndSpin(0), s->setEndSpinVar(360);
    s->setStartColor(ge2d::Color4F(1.0f, 0.7f, 0.2f, 1.0f));
    s->setStartColorVar(ge2d::Color4F(0.0f, 0.2f, 0.1f, 0.0f));
    s->setEndColor(ge2d::Color4F(1.0f, 0.2f, 0.0f, 0.2f));
    s->setPositionType(ParticleSystem::PositionType::FREE);
    s->setAutoRemoveOnFinish(true);
    return s;
}

// Blue particles born anywhere on a circle of kRingRadius, circling it a quarter turn a
// second and fading out over their life; `particles` live at any time once it runs.
inline ge2d::ParticleSystemQuad* makeRing(ge2d::Texture2D* texture, int particles = 60) {
    using ge2d::ParticleSystem;
    auto* s = ge2d::ParticleSystemQuad::createWithTotalParticles(particles);
    if (!s || !texture) return nullptr;
    s->setTexture(texture);
    s->setEmitterMode(ParticleSystem::Mode::RADIUS);
    s->setDuration(ParticleSystem::kForever);
    s->setLife(1.0f), s->setLifeVar(0.0f);
    s->setEmissionRate(static_cast<float>(particles) / 1.0f);
    s->setAngle(0), s->setAngleVar(180);
    s->setStartRadius(kRingRadius), s->setStartRadiusVar(0);
    s->setEndRadius(ParticleSystem::kSameAsStart);
    s->setRotatePerSecond(90), s->setRotatePerSecondVar(30);
    s->setStartSize(kRingSize), s->setEndSize(ParticleSystem::kSameAsStart);
    s->setStartSpin(0), s->setEndSpin(180), s->setEndSpinVar(180);
    s->setStartColor(ge2d::Color4F(0.3f, 0.8f, 1.0f, 1.0f));
    s->setStartColorVar(ge2d::Color4F(0.1f, 0.1f, 0.0f, 0.0f));
    s->setEndColor(ge2d::Color4F(0.3f, 0.5f, 1.0f, 0.3f));
    s->setPositionType(ParticleSystem::PositionType::FREE);
    return s;
}

// A green ribbon fading over kStreakFade seconds.
inline ge2d::MotionStreak* makeStreak(ge2d::Texture2D* texture) {
    return ge2d::MotionStreak::createWithTexture(kStreakFade, 2.0f, kStreakStroke,
                                                 ge2d::Color3B(90, 255, 130), texture);
}

}  // namespace kolva::particles
