/*
 * Flies one shot from a tower to its monster and deals the damage when it gets there. Init takes
 * the record, upgrade, target and hit distance once. After that the stage's frame step calls Move,
 * which follows the target, advances the node and its trail, and on contact either hits the target
 * or lets Explode hurt the monsters around. The bullet just marks itself done; the stage's next
 * purge removes the node and its trail, and clears m_target before a done monster leaves the
 * stage.
 */
#include "game/play/Bullet.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/util/Utils.h"
#include "game/play/GameStage.h"
#include "game/play/GameTypes.h"
#include "game/play/Monster.h"
#include "game/play/PlayEffects.h"
#include "game/play/Tower.h"
#include "game/play/zuDisplay.h"
#include "scene/Sprite.h"
#include "scene/streak/MotionStreak.h"

using namespace ge2d;

namespace {
// A bullet never moves further in a frame than a monster is wide, so it cannot pass one.
constexpr float kMaxStep = 20.0f;
}  // namespace

// The bonus is a fraction and the sum is cut to a whole number: attack 15 with bonus 0.25 gives
// 18.75, so 18.
int Bullet::HitDamage(const TowerConfig& record, const UpgradeConfig* upgrade) {
    const float attack = static_cast<float>(record.attack);
    return static_cast<int>(upgrade ? attack + attack * upgrade->attackBonus : attack);
}

// Here the bonus is cut before it is added: 15 + int(3.75) = 18. The result can differ from
// HitDamage where the float sum rounds up to a whole number that the product alone stays just
// below.
int Bullet::BlastDamage(const TowerConfig& record, const UpgradeConfig* upgrade) {
    const float attack = static_cast<float>(record.attack);
    return record.attack + (upgrade ? static_cast<int>(attack * upgrade->attackBonus) : 0);
}

// Returns null when the allocation fails. The bullet is autoreleased, so the caller must add it to
// a parent or retain it before the pool drains.
Bullet* Bullet::create() {
    auto* bullet = new (std::nothrow) Bullet();
    if (!bullet) return nullptr;
    bullet->init();
    bullet->autorelease();
    return bullet;
}

Bullet::~Bullet() = default;

void Bullet::Init(Tower* tower, Monster* monster, GameStage* stage) {
    m_stage = stage;
    m_record = tower->GetRecord();
    m_upgrade = tower->GetUpgrade();
    m_target = monster;
    m_targetPoint = monster->getPosition();
    // Read once at launch; Move compares against this value even after the target is gone.
    m_hitDistance = monster->GetRadius();
    setPosition(tower->getPosition());
    // Without a record the tower's own kind and level still choose the image, but Move then does
    // nothing.
    const int kind = m_record ? m_record->type : tower->GetKind();
    const int level = m_record ? m_record->level : tower->GetLevel();
    const std::string image = formatString("bullet_%d.png", kind - 1);
    Sprite* sprite = NewFrameSprite(image);
    // Half a size more per level: 1.0 at level 1, 1.5 at level 2, 2.0 at level 3.
    sprite->setScale(static_cast<float>(level - 1) * 0.5f + 1.0f);
    addChild(sprite);
    const float fade = kind == 1 ? 0.2f : kind == 2 ? 0.1f : 0.3f;
    m_trail = MotionStreak::create(fade, 2.0f, static_cast<float>(level - 1) + 5.0f, Color3B::WHITE, image);
    if (m_trail) {
        // The trail is a child of the stage, not of the bullet, so it doesn't follow by itself:
        // Move must place it and the purge must remove it.
        m_trail->setPosition(getPosition());
        stage->addChild(m_trail);
    }
}

void Bullet::Move(float dt) {
    if (m_done || !m_record) return;
    if (m_target) {
        // A target that died or arrived is dropped, and the bullet flies on to the last point it
        // was seen at.
        if (m_target->IsDone())
            m_target = nullptr;
        else
            m_targetPoint = m_target->getPosition();
    }
    Vec2 d = m_targetPoint - getPosition();
    // A distance exactly equal to the hit distance already counts as contact.
    if (d.length() > m_hitDistance) {
        d.normalize();
        // At speed 300 and dt 1/60 the step is 5 points; speed 3000 would give 50 and is cut to
        // 20.
        const float step = std::min(static_cast<float>(m_record->bulletSpeed) * dt, kMaxStep);
        setPosition(getPosition() + d * step);
        if (m_trail) m_trail->setPosition(getPosition());
        // Degrees clockwise with the image pointing up at 0: flying up (0, 1) gives 90 - 90 = 0,
        // flying right (1, 0) gives 180 - 90 = 90.
        setRotation(std::atan2(d.y, -d.x) * 57.29578f - 90.0f);
        return;
    }
    // An explosion happens even when the target died in flight; the other types then deal no
    // damage and just spark.
    if (m_record->type == 3) {
        Explode();
    } else if (m_target) {
        m_target->Hit(HitDamage(*m_record, m_upgrade), m_record->effectFactor);
    }
    if (m_record->type != 3 && m_stage) {
        ParticleSystemQuad* sparks = m_record->type == 1
                                         ? static_cast<ParticleSystemQuad*>(zuParticleBulletBlue::create())
                                         : static_cast<ParticleSystemQuad*>(zuParticleBullet::create());
        if (sparks) {
            sparks->setPosition(getPosition());
            m_stage->addChild(sparks);
        }
    }
    m_done = true;
}

void Bullet::Explode() {
    if (!m_stage) return;
    const Vec2 impact = getPosition();
    const float radius = static_cast<float>(m_record->splashRadius);
    const int damage = BlastDamage(*m_record, m_upgrade);
    // Taken from the damage already cut to a whole number: damage 33 with factor 0.5 gives
    // int(16.5) = 16. For this type effectFactor is the splash share, while Move passes it to Hit
    // as the slow for the others.
    const int splash = static_cast<int>(static_cast<float>(damage) * m_record->effectFactor);
    // Hit marks a monster done without taking it out of the list, so the walk over the list stays
    // valid.
    for (Monster* m : m_stage->GetMonsters()) {
        if (m->IsDone()) continue;
        // The bullet's own target takes the full damage with no distance test. The slow of 0 in
        // both calls can't exceed a monster's current slow, so an explosion slows nobody.
        if (m == m_target)
            m->Hit(damage, 0);
        else if (m->getPosition().distance(impact) <= radius + m->GetRadius())
            m->Hit(splash, 0);
    }
    m_stage->ShowSplashRing(impact, radius);
    if (zuParticleBoom* boom = zuParticleBoom::create()) {
        boom->setSpeed(static_cast<float>(m_record->level - 1) * 12.0f + 70.0f);
        boom->setPosition(impact);
        m_stage->addChild(boom);
    }
}
