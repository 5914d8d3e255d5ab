#pragma once
// The particle effects of play, set up in code: the sparks of kind 1 and 2 hits, the
// explosion of kind 3, and the splinter burst that breaks a sprite frame into a grid of
// pieces (dying monsters 4 x 4, the end mark 5 x 5). Each plays once and leaves its parent.

#include "scene/particles/ParticleSystemQuad.h"

namespace ge2d {
class SpriteFrame;
}

// The green (kind 2) hit sparks.
class zuParticleBullet : public ge2d::ParticleSystemQuad {
public:
    static zuParticleBullet* create();
    bool init() override;

    zuParticleBullet() = default;  // public for create; use create
};

// The blue (kind 1) hit sparks.
class zuParticleBulletBlue : public ge2d::ParticleSystemQuad {
public:
    static zuParticleBulletBlue* create();
    bool init() override;

    zuParticleBulletBlue() = default;  // public for create; use create
};

// The kind 3 explosion; the bullet sets its speed by the tower's level.
class zuParticleBoom : public ge2d::ParticleSystemQuad {
public:
    static zuParticleBoom* create();
    bool init() override;
    bool initWithTotalParticles(int count) override;

    zuParticleBoom() = default;  // public for create; use create
};

class zuParticleSplinter : public ge2d::ParticleSystemQuad {
public:
    // a rows by b columns of the frame; null for a missing frame or an empty grid.
    static zuParticleSplinter* create(ge2d::SpriteFrame* frame, int a, int b);
    bool InitWithFrame(ge2d::SpriteFrame* frame, int a, int b);
    // Particle i shows the piece in column i mod b, row i / b (rows from the frame's top).
    void SetGridTexCoords(ge2d::SpriteFrame* frame);
    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }

protected:
    zuParticleSplinter() = default;

    int m_rows = 0;
    int m_columns = 0;
};
