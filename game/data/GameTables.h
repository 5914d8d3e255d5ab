#pragma once
// Readers of the game's data files, from split rows to records: "cfg.csv", "tower.csv",
// "upgrade.csv", "wave%d.csv", "map%d.csv" and the language tables. Each reader skips rows
// that are too short and checks what later code will index with.

#include <string>
#include <unordered_map>
#include <vector>

#include "game/data/DataUtils.h"
#include "game/rules/GameTypes.h"
#include "game/rules/Placement.h"

using TowerTable = std::unordered_map<int, TowerConfig>;
using UpgradeTable = std::unordered_map<int, UpgradeConfig>;
using TextTable = std::unordered_map<std::string, std::string>;

inline int towerKey(int type, int level) {
    return type * 100 + level;
}
inline int upgradeKey(int kind, int step) {
    return kind * 1000 + step;
}

// First row of "cfg.csv": level count (1..200) and daily map count (1..1000).
bool parseCfg(const CsvRows& rows, int& levelCount, int& dailyMapCount);
// Today's daily map id for `dailyMapCount` maps on day `dayOfMonth` (1..31).
int dailyMapIdFor(int dailyMapCount, int dayOfMonth);

// Keys the tables hold: tower type 1..3 and level 1..9; upgrade kind 1..3 and step 1..20.
bool isTowerKey(int type, int level);
bool isUpgradeKey(int kind, int step);

// Row 0 is a header; the first row of a key stays. Rows whose key columns are outside the
// ranges above are left out; the answer is how many were.
int parseTowerTable(const CsvRows& rows, TowerTable& out);
int parseUpgradeTable(const CsvRows& rows, UpgradeTable& out);
// Every row is key|text; the first row of a key stays.
void parseTextTable(const CsvRows& rows, TextTable& out);
// True when every kind 1..3 has all levels 1..9.
bool isTowerTableComplete(const TowerTable& table);

// Row 0 is a header; the records follow in file order.
void parseWaves(const CsvRows& rows, std::vector<WaveConfig>& out);

// Reads a map file's rows; false (with the reason) when the map cannot be played: row 0
// shorter than eight fields, not 81 cell codes, start or end outside the grid or equal,
// lives, thresholds, break or stocks outside the bounds of GameDefaults.h.
// Layers that are present are padded or cut to 81 cells.
bool parseMap(const CsvRows& rows, MapData& out, std::string* why = nullptr);

// Pre-placed tower value of a cell: kind 1..3 and level 1..9, or false for none.
bool presetTowerAt(int value, int& kind, int& level);
// Extra stock a bonus cell pays for reward value v (0 for none, at most kMaxStock).
int bonusRewardFor(int v);

// The whole design check of a shipped map: walkable start and end, a way from start to end
// with the pre-placed towers standing, pre-placed towers on buildable cells of their kind,
// bonus cells where a tower can stand, stocks of -1 or more, thresholds ordered within the
// lives. Appends one line per problem to `problems`; true when there is none.
bool checkMapDesign(const MapData& map, std::vector<std::string>& problems);

// Every language key the game looks up: texts of the screens and tutorials, tower
// descriptions ("101".."303") and the names "map<id>" of the levels and daily maps.
std::vector<std::string> gameTextKeys(int levels, int dailyMaps);
