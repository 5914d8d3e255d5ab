// GameStage: making, the map build, tiles, the tower menu, marks and labels, the snapshot
// side and the state hash.

#include "game/stage/GameStage.h"

#include <cstring>
#include <new>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/util/Utils.h"
#include "director/Director.h"
#include "game/stage/Bullet.h"
#include "game/data/GameData.h"
#include "game/stage/Monster.h"
#include "game/stage/Tower.h"
#include "game/display/zuDisplay.h"
#include "scene/Sprite.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "text/Label.h"

using namespace ge2d;

namespace {

bool isBonusTag(int v) {
    // These nine values carry the levels 1 to 9: BuildBonusTags subtracts 56.
    return v >= 57 && v <= 65;
}

}  // namespace

GameStage* GameStage::create() {
    auto* stage = new (std::nothrow) GameStage();
    if (!stage) return nullptr;
    if (!stage->init()) {
        // A failed init is deleted by hand because the stage has not been handed to autorelease
        // yet.
        delete stage;
        return nullptr;
    }
    stage->autorelease();
    return stage;
}

GameStage::GameStage() : m_pathFinder(new PathFinder()) {}

GameStage::~GameStage() {
    // The marks in m_pathMarks are retained by the stage, so each is released here. The two
    // deletes below do nothing if onExit has already run, since it nulls both pointers.
    for (Sprite* mark : m_pathMarks) mark->release();
    delete m_pathFinder;
    delete m_guide;
}

bool GameStage::init() {
    return true;
}

void GameStage::onExit() {
    Node::onExit();
    // The path finder and the guide end when the stage leaves the scene, not only when it is
    // destroyed. BuildMap uses the finder without a test, so it has to run before this;
    // SetCellWalkable tests for null.
    delete m_pathFinder;
    m_pathFinder = nullptr;
    delete m_guide;
    m_guide = nullptr;
}

bool GameStage::IsPaused() const {
    // A stage with no play screen linked counts as running.
    return m_playScreen && m_playScreen->IsPaused();
}

bool GameStage::IsLevelMap() const {
    return GameData::GetInstance()->GetCurrentMapId() < gamedefaults::kDailyMapBase;
}

int GameStage::CellAt(const Vec2& p) {
    return CellOfPoint(p);
}

int GameStage::GetCellCode(int column, int row) const {
    // Outside the grid the answer is -1, and so it is inside the grid while no map is loaded.
    // Cells run row by row: with 9 columns, column 2 of row 1 is cell 11.
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows) return -1;
    const size_t i = static_cast<size_t>(column + row * m_columns);
    return i < m_cellCodes.size() ? m_cellCodes[i] : -1;
}

Tower* GameStage::GetTowerAt(int cell) const {
    const auto it = m_towers.find(cell);
    return it == m_towers.end() ? nullptr : it->second;
}

int& GameStage::BuildLevelOf(int kind) {
    // Returns a reference so that a caller can change the level in place. A kind other than 1 or 3
    // lands on green, as in the other lookups by kind here.
    return kind == 1 ? m_buildBlue : kind == 3 ? m_buildRed : m_buildGreen;
}

int GameStage::GetBuildLevel(int kind) const {
    return kind == 1 ? m_buildBlue : kind == 3 ? m_buildRed : m_buildGreen;
}

int GameStage::BaseLevelOf(int kind) const {
    // The base levels are the build levels as BuildMap first set them, kept apart so that later
    // changes to the build levels leave them alone.
    return kind == 1 ? m_baseBlue : kind == 3 ? m_baseRed : m_baseGreen;
}

Node* GameStage::GetMenuPart(int kind) const {
    return kind == 1 ? m_partBlue : kind == 3 ? m_partRed : m_partGreen;
}

Sprite* GameStage::GetPressMark(int kind) const {
    return kind == 1 ? m_pressBlue : kind == 3 ? m_pressRed : m_pressGreen;
}

int GameStage::StockLabelIndex(int kind) const {
    return 3 - kind;  // kind 3, 2, 1
}

