/*
 * Works out aiming, bullet flight and damage without touching any node: state comes in as
 * arguments, and answers say what the caller must carry out. StepAim decides when to shoot,
 * StepBullet moves the shot until it reports a hit, LandBullet lists who is hurt and by how much,
 * and TakeHit applies one such hit to a monster. Only the fire timer and the struck monster's own
 * state are changed in place.
 */
#include "game/rules/Combat.h"

#include <algorithm>
#include <cmath>

#include "game/rules/Walking.h"

using ge2d::Vec2;

int EffectiveRange(const TowerConfig& record, const UpgradeConfig* upgrade) {
    if (!upgrade) return record.range;
    // The cast drops the fraction of the bonus alone: range 150 with a bonus of 0.25 gives 150 +
    // 37 = 187.
    return record.range + static_cast<int>(static_cast<float>(record.range) * upgrade->rangeBonus);
}

int HitDamage(const TowerConfig& record, const UpgradeConfig* upgrade) {
    const float attack = static_cast<float>(record.attack);
    return static_cast<int>(upgrade ? attack + attack * upgrade->attackBonus : attack);
}

int BlastDamage(const TowerConfig& record, const UpgradeConfig* upgrade) {
    const float attack = static_cast<float>(record.attack);
    // Only the bonus is truncated here, while HitDamage truncates the float sum, so the two can
    // differ by 1 when rounding in that sum reaches a whole number.
    return record.attack + (upgrade ? static_cast<int>(attack * upgrade->attackBonus) : 0);
}

int SplashDamage(const TowerConfig& record, const UpgradeConfig* upgrade) {
    // Truncates a second time, after BlastDamage: attack 11, bonus 0.25 and factor 0.5 give 11 + 2
    // = 13, then 6.
    return static_cast<int>(static_cast<float>(BlastDamage(record, upgrade)) * record.effectFactor);
}

HitAnswer TakeHit(int& hp, bool& done, WalkState& walker, int damage, float slow) {
    HitAnswer out;
    // This guard lets a monster be reported killed only once, however many hits land in the same
    // frame.
    if (hp == 0 || done) return out;
    out.taken = true;
    hp -= damage;
    if (hp <= 0) {
        hp = 0;
        done = true;
        out.killed = true;
    } else {
        out.slowed = ApplySlow(walker, slow);
    }
    return out;
}

bool InReach(const Vec2& tower, int range, const Vec2& monster, float radius) {
    return tower.distance(monster) <= radius + static_cast<float>(range);
}

AimAnswer StepAim(const TowerAim& tower, float& fireTimer, float dt, const HeldTarget* target,
                  const MonsterView& monsters) {
    fireTimer += dt;
    AimAnswer out;
    if (target) {
        if (target->done || !InReach(tower.position, tower.range, target->position, target->radius)) {
            out.action = AimAnswer::LetGo;
        } else if (fireTimer >= tower.shotInterval) {
            fireTimer = 0;
            out.action = AimAnswer::Fire;
        }
        return out;
    }
    for (int i = 0; i < monsters.MonsterCount(); ++i) {
        if (!monsters.MonsterDone(i) &&
            InReach(tower.position, tower.range, monsters.MonsterPosition(i), monsters.MonsterRadius(i))) {
            out.action = AimAnswer::Choose;
            out.chosen = i;
            break;
        }
    }
    return out;
}

BulletAnswer StepBullet(const Vec2& position, const Vec2& targetPoint, float hitDistance, int speed,
                        float dt) {
    BulletAnswer out;
    Vec2 d = targetPoint - position;
    // Testing before normalize keeps a zero-length direction out of it, as long as the hit
    // distance is not negative.
    if (!(d.length() > hitDistance)) {
        out.hit = true;
        out.position = position;
        return out;
    }
    d.normalize();
    // A long frame is cut short: speed 600 over 0.1 s would be 60 points, but the bullet moves 20.
    const float step = std::min(static_cast<float>(speed) * dt, kMaxBulletStep);
    out.position = position + d * step;
    // Flying up, (0, 1), gives 90 - 90 = 0 degrees; flying right, (1, 0), gives 180 - 90 = 90.
    out.rotation = std::atan2(d.y, -d.x) * 57.29578f - 90.0f;
    return out;
}

std::vector<BlastHit> BlastHits(const MonsterView& monsters, int target, const Vec2& impact,
                                const TowerConfig& record, const UpgradeConfig* upgrade) {
    const float radius = static_cast<float>(record.splashRadius);
    const int damage = BlastDamage(record, upgrade);
    const int splash = SplashDamage(record, upgrade);
    std::vector<BlastHit> hits;
    for (int i = 0; i < monsters.MonsterCount(); ++i) {
        if (monsters.MonsterDone(i)) continue;
        // The bullet's own target takes the full damage with no distance test. A target of -1
        // matches no index, so everyone is then judged by distance.
        if (i == target)
            hits.push_back({i, damage});
        else if (monsters.MonsterPosition(i).distance(impact) <= radius + monsters.MonsterRadius(i))
            hits.push_back({i, splash});
    }
    return hits;
}

Landing LandBullet(const MonsterView& monsters, int target, const Vec2& impact, const TowerConfig& record,
                   const UpgradeConfig* upgrade) {
    Landing out;
    if (record.type == 3) {
        out.explodes = true;
        for (const BlastHit& h : BlastHits(monsters, target, impact, record, upgrade))
            out.hits.push_back({h.index, h.damage, 0});
    } else if (target >= 0 && !monsters.MonsterDone(target)) {
        // The effect factor is a slow here, whereas for type 3 it is the splash share of the
        // damage.
        out.hits.push_back({target, HitDamage(record, upgrade), record.effectFactor});
    }
    return out;
}
