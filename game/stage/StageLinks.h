#pragma once
// What the stage asks of the pieces that sit above it: the in-play screen, the HUD, the
// tutorial guide and the tower panel. They live in game/screens, which game/stage may not
// include, so the stage holds them through these small interfaces (each pointer may stay
// null: the stage then simply skips the call). The screens implement them.

#include <functional>

#include "core/math/Vec2.h"

namespace ge2d {
class Node;
class Touch;
}  // namespace ge2d

class GameStage;
class Tower;

// The in-play screen that owns the stage.
class StagePlayScreen {
public:
    // While true the stage is not stepped and ignores touches.
    virtual bool IsPaused() const = 0;
    // The run ended: lives out, or every wave of a level sent and cleared.
    virtual void DoGameOver() = 0;

protected:
    ~StagePlayScreen() = default;
};

// The heads-up display over the stage.
class StageHud {
public:
    virtual void ShowTowerInfo(Tower* tower) = 0;
    virtual void HideTowerInfo() = 0;
    virtual void ShowLastWaveTip() = 0;
    // Extra stock paid by a bonus cell: flies from the tower to the kind's menu part (world
    // coordinates).
    virtual void ShowTowerStockBonus(const ge2d::Vec2& from, const ge2d::Vec2& to, int kind, int baseLevel,
                                     int count) = 0;
    virtual void RemoveVideoAdButton() = 0;

protected:
    ~StageHud() = default;
};

// The scripted guide of the first maps. The stage owns it and deletes it when it exits.
class StageGuide {
public:
    virtual ~StageGuide() = default;
    virtual void Start() = 0;
    virtual bool IsTowerTypeAllowed(int kind) = 0;
    virtual void OnSelectTowerType(int kind) = 0;
    virtual bool CanTouchCell(ge2d::Touch* touch, int cell) = 0;
    virtual void OnTowerBuilt(int kind, int level) = 0;
    virtual bool AllowsStageStart() = 0;
    virtual bool CanSelectMergeCell(int cell) = 0;
    virtual bool CanMergeCell(int cell) = 0;
    virtual void OnTouchedTower() = 0;
    virtual void OnTowerRemoved(int cell) = 0;
    virtual void OnWaveStart() = 0;
};

// Makes the guide of a map (with the tower menu node and the stage); null for no guide.
using StageGuideMaker = std::function<StageGuide*(ge2d::Node* towerMenu, GameStage* stage, int mapId)>;

// Makes the tower panel of a long press: an autoreleased node set up for the tower, which
// calls `onClose` once it has destroyed the tower. Null for no panel.
using TowerPanelMaker =
    std::function<ge2d::Node*(Tower* tower, GameStage* stage, const std::function<void()>& onClose)>;
