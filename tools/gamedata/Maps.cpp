// Maps of the data set: the hand-made ones read from text, the others laid out from fixed
// seeds, and the map file writer.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "core/util/Utils.h"
#include "tools/gamedata/DataSet.h"

using namespace gamedefaults;

namespace dataset {

namespace {

// Grid letter -> cell code; start and end lie on plain path tiles.
int codeFor(char c) {
    switch (c) {
        case '.':
            return 7;
        case 'b':
            return 8;
        case 'g':
            return 9;
        case 'r':
            return 10;
        case 'o':
            return 11;
        case '=':
            return 3;
        case '~':
            return 13;
        case 'S':
        case 'E':
            return 3;
        default:
            return 0;
    }
}

// A stock word: "-" for unlimited (-1) or a count; false for anything else.
bool stockValue(const std::string& word, int* value) {
    if (word == "-") return *value = -1, true;
    std::istringstream in(word);
    char rest = 0;
    return in >> *value && *value >= 0 && !(in >> rest);
}

void setLayer(std::vector<int>& layer, int cell, int value) {
    if (layer.empty()) layer.assign(kCells, 0);
    layer.at(static_cast<size_t>(cell)) = value;
}

// One "key values..." line before the grid.
bool readSetting(const std::string& key, std::istringstream& in, MapData& m) {
    int a = 0, b = 0, c = 0;
    std::string s3, s2, s1, word;
    if (key == "break") return static_cast<bool>(in >> m.breakSeconds);
    if (key == "lives") {
        return static_cast<bool>(in >> m.lives >> word >> m.thresholds[0] >> m.thresholds[1] >>
                                 m.thresholds[2]);
    }
    if (key == "stock") {
        return in >> s3 >> s2 >> s1 && stockValue(s3, &m.stockKind3) && stockValue(s2, &m.stockKind2) &&
               stockValue(s1, &m.stockKind1);
    }
    // A cell off the grid is a bad line, not a layer indexed past its end.
    const auto onGrid = [&a]() { return a >= 0 && a < kCells; };
    if (key == "tower" && in >> a >> b >> c && onGrid()) {
        setLayer(m.presetTowers, a, (b == 3 ? 25 : b == 2 ? 35 : 45) + c);
        return true;
    }
    if (key == "bonus" && in >> a >> b >> c && onGrid()) {
        setLayer(m.bonusTags, a, 56 + b);
        setLayer(m.bonusRewards, a, 65 + c);
        return true;
    }
    return false;
}

bool readGrid(std::istream& in, MapData& m, std::string& error) {
    m.cellCodes.assign(kCells, 0);
    int starts = 0, ends = 0;
    for (int row = kRows - 1; row >= 0; --row) {
        std::string line, letters;
        if (!std::getline(in, line)) return (error = "grid cut short", false);
        for (char c : line) {
            if (c != ' ') letters.push_back(c);
        }
        if (letters.size() != static_cast<size_t>(kColumns))
            return (error = "grid line \"" + line + "\"", false);
        for (int col = 0; col < kColumns; ++col) {
            const int cell = col + row * kColumns;
            m.cellCodes[cell] = codeFor(letters[col]);
            if (letters[col] == 'S') m.startCell = cell, ++starts;
            if (letters[col] == 'E') m.endCell = cell, ++ends;
        }
    }
    if (starts != 1 || ends != 1) return (error = "one entrance and one gate needed", false);
    return true;
}

}  // namespace

bool readHandMaps(const std::string& path, std::vector<MapDesign>& out, std::string& error) {
    std::ifstream in(path);
    if (!in)
        return (error = "cannot read " + ge2d::quotedEscaped(path) + " (" + std::strerror(errno) + ")",
                false);
    const auto bad = [&path, &error](const std::string& what) {
        error = ge2d::quotedEscaped(path) + ": " + what;
        return false;
    };
    int number = 0;  // of the line read last
    const auto badLine = [&path, &error, &number](const std::string& what) {
        error = ge2d::quotedEscaped(path) + " line " + std::to_string(number) + ": " + what;
        return false;
    };
    std::map<int, int> mapLines;  // id -> the line of its "map"
    std::string line, why;
    MapDesign* current = nullptr;
    // A map ends with its grid: one without (a file cut short after its settings) has no cells
    // for anything to stand on.
    const auto gridless = [&current]() { return current && current->map.cellCodes.empty(); };
    const auto mapName = [&current]() { return "map " + std::to_string(current->id); };
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "map") {
            if (gridless()) return bad(mapName() + " has no grid");
            // An id that is no number is a bad line, not a map 0 that no level asks for.
            int id = 0;
            char rest = 0;
            if (!(words >> id) || words >> rest) return badLine("bad line " + ge2d::quotedEscaped(line));
            // One map an id: the generator would keep the later one unsaid.
            const auto [first, added] = mapLines.emplace(id, number);
            if (!added)
                return badLine("map " + std::to_string(id) + " is given on line " +
                               std::to_string(first->second) + " too");
            out.emplace_back();
            current = &out.back();
            current->id = id;
            current->map.lives = kStartLives;
        } else if (!current) {
            return bad("setting before any map: " + line);
        } else if (key == "grid") {
            if (!readGrid(in, current->map, why)) return bad(mapName() + ": " + why);
            number += kRows;
        } else if (!readSetting(key, words, current->map)) {
            return bad(mapName() + ": bad line \"" + line + "\"");
        }
    }
    if (gridless()) return bad(mapName() + " has no grid");
    // One cut inside its comments holds no map: the generator would lay out every level itself.
    if (out.empty()) return (error = ge2d::quotedEscaped(path) + " holds no map", false);
    return true;
}

