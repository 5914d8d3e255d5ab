#pragma once
// MainScene: the title screen. The title drops in, four buttons pop in (today's daily map,
// the level list, upgrades, the community), coloured shapes float upward. Entering it ends
// any run: the snapshot goes and the current stage and play screen are forgotten. The level
// list and the upgrade screen open as its children.

#include <vector>

#include "scene/Node.h"

namespace ge2d {
class Scene;
class Sprite;
}  // namespace ge2d

class zuButton;

class MainScene : public ge2d::Node {
public:
    static MainScene* create(bool showLevelList);
    ~MainScene() override;
    // The node's own init stays in view beside the menu's.
    using ge2d::Node::init;
    bool init(bool showLevelList);
    void onExit() override;
    void update(float dt) override;
    void InitUIEx();

    ge2d::Scene* GetScene() const { return m_scene; }
    zuButton* GetDailyButton() const { return m_buttons[0]; }
    zuButton* GetLevelButton() const { return m_buttons[1]; }
    zuButton* GetUpgradeButton() const { return m_buttons[2]; }
    zuButton* GetCommunityButton() const { return m_buttons[3]; }
    struct Floater {
        ge2d::Sprite* sprite;
        float vx, vy;
    };
    const std::vector<Floater>& GetFloaters() const { return m_floaters; }

private:
    MainScene() = default;
    void OnDaily();

    ge2d::Scene* m_scene = nullptr;
    std::vector<Floater> m_floaters;
    float m_spawnTimer = 0;
    ge2d::Node* m_floaterLayer = nullptr;
    bool m_showLevelList = false;
    zuButton* m_buttons[4] = {};
};
