// The reference defence: a plain player who builds a fixed number of towers before the
// first wave (greedily, where they cover most of the way) and then only watches. The player
// is this file's own; the run it watches is the game's: the frame of PlayFrame.h over plain
// records, stepped by the same rules of walking, aiming, bullets, waves and the end of a run
// that the stage's nodes call. A map ships only when this player wins it.
//
// Index: reference strength, placement, the model's records, its field, the run.

#include <algorithm>
#include <memory>

#include "game/rules/Combat.h"
#include "game/rules/Grid.h"
#include "game/rules/PathFinder.h"
#include "game/rules/PlayFrame.h"
#include "game/rules/Walking.h"
#include "game/rules/Waves.h"
#include "tools/gamedata/DataSet.h"

using namespace gamedefaults;

namespace dataset {

MapBoard::MapBoard(const MapData& m) : map(&m), towerKind(kCells, 0), towerLevel(kCells, 0) {
    finder.Init(kColumns, kRows, kCellSize, kCellSize);
    for (int c = 0; c < kCells; ++c) {
        int kind = 0, level = 0;
        if (c < static_cast<int>(m.presetTowers.size()) && presetTowerAt(m.presetTowers[c], kind, level)) {
            towerKind[c] = kind;
            towerLevel[c] = level;
        }
        finder.SetCell(IsWalkableCode(m.cellCodes[c]) && !towerKind[c], c % kColumns, c / kColumns);
    }
}

namespace {

constexpr float kDt = 1.0f / 60.0f;

// --- the player ---------------------------------------------------------------------------

// How strong the reference player is on a level: towers at the level their upgrades give,
// as many as the stocks allow.
void referenceStrength(const MapDesign& d, int& count, int& level) {
    const int id = d.id >= kDailyMapBase ? 18 : d.id;
    level = id <= 10 ? 1 : id <= 20 ? 2 : 3;
    count = 10 + id / 3;
}

bool fullPath(MapBoard& b, PathList& full) {
    PathList corners;
    const MapData& m = *b.map;
    return b.finder.FindPath(m.startCell % kColumns, m.startCell / kColumns, m.endCell % kColumns,
                             m.endCell / kColumns, corners, &full);
}

int coverage(const PathList& path, int cell, float reach) {
    int n = 0;
    for (const ge2d::Vec2& p : path) {
        const ge2d::Vec2 d = CellCentre(static_cast<int>(p.x), static_cast<int>(p.y)) - CellCentreOf(cell);
        if (d.x * d.x + d.y * d.y <= reach * reach) ++n;
    }
    return n;
}

// Best free cell for a tower of `kind`: the most path cells in reach after it stands, then
// the longer way; -1 when none keeps the way open.
int bestCell(MapBoard& b, int kind, float reach) {
    int best = -1, bestScore = -1;
    for (int c = 0; c < kCells; ++c) {
        if (CheckPlacement(b, &b.finder, c % kColumns, c / kColumns, kind) != PlaceAnswer::Ok) continue;
        b.finder.SetCell(false, c % kColumns, c / kColumns);
        PathList path;
        if (fullPath(b, path)) {
            const int score = coverage(path, c, reach) * 100 + static_cast<int>(path.size());
            if (score > bestScore) best = c, bestScore = score;
        }
        b.finder.SetCell(true, c % kColumns, c / kColumns);
    }
    return best;
}

// The order the player builds in: the kinds the map offers, in the menu's order, and green
// once more when all three are offered.
std::vector<int> buildOrder(int id) {
    std::vector<int> order = KindsOffered(id);
    if (order.size() == 3) order.push_back(2);
    return order;
}

std::vector<ReferenceTower> placeTowers(MapBoard& b, const MapDesign& d, const TowerTable& towers, int count,
                                        int level) {
    const std::vector<int> order = buildOrder(d.id);
    int stock[4] = {0, b.map->stockKind1, b.map->stockKind2, b.map->stockKind3};
    std::vector<ReferenceTower> placed;
    for (int i = 0; static_cast<int>(placed.size()) < count && i < count * 4; ++i) {
        const int kind = order[i % order.size()];
        if (!HasStock(stock[kind])) continue;
        const TowerConfig& t = towers.at(towerKey(kind, level));
        const int cell = bestCell(b, kind, static_cast<float>(t.range) + MonsterView::kMonsterRadius);
        if (cell < 0) continue;
        b.towerKind[cell] = kind;
        b.towerLevel[cell] = level;
        b.finder.SetCell(false, cell % kColumns, cell / kColumns);
        UseStock(stock[kind]);
        placed.push_back({cell, kind, level});
    }
    return placed;
}

// --- the run it watches -------------------------------------------------------------------
// The stage's monsters, towers and bullets as plain records: what the rules read and write
// of them, nothing drawn.

struct Monster {
    const WaveConfig* wave = nullptr;
    WalkState walk;
    std::vector<ge2d::Vec2> waypoints;  // cell centres still ahead
    float remaining = 0;
    int hp = 0;
    bool done = false;
    // As the rules over a list of monsters read one (Combat.h).
    ge2d::Vec2 getPosition() const { return walk.position; }
    float GetRadius() const { return MonsterView::kMonsterRadius; }
    bool IsDone() const { return done; }
};

struct Tower {
    const TowerConfig* config = nullptr;
    const UpgradeConfig* upgrade = nullptr;
    TowerAim aim;
    float fireTimer = kNewTowerFireTimer;
    Monster* target = nullptr;
};

struct Bullet {
    const TowerConfig* config = nullptr;
    const UpgradeConfig* upgrade = nullptr;
    Monster* target = nullptr;
    ge2d::Vec2 position, targetPoint;
    float hitDistance = MonsterView::kMonsterRadius;
    bool done = false;
};

// The field the frame of play steps (PlayFrame.h).
class Field {
public:
    Field(const MapDesign& design, int waveLimit, const PathList& corners)
        : m_waves(design.waves), m_map(design.map), m_corners(corners), m_lives(design.map.lives) {
        m_clock.breakSeconds = design.map.breakSeconds;
        m_clock.breakCountdown = static_cast<float>(design.map.breakSeconds);
        m_clock.started = true;  // the towers stand before the first frame
        m_progress.waveCount = waveLimit;
        m_progress.levelMap = true;  // a daily map is watched for its first waves only
    }

