// Aiming, bullets, hits and explosions on their own, without a stage: the range with its
// bonus, the reach test, a tower's frame, a bullet's frame, the damage roundings, who an
// explosion hurts and what a landing bullet of each kind does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/rules/Combat.h"
#include "game/rules/Walking.h"

namespace {

using ge2d::Vec2;

// Monsters at points, some done.
class Monsters : public MonsterView {
public:
    // The default for done lets a row give a living monster as its point alone.
    struct One {
        Vec2 at;
        bool done = false;
    };
    // Not explicit, so the tables below can write a whole view as nested braces. In the
    // initializer the outer name is the member and the inner one the parameter.
    Monsters(std::initializer_list<One> list) : list(list) {}
    int MonsterCount() const override { return static_cast<int>(list.size()); }
    // An index is the place in the braces, so the indices expected in the tables can be counted
    // off there.
    Vec2 MonsterPosition(int i) const override { return list[static_cast<size_t>(i)].at; }
    bool MonsterDone(int i) const override { return list[static_cast<size_t>(i)].done; }
    std::vector<One> list;
};

// The upgrade records store their percentages as fractions plus 1e-7.
UpgradeConfig bonus(float attackPercent, float rangePercent) {
    // Results are truncated to whole numbers, so a product that lands a hair under a whole one
    // would lose a point; the tiny addition lifts it over. 20 becomes about 0.2000001.
    UpgradeConfig u;
    u.attackBonus = attackPercent * 0.01f + 0.0000001f;
    u.rangeBonus = rangePercent * 0.01f + 0.0000001f;
    return u;
}

TEST(CombatRule, RangeAndReach) {
    TowerConfig record;
    record.range = 150;
    const UpgradeConfig plus20 = bonus(0, 20), plus42 = bonus(0, 42);
    // A null record means no upgrade, and the range of the tower's record comes back unchanged.
    EXPECT_EQ(EffectiveRange(record, nullptr), 150);
    EXPECT_EQ(EffectiveRange(record, &plus20), 180);  // 150 + int(30.000015)
    EXPECT_EQ(EffectiveRange(record, &plus42), 213);  // 150 + int(63.000015)
    struct Row {
        float dx, dy;
        bool in;
    };
    // Range 150 reaches a monster's centre 150 + its radius 20 away, any direction.
    for (const Row& r : {Row{170, 0, true}, Row{171, 0, false}, Row{0, -170, true}, Row{0, -170.5f, false},
                         Row{102, 136, true}, Row{102, 137, false}}) {
        // The edge counts as in reach. (102, 136) is exactly 170 away, as 34 times 3-4-5, while
        // (102, 137) is about 170.8 and falls outside.
        EXPECT_EQ(InReach(Vec2(400, 400), 150, Vec2(400 + r.dx, 400 + r.dy), 20), r.in)
            << r.dx << ", " << r.dy;
    }
}

TEST(CombatRule, DamageRoundsAsEachKindDoes) {
    struct Row {
        int attack;
        float attackPercent;  // -1: no upgrade record
        float effect;
        int hit, blast, splash;
    };
    // Everything is cut down, not rounded. In the last row 57 * 0.6 is 34.2, so the hit is
    // int(91.2) = 91, and the splash is a quarter of that whole 91: int(22.75) = 22.
    const Row rows[] = {
        {10, -1, 0.5f, 10, 10, 5},
        {10, 30, 0.5f, 13, 13, 6},  // int(10 + 3.000001), 10 + int(3.000001), int(13 * 0.5)
        {7, 50, 0.5f, 10, 10, 5},   // int(7 + 3.5), 7 + int(3.5)
        {9, 15, 0.35f, 10, 10, 3},  // int(10.35), 9 + int(1.35), int(10 * 0.35)
        {57, 60, 0.25f, 91, 91, 22},
    };
    for (const Row& r : rows) {
        TowerConfig record;
        record.attack = r.attack;
        record.effectFactor = r.effect;
        const UpgradeConfig u = bonus(r.attackPercent, 0);
        // The -1 rows still build a record, but it is never passed on. The record lives in this
        // scope so that the pointer stays valid for the three calls.
        const UpgradeConfig* upgrade = r.attackPercent < 0 ? nullptr : &u;
        EXPECT_EQ(HitDamage(record, upgrade), r.hit) << r.attack << " +" << r.attackPercent << "%";
        EXPECT_EQ(BlastDamage(record, upgrade), r.blast) << r.attack << " +" << r.attackPercent << "%";
        EXPECT_EQ(SplashDamage(record, upgrade), r.splash) << r.attack << " +" << r.attackPercent << "%";
    }
}

TEST(CombatRule, AHitTakesHitPointsAndMaySlow) {
    struct Row {
        const char* what;
        int hp;
        bool done;
        float slow;  // in force
        int damage;
        float hitSlow;
        int hpAfter;
        bool doneAfter, killed, slowed;
        float slowAfter;
    };
    // The two done rows differ in their hit points: 0 after a kill, 30 after an arrival. Both stay
    // as they were, so done alone decides that a hit is ignored. A slow takes hold only on a
    // survivor, and only if it is stronger than the one in force.
    const Row rows[] = {
        {"a wound that slows", 100, false, 0, 40, 0.25f, 60, false, false, true, 0.25f},
        {"a weaker slow than its own", 100, false, 0.5f, 40, 0.25f, 60, false, false, false, 0.5f},
        {"a kill to exactly 0", 40, false, 0, 40, 0.25f, 0, true, true, false, 0},
        {"a kill below 0 stops at 0, and does not slow", 10, false, 0, 40, 0.25f, 0, true, true, false, 0},
        {"a monster already killed", 0, true, 0, 40, 0.25f, 0, true, false, false, 0},
        {"a monster that arrived", 30, true, 0, 40, 0.25f, 30, true, false, false, 0},
    };
    for (const Row& r : rows) {
        // TakeHit changes the hit points, the done flag and the walk state through its arguments,
        // so each row works on copies.
        int hp = r.hp;
        bool done = r.done;
        WalkState w;
        w.slow = r.slow;
        const HitAnswer a = TakeHit(hp, done, w, r.damage, r.hitSlow);
        EXPECT_EQ(hp, r.hpAfter) << r.what;
        EXPECT_EQ(done, r.doneAfter) << r.what;
        // Compared with the flag from before the hit, because a killing hit is taken too and has
        // set the local flag by now.
        EXPECT_EQ(a.taken, !r.done) << r.what;
        EXPECT_EQ(a.killed, r.killed) << r.what;
        EXPECT_EQ(a.slowed, r.slowed) << r.what;
        EXPECT_FLOAT_EQ(w.slow, r.slowAfter) << r.what;
    }
}

TEST(CombatRule, ATowersFrame) {
    // Range 150 plus the monsters' radius 20 puts the edge at 170 points, and the interval is half
    // a second.
    const TowerAim tower{Vec2(400, 400), 150, 0.5f};
    const float kDt = 1.0f / 60;
    struct Row {
        const char* what;
        float timer;
        bool held;
        HeldTarget target;
        Monsters view;
        AimAnswer::Action action;
        int chosen;
        float timerAfter;
    };
    // The timer grows first and is tested after: 0.49 + 0.0167 passes 0.5 and fires, which sets it
    // to 0, while 0.4 + 0.0167 does not. Choosing or letting go leaves it running, so waiting time
    // is not lost. In the first row monster 0 is done, 1 is 200 away, and 2 wins over the nearer 3
    // because it comes earlier.
    const Row rows[] = {
        {"the first living monster in reach, in the view's order",
         10,
         false,
         {},
         {{{420, 400}, true}, {{600, 400}}, {{500, 400}}, {{450, 400}}},
         AimAnswer::Choose,
         2,
         10 + kDt},
        {"nobody in reach", 10, false, {}, {{{600, 400}}, {{400, 571}}}, AimAnswer::None, -1, 10 + kDt},
        {"a held target, the shot due", 0.49f, true, {{500, 400}, 20, false}, {}, AimAnswer::Fire, -1, 0},
        {"a held target, the shot not yet due",
         0.4f,
         true,
         {{500, 400}, 20, false},
         {},
         AimAnswer::None,
         -1,
         0.4f + kDt},
        {"a held target kept though another is nearer the end",
         0.4f,
         true,
         {{500, 400}, 20, false},
         {{{410, 400}}},
         AimAnswer::None,
         -1,
         0.4f + kDt},
        {"a held target walked out of reach: let go, no shot",
         0.49f,
         true,
         {{571, 400}, 20, false},
         {{{500, 400}}},
         AimAnswer::LetGo,
         -1,
         0.49f + kDt},
        {"a held target killed this frame: let go, no shot",
         0.49f,
         true,
         {{500, 400}, 20, true},
         {{{500, 400}}},
         AimAnswer::LetGo,
         -1,
         0.49f + kDt},
    };
    for (const Row& r : rows) {
        float timer = r.timer;
        // The held target is passed on its own, apart from the view, so rows can hold one while
        // the view is empty. A null pointer means none is held.
        const AimAnswer a = StepAim(tower, timer, kDt, r.held ? &r.target : nullptr, r.view);
        EXPECT_EQ(a.action, r.action) << r.what;
        EXPECT_EQ(a.chosen, r.chosen) << r.what;
        EXPECT_FLOAT_EQ(timer, r.timerAfter) << r.what;
    }
}

// A new tower (timer 10) chooses a target, fires in the next frame, then one shot interval
// apart in whole frames.
TEST(CombatRule, ShotsComeTheFrameAfterTheChoiceThenOneIntervalApart) {
    // The new tower's timer is already far past the interval, yet the frame that chooses a target
    // does not shoot.
    const TowerAim tower{Vec2(400, 400), 150, 0.5f};
    const Monsters view = {{{500, 400}}};
    float timer = kNewTowerFireTimer;
    bool held = false;
    std::vector<int> shots;
    for (int frame = 1; frame <= 100; ++frame) {
        const HeldTarget target{{500, 400}, 20, false};
        // The target never moves or dies, so the timer alone spaces the shots.
        const AimAnswer a = StepAim(tower, timer, 1.0f / 60, held ? &target : nullptr, view);
        // Takes effect from the next call on: frame 1 chooses, frame 2 fires and resets the timer,
        // and 30 frames of 1/60 s later comes frame 32.
        if (a.action == AimAnswer::Choose) held = true;
        if (a.action == AimAnswer::Fire) shots.push_back(frame);
    }
    EXPECT_EQ(shots, (std::vector<int>{2, 32, 62, 92}));
}

TEST(CombatRule, ABulletsFrame) {
    struct Row {
        const char* what;
        Vec2 from, target;
        int speed;
        bool hit;
        Vec2 to;
        float rotation;
    };
    const float kDt = 1.0f / 60;
    // Rotation is measured clockwise from straight up, so right is 90 and left is -90; straight
    // down comes out as -180, not 180. The diagonal is a 3-4-5 triangle: a step of 10 towards (30,
    // 40) gives (6, 8). At (12, 16) the distance is exactly 20, and the edge counts as a hit.
    const Row rows[] = {
        {"600 a second moves 10 a frame", {0, 0}, {0, 140}, 600, false, {0, 10}, 0},
        {"3000 a second is held to 20", {0, 0}, {0, 140}, 3000, false, {0, 20}, 0},
        {"flying right points right", {0, 0}, {140, 0}, 600, false, {10, 0}, 90},
        {"flying down points down", {0, 0}, {0, -140}, 600, false, {0, -10}, -180},
        {"flying left points left", {0, 0}, {-140, 0}, 600, false, {-10, 0}, -90},
        {"a diagonal", {0, 0}, {30, 40}, 600, false, {6, 8}, 36.869896f},
        {"within the hit distance it hits", {0, 0}, {0, 19.5f}, 600, true, {0, 0}, 0},
        {"exactly at the hit distance it hits", {0, 0}, {12, 16}, 600, true, {0, 0}, 0},
    };
    for (const Row& r : rows) {
        const BulletAnswer a = StepBullet(r.from, r.target, 20, r.speed, kDt);
        // A hit leaves the bullet where it was, which is why the hit rows expect (0, 0).
        EXPECT_EQ(a.hit, r.hit) << r.what;
        EXPECT_NEAR(a.position.x, r.to.x, 1e-4) << r.what;
        EXPECT_NEAR(a.position.y, r.to.y, 1e-4) << r.what;
        // The rotation is compared only while the bullet flies on; the 0 in the hit rows is a
        // filler.
        if (!r.hit) {
            EXPECT_NEAR(a.rotation, r.rotation, 1e-3) << r.what;
        }
    }
}

TEST(CombatRule, WhoAnExplosionHurts) {
    // Attack 10 with +30 %: 13 to the target, int(13 * 0.5) = 6 to the others within the
    // splash radius 60 plus their radius 20.
    TowerConfig record;
    record.attack = 10;
    // The splash is taken from the whole 13, not from the attack of 10, and 6.5 is cut to 6.
    record.effectFactor = 0.5f;
    record.splashRadius = 60;
    const UpgradeConfig plus30 = bonus(30, 0);
    const Vec2 impact(200, 200);
    // The reach is 60 + 20 = 80 with the edge included. Monster 4 is off by (48, 64), exactly 80,
    // and monster 2 by 80.5.
    const Monsters view = {
        {{220, 200}},        // 0: the target
        {{280, 200}},        // 1: 80 away, the edge of the reach
        {{200, 280.5f}},     // 2: beyond it
        {{200, 210}, true},  // 3: done: skipped
        {{152, 136}},        // 4: 80 away on a diagonal
        {{400, 400}},        // 5: far
    };
    struct Row {
        const char* what;
        int target;
        std::vector<std::pair<int, int>> hits;  // (index, damage) in the view's order
    };
    // Only the target's index earns the full 13, wherever it stands. Once the target is -1 or
    // done, monster 0 is just another one in reach and takes 6.
    const Row rows[] = {
        {"its target and the others in reach", 0, {{0, 13}, {1, 6}, {4, 6}}},
        {"a target far from the impact still takes the blast", 5, {{0, 6}, {1, 6}, {4, 6}, {5, 13}}},
        {"its target died in flight: the others in reach", -1, {{0, 6}, {1, 6}, {4, 6}}},
        {"its target is done: skipped like any done one", 3, {{0, 6}, {1, 6}, {4, 6}}},
    };
    for (const Row& r : rows) {
        std::vector<std::pair<int, int>> got;
        // The hits are compared as a list, so their order counts as well as who is hit: the target
        // gets no place of its own at the front.
        for (const BlastHit& h : BlastHits(view, r.target, impact, record, &plus30))
            got.push_back({h.index, h.damage});
        EXPECT_EQ(got, r.hits) << r.what;
    }
}

// Kind 3 explodes and never slows; kinds 1 and 2 hit their own target alone, with the slow
// of their record, and nobody once it died in flight.
TEST(CombatRule, WhatALandingBulletDoes) {
    const Vec2 impact(200, 200);
    const Monsters view = {
        {{220, 200}},        // 0: the target
        {{250, 200}},        // 1: in a blast's reach
        {{210, 200}, true},  // 2: done
    };
    struct Row {
        const char* what;
        int kind, target;
        bool explodes;
        std::vector<std::tuple<int, int, float>> hits;  // (index, damage, slow)
    };
    // Kinds 1 and 2 give an empty list when their target is gone, even with monster 1 close by.
    // Kind 3 does not need a target: the blast is centred on the impact, and monster 1, 50 away,
    // is within 80.
    const Row rows[] = {
        {"kind 1 hits its target and slows it", 1, 0, false, {{0, 10, 0.25f}}},
        {"kind 2 alike", 2, 0, false, {{0, 10, 0.25f}}},
        {"kind 1 whose target died in flight", 1, -1, false, {}},
        {"kind 2 whose target is done", 2, 2, false, {}},
        {"kind 3 explodes without a slow", 3, 0, true, {{0, 10, 0}, {1, 2, 0}}},
        {"kind 3 whose target died in flight still explodes", 3, -1, true, {{0, 2, 0}, {1, 2, 0}}},
    };
    for (const Row& r : rows) {
        TowerConfig record;
        record.type = r.kind;
        record.attack = 10;
        // This one field plays two parts: for kinds 1 and 2 it is the slow, 0.25, and for kind 3
        // the share of the damage the others take, int(10 * 0.25) = 2.
        record.effectFactor = 0.25f;
        record.splashRadius = 60;
        const Landing landing = LandBullet(view, r.target, impact, record, nullptr);
        EXPECT_EQ(landing.explodes, r.explodes) << r.what;
        std::vector<std::tuple<int, int, float>> got;
        for (const LandingHit& h : landing.hits) got.emplace_back(h.index, h.damage, h.slow);
        EXPECT_EQ(got, r.hits) << r.what;
    }
}

// The glue over a list of monsters the stage and the balance model share: a tower's target
// held as a pointer into the list, a bullet's target followed or let go.
struct Walker {
    // Stands in for a stage monster with just the three calls the shared functions make on it.
    Vec2 at;
    bool done = false;
    Vec2 getPosition() const { return at; }
    float GetRadius() const { return MonsterView::kMonsterRadius; }
    bool IsDone() const { return done; }
};

TEST(CombatRule, ATowersAndABulletsFrameOverAListOfMonsters) {
    const TowerAim tower{Vec2(400, 400), 150, 0.5f};
    struct Row {
        const char* what;
        int held;  // index in the list, -1 none
        bool heldDone;
        float timer;
        int targetAfter;  // index, -1 none
        bool fired;
    };
    // From the tower, the list stands 200, 100 and 50 points away. With none held, index 1 is
    // chosen over the nearer 2. A target let go is not replaced in the same frame, although others
    // are in reach.
    const Row rows[] = {
        {"none held: the first in reach is chosen", -1, false, kNewTowerFireTimer, 1, false},
        {"held and due: shot at", 2, false, 0.49f, 2, true},
        {"held but killed this frame: let go unshot", 2, true, 0.49f, -1, false},
        {"held but out of reach: let go unshot", 0, false, 0.49f, -1, false},
    };
    for (const Row& r : rows) {
        // Built anew for each row, as done is written into it. Each walker has its own allocation,
        // so the raw pointers held below stay valid while the list grows.
        std::vector<std::unique_ptr<Walker>> list;
        for (const Vec2& at : {Vec2(600, 400), Vec2(500, 400), Vec2(450, 400)})
            list.push_back(std::make_unique<Walker>(Walker{at}));
        if (r.held >= 0) list[static_cast<size_t>(r.held)]->done = r.heldDone;
        Walker* target = r.held >= 0 ? list[static_cast<size_t>(r.held)].get() : nullptr;
        float timer = r.timer;
        Walker* shotAt = nullptr;
        // The target is passed by reference: a choice fills it in and letting go clears it. The
        // callback runs only for a shot, so a null shotAt means none was fired.
        UpdateAim(tower, timer, 1.0f / 60, target, list, [&](Walker* w) { shotAt = w; });
        // Turns the pointer back into an index for the table, -1 when no target is held.
        const int after = MonsterListView(list).IndexOf(target);
        EXPECT_EQ(after, r.targetAfter) << r.what;
        EXPECT_EQ(shotAt != nullptr, r.fired) << r.what;
        if (r.fired) {
            EXPECT_EQ(shotAt, target) << r.what;
        }
    }
    // A bullet follows its living target and keeps the last point of one that died.
    Walker w{Vec2(10, 20)};
    Walker* target = &w;
    Vec2 point;
    FollowTarget(target, point);
    EXPECT_EQ(point, Vec2(10, 20));
    // The walker moves and dies in one step, so the check can tell the remembered point from the
    // place where it died.
    w.at = Vec2(30, 40), w.done = true;
    FollowTarget(target, point);
    // The pointer is cleared, so the bullet no longer refers to a monster that may go away, and it
    // flies on to the stored point.
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(point, Vec2(10, 20));
}

}  // namespace