Label* GameStage::GetStockLabel(int kind) const {
    // Null for a kind outside 1 to 3, and also for a kind without limited stock, because
    // BuildStockTags makes no label for it. Callers must expect null.
    return kind >= 1 && kind <= 3 ? m_stockLabels[StockLabelIndex(kind)] : nullptr;
}

Label* GameStage::GetLevelLabel(int kind) const {
    return kind == 1 ? m_levelBlue : kind == 3 ? m_levelRed : m_levelGreen;
}

Sprite* GameStage::GetBonusTag(int cell) const {
    const auto it = m_bonusTagMarks.find(cell);
    return it == m_bonusTagMarks.end() ? nullptr : it->second;
}

Sprite* GameStage::GetWrongLevelMark(int cell) const {
    const auto it = m_wrongLevelMarks.find(cell);
    return it == m_wrongLevelMarks.end() ? nullptr : it->second;
}

void GameStage::SetCellWalkable(int cell, bool free) {
    // Turns the cell index back into column and row: with 9 columns, cell 20 is column 2, row 2.
    if (m_pathFinder) m_pathFinder->SetCell(free, cell % kColumns, cell / kColumns);
}

// --- the map ---------------------------------------------------------------------------------

bool GameStage::BuildMap(int mapId) {
    GameData* data = GameData::GetInstance();
    m_mapId = mapId;
    // A tier counts from 0 and a level from 1, so tier 2 builds at level 3. Map 1 starts green at
    // level 1 whatever the tier is.
    m_buildGreen = mapId == 1 ? 1 : data->GetTowerTier(2) + 1;
    m_buildRed = data->GetTowerTier(3) + 1;
    m_buildBlue = data->GetTowerTier(1) + 1;
    m_baseGreen = m_buildGreen, m_baseRed = m_buildRed, m_baseBlue = m_buildBlue;
    // Without waves or a map there is no run: the stage stays empty and never starts.
    if (!data->LoadWaves(mapId, m_waves)) {
        logMessage("STAGE: map %d has no waves; the run does not start", mapId);
        return false;
    }
    data->SetWaveCount(static_cast<int>(m_waves.size()));
    m_cellCodes.clear(), m_presetTowers.clear(), m_bonusTags.clear(), m_bonusRewards.clear();
    int start = 0, end = 1;
    if (!data->LoadMap(mapId, m_cellCodes, m_presetTowers, m_bonusTags, m_bonusRewards, m_breakSeconds, start,
                       end)) {
        logMessage("STAGE: map %d does not load; the run does not start", mapId);
        return false;
    }
    // Keeps the codes as loaded, because DrawTiles rewrites m_cellCodes and a later drawing still
    // needs the originals to choose its images.
    m_loadedCodes = m_cellCodes;
    m_startColumn = start % kColumns, m_startRow = start / kColumns;
    m_endColumn = end % kColumns, m_endRow = end / kColumns;
    m_breakCountdown = static_cast<float>(m_breakSeconds);
    // Must come before DrawTiles, which marks blocked cells in the path finder.
    m_pathFinder->Init(m_columns, m_rows, m_cellWidth, m_cellHeight);
    DrawTiles(this, true);
    BuildBonusTags();
    // Written after DrawTiles, which may put a working code on these same cells.
    m_cellCodes[start] = 1;
    m_cellCodes[end] = 2;
    // The callbacks hold a plain pointer to the stage, so the listener must not outlive it.
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](Touch* t, Event* e) { return OnTouchBegan(t, e); };
    listener->onTouchMoved = [this](Touch* t, Event* e) { OnTouchMoved(t, e); };
    listener->onTouchEnded = [this](Touch* t, Event* e) { OnTouchEnded(t, e); };
    listener->onTouchCancelled = [this](Touch* t, Event* e) { OnTouchCancelled(t, e); };
    if (getEventDispatcher()) getEventDispatcher()->addListenerWithSceneGraphPriority(listener, this);
    BuildMarks();
    // The menu comes before the stock tags, which are added to its parts, and before the loop that
    // hides the parts of kinds this map does not offer. A hidden part takes its icon, level and
    // stock tag with it.
    BuildMenu();
    BuildStockTags();
    for (int kind = 1; kind <= gamedefaults::kTowerKinds; ++kind) {
        if (!IsKindOffered(mapId, kind)) GetMenuPart(kind)->setVisible(false);
    }
    // Set last, once the marks and labels exist. StartRun, RefreshLabels, RestoreRun and
    // CanSaveRun all rely on it.
    m_built = true;
    return true;
}

