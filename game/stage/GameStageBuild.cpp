// GameStage: building with its refusal rules, the refusal mark, re-pathing, path marks, the
// tower menu's slide and the guide.

#include <vector>

#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/stage/Monster.h"
#include "game/rules/Placement.h"
#include "game/display/SoundManager.h"
#include "game/stage/Tower.h"
#include "game/display/zuDisplay.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "text/Label.h"

using namespace ge2d;

namespace {

// The stage as the placement rule reads it.
class StageBoard : public PlaceBoard {
public:
    // Only a reference is kept, so a board must not outlive its stage. CheckPlacement makes one as
    // a temporary for a single question.
    explicit StageBoard(const GameStage& stage) : m_stage(stage) {}
    int PlaceColumns() const override { return GameStage::kColumns; }
    int PlaceRows() const override { return GameStage::kRows; }
    int PlaceStartCell() const override { return m_stage.GetStartCell(); }
    int PlaceEndCell() const override { return m_stage.GetEndCell(); }
    int PlaceCode(int cell) const override {
        // The rule names a cell by one number, column + row * kColumns, while the stage wants the
        // pair. The remainder gives back the column and the quotient the row.
        return m_stage.GetCellCode(cell % GameStage::kColumns, cell / GameStage::kColumns);
    }
    bool PlaceHasTower(int cell) const override { return m_stage.GetTowerAt(cell) != nullptr; }
    bool PlaceHasStock(int kind) const override { return GameData::GetInstance()->HasStock(kind); }
    int PlaceMonsterCount() const override { return static_cast<int>(m_stage.GetMonsters().size()); }
    void PlaceMonsterAt(int index, float& x, float& y) const override {
        const Monster* m = m_stage.GetMonsters()[static_cast<size_t>(index)];
        x = m->getPositionX();
        y = m->getPositionY();
    }

private:
    const GameStage& m_stage;
};
}  // namespace

// The one placement test for both the drag preview and the build, so the green highlight and
// BuildTower agree. Before the map is built every cell answers Outside.
PlaceAnswer GameStage::CheckPlacement(int column, int row, int kind) {
    if (!m_built) return PlaceAnswer::Outside;
    // The leading :: is needed: a plain CheckPlacement would find this member first and hide the
    // free function that holds the rule.
    return ::CheckPlacement(StageBoard(*this), m_pathFinder, column, row, kind);
}

// Restores walkability alone. Taking the tower out of m_towers and searching the paths again is
// left to the caller, which must also pass a cell of zero or more, since just the upper end is
// checked here.
void GameStage::FreeCell(int cell) {
    // A cell goes back to what its loaded code allows: a pre-placed tower on a wall leaves
    // a wall behind.
    const int code = cell < static_cast<int>(m_loadedCodes.size()) ? m_loadedCodes[cell] : 0;
    SetCellWalkable(cell, IsWalkableCode(code));
}

// On a refusal the stage keeps its towers, cells and stock, and noWay tells the caller which
// picture ShowRefusalMark should use. The level is taken as given; the placement rule is asked
// about cell and kind only.
bool GameStage::BuildTower(int column, int row, int kind, int level, bool& noWay) {
    noWay = false;
    if (!m_built || !m_pathFinder) return false;
    const PlaceAnswer answer = CheckPlacement(column, row, kind);
    if (answer == PlaceAnswer::NoStock) {
        BlinkStockLabel(kind);
        ShowToast(GameData::GetInstance()->GetText("not_enough"), CellCentre(column, row));
    }
    if (answer != PlaceAnswer::Ok) {
        noWay = IsNoWay(answer);
        return false;
    }
    const int cell = column + row * kColumns;
    // The cell is closed before RepathMonsters and UpdatePathTags run, or their searches would
    // still lead through the new tower.
    m_pathFinder->SetCell(false, column, row);
    Tower* tower = Tower::create();
    tower->Init(kind, level, this);
    tower->setPosition(CellCentre(column, row));
    addChildWithZOrder(tower, 0);
    m_towers[cell] = tower;
    // The guide hears of the tower before it is asked below whether the stage may start, so its
    // answer can take this build into account.
    if (m_guide) m_guide->OnTowerBuilt(kind, level);
    RepathMonsters();
    UpdatePathTags();
    SoundManager::GetInstance()->PlayEffect(effect::Build);
    // Without a guide the first tower built starts the stage. With one, its answer is taken afresh
    // at each build.
    m_started = m_guide ? m_guide->AllowsStageStart() : true;
    // A raised build level serves one tower. The new tower has had its level from Init already, so
    // the reset doesn't touch it.
    ResetBuiltKindLevel();
    // The piece is paid for before CheckBonusCell may add some, and the labels are written after
    // both, so they show the final stock.
    GameData::GetInstance()->UseStock(kind);
    UpdateBonusTags();
    CheckBonusCell(tower, cell);
    UpdateStockLabels();
    return true;
}

