#pragma once
// The game's data set as the generator designs it: tower and upgrade tables, the maps
// (hand-made ones from assets/gamedata/maps.txt, the rest laid out here from fixed seeds),
// their waves, and the checks every map must pass: layout, the way through, the tutorials'
// needs, and a simulated reference defence that must win.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "game/data/GameTables.h"
#include "game/rules/PathFinder.h"
#include "game/rules/Placement.h"
#include "game/rules/GameTypes.h"

namespace dataset {

constexpr int kLevels = 30;
constexpr int kDailyMaps = 7;
constexpr int kDailyWaves = 40;

// Whether the data set holds a map of this id: a level or a daily map.
inline bool isMapId(int id) {
    return (id >= 1 && id <= kLevels) ||
           (id >= gamedefaults::kDailyMapBase && id < gamedefaults::kDailyMapBase + kDailyMaps);
}

struct MapDesign {
    int id = 0;
    MapData map;
    std::vector<WaveConfig> waves;
};

// --- Tables ---
std::string towerCsv();
std::string upgradeCsv();
TowerTable towerTable();
UpgradeTable upgradeTable();

// --- Maps ---
// Reads the hand-made maps (a file of at most a megabyte); false with a message naming the file,
// and the line at fault where there is one: a file it cannot read or that holds no map, a map
// whose id is no number, no level or is given twice, a map without its grid or a grid not of
// nine lines of nine letters with one entrance and one gate, a line before any map or after a
// grid (a line of nine grid letters is a row, never a comment), a setting not of its form, a
// number not a whole word in its range, a setting (or the tower or bonus of a cell) given twice
// in a map (named by both lines), a map the game's design check or its tutorial refuses (named by
// its "map" line).
bool readHandMaps(const std::string& path, std::vector<MapDesign>& out, std::string& error);
// Lays out level `id` (or a daily map) from its seed.
MapData layoutMap(int id, unsigned seed);
std::vector<WaveConfig> wavesFor(int id);
std::string mapCsv(const MapData& m);
std::string wavesCsv(const std::vector<WaveConfig>& waves);

// --- Boards ---
// A map as the placement rule reads it: its codes, start and end, the towers standing (the
// pre-placed ones at first; the reference player adds its own) and a path finder over the
// walkable cells without a tower.
class MapBoard : public PlaceBoard {
public:
    explicit MapBoard(const MapData& map);
    int PlaceColumns() const override { return gamedefaults::kColumns; }
    int PlaceRows() const override { return gamedefaults::kRows; }
    int PlaceStartCell() const override { return map->startCell; }
    int PlaceEndCell() const override { return map->endCell; }
    int PlaceCode(int cell) const override { return map->cellCodes[static_cast<size_t>(cell)]; }
    bool PlaceHasTower(int cell) const override { return towerKind[static_cast<size_t>(cell)] != 0; }

    const MapData* map = nullptr;
    std::vector<int> towerKind;  // per cell, 0 none
    std::vector<int> towerLevel;
    PathFinder finder;
};

// --- Checks ---
// Lives left after a reference defence plays every wave of a level (a daily map: its first
// `dailyWaves` waves) with the upgrades it is given (none when the data set is checked); 0
// or less is a loss.
struct BalanceResult {
    int lives = 0;
    int towers = 0;
    int towerLevel = 1;
    int wavesPlayed = 0;
};
// The upgrade record bought for each kind, by kind (1..3); null where none is bought.
using KindUpgrades = std::array<const UpgradeConfig*, 4>;
BalanceResult playReference(const MapDesign& design, const TowerTable& towers, int dailyWaves = 8,
                            const KindUpgrades& upgrades = {});
// The towers the reference defence builds before the first wave, in build order: the cell,
// the kind and the level (the one its upgrades give, so the profile's tiers are level - 1).
struct ReferenceTower {
    int cell = 0;
    int kind = 0;
    int level = 1;
};
std::vector<ReferenceTower> referenceTowers(const MapDesign& design, const TowerTable& towers);
// Waves of a daily map the reference defence plays.
constexpr int kReferenceDailyWaves = 8;
// What the tutorial scripts of maps 1, 2, 6 and 8 need of their maps. A map without the row
// its tutorial reads (the pre-placed towers of maps 1 and 2, the bonus tiles of map 8) is one
// problem, that row missing.
void checkTutorialNeeds(const MapDesign& design, std::vector<std::string>& problems);
// Reads the data file at `path` whole: false with why not (strerror's words, "it is empty").
using ReadDataFile = std::function<bool(const std::string& path, std::string* text, std::string* why)>;
// Checks a whole data set, each file `folder` + its name read through `read`: files, counts,
// maps, waves and language keys, and keys of the tables given twice (named by both lines: the
// game keeps the first, so an edit of the later one never shows). The generator checks the
// files it made before writing any.
bool checkDataSet(const ReadDataFile& read, const std::string& folder, std::vector<std::string>& problems);
// The same of a written data folder.
bool checkDataFolder(const std::string& folder, std::vector<std::string>& problems);
// Whether every line of a language table, `text` read from `path`, is UTF-8 without a NUL byte
// and holds a "|" after its key, and no key is given twice; false after the problem that names
// the line (a key given twice: both lines).
bool languageTableGood(const std::string& path, const std::string& text, std::vector<std::string>& problems);

}  // namespace dataset
