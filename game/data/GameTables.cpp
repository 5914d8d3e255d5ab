// Index: cfg, towers, upgrades, texts, waves, map file, cell codes, map design check.

#include "game/data/GameTables.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/rules/PathFinder.h"

using namespace gamedefaults;

// Turns split CSV rows into game records and judges maps. The table parsers add to the caller's
// containers and the first row of a key wins, whereas parseWaves starts its list afresh. parseMap
// fills a local record and hands it over only when each check has passed, so a refused map leaves
// the caller's data alone. checkMapDesign is a second, stricter pass over such a record: it
// gathers problems instead of stopping at the first, and shares presetTowerAt and bonusRewardFor
// for reading the layers' values. gameTextKeys builds the list of text keys from fixed names plus
// the level and daily map counts.
bool parseCfg(const CsvRows& rows, int& levelCount, int& dailyMapCount) {
    if (rows.empty() || rows[0].size() < 2) return false;
    const int levels = parseIntField(rows[0][0]);
    const int daily = parseIntField(rows[0][1]);
    if (levels < 1 || levels > kMaxLevels || daily < 1 || daily > kMaxDailyMaps) return false;
    levelCount = levels;
    dailyMapCount = daily;
    return true;
}

// The days cycle through the maps: with 7 maps, day 1 gives kDailyMapBase, day 8 gives it again,
// and day 31 gives kDailyMapBase + 2, since 30 % 7 is 2. A count below 1 falls back to the first
// id, which also keeps the modulo from dividing by zero. Days must start at 1, as day 0 would land
// below the base.
int dailyMapIdFor(int dailyMapCount, int dayOfMonth) {
    if (dailyMapCount < 1) return kDailyMapBase;
    return kDailyMapBase + (dayOfMonth - 1) % dailyMapCount;
}

// The level bound also keeps towerKey unique: it packs type * 100 + level, so a level of 100 or
// more would run into the next type's keys.
bool isTowerKey(int type, int level) {
    return type >= 1 && type <= kTowerKinds && level >= 1 && level <= kTowerLevels;
}

// Same role as isTowerKey for upgradeKey, which leaves each kind a span of 1000 steps.
bool isUpgradeKey(int kind, int step) {
    return kind >= 1 && kind <= kTowerKinds && step >= 1 && step <= kUpgradeSteps;
}

// Rows that are too short are skipped without being counted; the returned number covers only full
// rows whose type or level is out of range.
int parseTowerTable(const CsvRows& rows, TowerTable& out) {
    int outside = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const CsvRow& r = rows[i];
        if (r.size() < 9) continue;
        TowerConfig t;
        t.type = parseIntField(r[0]);
        t.spare = parseIntField(r[1]);
        t.level = parseIntField(r[2]);
        t.attack = parseIntField(r[3]);
        t.shotInterval = parseFloatField(r[4]);
        t.range = parseIntField(r[5]);
        t.effectFactor = parseFloatField(r[6]);
        t.bulletSpeed = parseIntField(r[7]);
        t.splashRadius = parseIntField(r[8]);
        if (!isTowerKey(t.type, t.level)) {
            ++outside;
            continue;
        }
        // emplace does nothing when the key exists, so a repeated row neither replaces the first
        // nor counts as outside. The same holds for entries already in `out` before the call.
        out.emplace(towerKey(t.type, t.level), t);
    }
    return outside;
}

// Works like parseTowerTable, but checks the key before building the record, so the other fields
// of a refused row are never parsed.
int parseUpgradeTable(const CsvRows& rows, UpgradeTable& out) {
    int outside = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const CsvRow& r = rows[i];
        if (r.size() < 5) continue;
        const int kind = parseIntField(r[0]);
        const int step = parseIntField(r[1]);
        if (!isUpgradeKey(kind, step)) {
            ++outside;
            continue;
        }
        UpgradeConfig u;
        // The tiny addend keeps a whole percentage from rounding just below itself.
        u.attackBonus = static_cast<float>(parseIntField(r[2])) * 0.01f + 0.0000001f;
        u.rangeBonus = static_cast<float>(parseIntField(r[3])) * 0.01f + 0.0000001f;
        u.price = parseIntField(r[4]);
        out.emplace(upgradeKey(kind, step), u);
    }
    return outside;
}

// Starts at row 0, because this table has no header to skip. Fields after the second are ignored.
void parseTextTable(const CsvRows& rows, TextTable& out) {
    for (const CsvRow& r : rows) {
        if (r.size() < 2) continue;
        out.emplace(r[0], r[1]);
    }
}

