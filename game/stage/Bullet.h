#pragma once
// Bullet: flies from a tower toward its target monster, following it while it lives, at
// most 20 points a frame so it never passes through one. Kinds 1 and 2 hit the target
// alone (and may slow it); kind 3 explodes and also damages the monsters around the point
// of impact. The flight and what a landing does are the rules of Combat.h; the
// node keeps the target and shows the rest: a trail follows it, sparks or an explosion show
// the hit.

#include "core/math/Vec2.h"
#include "scene/Node.h"

namespace ge2d {
class MotionStreak;
}

class GameStage;
class Monster;
class Tower;
struct TowerConfig;
struct UpgradeConfig;

class Bullet : public ge2d::Node {
public:
    static Bullet* create();
    ~Bullet() override;

    void Init(Tower* tower, Monster* monster, GameStage* stage);
    void Move(float dt);

    bool IsDone() const { return m_done; }
    Monster* GetTarget() const { return m_target; }
    void ForgetTarget() { m_target = nullptr; }
    const ge2d::Vec2& GetTargetPoint() const { return m_targetPoint; }
    const TowerConfig* GetRecord() const { return m_record; }
    ge2d::MotionStreak* GetTrail() const { return m_trail; }

private:
    Bullet() = default;
    // The explosion (its ring and burst) or the sparks of a hit, where it landed.
    void ShowLanding(bool explodes);

    GameStage* m_stage = nullptr;
    Monster* m_target = nullptr;
    ge2d::Vec2 m_targetPoint;
    const TowerConfig* m_record = nullptr;
    const UpgradeConfig* m_upgrade = nullptr;
    float m_hitDistance = 0;
    bool m_done = false;
    ge2d::MotionStreak* m_trail = nullptr;  // a child of the stage
};
