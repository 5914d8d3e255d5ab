#pragma once
// TowerRange: the panel a long press opens over a built tower. The tower's range as a
// circle, the tower's image on top, and a destroy button at a corner of its cell (the upper
// right one, moved inward at the grid's right and top edges).

#include <functional>

#include "scene/Node.h"

class GameStage;
class Tower;
class zuButton;

class TowerRange : public ge2d::Node {
public:
    static TowerRange* create();
    ~TowerRange() override;

    void InitWith(Tower* tower, GameStage* stage, const std::function<void()>& callback);

    zuButton* GetDestroyButton() const { return m_destroy; }
    ge2d::Node* GetCircle() const { return m_circle; }

    // The stage's panel maker: a panel set up for the tower.
    static ge2d::Node* Make(Tower* tower, GameStage* stage, const std::function<void()>& onClose);

private:
    TowerRange() = default;
    void OnDestroy();

    Tower* m_tower = nullptr;  // not retained: the stage owns it
    std::function<void()> m_callback;
    zuButton* m_destroy = nullptr;
    ge2d::Node* m_circle = nullptr;
};