void GameStage::StartRun(RunStart start) {
    GE_ASSERT(m_built, "StartRun on a stage without its map");
    if (!m_built) return;
    // A resumed run must have been through RestoreRun first. Its towers came from the snapshot, so
    // the map's pre-placed ones are not put down again; its monsters get their way only now, when
    // all towers stand.
    if (start == RunStart::Resumed) {
        RepathMonsters();
        RefreshLabels();
        UpdateBonusTags();
    } else {
        PlacePresetTowers();
    }
    UpdatePathTags();
    UpdateStockLabels();
}

void GameStage::DrawTiles(Node* target, bool block) {
    // Reads the loaded codes, never the working ones, so a second drawing picks the same images.
    // With block false the path finder is left untouched, which lets another node be the target.
    for (int cell = 0; cell < static_cast<int>(m_loadedCodes.size()); ++cell) {
        const int code = m_loadedCodes[cell];
        const float x = CellCentre(cell % kColumns), y = CellCentre(cell / kColumns);
        if (const char* image = CellFloorImage(code)) {
            Sprite* base = NewFrameSprite("di.png");
            // The base sits 10 points lower and one layer below the floor.
            base->setPosition(Vec2(x, y - 10));
            target->addChildWithZOrder(base, -11);
            Sprite* floor = NewFrameSprite(image);
            floor->setPosition(Vec2(x, y));
            target->addChildWithZOrder(floor, -10);
        } else if (block) {
            SetCellWalkable(cell, false);
        }
        // Only the codes that change: a second drawing (the share image) keeps the start and
        // end codes written after the first.
        if (WorkingCode(code) != code && static_cast<size_t>(cell) < m_cellCodes.size())
            m_cellCodes[cell] = WorkingCode(code);
    }
}

void GameStage::BuildBonusTags() {
    // Bounded by the grid as well as by the list, so a longer list cannot place tags outside the
    // field.
    for (int cell = 0; cell < static_cast<int>(m_bonusTags.size()) && cell < kColumns * kRows; ++cell) {
        const int v = m_bonusTags[cell];
        if (!isBonusTag(v)) continue;
        Sprite* tag = NewFrameSprite("reward_tag.png");
        tag->setPosition(CellCentreOf(cell));
        // A value of 60 shows level 4.
        Label* level = NewBMLabel(std::to_string(v - 56));
        // Dark on the badge's gold: white stood out from it only 2.3:1.
        level->setColor(Color3B(58, 38, 2));
        level->setPosition(Vec2(22, 16));
        level->setScale(0.9f);
        tag->addChild(level);
        // One layer above the floor tiles, which DrawTiles puts at -10.
        addChildWithZOrder(tag, -9);
        m_bonusTagMarks[cell] = tag;
    }
}

