// GameStage: merging groups of three, the long press and its tower panel, removed towers,
// pre-placed towers, bonus cells and their marks, stock and level labels, firing bullets and
// the splash ring.

#include <algorithm>

#include "game/stage/Bullet.h"
#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/data/GameTables.h"
#include "game/stage/Monster.h"
#include "game/display/SoundManager.h"
#include "game/stage/Tower.h"
#include "game/display/zuDisplay.h"
#include "core/base/Log.h"
#include "core/util/Utils.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "text/Label.h"

using namespace ge2d;

namespace {
constexpr int kBonusBase = 56;  // a bonus tag v asks for a tower of level v - 56
}  // namespace

// --- merging ------------------------------------------------------------------------------------

bool GameStage::SelectMergeGroup(int column, int row) {
    const int cell = column + row * kColumns;
    Tower* tower = GetTowerAt(cell);
    // A tower at the top level can't rise further, so it never starts a group. The guide may also
    // refuse the cell.
    if ((m_guide && !m_guide->CanSelectMergeCell(cell)) || !tower ||
        tower->GetLevel() >= gamedefaults::kTowerLevels)
        return false;
    std::vector<int> visited(kColumns * kRows, 0);
    const int kind = tower->GetKind(), level = tower->GetLevel();
    // The flood starts from the four neighbours and not from the tapped cell. A matching neighbour
    // floods back and marks the tapped cell too; without one the group stays empty.
    FloodMergeGroup(column, row + 1, kind, level, visited);
    FloodMergeGroup(column, row - 1, kind, level, visited);
    FloodMergeGroup(column - 1, row, kind, level, visited);
    FloodMergeGroup(column + 1, row, kind, level, visited);
    std::vector<int> group;
    for (int c = 0; c < kColumns * kRows; ++c) {
        // A 2 marks a member of the group, a 1 a cell that was looked at and didn't match.
        if (visited[c] == 2) group.push_back(c);
    }
    // A tapped tower with a single match makes a group of two and is refused; with two matches it
    // is accepted. Larger groups merge as a whole, still for one level.
    if (group.size() < 3) return false;
    for (int c : group) GetTowerAt(c)->ShowRangeCircle(true);
    m_mergeGroup = group;
    SoundManager::GetInstance()->PlayEffect(effect::Build);
    return true;
}

// Spreads up, down, left and right, never diagonally, over towers of the same kind and level.
void GameStage::FloodMergeGroup(int column, int row, int kind, int level, std::vector<int>& visited) {
    if (column < 0 || row < 0 || column >= kColumns || row >= kRows) return;
    const int cell = column + row * kColumns;
    if (visited[cell] > 0) return;
    // Marked before the tower is examined, so no cell is examined twice and the recursion ends
    // after at most one visit for each cell of the grid.
    visited[cell] = 1;
    Tower* t = GetTowerAt(cell);
    if (!t || t->GetKind() != kind || t->GetLevel() != level) return;
    visited[cell] = 2;
    FloodMergeGroup(column, row + 1, kind, level, visited);
    FloodMergeGroup(column, row - 1, kind, level, visited);
    FloodMergeGroup(column - 1, row, kind, level, visited);
    FloodMergeGroup(column + 1, row, kind, level, visited);
}

