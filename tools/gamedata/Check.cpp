// Checks of the data set: what the tutorials need of their maps, the language keys the
// game looks up, and a whole written data folder.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

#include "ToolCommand.h"
#include "core/util/Utf8.h"
#include "core/util/Utils.h"
#include "tools/gamedata/DataSet.h"

using namespace gamedefaults;

namespace dataset {

namespace {

int presetAt(const MapData& m, int cell, int& level) {
    int kind = 0;
    level = 0;
    if (cell >= static_cast<int>(m.presetTowers.size()) || !presetTowerAt(m.presetTowers[cell], kind, level))
        return 0;
    return kind;
}

// The caller names the map (its file, or its line of maps.txt).
void need(bool ok, const std::string& what, std::vector<std::string>& problems) {
    if (!ok) problems.push_back("the tutorial needs " + what);
}

bool freeFor(const MapData& m, int cell, int kind) {
    MapBoard board(m);
    return CheckPlacement(board, &board.finder, cell % kColumns, cell / kColumns, kind) == PlaceAnswer::Ok;
}

// Map 1: green towers built on 38 and 29 join the standing 47 into a group of three level 1
// towers; the merged tower on 38 then joins 39 and 40, both level 2.
void checkFirstLesson(const MapDesign& d, std::vector<std::string>& p) {
    const MapData& m = d.map;
    int level = 0;
    need(freeFor(m, 38, 2) && freeFor(m, 29, 2), "free green tiles 38 and 29", p);
    need(presetAt(m, 47, level) == 2 && level == 1, "a green level 1 tower on 47", p);
    need(presetAt(m, 39, level) == 2 && level == 2, "a green level 2 tower on 39", p);
    need(presetAt(m, 40, level) == 2 && level == 2, "a green level 2 tower on 40", p);
    for (int other : {20, 28, 30, 31, 37, 41, 46, 48, 49, 56}) {
        need(presetAt(m, other, level) == 0,
             "no other tower next to the groups (cell " + std::to_string(other) + ")", p);
    }
    MapData built = m;
    built.presetTowers[38] = 36;
    built.presetTowers[29] = 36;
    std::vector<std::string> problems;
    checkMapDesign(built, problems);
    need(problems.empty(), "a way with towers on 38 and 29", p);
}

// What a map lacks that its tutorial reads, with the row of a map file that holds it.
const char* missingTutorialRow(const MapDesign& d) {
    if ((d.id == 1 || d.id == 2) && d.map.presetTowers.empty())
        return "pre-placed towers (row 2 of a map file)";
    if (d.id == 8 && d.map.bonusTags.empty()) return "bonus tiles (row 3 of a map file)";
    return nullptr;
}

}  // namespace

void checkTutorialNeeds(const MapDesign& d, std::vector<std::string>& p) {
    const MapData& m = d.map;
    // A file without the row is damaged: one line, before anything reads or writes its cells.
    if (const char* row = missingTutorialRow(d)) {
        p.push_back(std::string("no ") + row + ", which the tutorial needs");
        return;
    }
    int level = 0;
    switch (d.id) {
        case 1:
            checkFirstLesson(d, p);
            break;
        case 2:
            for (int cell : {46, 38, 48})
                need(presetAt(m, cell, level) != 0, "a tower on cell " + std::to_string(cell), p);
            break;
        case 6:
            need(m.startCell == 65, "the entrance on cell 65", p);
            break;
        case 8:
            need(m.stockKind3 >= 0, "a limited red stock", p);
            need(m.bonusTags.size() == static_cast<size_t>(kCells) && m.bonusTags[65] >= 57 &&
                     m.bonusTags[65] <= 65,
                 "a bonus tile on cell 65", p);
            break;
        default:
            break;
    }
}

namespace {

// A data file: the largest is a language table of a few hundred kilobytes.
constexpr size_t kMostDataBytes = 16 << 20;

// A data file's text; false after the problem that names the file and why it cannot be read (a
// missing or empty file is that, not a table without rows).
bool readText(const ReadDataFile& read, const std::string& path, std::string* text,
              std::vector<std::string>& p) {
    std::string why;
    if (read(path, text, &why)) return true;
    p.push_back("cannot read " + ge2d::quotedEscaped(path) + " (" + why + ")");
    return false;
}

// The rows of a data file; false after the problem, as readText.
bool readRows(const ReadDataFile& read, const std::string& path, char separator, CsvRows* rows,
              std::vector<std::string>& p) {
    std::string text;
    if (!readText(read, path, &text, p)) return false;
    *rows = splitCsv(text, separator);
    return true;
}

// What a row of a table gives a value for, as the game's reader takes it ("" for a row it
// leaves out).
using RowKey = std::function<std::string(const CsvRow&)>;

// The game keeps the first row of a key, so an edit of a later one never shows: a key given
// twice is a problem naming both lines (a row is a line: '#' is the only break in a field).
bool keysOnce(const CsvRows& rows, size_t first, const RowKey& keyOf, const std::string& path,
              std::vector<std::string>& p) {
    std::map<std::string, size_t> lines;
    for (size_t i = first; i < rows.size(); ++i) {
        const std::string key = keyOf(rows[i]);
        if (key.empty()) continue;
        const auto [earlier, added] = lines.emplace(key, i + 1);
        if (added) continue;
        p.push_back(ge2d::quotedEscaped(path) + " line " + std::to_string(i + 1) + ": " + key +
                    " is given on line " + std::to_string(earlier->second) + " too");
        return false;
    }
    return true;
}

std::string towerRowKey(const CsvRow& r) {
    const int type = r.size() < 9 ? 0 : parseIntField(r[0]), level = r.size() < 9 ? 0 : parseIntField(r[2]);
    return isTowerKey(type, level) ? "tower " + std::to_string(type) + " level " + std::to_string(level) : "";
}

std::string upgradeRowKey(const CsvRow& r) {
    const int kind = r.size() < 5 ? 0 : parseIntField(r[0]), step = r.size() < 5 ? 0 : parseIntField(r[1]);
    return isUpgradeKey(kind, step) ? "upgrade " + std::to_string(kind) + " step " + std::to_string(step)
                                    : "";
}

void checkTables(const ReadDataFile& read, const std::string& folder, std::vector<std::string>& p) {
    CsvRows rows;
    if (readRows(read, folder + "tower.csv", ',', &rows, p) &&
        keysOnce(rows, 1, towerRowKey, folder + "tower.csv", p)) {
        TowerTable towers;
        parseTowerTable(rows, towers);
        if (towers.size() != 27 || !isTowerTableComplete(towers)) p.push_back("tower.csv: not the 27 towers");
    }
    if (!readRows(read, folder + "upgrade.csv", ',', &rows, p) ||
        !keysOnce(rows, 1, upgradeRowKey, folder + "upgrade.csv", p))
        return;
    UpgradeTable upgrades;
    parseUpgradeTable(rows, upgrades);
    for (int kind = 1; kind <= 3; ++kind) {
        int last = 0;
        for (int step = 1; step <= kUpgradeSteps; ++step) {
            const auto it = upgrades.find(upgradeKey(kind, step));
            if (it == upgrades.end() || it->second.price <= last) {
                p.push_back("upgrade.csv: kind " + std::to_string(kind) + " step " + std::to_string(step) +
                            " missing or not dearer than the step before");
                break;
            }
            last = it->second.price;
        }
    }
}

void checkWaves(const std::string& name, const std::vector<WaveConfig>& waves, std::vector<std::string>& p) {
    if (waves.empty()) p.push_back(name + ": no wave");
    for (size_t i = 0; i < waves.size(); ++i) {
        const WaveConfig& w = waves[i];
        const bool ok = w.maxHp > 0 && w.speed > 0 && w.size > 0 && w.count > 0 && w.spawnInterval > 0 &&
                        w.monsterType >= 0 && w.monsterType < kMonsterTypes && w.coins >= 0;
        if (!ok) p.push_back(name + ": wave " + std::to_string(i + 1) + " out of range");
    }
}

void checkMapFiles(const ReadDataFile& read, const std::string& folder, int id, std::vector<std::string>& p) {
    const std::string mapName = "map" + std::to_string(id) + ".csv";
    MapDesign d;
    d.id = id;
    std::string why;
    CsvRows rows;
    if (!readRows(read, folder + mapName, ',', &rows, p)) return;
    if (!parseMap(rows, d.map, &why)) {
        p.push_back(mapName + ": " + why);
        return;
    }
    std::vector<std::string> problems;
    checkMapDesign(d.map, problems);
    checkTutorialNeeds(d, problems);
    for (const std::string& s : problems) p.push_back(mapName + ": " + s);
    const std::string waveName = "wave" + std::to_string(id) + ".csv";
    if (!readRows(read, folder + waveName, ',', &rows, p)) return;
    parseWaves(rows, d.waves);
    checkWaves(waveName, d.waves, p);
}

void checkLanguage(const ReadDataFile& read, const std::string& folder, const char* name, int levels,
                   int daily, std::vector<std::string>& p) {
    std::string text;
    if (!readText(read, folder + name, &text, p) || !languageTableGood(folder + name, text, p)) return;
    TextTable texts;
    parseTextTable(splitCsv(text, '|'), texts);
    for (const std::string& key : gameTextKeys(levels, daily)) {
        const auto it = texts.find(key);
        if (it == texts.end() || it->second.empty())
            p.push_back(std::string(name) + ": no text for \"" + key + "\"");
    }
    for (const char* format : {"n_wave", "level_1"}) {
        const std::string text = texts[format];
        if (!text.empty() && formatTextInt(text, 1) == text + " 1")
            p.push_back(std::string(name) + ": \"" + format + "\" needs one %d");
    }
}

// What the game's reader refuses in cfg.csv's line: the value out of its range, or the line
// that holds no two counts.
std::string cfgProblem(const std::string& path, const CsvRows& rows) {
    const std::string at = toolcommand::fileLine(path, 1) + ": ";
    const CsvRow row = rows.empty() ? CsvRow() : rows[0];
    if (row.size() < 2)
        return at + "needs two counts, <levels>,<daily maps>, got " +
               ge2d::quotedEscaped(row.empty() ? "" : row[0]);
    const int levels = parseIntField(row[0]);
    if (levels < 1 || levels > kMaxLevels)
        return at + "<levels> needs a count from 1 to " + std::to_string(kMaxLevels) + ", got " +
               ge2d::quotedEscaped(row[0]);
    return at + "<daily maps> needs a count from 1 to " + std::to_string(kMaxDailyMaps) + ", got " +
           ge2d::quotedEscaped(row[1]);
}

// Why the game's reader would take a line of a language table into its table wrongly, unsaid
// (cut at a NUL byte, drawn as other characters, or left out with no "|"); "" for none.
std::string languageLineFault(const std::string& line) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
    if (line.find('\0') != std::string::npos) return "the line holds a NUL byte";
    if (!ge2d::isLegalUtf8String(&bytes, bytes + line.size()))
        return "the line holds bytes that are not UTF-8";
    if (line.find('|') == std::string::npos) return "the line has no \"|\" between a key and its text";
    return "";
}

}  // namespace

