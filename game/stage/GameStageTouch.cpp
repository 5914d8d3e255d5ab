// GameStage: the touch handlers, picking a kind on the tower menu, the drag preview and
// skipping a break on the start cell.

#include <algorithm>
#include <cmath>

#include "core/util/Utils.h"
#include "game/rules/Combat.h"
#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/display/SoundManager.h"
#include "game/stage/Tower.h"
#include "game/display/zuDisplay.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "scene/events/Touch.h"
#include "text/Label.h"

using namespace ge2d;

namespace {
constexpr float kDragStart = 20.0f;         // points the finger must travel before a drag shows
constexpr float kPreviewLift = 150.0f;      // the preview floats this far above the finger
const Color4B kPopRim(255, 250, 235, 255);  // around the coin pop's red figures
}  // namespace

void GameStage::PickTowerKind(Touch* touch) {
    int kind = 0;
    if (zuDisplay::IsTouchInNode(touch, m_pressGreen)) {
        if (m_guide && !m_guide->IsTowerTypeAllowed(2)) return;
        kind = 2;
    } else if (IsKindOffered(m_mapId, 3) && zuDisplay::IsTouchInNode(touch, m_pressRed)) {
        if (m_guide && !m_guide->IsTowerTypeAllowed(3)) return;
        kind = 3;
    } else if (IsKindOffered(m_mapId, 1) && zuDisplay::IsTouchInNode(touch, m_pressBlue)) {
        if (m_guide && !m_guide->IsTowerTypeAllowed(1)) return;
        kind = 1;
    } else {
        return;
    }
    for (int k = 1; k <= 3; ++k) {
        GetPressMark(k)->setVisible(k == kind);
        GetMenuPart(k)->setPositionY(k == kind ? 10.0f : 0.0f);
    }
    m_selectedKind = m_dragKind = kind;
    m_selectedLevel = m_dragLevel = GetBuildLevel(kind);
    SoundManager::GetInstance()->PlayEffect(effect::Click);
    if (m_guide) m_guide->OnSelectTowerType(kind);
}

bool GameStage::OnTouchBegan(Touch* touch, Event*) {
    if (!m_built) return false;
    const bool paused = IsPaused();
    if (!paused) PickTowerKind(touch);
    m_touchDown = convertTouchToNodeSpace(touch);
    const int cell = CellAt(m_touchDown);
    // Read the pause again: the guide may lift its hold on this very tap and let it through.
    if ((m_guide && !m_guide->CanTouchCell(touch, cell)) || IsPaused()) return false;
    if (m_towerPanel) {
        ClosePanel();
        return false;
    }
    Tower* tower = cell >= 0 ? GetTowerAt(cell) : nullptr;
    if (tower && std::find(m_mergeGroup.begin(), m_mergeGroup.end(), cell) != m_mergeGroup.end()) return true;
    if (!m_mergeGroup.empty()) ForgetMergeGroup();
    if (tower) {
        m_longPressTimer = 0;
        m_longPressCell = cell;
    }
    return true;
}

void GameStage::ClosePanel() {
    m_towerPanel->runAction(RemoveSelf::create());
    m_towerPanel = nullptr;
    if (m_hud) m_hud->HideTowerInfo();
}

void GameStage::ForgetMergeGroup() {
    for (int cell : m_mergeGroup) {
        if (Tower* t = GetTowerAt(cell)) t->ShowRangeCircle(false);
    }
    m_mergeGroup.clear();
}

void GameStage::OnTouchMoved(Touch* touch, Event*) {
    if (m_dragPreview) {
        UpdateDragPreview(convertTouchToNodeSpace(touch));
    } else if (m_dragKind >= 1 && m_dragKind <= 3 &&
               touch->getLocationInView().distance(touch->getStartLocationInView()) > kDragStart) {
        UpdateDragPreview(convertTouchToNodeSpace(touch));
    }
    if (m_longPressCell >= 0 && CellAt(convertTouchToNodeSpace(touch)) != m_longPressCell)
        m_longPressCell = -1;
}