    void AddTower(const TowerConfig& config, const UpgradeConfig* upgrade, int cell) {
        Tower t;
        t.config = &config;
        t.upgrade = upgrade;
        t.aim = {CellCentreOf(cell), EffectiveRange(config, upgrade), config.shotInterval};
        m_towers.push_back(t);
    }
    bool Over() const { return LevelCleared(m_clock, m_progress, static_cast<int>(m_monsters.size())); }
    int Lives() const { return m_lives; }
    int WavesBegun() const { return m_progress.waveIndex; }

    // The frame's pieces.
    void DropFinishedBullets() {
        m_bullets.erase(
            std::remove_if(m_bullets.begin(), m_bullets.end(), [](const Bullet& b) { return b.done; }),
            m_bullets.end());
    }
    void ForgetDoneTargets() {
        for (Bullet& b : m_bullets) {
            if (b.target && b.target->done) b.target = nullptr;
        }
        for (Tower& t : m_towers) {
            if (t.target && t.target->done) t.target = nullptr;
        }
    }
    void DropDoneMonsters() {
        m_monsters.erase(
            std::remove_if(m_monsters.begin(), m_monsters.end(), [](const auto& m) { return m->done; }),
            m_monsters.end());
    }
    int LivesLeft() const { return m_lives; }
    void UpdateSpawner(float dt) {
        if (StepSpawner(m_clock, dt, m_progress, m_waves).spawn)
            Spawn(*WaveOf(m_waves, m_progress.waveIndex));
    }
    void MoveMonsters(float dt) {
        for (auto& m : m_monsters) {
            if (m->done) continue;
            const WalkStep step = StepWalk(m->walk, m->waypoints, static_cast<float>(m->wave->speed), dt);
            if (!step.walked) continue;
            m->remaining = RemainingWay(m->walk.position, m->waypoints);
            if (step.arrived) {
                m->done = true;
                m_lives = LivesAfterArrival(m_lives);
            }
        }
    }
    void MoveBullets(float dt) {
        for (Bullet& b : m_bullets) Fly(b, dt);
    }
    void SortMonsters() {
        for (auto& m : m_monsters) m->remaining = RemainingWay(m->walk.position, m->waypoints);
        SortByRemainingWay(m_monsters, [](const auto& m) { return m->remaining; });
    }
    void UpdateTowers(float dt) {
        for (Tower& t : m_towers) {
            UpdateAim(t.aim, t.fireTimer, dt, t.target, m_monsters,
                      [&](Monster* target) { Fire(t, *target); });
        }
    }

private:
    void Spawn(const WaveConfig& wave) {
        auto m = std::make_unique<Monster>();
        m->wave = &wave;
        m->hp = wave.maxHp;
        StartWalk(m->walk, m->waypoints, m_map.startCell, m_map.endCell, m_corners);
        m_monsters.push_back(std::move(m));
    }
    void Fire(const Tower& t, Monster& target) {
        Bullet b;
        b.config = t.config;
        b.upgrade = t.upgrade;
        b.target = &target;
        b.position = t.aim.position;
        b.targetPoint = target.walk.position;
        m_bullets.push_back(b);
    }
    void Fly(Bullet& b, float dt) {
        if (b.done) return;
        FollowTarget(b.target, b.targetPoint);
        const BulletAnswer a =
            StepBullet(b.position, b.targetPoint, b.hitDistance, b.config->bulletSpeed, dt);
        if (!a.hit) {
            b.position = a.position;
            return;
        }
        b.done = true;
        const MonsterListView view(m_monsters);
        for (const LandingHit& h :
             LandBullet(view, view.IndexOf(b.target), b.position, *b.config, b.upgrade).hits) {
            Monster& m = *m_monsters[static_cast<size_t>(h.index)];
            TakeHit(m.hp, m.done, m.walk, h.damage, h.slow);
        }
    }

