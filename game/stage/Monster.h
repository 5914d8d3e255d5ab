#pragma once
// Monster: one enemy walking from the start cell to the end cell along the corner points of
// its path. How it walks, slows and takes hits are the rules of Walking.h and Combat.h; the
// node keeps their state in its members, shows what they answer (its place, the slow mark,
// the hit-point bar, the burst) and pays its wave's kill coins once when it dies; it costs a
// life when it reaches the end.

#include <vector>

#include "core/math/Vec2.h"
#include "game/rules/Combat.h"
#include "game/rules/PathFinder.h"
#include "scene/Node.h"

namespace ge2d {
class ProgressTimer;
class Sprite;
}  // namespace ge2d

class GameStage;
struct WalkState;
struct WaveConfig;

class Monster : public ge2d::Node {
public:
    static constexpr float kRadius = MonsterView::kMonsterRadius;

    static Monster* create();
    ~Monster() override;

    void Init(int type, int waveNumber, GameStage* stage);
    void Move(float dt);
    void UpdateRemaining();
    void SetPath(const PathList& corners);
    // Sends it from the start cell along `corners` (the way from the start, when there is one).
    void StartWalk(int startCell, int endCell, const PathList& corners);
    void Hit(int damage, float slow);
    void Kill();
    void SetHp(int hp);

    bool IsDone() const { return m_done; }
    int GetHp() const { return m_hp; }
    int GetType() const { return m_type; }
    float GetRemaining() const { return m_remaining; }
    float GetRadius() const { return m_radius; }
    float GetSlow() const { return m_slow; }
    float GetSlowTimer() const { return m_slowTimer; }
    const WaveConfig* GetRecord() const { return m_record; }
    const std::vector<ge2d::Vec2>& GetWaypoints() const { return m_waypoints; }
    ge2d::ProgressTimer* GetBar() const { return m_bar; }
    ge2d::Sprite* GetBarBackground() const { return m_barBackground; }
    ge2d::Sprite* GetSlowMark() const { return m_slowMark; }
    float GetBarOffset() const { return m_barOffset; }
    // Takes the bars off the stage (the stage does this when it drops the monster).
    void RemoveBars();

private:
    Monster() = default;
    // The walk rule's view of the members, and back.
    WalkState WalkOf() const;
    void KeepWalk(const WalkState& walk);
    void Burst();
    void PlaceBars();

    GameStage* m_stage = nullptr;
    const WaveConfig* m_record = nullptr;
    std::vector<ge2d::Vec2> m_waypoints;
    float m_carryX = 0, m_carryY = 0;
    float m_remaining = 0;
    float m_radius = kRadius;
    bool m_done = false;
    int m_type = 0;
    int m_hp = 0;
    float m_slow = 0;
    float m_slowTimer = 0;
    ge2d::Sprite* m_body = nullptr;
    ge2d::ProgressTimer* m_bar = nullptr;     // retained; a child of the stage
    ge2d::Sprite* m_barBackground = nullptr;  // retained; a child of the stage
    ge2d::Sprite* m_slowMark = nullptr;
    float m_barOffset = 0;
};