void GameStage::UpdateDragPreview(const Vec2& point) {
    if (!m_dragPreview) {
        GameData* data = GameData::GetInstance();
        m_dragPreview = Node::create();
        addChildWithZOrder(m_dragPreview, 10);
        const TowerConfig* record = data->GetTowerConfig(m_dragKind, m_dragLevel);
        const UpgradeConfig* upgrade = data->GetUpgradeConfig(m_dragKind, data->GetUpgradeStep(m_dragKind));
        const float range = record ? static_cast<float>(EffectiveRange(*record, upgrade)) : 0.0f;
        Sprite* circle = NewFrameSprite(formatString("range_%d.png", m_dragKind - 1));
        const float width = circle->getContentSize().width;
        if (width > 0) circle->setScale(2 * range / width);
        m_dragPreview->addChild(circle);
        m_dragPreview->addChild(NewFrameSprite(formatString("t%d_%d.png", m_dragKind - 1, m_dragLevel - 1)));
    }
    const Vec2 at(point.x, point.y + kPreviewLift);
    m_dragPreview->setPosition(at);
    // The build under the preview asks the same rule at the lift: green only where it builds.
    const int cell = CellAt(at);
    const int column = cell % kColumns, row = cell / kColumns;
    if (cell >= 0 && CheckPlacement(column, row, m_dragKind) == PlaceAnswer::Ok) {
        m_highlight->setPosition(CellCentre(column, row));
        m_highlight->setVisible(true);
    } else {
        m_highlight->setVisible(false);
    }
}

void GameStage::OnTouchEnded(Touch* touch, Event*) {
    m_longPressCell = -1;
    if (m_dragPreview) {
        // A preview dropped off the grid builds nothing and shows no refusal.
        const int cell = CellAt(m_dragPreview->getPosition());
        if (cell >= 0) {
            const int column = cell % kColumns, row = cell / kColumns;
            bool noWay = false;
            if (!BuildTower(column, row, m_dragKind, m_dragLevel, noWay)) ShowRefusalMark(column, row, noWay);
        }
        m_dragPreview->removeFromParent();
        m_dragPreview = nullptr;
        m_highlight->setVisible(false);
    } else {
        const int cell = CellAt(m_touchDown);
        if (cell >= 0 && CellAt(convertTouchToNodeSpace(touch)) == cell) {
            const int column = cell % kColumns, row = cell / kColumns;
            GameData* data = GameData::GetInstance();
            // After a level's last wave there is no break left to sell.
            const bool nextWave = !IsLevelMap() || data->GetRunState().waveIndex < data->GetWaveCount();
            Tower* tower = GetTowerAt(cell);
            if (cell == GetStartCell() && !m_waveRunning && m_started && nextWave) {
                SkipBreak();
            } else if (!tower) {
                bool noWay = false;
                if (!BuildTower(column, row, m_selectedKind, m_selectedLevel, noWay))
                    ShowRefusalMark(column, row, noWay);
            } else if (!m_mergeGroup.empty()) {
                MergeAt(cell);
            } else if (!m_towerPanel) {
                SelectMergeGroup(column, row);
            }
        }
    }
    m_dragKind = 0;
}

void GameStage::OnTouchCancelled(Touch*, Event*) {
    m_longPressCell = -1;
    // A cancelled drag builds nothing: its preview, highlight and kind go with the touch.
    if (m_dragPreview) {
        m_dragPreview->removeFromParent();
        m_dragPreview = nullptr;
    }
    if (m_highlight) m_highlight->setVisible(false);
    m_dragKind = 0;
}

void GameStage::SkipBreak() {
    WaveClock clock = Clock();
    const int coins = ::SkipBreak(clock);
    SetClock(clock);
    GameData::GetInstance()->AddRunCoins(coins);
    Sprite* coin = NewFrameSprite("coin.png");
    coin->setPosition(Vec2(CellCentre(m_startColumn), CellCentre(m_startRow) + 30));
    coin->setScale(0.8f);
    addChildWithZOrder(coin, 100);
    Label* label = zuDisplay::GetInstance()->NewLabel(formatString("+%d", static_cast<int>(coins * 0.1)), 35);
    label->setTextColor(Color4B(200, 0, 0, 255));
    // It may lie over a tower or a tile of any colour: a light rim keeps it readable.
    label->enableOutline(kPopRim, 3);
    label->setAnchorPoint(Vec2(0, 0));
    label->setPosition(Vec2(53, 10));
    coin->addChild(label);
    coin->runAction(Sequence::create(MoveBy::create(3.0f, Vec2(0, 20)), RemoveSelf::create(), nullptr));
}