    const std::vector<WaveConfig>& m_waves;
    const MapData& m_map;
    const PathList& m_corners;  // the way from the start, as a new monster is given it
    WaveClock m_clock;
    WaveProgress m_progress;
    int m_lives = 0;
    std::vector<std::unique_ptr<Monster>> m_monsters;
    std::vector<Tower> m_towers;  // in cell order, as the stage steps them
    std::vector<Bullet> m_bullets;
};

}  // namespace

std::vector<ReferenceTower> referenceTowers(const MapDesign& design, const TowerTable& towers) {
    int count = 0, level = 1;
    referenceStrength(design, count, level);
    MapBoard board(design.map);
    return placeTowers(board, design, towers, count, level);
}

BalanceResult playReference(const MapDesign& design, const TowerTable& towers, int dailyWaves,
                            const KindUpgrades& upgrades) {
    BalanceResult result;
    int count = 0, level = 1;
    referenceStrength(design, count, level);
    MapBoard board(design.map);
    result.towers = static_cast<int>(placeTowers(board, design, towers, count, level).size());
    result.towerLevel = level;
    const MapData& m = design.map;
    PathList corners;
    if (!board.finder.FindPath(m.startCell % kColumns, m.startCell / kColumns, m.endCell % kColumns,
                               m.endCell / kColumns, corners)) {
        return result;
    }
    const int limit = design.id >= kDailyMapBase ? dailyWaves : static_cast<int>(design.waves.size());
    Field field(design, limit, corners);
    for (int c = 0; c < kCells; ++c) {
        const int kind = board.towerKind[c];
        if (kind) field.AddTower(towers.at(towerKey(kind, board.towerLevel[c])), upgrades[kind], c);
    }
    for (long frame = 0; frame < 60L * 60 * 60; ++frame) {
        if (!StepPlayFrame(field, kDt) || field.Over()) break;
    }
    result.wavesPlayed = field.WavesBegun();
    result.lives = field.Lives();
    return result;
}

}  // namespace dataset