void GameStage::BuildMarks() {
    const Vec2 start(CellCentre(m_startColumn), CellCentre(m_startRow));
    const Vec2 end(CellCentre(m_endColumn), CellCentre(m_endRow));
    m_highlight = NewFrameSprite("tile.png");
    m_highlight->setVisible(false);
    addChildWithZOrder(m_highlight, 2);
    m_startMark = NewFrameSprite("start.png");
    m_startMark->setPosition(start);
    addChildWithZOrder(m_startMark, 2);
    // The break's seconds stand on the start mark and the lives on the end mark. Both numbers are
    // read once here; RefreshLabels writes them again after a restore.
    m_breakLabel = NewBMLabel(std::to_string(m_breakSeconds));
    m_breakLabel->setPosition(start);
    addChildWithZOrder(m_breakLabel, 2);
    m_endMark = NewFrameSprite("end.png");
    m_endMark->setPosition(end);
    addChildWithZOrder(m_endMark, 2);
    m_livesLabel = NewBMLabel(std::to_string(GameData::GetInstance()->GetRunState().lives));
    m_livesLabel->setPosition(end);
    addChildWithZOrder(m_livesLabel, 2);
    m_arrow = NewFrameSprite("new_arrow.png");
    m_arrow->setPosition(start);
    m_arrow->setVisible(false);
    addChildWithZOrder(m_arrow, 2);
}

void GameStage::BuildMenu() {
    const float visibleWidth = Director::getInstance()->getVisibleSize().width;
    m_towerMenu = Node::create();
    // Subtracting the stage's own x centres the menu on the screen: with a visible width of 720
    // and the stage at x 36, it goes to 324. The stage must therefore be placed before BuildMap.
    // The menu begins 418 points below the stage's origin.
    m_towerMenu->setPosition(Vec2(visibleWidth * 0.5f - getPositionX(), -418));
    addChild(m_towerMenu);
    m_towerMenu->addChild(NewNineSlice("tower_menu_bottom.png", 720, 167));
    // The table carries the addresses of the members to fill, so one pair of loops builds all
    // three kinds.
    struct Part {
        const char* press;
        const char* icon;
        float x;
        Sprite** pressOut;
        Node** partOut;
        Label** levelOut;
        int level;
    };
    const Part parts[] = {
        {"tower_press_green.png", "tower_green.png", -240, &m_pressGreen, &m_partGreen, &m_levelGreen,
         m_buildGreen},
        {"tower_press_red.png", "tower_red.png", 0, &m_pressRed, &m_partRed, &m_levelRed, m_buildRed},
        {"tower_press_blue.png", "tower_blue.png", 240, &m_pressBlue, &m_partBlue, &m_levelBlue, m_buildBlue},
    };
    // All press marks are added before the first part, which keeps them ahead of the parts in
    // child order.
    for (const Part& p : parts) {
        Sprite* press = NewFrameSprite(p.press);
        press->setPosition(Vec2(p.x, 5));
        press->setVisible(false);
        m_towerMenu->addChild(press);
        *p.pressOut = press;
    }
    for (const Part& p : parts) {
        Node* part = Node::create();
        part->setPosition(Vec2(p.x, 0));
        m_towerMenu->addChild(part);
        part->addChild(NewFrameSprite("tower_menu_part_1.png"));
        part->addChild(NewFrameSprite(p.icon));
        Label* level = NewBMLabel(std::to_string(p.level));
        level->setScale(2);
        part->addChild(level);
        *p.partOut = part;
        *p.levelOut = level;
    }
}

void GameStage::BuildStockTags() {
    GameData* data = GameData::GetInstance();
    for (int kind = 1; kind <= 3; ++kind) {
        // A kind with unlimited stock gets no tag, and its entry in m_stockLabels stays null.
        if (!data->IsStockLimited(kind)) continue;
        Sprite* tag = NewFrameSprite("tower_remain_tag.png");
        tag->setPosition(Vec2(55, 50));
        GetMenuPart(kind)->addChild(tag);
        // Made empty; StartRun calls UpdateStockLabels once the towers are in place.
        Label* label = NewBMLabel("");
        label->setPosition(Vec2(28, 30));
        tag->addChild(label);
        m_stockLabels[StockLabelIndex(kind)] = label;
    }
}

void GameStage::RefreshLabels() {
    GE_ASSERT(m_built, "RefreshLabels on a stage without its map");
    // The labels written below are made by BuildMarks and are null until then.
    if (!m_built) return;
    m_livesLabel->setString(std::to_string(GameData::GetInstance()->GetRunState().lives));
    m_breakLabel->setString(std::to_string(BreakLabelSeconds(m_breakCountdown)));
}

