#pragma once
// How towers aim, how bullets fly and what a hit does: plain functions over a read-only view
// of the monsters (the stage's list, or the data set's balance model), answered with what
// the caller must do. The tower and bullet nodes call them and draw the answer; the balance
// model calls the same ones.
//
// Index: numbers of a tower (range, the two damage roundings, splash), a monster's view,
// hits, the reach test, a tower's frame, a bullet's frame, an explosion.

#include <vector>

#include "core/math/Vec2.h"
#include "game/play/GameTypes.h"

struct WalkState;

// --- a tower's numbers --------------------------------------------------------------------
// Range with the upgrade's bonus: range + int(range * bonus); the record's alone without one.
int EffectiveRange(const TowerConfig& record, const UpgradeConfig* upgrade);
// Damage of a kind 1 or 2 hit: int(attack + attack * bonus), computed in float.
int HitDamage(const TowerConfig& record, const UpgradeConfig* upgrade);
// Damage of an explosion at its own target: attack + int(attack * bonus).
int BlastDamage(const TowerConfig& record, const UpgradeConfig* upgrade);
// What an explosion deals to the others in its reach: int(blast damage * effect factor).
int SplashDamage(const TowerConfig& record, const UpgradeConfig* upgrade);

// --- the monsters as towers and bullets see them ------------------------------------------
// The stage's order (nearest the end first once sorted); done monsters are still listed
// until the next frame's purge and are skipped by every rule here.
class MonsterView {
public:
    virtual ~MonsterView() = default;
    virtual int MonsterCount() const = 0;
    virtual ge2d::Vec2 MonsterPosition(int index) const = 0;
    virtual bool MonsterDone(int index) const = 0;
    virtual float MonsterRadius(int /*index*/) const { return kMonsterRadius; }

    static constexpr float kMonsterRadius = 20.0f;
};

// --- a hit --------------------------------------------------------------------------------
struct HitAnswer {
    bool taken = false;   // the monster was alive to take it
    bool killed = false;  // its hit points ran out now: it is done and pays its coins
    bool slowed = false;  // the slow took hold (ApplySlow)
};
// `damage` off the hit points; at 0 or below the monster is killed (hit points 0, done).
// A survivor takes the slow when it is stronger than its own. Nothing for a dead monster.
HitAnswer TakeHit(int& hp, bool& done, WalkState& walker, int damage, float slow);

// --- towers -------------------------------------------------------------------------------
// A monster of `radius` at `monster` is in reach of a tower at `tower` with `range`: their
// distance is at most range + radius.
bool InReach(const ge2d::Vec2& tower, int range, const ge2d::Vec2& monster, float radius);

struct TowerAim {
    ge2d::Vec2 position;
    int range = 0;           // effective range
    float shotInterval = 0;  // seconds
};
// The target a tower holds, as it stands this frame.
struct HeldTarget {
    ge2d::Vec2 position;
    float radius = MonsterView::kMonsterRadius;
    bool done = false;
};
struct AimAnswer {
    enum Action { None, LetGo, Fire, Choose };
    Action action = None;
    int chosen = -1;  // Choose: the index in the view
};
// One frame of a tower: its timer gains dt. A held target that is done or out of reach is let
// go (no shot this frame); otherwise it is shot at once the timer reaches the interval (the
// timer restarts at 0, the rest of the frame dropped). Without a target the first living
// monster of the view in reach is chosen, and shot at from the next frame.
AimAnswer StepAim(const TowerAim& tower, float& fireTimer, float dt, const HeldTarget* target,
                  const MonsterView& monsters);

// --- bullets ------------------------------------------------------------------------------
// A bullet never moves further in a frame than a monster is wide, so it cannot pass one.
constexpr float kMaxBulletStep = 20.0f;

struct BulletAnswer {
    bool hit = false;     // within the hit distance: it hits now and is done
    ge2d::Vec2 position;  // where it is after the frame
    float rotation = 0;   // degrees clockwise, the image pointing up at 0 (flying only)
};
// One frame of a bullet at `position` flying at `speed` points a second toward `targetPoint`
// (its target's position while it lives, else the last one known).
BulletAnswer StepBullet(const ge2d::Vec2& position, const ge2d::Vec2& targetPoint, float hitDistance,
                        int speed, float dt);

// --- explosions ---------------------------------------------------------------------------
struct BlastHit {
    int index = 0;  // in the view
    int damage = 0;
};
// Who an explosion at `impact` hurts, in the view's order: its own target (index `target`, or
// -1 when it died in flight) the blast damage, every other living monster within the splash
// radius plus its own radius the splash damage. Explosions never slow.
std::vector<BlastHit> BlastHits(const MonsterView& monsters, int target, const ge2d::Vec2& impact,
                                const TowerConfig& record, const UpgradeConfig* upgrade);