bool checkDataSet(const ReadDataFile& read, const std::string& folder, std::vector<std::string>& problems) {
    const size_t before = problems.size();
    int levels = 0, daily = 0;
    CsvRows rows;
    if (!readRows(read, folder + "cfg.csv", ',', &rows, problems)) return false;
    if (!parseCfg(rows, levels, daily)) {
        problems.push_back(cfgProblem(folder + "cfg.csv", rows));
        return false;
    }
    checkTables(read, folder, problems);
    for (int id = 1; id <= levels; ++id) checkMapFiles(read, folder, id, problems);
    for (int i = 0; i < daily; ++i) checkMapFiles(read, folder, kDailyMapBase + i, problems);
    for (const char* name : {"english.csv", "chinese.csv", "chinese_cnt.csv"}) {
        checkLanguage(read, folder, name, levels, daily, problems);
    }
    return problems.size() == before;
}

bool languageTableGood(const std::string& path, const std::string& text, std::vector<std::string>& problems) {
    int number = 0;
    for (size_t start = 0; start < text.size(); ++number) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string fault = languageLineFault(text.substr(start, end - start));
        if (!fault.empty()) {
            problems.push_back(toolcommand::fileLine(path, number + 1) + ": " + fault);
            return false;
        }
        start = end + 1;
    }
    const RowKey key = [](const CsvRow& r) { return r.size() < 2 ? "" : ge2d::quotedEscaped(r[0]); };
    return keysOnce(splitCsv(text, '|'), 0, key, path, problems);
}

bool checkDataFolder(const std::string& folder, std::vector<std::string>& problems) {
    const ReadDataFile fromDisk = [](const std::string& path, std::string* text, std::string* why) {
        return toolcommand::readFile(path, kMostDataBytes, text, why);
    };
    return checkDataSet(fromDisk, folder, problems);
}

}  // namespace dataset