bool GameStage::MergeAt(int cell) {
    // All refusals come before the first change, so a false return leaves the group selected as it
    // was.
    if (m_guide && !m_guide->CanMergeCell(cell)) return false;
    const auto at = std::find(m_mergeGroup.begin(), m_mergeGroup.end(), cell);
    Tower* keeper = GetTowerAt(cell);
    if (at == m_mergeGroup.end() || !keeper) return false;
    // From here on m_mergeGroup holds only the towers that disappear, which is what the loops
    // below rely on.
    m_mergeGroup.erase(at);
    std::vector<Tower*> others;
    for (int c : m_mergeGroup) {
        FreeCell(c);
        // The pointers are gathered while m_towers still has them; the entries go further down.
        if (Tower* t = GetTowerAt(c)) others.push_back(t);
    }
    keeper->ShowRangeCircle(false);
    // The old level is read before LevelUp because the pictures below need it.
    const int k = keeper->GetKind(), oldLevel = keeper->GetLevel();
    keeper->LevelUp();
    // A holder for the merge pictures: removing this one node after 0.9 seconds clears them all.
    Node* effect = Node::create();
    effect->setPosition(keeper->getPosition());
    addChild(effect);
    MoveGroupInto(keeper->getPosition(), others);
    SoundManager::GetInstance()->PlayEffect(effect::Merge);
    // The keeper already has its new level but is shrunk to nothing while the effect plays. It
    // returns at 0.9 seconds, just as the holder goes.
    keeper->setScale(0);
    keeper->runAction(Sequence::create(DelayTime::create(0.9f), ScaleTo::create(0, 1), nullptr));
    effect->runAction(Sequence::create(DelayTime::create(0.9f), RemoveSelf::create(), nullptr));
    // Picture names count from zero: kind 2 at level 1 is t1_0.png.
    Sprite* old = NewFrameSprite(formatString("t%d_%d.png", k - 1, oldLevel - 1));
    old->runAction(Sequence::create(DelayTime::create(0.2f), FadeOut::create(0), nullptr));
    effect->addChild(old);
    Sprite* glow = NewFrameSprite(formatString("t%d_0g.png", k - 1));
    glow->setOpacity(0);
    glow->runAction(
        Sequence::create(DelayTime::create(0.1f), FadeIn::create(0.1f), FadeOut::create(0.2f), nullptr));
    // A second action beside the fade: the glow grows from 0.2 to 0.4 seconds while it fades out.
    glow->runAction(Sequence::create(DelayTime::create(0.2f), ScaleTo::create(0.2f, 1.5f), nullptr));
    effect->addChild(glow);
    Sprite* ring = NewFrameSprite("circle_1.png");
    ring->setScale(0.1f);
    ring->runAction(
        Sequence::create(DelayTime::create(0.3f), ScaleTo::create(0.4f, 2), FadeOut::create(0), nullptr));
    effect->addChild(ring);
    // The new level is oldLevel + 1, so its zero-based picture number is oldLevel itself: from
    // level 1 to 2, kind 2 shows t1_1.png.
    Sprite* fresh = NewFrameSprite(formatString("t%d_%d.png", k - 1, oldLevel));
    fresh->setScale(1.5f);
    fresh->setOpacity(0);
    // The steps take 0.84 seconds together, so the bounce is over before the holder is removed at
    // 0.9. A longer sequence would be cut off.
    fresh->runAction(Sequence::create(DelayTime::create(0.4f), FadeIn::create(0), ScaleTo::create(0.18f, 1),
                                      ScaleTo::create(0.08f, 1.08f), DelayTime::create(0.1f),
                                      ScaleTo::create(0.08f, 1), nullptr));
    effect->addChildWithZOrder(fresh, 2);
    // The entries must go before UpdateBonusTags, which would otherwise still find towers on the
    // emptied cells. Their cells were opened by FreeCell above, so the searches that follow can
    // use them.
    for (int c : m_mergeGroup) m_towers.erase(c);
    RepathMonsters();
    UpdatePathTags();
    m_mergeGroup.clear();
    UpdateBonusTags();
    // The raised level may be the one this cell's bonus asks for, so a merge can earn it just as a
    // build can.
    CheckBonusCell(keeper, cell);
    return true;
}

void GameStage::MoveGroupInto(const Vec2& point, const std::vector<Tower*>& group) {
    for (Tower* t : group) t->MergeInto(point);
}

// --- the long press and removal ---------------------------------------------------------------

void GameStage::OnTouchedTower(Tower* tower) {
    if (m_hud) m_hud->ShowTowerInfo(tower);
    SoundManager::GetInstance()->PlayEffect(effect::Click);
    // The callback is for the panel closing by itself. It does the same clean-up as ClosePanel, so
    // that m_towerPanel never keeps a closed panel.
    Node* panel = m_panelMaker ? m_panelMaker(tower, this,
                                              [this] {
                                                  if (m_hud) m_hud->HideTowerInfo();
                                                  m_towerPanel = nullptr;
                                              })
                               : nullptr;
    if (panel) {
        panel->setPosition(tower->getPosition());
        panel->setScale(getScale());
        addChildWithZOrder(panel, 1000);
        // While this is set, the next tap closes the panel instead of acting on a cell, and
        // lifting the finger after the long press selects no group.
        m_towerPanel = panel;
    }
    if (m_guide) m_guide->OnTouchedTower();
}