void GameStage::BlinkStockLabel(int kind) {
    Label* label = GetStockLabel(kind);
    if (!label) return;
    // Two dark red flashes, 0.44 seconds in all, that end on white.
    label->runAction(Sequence::create(TintTo::create(0.12f, 200, 0, 0), TintTo::create(0.12f, 255, 255, 255),
                                      TintTo::create(0.1f, 200, 0, 0), TintTo::create(0.1f, 255, 255, 255),
                                      nullptr));
}

void GameStage::ShowToast(const std::string& text, const Vec2& at) {
    Node* toast = zuDisplay::GetInstance()->NewTipNode(text);
    toast->setPosition(at);
    addChildWithZOrder(toast, 100);
}

void GameStage::ShowRefusalMark(int column, int row, bool noWay) {
    // The limits are the loaded map's own m_columns and m_rows, so a cell beyond them gets neither
    // mark nor sound.
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows) return;
    Sprite* mark = NewFrameSprite(noWay ? "noway.png" : "tile_r.png");
    mark->setName(noWay ? "noway" : "refused");
    mark->setPosition(CellCentre(column, row));
    addChildWithZOrder(mark, -1);
    // The mark flickers for half a second and then takes itself off the stage, so nobody has to
    // keep a pointer to it.
    mark->runAction(Sequence::create(FadeOut::create(0.1f), FadeIn::create(0.1f), FadeOut::create(0.3f),
                                     RemoveSelf::create(), nullptr));
    SoundManager::GetInstance()->PlayEffect(effect::Refused);
}

void GameStage::RepathMonsters() {
    // Monsters on one cell get one search: the path finder keeps each start's answer while
    // the cells it looked at stay as they were.
    PathList corners;
    for (Monster* m : m_monsters) {
        const int cell = CellOfPoint(m->getPosition());
        if (cell < 0) continue;  // off the grid: no search finds one
        m_pathFinder->FindPath(cell % kColumns, cell / kColumns, m_endColumn, m_endRow, corners);
        // When no way is found the monster keeps the path it has instead of being left with an
        // empty one.
        if (!corners.empty()) m->SetPath(corners);
    }
}

void GameStage::UpdatePathTags() {
    PathList corners, full;
    // Without a way from start to end the marks stay as they were.
    if (!m_pathFinder->FindPath(m_startColumn, m_startRow, m_endColumn, m_endRow, corners, &full)) return;
    // The start and end cells carry their own marks, so both ends are cut: a way of 7 cells shows
    // 5 path marks. A way of one cell or none shows nothing.
    if (full.size() >= 2) {
        full.erase(full.begin());
        full.pop_back();
    } else {
        full.clear();
    }
    // Many builds don't touch the shown way. Leaving here keeps the running blink from starting
    // over.
    if (full == m_shownPath) return;
    m_shownPath = full;
    for (size_t k = 0; k < m_shownPath.size(); ++k) {
        // Marks are pooled and the list never shrinks here: going from 12 cells to 9 reuses the
        // first nine marks and hides the last three further down.
        if (k >= m_pathMarks.size()) {
            Sprite* mark = NewFrameSprite("path_tag.png");
            // The list holds bare pointers, so the stage takes its own reference to each pooled
            // mark.
            mark->retain();
            addChildWithZOrder(mark, -1);
            m_pathMarks.push_back(mark);
        }
        Sprite* mark = m_pathMarks[k];
        mark->stopAllActions();
        // Visible but fully transparent: BlinkPathTags lights the marks one by one.
        mark->setOpacity(0);
        mark->setVisible(true);
        mark->setPosition(CellCentre(static_cast<int>(m_shownPath[k].x), static_cast<int>(m_shownPath[k].y)));
    }
    for (size_t k = m_shownPath.size(); k < m_pathMarks.size(); ++k) m_pathMarks[k]->setVisible(false);
    m_blinkIndex = 0;
}

void GameStage::OnAdBannerChange(bool shown, bool animate) {
    if (!m_towerMenu) return;
    // A slide still under way would pull against the new one. Stopping it also drops a guide start
    // still waiting at its end.
    m_towerMenu->stopAllActions();
    const Vec2 target(m_towerMenu->getPositionX(), shown ? -195.0f : -238.0f);
    if (animate) {
        // The guide starts when the menu has come to rest, 2.3 + 0.3 = 2.6 seconds after the call.
        m_towerMenu->runAction(Sequence::create(DelayTime::create(2.3f), MoveTo::create(0.3f, target),
                                                CallFunc::create([this] {
                                                    if (m_guide) m_guide->Start();
                                                }),
                                                nullptr));
    } else {
        m_towerMenu->runAction(MoveTo::create(0.3f, target));
    }
}

void GameStage::StartGuide(int mapId) {
    // The guide is made at most once, and without a maker there is none. Making it doesn't run it:
    // Start is called from OnAdBannerChange.
    if (m_guide || !m_guideMaker) return;
    if (mapId == 1 || mapId == 2 || mapId == 3 || mapId == 5 || mapId == 6 || mapId == 8) {
        m_guide = m_guideMaker(m_towerMenu, this, mapId);
    }
}