// --- the run snapshot --------------------------------------------------------------------------

bool GameStage::CanSaveRun() const {
    // No snapshot before the waves may run, nor while a guide is present.
    return m_built && m_started && !m_guide;
}

void GameStage::CollectRun(RunSnapshot& out) const {
    out.countdown = SavedCountdown(Clock());
    out.spawned = m_spawnedInWave;
    out.startCell = GetStartCell();
    out.endCell = GetEndCell();
    out.monsters.clear();
    for (const Monster* m : m_monsters) {
        // A monster that is done is left out, or a resumed run would bring it back.
        if (m->IsDone()) continue;
        // Positions are cut to whole points, 123.7 becoming 123, so a resumed monster may stand
        // slightly off. Slows and flying bullets are not written at all.
        out.monsters.push_back({m->GetHp(), m->GetType(), static_cast<int32_t>(m->getPositionX()),
                                static_cast<int32_t>(m->getPositionY())});
    }
    out.towers.clear();
    // The map's key is the tower's cell, so towers are written in cell order.
    for (const auto& entry : m_towers) {
        out.towers.push_back({entry.second->GetKind(), entry.second->GetLevel(), entry.first});
    }
}

void GameStage::RestoreRun(const RunSnapshot& in) {
    GE_ASSERT(m_built, "RestoreRun on a stage without its map");
    if (!m_built) return;
    // Start and end cells are set before monsters and towers go in. The way itself is worked out
    // afterwards, when StartRun is called with Resumed.
    RestoreBreak(in.countdown, in.spawned, in.startCell, in.endCell);
    for (const SnapshotMonster& m : in.monsters) RestoreMonster(m.hp, m.type, m.x, m.y);
    for (const SnapshotTower& t : in.towers) PlacePresetTower(t.kind, t.level, t.cell);
}

// --- the state hash ----------------------------------------------------------------------------

namespace {

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        // Mixes in one byte at a time, xor first and then multiply, so the order of the bytes
        // matters. Digests compare only while both constants and the order of the adds in
        // StateHash stay the same.
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void add(const T& v) {
        // Takes the value's bytes in memory, so floats must match bit for bit: 0.0 and -0.0 give
        // different digests.
        bytes(&v, sizeof v);
    }
};

}  // namespace

uint64_t GameStage::StateHash() const {
    Fnv f;
    f.add(m_breakCountdown), f.add(m_spawnCountdown), f.add(m_spawnedInWave), f.add(m_waveRunning);
    f.add(m_started);
    const PassStage_s& run = GameData::GetInstance()->GetRunState();
    // The whole struct goes in as raw memory, so a field added to it joins the digest without a
    // change here.
    f.bytes(&run, sizeof run);
    for (const Monster* m : m_monsters) {
        f.add(m->getPositionX()), f.add(m->getPositionY()), f.add(m->GetHp()), f.add(m->IsDone());
        f.add(m->GetSlow()), f.add(m->GetSlowTimer()), f.add(m->GetRemaining());
        for (const Vec2& w : m->GetWaypoints()) f.add(w.x), f.add(w.y);
    }
    for (const auto& entry : m_towers) {
        const Tower* t = entry.second;
        f.add(entry.first), f.add(t->GetKind()), f.add(t->GetLevel()), f.add(t->GetFireTimer());
        // The target is hashed as its index in the monster list, because a pointer would differ
        // from run to run. It stays -1 when the tower has no target or the target is not in the
        // list.
        int target = -1;
        for (size_t i = 0; i < m_monsters.size(); ++i) {
            if (m_monsters[i] == t->GetTarget()) target = static_cast<int>(i);
        }
        f.add(target);
    }
    for (const Bullet* b : m_bullets) {
        f.add(b->getPositionX()), f.add(b->getPositionY()), f.add(b->IsDone());
    }
    return f.h;
}