void GameStage::OnTowerDestroyed(Tower* tower) {
    const int cell = CellAt(tower->getPosition());
    const auto it = m_towers.find(cell);
    // The tower is found by its position, so the entry must also be this very tower. Otherwise a
    // call for one no longer listed could clear a cell that another holds.
    if (cell < 0 || it == m_towers.end() || it->second != tower) return;
    // A selected group that held the tower is no group any more.
    if (std::find(m_mergeGroup.begin(), m_mergeGroup.end(), cell) != m_mergeGroup.end()) ForgetMergeGroup();
    // Comes after ForgetMergeGroup, which looks up the group's towers to hide their range circles.
    // Entry and cell are both released before the new searches.
    m_towers.erase(it);
    FreeCell(cell);
    RepathMonsters();
    UpdatePathTags();
    SoundManager::GetInstance()->PlayEffect(effect::Destroy);
    if (m_guide) m_guide->OnTowerRemoved(cell);
    UpdateBonusTags();
}

// --- pre-placed and restored towers -------------------------------------------------------------

void GameStage::PlacePresetTowers() {
    // Stops at the end of the shorter one, the table or the grid.
    for (int cell = 0; cell < static_cast<int>(m_presetTowers.size()) && cell < kColumns * kRows; ++cell) {
        int kind = 0, level = 0;
        if (presetTowerAt(m_presetTowers[cell], kind, level)) PlacePresetTower(kind, level, cell);
    }
}

void GameStage::PlacePresetTower(int kind, int level, int cell) {
    // Walls aren't refused, unlike the start and end cells: a preset tower may stand on one. A
    // refused entry is logged and skipped, and the others still get their turn.
    if (cell < 0 || cell >= kColumns * kRows || GetTowerAt(cell) || cell == GetStartCell() ||
        cell == GetEndCell() || kind < 1 || kind > gamedefaults::kTowerKinds || level < 1 ||
        level > gamedefaults::kTowerLevels) {
        logMessage("STAGE: no tower of kind %d level %d on cell %d (taken or not a tower cell)", kind, level,
                   cell);
        return;
    }
    // Closes the cell but searches no path and uses no stock, in contrast to BuildTower. The path
    // marks have to be updated after the towers are placed.
    SetCellWalkable(cell, false);
    Tower* tower = Tower::create();
    tower->Init(kind, level, this);
    tower->setPosition(CellCentreOf(cell));
    addChildWithZOrder(tower, 0);
    m_towers[cell] = tower;
}

// --- bonus cells ---------------------------------------------------------------------------------

void GameStage::CheckBonusCell(Tower* tower, int cell) {
    GameData* data = GameData::GetInstance();
    const int kind = tower->GetKind();
    // Only kinds with limited stock can earn a bonus, and each cell pays once.
    if (!data->IsStockLimited(kind) || data->IsCellBonusTaken(cell)) return;
    if (cell < 0 || cell >= static_cast<int>(m_bonusTags.size()) ||
        cell >= static_cast<int>(m_bonusRewards.size()))
        return;
    const int b = m_bonusTags[cell], v = m_bonusRewards[cell];
    // The tower must have exactly the level the tag asks for: a tag of 58 pays at level 2, not at
    // 1 or 3. A reward value of 65 or less pays nothing.
    if (b <= kBonusBase || b != tower->GetLevel() + kBonusBase || v <= 65) return;
    const int count = bonusRewardFor(v);
    data->AddStock(kind, count, cell);
    if (Sprite* tag = GetBonusTag(cell)) {
        // Node and entry go together, since UpdateBonusTags takes an entry as proof that the tag
        // is still shown.
        tag->removeFromParent();
        m_bonusTagMarks.erase(cell);
    }
    UpdateStockLabels();
    if (m_hud) {
        Node* part = GetMenuPart(kind);
        // Tower and menu part have different parents, so both points are turned into world
        // coordinates before the HUD gets them.
        m_hud->ShowTowerStockBonus(tower->getParent()->convertToWorldSpace(tower->getPosition()),
                                   part->getParent()->convertToWorldSpace(part->getPosition()), kind,
                                   BaseLevelOf(kind), count);
    }
}

