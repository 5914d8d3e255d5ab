#pragma once
// How towers aim, how bullets fly and what a hit does: plain functions over a read-only view
// of the monsters (the stage's list, or the data set's balance model), answered with what
// the caller must do. The tower and bullet nodes call them and draw the answer; the balance
// model calls the same ones.
//
// Index: numbers of a tower (range, the two damage roundings, splash), a monster's view,
// hits, the reach test, a tower's frame, a bullet's frame, an explosion, a bullet's landing,
// the rules over a list of monsters (the stage's and the balance model's glue).

#include <cstddef>
#include <vector>

#include "core/math/Vec2.h"
#include "game/rules/GameTypes.h"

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

// A new tower's fire timer: past every shot interval, so that its first shot comes the frame
// after it first chooses a target.
constexpr float kNewTowerFireTimer = 10.0f;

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

// --- a bullet's landing -------------------------------------------------------------------
struct LandingHit {
    int index = 0;  // in the view
    int damage = 0;
    float slow = 0;
};
struct Landing {
    bool explodes = false;         // an explosion shows (else the sparks of a hit)
    std::vector<LandingHit> hits;  // in the view's order
};
// What a bullet of `record` that reached its target does at `impact`: kind 3 explodes
// (BlastHits, no slow); the others hit their own target (index `target`, -1 when it died in
// flight: nobody) with HitDamage and the record's effect factor as the slow.
Landing LandBullet(const MonsterView& monsters, int target, const ge2d::Vec2& impact,
                   const TowerConfig& record, const UpgradeConfig* upgrade);

// --- the rules over a list of monsters ----------------------------------------------------
// The stage's nodes and the balance model's records alike: a list of pointers (plain or
// owning) to monsters that answer getPosition(), GetRadius() and IsDone(). Towers and bullets
// hold their target as a pointer into it, let go before a done one leaves (PlayFrame.h).
template <class List>
class MonsterListView : public MonsterView {
public:
    explicit MonsterListView(const List& monsters) : m_monsters(monsters) {}
    int MonsterCount() const override { return static_cast<int>(m_monsters.size()); }
    ge2d::Vec2 MonsterPosition(int index) const override { return At(index).getPosition(); }
    bool MonsterDone(int index) const override { return At(index).IsDone(); }
    float MonsterRadius(int index) const override { return At(index).GetRadius(); }
    // The index of `monster` in the list; -1 when it is not there.
    template <class Monster>
    int IndexOf(const Monster* monster) const {
        for (std::size_t i = 0; i < m_monsters.size(); ++i) {
            if (&*m_monsters[i] == monster) return static_cast<int>(i);
        }
        return -1;
    }

private:
    const auto& At(int index) const { return *m_monsters[static_cast<std::size_t>(index)]; }
    const List& m_monsters;
};

// A tower's frame carried out: StepAim with the target the tower holds, the target let go or
// chosen from `monsters`, and `fire(target)` called for a shot.
template <class List, class Monster, class Fire>
void UpdateAim(const TowerAim& tower, float& fireTimer, float dt, Monster*& target, const List& monsters,
               Fire fire) {
    HeldTarget held;
    if (target) held = {target->getPosition(), target->GetRadius(), target->IsDone()};
    const AimAnswer a =
        StepAim(tower, fireTimer, dt, target ? &held : nullptr, MonsterListView<List>(monsters));
    if (a.action == AimAnswer::LetGo)
        target = nullptr;
    else if (a.action == AimAnswer::Choose)
        target = &*monsters[static_cast<std::size_t>(a.chosen)];
    else if (a.action == AimAnswer::Fire)
        fire(target);
}

// A bullet's target as it stands this frame: a done one is let go (the bullet flies on to the
// point last known), a living one followed.
template <class Monster>
void FollowTarget(Monster*& target, ge2d::Vec2& targetPoint) {
    if (!target) return;
    if (target->IsDone())
        target = nullptr;
    else
        targetPoint = target->getPosition();
}
