// The reference defence: a plain player who builds a fixed number of towers before the
// first wave (greedily, where they cover most of the way) and then only watches. The run
// is simulated with the game's rules for walking, slowing, targeting, bullets and splash.
// A map ships only when this player wins it.
//
// Index: reference strength, placement, monsters, towers and bullets, the run.

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/play/PathFinder.h"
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
constexpr float kMonsterRadius = 20.0f;
// As the stage's spawner: a countdown this close to zero has run out.
constexpr float kTimeEpsilon = 1e-4f;

float centre(int index) {
    return (static_cast<float>(index) + 0.5f) * kCellSize;
}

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
        const float dx = centre(static_cast<int>(p.x)) - centre(cell % kColumns);
        const float dy = centre(static_cast<int>(p.y)) - centre(cell / kColumns);
        if (dx * dx + dy * dy <= reach * reach) ++n;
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

// Kinds the stage offers on a map, in the order the player builds them.
std::vector<int> kindsOffered(int id) {
    if (id <= 2) return {2};
    if (id <= 4) return {2, 3};
    return {2, 3, 1, 2};
}

int stockOf(const MapData& m, int kind) {
    return kind == 1 ? m.stockKind1 : kind == 2 ? m.stockKind2 : m.stockKind3;
}

std::vector<ReferenceTower> placeTowers(MapBoard& b, const MapDesign& d, const TowerTable& towers, int count,
                                        int level) {
    const std::vector<int> order = kindsOffered(d.id);
    int used[4] = {0, 0, 0, 0};
    std::vector<ReferenceTower> placed;
    for (int i = 0; static_cast<int>(placed.size()) < count && i < count * 4; ++i) {
        const int kind = order[i % order.size()];
        const int stock = stockOf(*b.map, kind);
        if (stock >= 0 && used[kind] >= stock) continue;
        const TowerConfig& t = towers.at(towerKey(kind, level));
        const int cell = bestCell(b, kind, static_cast<float>(t.range) + kMonsterRadius);
        if (cell < 0) continue;
        b.towerKind[cell] = kind;
        b.towerLevel[cell] = level;
        b.finder.SetCell(false, cell % kColumns, cell / kColumns);
        ++used[kind];
        placed.push_back({cell, kind, level});
    }
    return placed;
}

struct Monster {
    const WaveConfig* wave = nullptr;
    std::vector<ge2d::Vec2> waypoints;  // cell centres still ahead
    float x = 0, y = 0;
    float carry = 0;  // overshoot of the last corner, walked at the next frame
    int hp = 0;
    float slow = 0, slowTimer = 0, remaining = 0;
    bool done = false;
};

struct Tower {
    const TowerConfig* config = nullptr;
    float x = 0, y = 0;
    Monster* target = nullptr;
    float timer = 10.0f;
};

struct Bullet {
    const TowerConfig* config = nullptr;
    Monster* target = nullptr;
    float x = 0, y = 0, tx = 0, ty = 0;
    bool done = false;
};

struct Run {
    std::vector<std::unique_ptr<Monster>> monsters;
    std::vector<Tower> towers;
    std::vector<Bullet> bullets;
    PathList corners;  // the corners of the way, as the stage gives them to a new monster
    int lives = 0;
};

void walk(Monster& m, Run& run) {
    float v = static_cast<float>(m.wave->speed);
    m.slowTimer += kDt;
    if (m.slow > 0) {
        m.slowTimer += kDt;
        if (m.slowTimer < 1.0f)
            v -= v * m.slow;
        else
            m.slow = 0;
    }
    // As the stage walks: along one axis at a time, stopping on a corner; what a frame's
    // step would have gone past it is walked on the next leg in the next frame.
    const float step = std::max(v * kDt, 0.0f) + m.carry;
    m.carry = 0;
    if (!m.waypoints.empty()) {
        const ge2d::Vec2 t = m.waypoints.front();
        const float d = std::fabs(t.x - m.x) + std::fabs(t.y - m.y);
        if (d > step) {
            m.x += (t.x > m.x ? 1 : t.x < m.x ? -1 : 0) * step;
            m.y += (t.y > m.y ? 1 : t.y < m.y ? -1 : 0) * step;
        } else {
            m.carry = step - d;
            m.x = t.x;
            m.y = t.y;
            m.waypoints.erase(m.waypoints.begin());
        }
    }
    m.remaining = 0;
    float px = m.x, py = m.y;
    for (const ge2d::Vec2& w : m.waypoints) {
        m.remaining += std::fabs(w.x - px) + std::fabs(w.y - py);
        px = w.x;
        py = w.y;
    }
    if (m.waypoints.empty()) {
        m.done = true;
        --run.lives;
    }
}

void hit(Monster& m, int damage, float slow) {
    if (m.done || m.hp <= 0) return;
    m.hp -= damage;
    if (m.hp <= 0) {
        m.hp = 0;
        m.done = true;
    } else if (slow > m.slow) {
        m.slow = std::min(slow, 1.0f);
        m.slowTimer = 0;
    }
}

bool inRange(const Tower& t, const Monster& m) {
    const float dx = m.x - t.x, dy = m.y - t.y;
    const float reach = kMonsterRadius + static_cast<float>(t.config->range);
    return dx * dx + dy * dy <= reach * reach;
}

void stepTower(Tower& t, Run& run) {
    t.timer += kDt;
    if (t.target && (t.target->done || !inRange(t, *t.target))) {
        t.target = nullptr;  // the next target is chosen at the next frame
        return;
    }
    if (t.target) {
        if (t.timer >= t.config->shotInterval) {
            t.timer = 0;
            run.bullets.push_back({t.config, t.target, t.x, t.y, t.target->x, t.target->y, false});
        }
        return;
    }
    for (auto& m : run.monsters) {
        if (!m->done && inRange(t, *m)) {
            t.target = m.get();
            break;
        }
    }
}

