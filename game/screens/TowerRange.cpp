/*
 * Builds the panel around its own origin and closes it again. Make creates it, InitWith adds the
 * circle, the tower image and the button, and a press runs OnDestroy, which detaches the panel,
 * destroys the tower and reports to the callback, in that order.
 */
#include "game/screens/TowerRange.h"

#include "game/stage/GameStage.h"
#include "game/stage/Tower.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "scene/Sprite.h"

using namespace ge2d;

TowerRange* TowerRange::create() {
    TowerRange* panel = new (std::nothrow) TowerRange();
    if (panel && panel->init()) {
        panel->autorelease();
        return panel;
    }
    delete panel;
    return nullptr;
}

TowerRange::~TowerRange() {
    m_callback = nullptr;
}

Node* TowerRange::Make(Tower* tower, GameStage* stage, const std::function<void()>& onClose) {
    TowerRange* panel = create();
    if (panel) panel->InitWith(tower, stage, onClose);
    return panel;
}

void TowerRange::InitWith(Tower* tower, GameStage* stage, const std::function<void()>& callback) {
    m_tower = tower;
    m_callback = callback;
    const int kind = tower->GetKind(), level = tower->GetLevel();
    // Kind and level count from 1, the frame names from 0: kind 2 at level 3 takes range_1.png and
    // t1_2.png.
    Sprite* circle = NewFrameSprite("range_" + std::to_string(kind - 1) + ".png");
    const float width = circle->getContentSize().width;
    // The image is scaled until its width equals the range's diameter: a range of 150 on a 200
    // wide image gives 300 / 200 = 1.5.
    if (width > 0) circle->setScale(2.0f * static_cast<float>(tower->GetAttackRange()) / width);
    addChild(circle);
    m_circle = circle;
    addChild(NewFrameSprite("t" + std::to_string(kind - 1) + "_" + std::to_string(level - 1) + ".png"));

    m_destroy = zuButton::create("destroy.png", [this] { OnDestroy(); });
    m_destroy->clickSound = false;
    m_destroy->hitAreaScale = 2.0f;
    const int cell = GameStage::CellAt(tower->getPosition());
    const int column = cell % GameStage::kColumns, row = cell / GameStage::kColumns;
    const int halfX = GameStage::kCellSize / 2, halfY = GameStage::kCellSize / 2;
    m_destroy->setPosition(Vec2(static_cast<float>(column == GameStage::kColumns - 1 ? -halfX : halfX),
                                static_cast<float>(row == GameStage::kRows - 1 ? -halfY : halfY)));
    addChild(m_destroy);
    (void)stage;
}

void TowerRange::OnDestroy() {
    // Leaving the parent may free this panel: take what the call needs first.
    retain();
    Tower* tower = m_tower;
    const std::function<void()> callback = m_callback;
    removeFromParent();
    if (tower) tower->BeDestory();
    if (callback) callback();
    // This may free the panel, so no member may be used after it.
    release();
}