// Looks up each kind and level pair rather than comparing sizes, so the answer holds for a table
// filled by any route.
bool isTowerTableComplete(const TowerTable& table) {
    for (int kind = 1; kind <= kTowerKinds; ++kind) {
        for (int level = 1; level <= kTowerLevels; ++level) {
            if (!table.count(towerKey(kind, level))) return false;
        }
    }
    return true;
}

void parseWaves(const CsvRows& rows, std::vector<WaveConfig>& out) {
    // A wave's place in the list is its number, so leftovers from an earlier file would shift the
    // new ones.
    out.clear();
    for (size_t i = 1; i < rows.size(); ++i) {
        const CsvRow& r = rows[i];
        // A skipped row leaves no gap: the waves after it move up by one. Field 0 is not read, so
        // the order of rows alone decides.
        if (r.size() < 8) continue;
        WaveConfig w;
        w.maxHp = parseIntField(r[1]);
        w.speed = parseIntField(r[2]);
        w.size = parseIntField(r[3]);
        w.coins = parseIntField(r[4]);
        w.count = parseIntField(r[5]);
        // The file holds thousandths and the record holds whole units: 1500 becomes 1.5.
        w.spawnInterval = static_cast<float>(parseIntField(r[6])) * 0.001f;
        w.monsterType = parseIntField(r[7]);
        out.push_back(w);
    }
}

