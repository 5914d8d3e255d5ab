#pragma once
// Tower: stands on one cell, keeps a target among the monsters in its range and fires a
// bullet at it whenever its shot interval has passed (the aiming rule of Combat.h decides;
// the tower keeps its target and timer and makes the bullet). Its numbers come from the
// tower record of its kind and level and from the upgrade record of its kind's bought step.

#include "game/rules/Combat.h"
#include "scene/Node.h"

namespace ge2d {
class Sprite;
}

class GameStage;
class Monster;
struct TowerConfig;
struct UpgradeConfig;

class Tower : public ge2d::Node {
public:
    static Tower* create();
    ~Tower() override;
    bool init() override { return true; }

    // False (logged) when the data holds no record for the kind and level.
    bool Init(int kind, int level, GameStage* stage);
    void Update(float dt);
    bool IsInRange(const Monster* monster) const;
    int GetAttackRange() const;
    void LevelUp();
    void ShowRangeCircle(bool on);
    void MergeInto(const ge2d::Vec2& point);
    void BeDestory();

    int GetKind() const { return m_kind; }
    int GetLevel() const { return m_level; }
    const TowerConfig* GetRecord() const { return m_record; }
    const UpgradeConfig* GetUpgrade() const { return m_upgrade; }
    Monster* GetTarget() const { return m_target; }
    void ForgetTarget() { m_target = nullptr; }
    float GetFireTimer() const { return m_fireTimer; }
    ge2d::Sprite* GetImage() const { return m_image; }
    ge2d::Sprite* GetRangeCircle() const { return m_rangeCircle; }

private:
    Tower() = default;

    GameStage* m_stage = nullptr;
    int m_kind = 0;
    int m_level = 0;
    const TowerConfig* m_record = nullptr;
    const UpgradeConfig* m_upgrade = nullptr;
    Monster* m_target = nullptr;
    float m_fireTimer = kNewTowerFireTimer;
    ge2d::Sprite* m_image = nullptr;
    ge2d::Sprite* m_rangeCircle = nullptr;
};