void GameStage::UpdateBonusTags() {
    // The cells are gathered first because the loop below changes m_wrongLevelMarks. Cells that
    // have just a wrong-level mark are included too, so a mark whose tag has gone is also cleared.
    std::vector<int> cells;
    for (const auto& e : m_bonusTagMarks) cells.push_back(e.first);
    for (const auto& e : m_wrongLevelMarks) cells.push_back(e.first);
    std::sort(cells.begin(), cells.end());
    // unique drops only neighbouring duplicates, hence the sort before it. A cell with both tag
    // and mark is then handled once.
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (int cell : cells) {
        Tower* tower = GetTowerAt(cell);
        const int tag = cell < static_cast<int>(m_bonusTags.size()) ? m_bonusTags[cell] : 0;
        const bool tagged = GetBonusTag(cell) != nullptr;
        // Wrong needs all three: a tag still shown, a tower on it and another level. With tag 58 a
        // level 1 tower gives 57 and gets the mark; merged to level 2 it gives 58 and loses it.
        const bool wrong = tagged && tower && tower->GetLevel() + kBonusBase != tag;
        Sprite* mark = GetWrongLevelMark(cell);
        if (mark && !wrong) {
            mark->removeFromParent();
            m_wrongLevelMarks.erase(cell);
        } else if (!mark && wrong) {
            mark = NewFrameSprite("reward_wrong_tag.png");
            mark->setPosition(tower->getPosition());
            addChildWithZOrder(mark, 0);
            m_wrongLevelMarks[cell] = mark;
        }
    }
}

// --- the tower menu's labels ------------------------------------------------------------------

void GameStage::UpdateStockLabels() {
    for (int kind = 1; kind <= 3; ++kind) {
        if (Label* label = GetStockLabel(kind))
            label->setString(std::to_string(GameData::GetInstance()->GetStock(kind)));
    }
}

void GameStage::SetLevelLabel(int kind, int level) {
    if (Label* label = GetLevelLabel(kind)) label->setString(std::to_string(level));
}

void GameStage::ResetBuiltKindLevel() {
    if (m_selectedKind < 1 || m_selectedKind > 3) return;
    // A reference, so the assignment below changes the stage's own build level for that kind.
    int& build = BuildLevelOf(m_selectedKind);
    const int base = BaseLevelOf(m_selectedKind);
    if (build == base) return;
    build = base;
    // A tap builds with m_selectedLevel, so it has to follow the build level or the next tower
    // would still get the raised one.
    m_selectedLevel = base;
    SetLevelLabel(m_selectedKind, base);
}

void GameStage::SetAllBuildLevels(int level) {
    // Base levels stay untouched, which is why ResetBuiltKindLevel can bring a kind back after one
    // build.
    m_buildGreen = m_buildRed = m_buildBlue = level;
    if (m_selectedKind >= 1 && m_selectedKind <= 3) m_selectedLevel = level;
    for (int kind = 1; kind <= 3; ++kind) SetLevelLabel(kind, level);
    if (m_hud) m_hud->RemoveVideoAdButton();
}

// --- bullets ----------------------------------------------------------------------------------------

void GameStage::FireBullet(Tower* tower, Monster* monster) {
    Bullet* bullet = Bullet::create();
    bullet->Init(tower, monster, this);
    addChildWithZOrder(bullet, 0);
    // Added at the end of the list; DropFinishedBullets takes it out once it reports done.
    m_bullets.push_back(bullet);
}

void GameStage::ShowSplashRing(const Vec2& point, float radius) {
    Sprite* ring = NewFrameSprite("range_2.png");
    const float width = ring->getContentSize().width;
    // Fits the picture's width to the diameter: a 200 point picture for a radius of 150 is scaled
    // by 300 / 200 = 1.5. A picture without width keeps its scale, which avoids a division by
    // zero.
    if (width > 0) ring->setScale(2 * radius / width);
    ring->setPosition(point);
    ring->setOpacity(100);
    addChildWithZOrder(ring, -1);
    // The ring stays for 0.3 seconds, fades for 0.2 and removes itself.
    ring->runAction(
        Sequence::create(DelayTime::create(0.3f), FadeOut::create(0.2f), RemoveSelf::create(), nullptr));
}