namespace {

// Returns false so that a check can record its reason and leave in one statement. `why` may be
// null when the caller does not want the reason.
bool fail(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

// Reads field 0 of an optional layer row into `layer`, sized to the grid.
void readLayer(const CsvRows& rows, size_t index, std::vector<int>& layer) {
    // A missing layer is no error: the vector stays as it was, and the design checks therefore
    // test its size before indexing or loop only over what it holds.
    if (rows.size() <= index || rows[index].empty()) return;
    splitIntList(rows[index][0], '|', layer);
    // Padding with 0 is neutral for the three layers: presetTowerAt finds no tower in 0, 0 is no
    // bonus tag, and bonusRewardFor pays nothing for it.
    layer.resize(kCells, 0);
}

}  // namespace

// The count of cell codes is checked before the rest because the later checks and the game address
// the grid by cell number. The reason given is that of the first check that fails.
bool parseMap(const CsvRows& rows, MapData& out, std::string* why) {
    if (rows.empty() || rows[0].size() < 8) return fail(why, "row 0 has fewer than 8 fields");
    const CsvRow& head = rows[0];
    MapData m;
    splitIntList(head[0], '|', m.cellCodes);
    if (m.cellCodes.size() != static_cast<size_t>(kCells)) {
        return fail(why, std::to_string(m.cellCodes.size()) + " cell codes instead of 81");
    }
    m.breakSeconds = parseIntField(head[1]);
    m.lives = parseIntField(head[2]);
    // The three thresholds sit in fields 3 to 5, which puts the start cell at field 6.
    for (int i = 0; i < 3; ++i) m.thresholds[i] = parseIntField(head[3 + i]);
    m.startCell = parseIntField(head[6]);
    m.endCell = parseIntField(head[7]);
    if (m.startCell < 0 || m.startCell >= kCells || m.endCell < 0 || m.endCell >= kCells) {
        return fail(why, "start or end cell outside the grid");
    }
    if (m.startCell == m.endCell) return fail(why, "start and end are the same cell");
    // The stock fields are optional and run backwards, kind 3 first and kind 1 last. A shorter row
    // leaves the missing ones at the defaults of MapData.
    if (head.size() > 8) m.stockKind3 = parseIntField(head[8]);
    if (head.size() > 9) m.stockKind2 = parseIntField(head[9]);
    if (head.size() > 10) m.stockKind1 = parseIntField(head[10]);
    // The run state takes these over and counts with them.
    if (m.lives < 1 || m.lives > kMaxLives) return fail(why, "lives outside 1.." + std::to_string(kMaxLives));
    for (int t : m.thresholds) {
        if (t < 0 || t > kMaxLives)
            return fail(why, "star threshold outside 0.." + std::to_string(kMaxLives));
    }
    if (m.breakSeconds < 0 || m.breakSeconds > kMaxBreakSeconds) {
        return fail(why, "break outside 0.." + std::to_string(kMaxBreakSeconds) + " seconds");
    }
    // -1 is allowed as the mark of a kind without a limit; checkBonusCells counts a stock as
    // limited from 0 upwards.
    for (int stock : {m.stockKind1, m.stockKind2, m.stockKind3}) {
        if (stock < -1 || stock > kMaxStock)
            return fail(why, "stock outside -1.." + std::to_string(kMaxStock));
    }
    // The layers come last because they cannot make the map fail: absent ones are left out and odd
    // lengths are fitted to the grid.
    readLayer(rows, 1, m.presetTowers);
    readLayer(rows, 2, m.bonusTags);
    readLayer(rows, 3, m.bonusRewards);
    out = std::move(m);
    return true;
}

// Three bands of nine values, one per kind, with the kinds running downwards: 26 is kind 3 level
// 1, 40 is kind 2 level 5, 54 is kind 1 level 9. The values between the bands, 35 and 45, are no
// tower. On false, `kind` and `level` keep what they held.
bool presetTowerAt(int value, int& kind, int& level) {
    if (value >= 26 && value <= 34) {
        kind = 3;
        level = value - 25;
    } else if (value >= 36 && value <= 44) {
        kind = 2;
        level = value - 35;
    } else if (value >= 46 && value <= 54) {
        kind = 1;
        level = value - 45;
    } else {
        return false;
    }
    return true;
}

int bonusRewardFor(int v) {
    // Widened to 64 bits so that neither the subtraction nor the multiplication by 10 below can
    // overflow for an extreme value in the file.
    const int64_t extra = static_cast<int64_t>(v) - 65;
    if (extra < 1) return 0;
    // Values 66 to 165 pay 1 to 100 in steps of one; above that each value adds ten. So 165 pays
    // 100, 166 pays 1660 - 1550 = 110, and 167 pays 120, until the cap at kMaxStock.
    const int64_t reward = extra <= 100 ? extra : static_cast<int64_t>(v) * 10 - 1550;
    return static_cast<int>(std::min<int64_t>(reward, kMaxStock));
}

namespace {

std::string cellText(int cell) {
    return "cell " + std::to_string(cell);
}

// Relies on the preset layer being no longer than the cell codes, which parseMap ensures by
// fitting it to the grid.
void checkPresets(const MapData& m, std::vector<std::string>& problems) {
    for (size_t cell = 0; cell < m.presetTowers.size(); ++cell) {
        int kind = 0, level = 0;
        if (!presetTowerAt(m.presetTowers[cell], kind, level)) continue;
        const int c = static_cast<int>(cell);
        // Tested before the tile, so a tower on the start or end is reported once and not also for
        // its cell code.
        if (c == m.startCell || c == m.endCell) {
            problems.push_back(cellText(c) + ": pre-placed tower on the start or end");
        } else if (!TileTakesKind(m.cellCodes[cell], kind)) {
            problems.push_back(cellText(c) + ": pre-placed tower of kind " + std::to_string(kind) +
                               " on a cell that does not take it");
        }
    }
}

void checkBonusCells(const MapData& m, std::vector<std::string>& problems) {
    bool anyBonus = false;
    for (size_t cell = 0; cell < m.bonusTags.size(); ++cell) {
        const int tag = m.bonusTags[cell];
        // Only tags 57 to 65 mark a bonus cell; other values are passed over.
        if (tag < 57 || tag > 65) continue;
        anyBonus = true;
        const int c = static_cast<int>(cell);
        if (!IsBuildableCode(m.cellCodes[cell]) || c == m.startCell || c == m.endCell) {
            problems.push_back(cellText(c) + ": bonus cell where no tower can stand");
        }
        // The rewards are a separate layer that may be absent while the tags are present. The
        // reward then counts as 0 and the cell is reported.
        const int reward = cell < m.bonusRewards.size() ? m.bonusRewards[cell] : 0;
        if (bonusRewardFor(reward) <= 0) problems.push_back(cellText(c) + ": bonus cell without a reward");
    }
    // One kind with a stock of 0 or more is enough to make the map limited.
    const bool limited = m.stockKind1 >= 0 || m.stockKind2 >= 0 || m.stockKind3 >= 0;
    if (anyBonus && !limited) problems.push_back("bonus cells on a map without a limited stock never pay");
}

void checkNumbers(const MapData& m, std::vector<std::string>& problems) {
    if (m.lives < 1) problems.push_back("no lives");
    const int* t = m.thresholds;
    // Stricter than parseMap, which only bounds each threshold by itself. Equal neighbours pass:
    // with 10 lives, 3, 3, 10 is accepted, while 0, 5, 10 fails on its first value.
    if (!(t[0] >= 1 && t[0] <= t[1] && t[1] <= t[2] && t[2] <= m.lives)) {
        problems.push_back("star thresholds must rise from 1 up to the lives");
    }
    if (m.breakSeconds < 0) problems.push_back("negative break");
    if (m.stockKind1 < -1 || m.stockKind2 < -1 || m.stockKind3 < -1) problems.push_back("stock below -1");
}

void checkWay(const MapData& m, std::vector<std::string>& problems) {
    if (!IsWalkableCode(m.cellCodes[m.startCell])) problems.push_back("start is not a walk cell");
    if (!IsWalkableCode(m.cellCodes[m.endCell])) problems.push_back("end is not a walk cell");
    PathFinder finder;
    finder.Init(kColumns, kRows, kCellSize, kCellSize);
    for (int cell = 0; cell < kCells; ++cell) {
        int kind = 0, level = 0;
        // The size test comes first so that a map without a preset layer reads as having no
        // towers. `kind` and `level` are needed only for the call.
        const bool tower = cell < static_cast<int>(m.presetTowers.size()) &&
                           presetTowerAt(m.presetTowers[cell], kind, level);
        // Cells are numbered row by row, so the remainder is the column and the quotient the row.
        // A pre-placed tower blocks its cell just as an unwalkable code does.
        finder.SetCell(IsWalkableCode(m.cellCodes[cell]) && !tower, cell % kColumns, cell / kColumns);
    }
    PathList corners;
    // Only whether a way exists matters here; the corners found are dropped.
    if (!finder.FindPath(m.startCell % kColumns, m.startCell / kColumns, m.endCell % kColumns,
                         m.endCell / kColumns, corners)) {
        problems.push_back("no way from start to end");
    }
}

}  // namespace

bool checkMapDesign(const MapData& map, std::vector<std::string>& problems) {
    // The caller may pass a list that already holds problems of other maps, so success is judged
    // by growth, not by emptiness.
    const size_t before = problems.size();
    // Must come before the other checks, which index the cell codes with the start and end cells.
    // A malformed map therefore yields this one problem and no more.
    if (map.cellCodes.size() != static_cast<size_t>(kCells) || map.startCell < 0 || map.startCell >= kCells ||
        map.endCell < 0 || map.endCell >= kCells || map.startCell == map.endCell) {
        problems.push_back("grid, start or end malformed");
        return false;
    }
    checkNumbers(map, problems);
    checkPresets(map, problems);
    checkBonusCells(map, problems);
    checkWay(map, problems);
    return problems.size() == before;
}

std::vector<std::string> gameTextKeys(int levels, int dailyMaps) {
    std::vector<std::string> keys = {
        "not_enough", "wave", "wave_1", "level", "level_1", "atk", "atk_range", "n_wave", "last_wave_tip",
        "relive_tip", "stage_score", "gamepass", "gameover", "no_ticket", "no_coin", "tip_unless",
        "ad_not_ready", "community_invalid", "leaderboard_today", "get_ticket", "buy_coin", "setting",
        "tip_1", "tip_2", "praise_title", "praise_msg", "praise_no", "praise_ok", "challenge_msg",
        "touch_start", "touch_next", "touch_continue", "guide_1", "guide_2", "guide_3", "guide_4", "guide_6",
        "guide_7", "guide_11", "guide_21", "guide_41", "guide_51", "guide_52", "guide_53", "guide_54",
        "guide_55", "guide_56", "guide_57", "guide_58", "guide_71", "guide_72", "guide_73", "guide_81",
        "guide_82", "guide_83", "guide_91", "guide_92", "guide_93", "guide_101", "guide_102", "guide_111",
        "guide_112",
        // The game's own stand-ins for the phone's game centre, share sheet and advert.
        "gc_no_scores", "gc_your_best", "gc_achievements", "gc_no_achievements", "gc_challenge", "gc_score",
        "gc_send_to", "gc_no_friends", "share_title", "share_saved", "share_close", "ad_title", "ad_caption",
        "ad_watch", "ad_done"};
    // Three keys for each kind: 101 to 103, 201 to 203 and 301 to 303.
    for (int kind = 1; kind <= 3; ++kind) {
        for (int tier = 0; tier <= 2; ++tier) keys.push_back(std::to_string(kind * 100 + 1 + tier));
    }
    for (int id = 1; id <= levels; ++id) keys.push_back("map" + std::to_string(id));
    // Daily ids count from the base without a gap, matching the range dailyMapIdFor picks from.
    for (int i = 0; i < dailyMaps; ++i)
        keys.push_back("map" + std::to_string(gamedefaults::kDailyMapBase + i));
    return keys;
}
