/*
 * Flies one shot from a tower's position to its monster, then deals the damage and shows the
 * effect. Init takes what the flight needs from the tower and the monster, so it must run before
 * Move. Each Move call makes one step through StepBullet; the step that hits sets m_done, asks
 * LandBullet who is hurt, and ends in ShowLanding. After that, further Move calls do nothing.
 */
#include "game/stage/Bullet.h"

#include <new>

#include "core/util/Utils.h"
#include "game/rules/Combat.h"
#include "game/stage/GameStage.h"
#include "game/rules/GameTypes.h"
#include "game/stage/Monster.h"
#include "game/stage/PlayEffects.h"
#include "game/stage/Tower.h"
#include "game/display/zuDisplay.h"
#include "scene/Sprite.h"
#include "scene/streak/MotionStreak.h"

using namespace ge2d;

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
    m_hitDistance = monster->GetRadius();
    setPosition(tower->getPosition());
    const int kind = m_record ? m_record->type : tower->GetKind();
    const int level = m_record ? m_record->level : tower->GetLevel();
    const std::string image = formatString("bullet_%d.png", kind - 1);
    Sprite* sprite = NewFrameSprite(image);
    // Level 1 draws at scale 1.0 and level 3 at 2.0; the trail's width grows too, from 5 to 7.
    sprite->setScale(static_cast<float>(level - 1) * 0.5f + 1.0f);
    addChild(sprite);
    const float fade = kind == 1 ? 0.2f : kind == 2 ? 0.1f : 0.3f;
    m_trail = MotionStreak::create(fade, 2.0f, static_cast<float>(level - 1) + 5.0f, Color3B::WHITE, image);
    if (m_trail) {
        m_trail->setPosition(getPosition());
        // The trail hangs on the stage, not on the bullet, so Move has to carry it along by hand.
        stage->addChild(m_trail);
    }
}

void Bullet::Move(float dt) {
    if (m_done || !m_record) return;
    FollowTarget(m_target, m_targetPoint);
    const BulletAnswer flight =
        StepBullet(getPosition(), m_targetPoint, m_hitDistance, m_record->bulletSpeed, dt);
    // On a hit the step's position is not applied: the landing is judged and drawn where the
    // bullet stood before it.
    if (!flight.hit) {
        setPosition(flight.position);
        if (m_trail) m_trail->setPosition(getPosition());
        setRotation(flight.rotation);
        return;
    }
    m_done = true;
    if (!m_stage) return;
    const std::vector<Monster*>& monsters = m_stage->GetMonsters();
    const MonsterListView view(monsters);
    const Landing landing = LandBullet(view, view.IndexOf(m_target), getPosition(), *m_record, m_upgrade);
    // The hits are indexes into the stage's list, so the list must keep its order while this loop
    // runs.
    for (const LandingHit& hit : landing.hits)
        monsters[static_cast<size_t>(hit.index)]->Hit(hit.damage, hit.slow);
    ShowLanding(landing.explodes);
}

void Bullet::ShowLanding(bool explodes) {
    if (explodes) {
        m_stage->ShowSplashRing(getPosition(), static_cast<float>(m_record->splashRadius));
        if (zuParticleBoom* boom = zuParticleBoom::create()) {
            boom->setSpeed(static_cast<float>(m_record->level - 1) * 12.0f + 70.0f);
            boom->setPosition(getPosition());
            m_stage->addChild(boom);
        }
    } else {
        ParticleSystemQuad* sparks = m_record->type == 1
                                         ? static_cast<ParticleSystemQuad*>(zuParticleBulletBlue::create())
                                         : static_cast<ParticleSystemQuad*>(zuParticleBullet::create());
        if (sparks) {
            sparks->setPosition(getPosition());
            m_stage->addChild(sparks);
        }
    }
}