void explode(const Bullet& b, Run& run) {
    const int damage = b.config->attack;
    const int splash = static_cast<int>(damage * b.config->effectFactor);
    const float r = static_cast<float>(b.config->splashRadius) + kMonsterRadius;
    for (auto& m : run.monsters) {
        if (m->done) continue;
        const float dx = m->x - b.x, dy = m->y - b.y;
        if (m.get() == b.target)
            hit(*m, damage, 0);
        else if (dx * dx + dy * dy <= r * r)
            hit(*m, splash, 0);
    }
}

void flyBullet(Bullet& b, Run& run) {
    if (b.target && b.target->done) b.target = nullptr;
    if (b.target) b.tx = b.target->x, b.ty = b.target->y;
    const float dx = b.tx - b.x, dy = b.ty - b.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > kMonsterRadius) {
        const float step = std::min(static_cast<float>(b.config->bulletSpeed) * kDt, kMonsterRadius);
        b.x += dx / len * step;
        b.y += dy / len * step;
        return;
    }
    if (b.config->type == 3)
        explode(b, run);
    else if (b.target)
        hit(*b.target, b.config->attack, b.config->effectFactor);
    b.done = true;
}

void spawn(Run& run, const WaveConfig& w, const MapData& map) {
    auto m = std::make_unique<Monster>();
    m->wave = &w;
    m->hp = w.maxHp;
    m->x = centre(map.startCell % kColumns);
    m->y = centre(map.startCell / kColumns);
    // The start cell's centre, where the monster stands, is not a waypoint.
    for (size_t i = 1; i < run.corners.size(); ++i)
        m->waypoints.emplace_back(centre(static_cast<int>(run.corners[i].x)),
                                  centre(static_cast<int>(run.corners[i].y)));
    run.monsters.push_back(std::move(m));
}

// The stage's frame: purge, forget dead targets, then drop dead monsters; walk, fly, sort
// by the way left, aim and fire.
void stepWorld(Run& run) {
    run.bullets.erase(
        std::remove_if(run.bullets.begin(), run.bullets.end(), [](const Bullet& b) { return b.done; }),
        run.bullets.end());
    for (auto& b : run.bullets) {
        if (b.target && b.target->done) b.target = nullptr;
    }
    for (auto& t : run.towers) {
        if (t.target && t.target->done) t.target = nullptr;
    }
    run.monsters.erase(
        std::remove_if(run.monsters.begin(), run.monsters.end(), [](const auto& m) { return m->done; }),
        run.monsters.end());
    for (auto& m : run.monsters) walk(*m, run);
    for (auto& b : run.bullets) flyBullet(b, run);
    std::stable_sort(run.monsters.begin(), run.monsters.end(),
                     [](const auto& a, const auto& b) { return a->remaining < b->remaining; });
    for (auto& t : run.towers) stepTower(t, run);
}

// Breaks and waves as the stage sends them; returns the waves begun.
int playWaves(Run& run, const MapDesign& d, int waveLimit) {
    const int waveCount = std::min(static_cast<int>(d.waves.size()), waveLimit);
    float countdown = static_cast<float>(d.map.breakSeconds), spawnCountdown = 0;
    int wave = 0, spawned = 0;
    bool running = false;
    for (long frame = 0; frame < 60L * 60 * 60 && run.lives > 0; ++frame) {
        if (!running && wave == waveCount) {
            if (run.monsters.empty()) break;
        } else if (!running) {
            countdown -= kDt;
            if (countdown <= kTimeEpsilon) running = true, spawned = 0, spawnCountdown = 0, ++wave;
        } else if ((spawnCountdown -= kDt) <= kTimeEpsilon) {
            const WaveConfig& w = d.waves[std::min(wave, static_cast<int>(d.waves.size())) - 1];
            spawnCountdown = w.spawnInterval;
            if (++spawned >= w.count) running = false, countdown = static_cast<float>(d.map.breakSeconds);
            spawn(run, w, d.map);
        }
        stepWorld(run);
    }
    return wave;
}

}  // namespace

std::vector<ReferenceTower> referenceTowers(const MapDesign& design, const TowerTable& towers) {
    int count = 0, level = 1;
    referenceStrength(design, count, level);
    MapBoard board(design.map);
    return placeTowers(board, design, towers, count, level);
}

BalanceResult playReference(const MapDesign& design, const TowerTable& towers, int dailyWaves) {
    BalanceResult result;
    int count = 0, level = 1;
    referenceStrength(design, count, level);
    MapBoard board(design.map);
    result.towers = static_cast<int>(placeTowers(board, design, towers, count, level).size());
    result.towerLevel = level;
    Run run;
    run.lives = design.map.lives;
    const MapData& m = design.map;
    if (!board.finder.FindPath(m.startCell % kColumns, m.startCell / kColumns, m.endCell % kColumns,
                               m.endCell / kColumns, run.corners)) {
        return result;
    }
    for (int c = 0; c < kCells; ++c) {
        if (!board.towerKind[c]) continue;
        run.towers.push_back({&towers.at(towerKey(board.towerKind[c], board.towerLevel[c])),
                              centre(c % kColumns), centre(c / kColumns), nullptr, 10.0f});
    }
    const int limit = design.id >= kDailyMapBase ? dailyWaves : static_cast<int>(design.waves.size());
    result.wavesPlayed = playWaves(run, design, limit);
    result.lives = run.lives;
    return result;
}

}  // namespace dataset
