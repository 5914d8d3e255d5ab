#pragma once
// Shared pieces of the particle suites: systems that expose their counters, a fixture that
// empties the autorelease pool after each test, and a still emitter (no motion, no colour
// change) to start each case from.

#include <gtest/gtest.h>

#include <new>

#include "core/base/AutoreleasePool.h"
#include "scene/particles/ParticleSystem.h"
#include "scene/particles/ParticleSystemQuad.h"

namespace ge2d::test {

// The counters a test needs to see.
template <class System>
class Exposed : public System {
public:
    static Exposed* create(int capacity) {
        auto* system = new (std::nothrow) Exposed();
        if (!system || !system->initWithTotalParticles(capacity)) {
            delete system;
            return nullptr;
        }
        system->autorelease();
        return system;
    }
    float emitCounter() const { return this->_emitCounter; }
    float elapsed() const { return this->_elapsed; }
    int allocated() const { return this->_allocatedParticles; }
};

using ParticleProbe = Exposed<ParticleSystem>;
using QuadProbe = Exposed<ParticleSystemQuad>;

// Particles that live `life` seconds where they spawn, white, size 10, no spin; the emitter
// spawns only when asked (emission rate 0) and never stops.
inline void makeStill(ParticleSystem* system, float life = 10.0f) {
    system->setDuration(ParticleSystem::kForever);
    system->setEmissionRate(0.0f);
    system->setLife(life);
    system->setStartColor(Color4F(1, 1, 1, 1));
    system->setEndColor(Color4F(1, 1, 1, 1));
    system->setStartSize(10.0f);
    system->setEndSize(ParticleSystem::kSameAsStart);
    system->setPositionType(ParticleSystem::PositionType::GROUPED);
}

class ParticleFixture : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

}  // namespace ge2d::test