namespace {

// Start on the left or top edge, end on the opposite side, both path tiles.
void placeEnds(MapData& m, std::mt19937& rng) {
    const bool vertical = rng() % 2;
    const int a = static_cast<int>(rng() % kRows), b = static_cast<int>(rng() % kRows);
    m.startCell = vertical ? a + (kRows - 1) * kColumns : a * kColumns;
    m.endCell = vertical ? b : (kColumns - 1) + b * kColumns;
    m.cellCodes[m.startCell] = 3;
    m.cellCodes[m.endCell] = 3;
}

// Obstacles grow with the level: blocked rocks, path-only stones and kind-only tiles.
void scatter(MapData& m, int id, std::mt19937& rng) {
    const int level = id >= kDailyMapBase ? 15 + (id - kDailyMapBase) * 2 : id;
    const int rocks = 4 + level / 4, stones = 2 + level / 6, kindTiles = level / 3;
    auto freeCell = [&m, &rng]() {
        for (;;) {
            const int c = static_cast<int>(rng() % kCells);
            if (c != m.startCell && c != m.endCell && m.cellCodes[c] == 7) return c;
        }
    };
    for (int i = 0; i < rocks; ++i) m.cellCodes[freeCell()] = 0;
    for (int i = 0; i < stones; ++i) m.cellCodes[freeCell()] = 13 + static_cast<int>(rng() % 2);
    for (int i = 0; i < kindTiles; ++i) m.cellCodes[freeCell()] = 8 + static_cast<int>(rng() % 3);
    for (int i = 0; i < 3; ++i) m.cellCodes[freeCell()] = 11 + static_cast<int>(rng() % 2);
}

// Every fourth level limits its stocks and offers two bonus tiles; every fifth has a tower
// left standing from an earlier fight.
void addRules(MapData& m, int id, std::mt19937& rng) {
    const bool daily = id >= kDailyMapBase;
    if (!daily && id % 4 == 0) {
        m.stockKind3 = 4 + id / 6;
        m.stockKind2 = 8 + id / 4;
        m.stockKind1 = 4 + id / 6;
        for (int i = 0; i < 2; ++i) {
            const int c = static_cast<int>(rng() % kCells);
            if (c == m.startCell || c == m.endCell || m.cellCodes[c] != 7) continue;
            setLayer(m.bonusTags, c, 56 + 1 + static_cast<int>(rng() % 2));
            setLayer(m.bonusRewards, c, 65 + 2 + static_cast<int>(rng() % 3));
        }
    }
    if (!daily && id % 5 == 0) {
        const int c = static_cast<int>(rng() % kCells);
        if (c != m.startCell && c != m.endCell && m.cellCodes[c] == 7)
            setLayer(m.presetTowers, c, 35 + 1 + id / 10);
    }
}

}  // namespace

MapData layoutMap(int id, unsigned seed) {
    std::mt19937 rng(seed);
    MapData m;
    m.cellCodes.assign(kCells, 7);
    m.breakSeconds = id >= kDailyMapBase ? 10 : 14;
    m.lives = kStartLives;
    m.thresholds[0] = 5;
    m.thresholds[1] = 12;
    m.thresholds[2] = 18;
    placeEnds(m, rng);
    scatter(m, id, rng);
    addRules(m, id, rng);
    return m;
}

namespace {

std::string barList(const std::vector<int>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "|" : "") + std::to_string(values[i]);
    return out;
}

}  // namespace

std::string mapCsv(const MapData& m) {
    std::string out =
        barList(m.cellCodes) + "," + std::to_string(m.breakSeconds) + "," + std::to_string(m.lives);
    for (int t : m.thresholds) out += "," + std::to_string(t);
    out += "," + std::to_string(m.startCell) + "," + std::to_string(m.endCell);
    const bool limited = m.stockKind1 != -1 || m.stockKind2 != -1 || m.stockKind3 != -1;
    if (limited) {
        out += "," + std::to_string(m.stockKind3) + "," + std::to_string(m.stockKind2) + "," +
               std::to_string(m.stockKind1);
    }
    out += "\n";
    const std::vector<int> none(kCells, 0);
    const bool tags = !m.bonusTags.empty();
    if (!m.presetTowers.empty() || tags)
        out += barList(m.presetTowers.empty() ? none : m.presetTowers) + "\n";
    if (tags) out += barList(m.bonusTags) + "\n" + barList(m.bonusRewards) + "\n";
    return out;
}

}  // namespace dataset
