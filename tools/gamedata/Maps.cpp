// Maps of the data set: the hand-made ones read from text, the others laid out from fixed
// seeds, and the map file writer.
//
// Index: the hand-made maps' words, their reader, the laid-out maps, the map file.

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <random>
#include <sstream>

#include "ToolCommand.h"
#include "core/util/Utils.h"
#include "tools/gamedata/DataSet.h"

using namespace gamedefaults;

namespace dataset {

namespace {

// maps.txt is a few kilobytes: a file past this is no map file (a link to a device, say).
constexpr size_t kMostMapsBytes = 1 << 20;
// A bonus tile pays <extra> towers up to this; the game reads a larger reward value another way.
constexpr int kMostBonusExtra = 100;

// Grid letter -> cell code, -1 for no letter of the grid; start and end lie on plain path tiles.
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
        case '#':
            return 0;
        default:
            return -1;
    }
}

// A line's letters without its spaces, as a grid line is read.
std::string lettersOf(const std::string& line) {
    std::string letters;
    for (char c : line)
        if (c != ' ') letters.push_back(c);
    return letters;
}

// Whether a line is a grid row: nine grid letters. One that starts with "#" (a blocked cell) is
// no comment: a row given twice pushed the grid's last one out, read as a comment unsaid.
bool isGridRow(const std::string& line) {
    const std::string letters = lettersOf(line);
    return letters.size() == static_cast<size_t>(kColumns) &&
           std::all_of(letters.begin(), letters.end(), [](char c) { return codeFor(c) >= 0; });
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A whole decimal word from low to high: a minus sign allowed before its digits, nothing else
// ("12abc", "1e30" and one past the int range are none).
bool wholeIn(const std::string& word, int low, int high, int* out) {
    int value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) return false;
    *out = value;
    return true;
}

// One number of a setting, `field` as the file's comments name it ("tower <level>"); the
// ranges are the game's own, so nothing counted with them leaves the int range.
bool number(const std::string& word, const std::string& field, int low, int high, int* out,
            std::string* why) {
    if (wholeIn(word, low, high, out)) return true;
    *why = field + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", got " + ge2d::quotedEscaped(word);
    return false;
}

// A stock word: "-" for unlimited (-1) or a count.
bool stockValue(const std::string& word, const std::string& field, int* out, std::string* why) {
    if (word == "-") return *out = -1, true;
    if (wholeIn(word, 0, kMaxStock, out)) return true;
    *why = field + " needs - or a whole number from 0 to " + std::to_string(kMaxStock) + ", got " +
           ge2d::quotedEscaped(word);
    return false;
}

void setLayer(std::vector<int>& layer, int cell, int value) {
    if (layer.empty()) layer.assign(kCells, 0);
    layer.at(static_cast<size_t>(cell)) = value;
}

// The settings before a grid, in the words of the file's comments.
struct SettingForm {
    const char* key;
    const char* form;
    size_t words;  // the key's too
};
const SettingForm kSettings[] = {{"break", "<seconds>", 2},
                                 {"lives", "<n> stars <1> <2> <3>", 6},
                                 {"stock", "<red> <green> <blue>", 4},
                                 {"tower", "<cell> <kind> <level>", 4},
                                 {"bonus", "<cell> <level> <extra>", 4}};

const SettingForm* formOf(const std::string& key) {
    for (const SettingForm& form : kSettings)
        if (key == form.key) return &form;
    return nullptr;
}

bool readLives(const std::vector<std::string>& w, MapData& m, std::string* why) {
    return number(w[1], "lives <n>", 1, kMaxLives, &m.lives, why) &&
           number(w[3], "lives stars <1>", 1, kMaxLives, &m.thresholds[0], why) &&
           number(w[4], "lives stars <2>", 1, kMaxLives, &m.thresholds[1], why) &&
           number(w[5], "lives stars <3>", 1, kMaxLives, &m.thresholds[2], why);
}

bool readStock(const std::vector<std::string>& w, MapData& m, std::string* why) {
    return stockValue(w[1], "stock <red>", &m.stockKind3, why) &&
           stockValue(w[2], "stock <green>", &m.stockKind2, why) &&
           stockValue(w[3], "stock <blue>", &m.stockKind1, why);
}

// A tower or a bonus tile on a cell; *given says which ("tower 47").
bool readCell(const std::vector<std::string>& w, MapData& m, std::string* given, std::string* why) {
    const std::string& key = w[0];
    int cell = 0, a = 0, b = 0;
    // A cell off the grid is a bad line, not a layer indexed past its end.
    if (!number(w[1], key + " <cell>", 0, kCells - 1, &cell, why)) return false;
    *given = key + " " + std::to_string(cell);
    if (key == "tower") {
        if (!number(w[2], "tower <kind>", 1, kTowerKinds, &a, why) ||
            !number(w[3], "tower <level>", 1, kTowerLevels, &b, why))
            return false;
        setLayer(m.presetTowers, cell, (a == 3 ? 25 : a == 2 ? 35 : 45) + b);
        return true;
    }
    if (!number(w[2], "bonus <level>", 1, kTowerLevels, &a, why) ||
        !number(w[3], "bonus <extra>", 1, kMostBonusExtra, &b, why))
        return false;
    setLayer(m.bonusTags, cell, 56 + a);
    setLayer(m.bonusRewards, cell, 65 + b);
    return true;
}

// One setting line before the grid, in its words: false with the cause in *why. *given names
// what it sets ("break", "tower 47"): one thing set twice keeps the later unsaid.
bool readSetting(const std::string& line, const std::vector<std::string>& w, MapData& m, std::string* given,
                 std::string* why) {
    const SettingForm* form = formOf(w[0]);
    if (!form) return *why = "unknown setting " + ge2d::quotedEscaped(w[0]), false;
    if (w.size() != form->words || (w[0] == "lives" && w[2] != "stars"))
        return *why = w[0] + " takes " + form->form + ", got " + ge2d::quotedEscaped(line), false;
    *given = w[0];
    if (w[0] == "break") return number(w[1], "break <seconds>", 0, kMaxBreakSeconds, &m.breakSeconds, why);
    if (w[0] == "lives") return readLives(w, m, why);
    if (w[0] == "stock") return readStock(w, m, why);
    return readCell(w, m, given, why);
}

// Reads the lines of maps.txt; every failure names the file and the line at fault.
class HandMapsReader {
public:
    HandMapsReader(const std::string& path, const std::string& text, std::string& error)
        : _path(path), _error(error) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) _lines.push_back(line);
    }

    bool read(std::vector<MapDesign>& out) {
        while (_line < _lines.size()) {
            const std::string& line = _lines[_line++];
            const std::vector<std::string> words = wordsOf(line);
            if (words.empty() || (words[0][0] == '#' && !isGridRow(line))) continue;
            if (!readLine(words, out)) return false;
        }
        if (gridless()) return fail(_mapLine, mapName() + " has no grid");
        // One cut inside its comments holds no map: the generator would lay out every level itself.
        if (out.empty()) return (_error = ge2d::quotedEscaped(_path) + " holds no map", false);
        return true;
    }

private:
    bool fail(size_t line, const std::string& what) {
        _error = ge2d::quotedEscaped(_path) + " line " + std::to_string(line) + ": " + what;
        return false;
    }

    // A map ends with its grid: one without (a file cut short after its settings) has no cells
    // for anything to stand on.
    bool gridless() const { return _current && _current->map.cellCodes.empty(); }
    std::string mapName() const { return "map " + std::to_string(_current->id); }

    bool readLine(const std::vector<std::string>& words, std::vector<MapDesign>& out) {
        const std::string& key = words[0];
        if (key == "map")
            return gridless() ? fail(_mapLine, mapName() + " has no grid") : startMap(words, out);
        const bool row = isGridRow(_lines[_line - 1]);
        const std::string what = row ? "a grid row" : ge2d::quotedEscaped(key);
        if (!_current) return fail(_line, what + " comes before any map");
        if (!gridless())
            return fail(_line, what + " comes after the " + (row ? "ninth row of the " : "") + "grid of " +
                                   mapName());
        if (row) return fail(_line, "a grid row comes before the grid line of " + mapName());
        if (key == "grid") {
            if (words.size() != 1)
                return fail(_line,
                            "grid stands alone on its line, got " + ge2d::quotedEscaped(_lines[_line - 1]));
            return readGrid(_current->map) && passesDesign(*_current);
        }
        std::string given, why;
        if (!readSetting(_lines[_line - 1], words, _current->map, &given, &why)) return fail(_line, why);
        const auto [first, added] = _settingLines.emplace(given, _line);
        if (!added) return fail(_line, given + " is given on line " + std::to_string(first->second) + " too");
        return true;
    }

    bool startMap(const std::vector<std::string>& words, std::vector<MapDesign>& out) {
        // An id that is no number is a bad line, not a map 0 that no level asks for.
        int id = 0;
        if (words.size() != 2 || !wholeIn(words[1], INT_MIN, INT_MAX, &id))
            return fail(_line, "bad line " + ge2d::quotedEscaped(_lines[_line - 1]));
        // The generator writes the levels and the daily maps alone: another would be left out unsaid.
        if (!isMapId(id))
            return fail(_line, "map " + std::to_string(id) + " is no level (levels 1 to " +
                                   std::to_string(kLevels) + ", daily maps " + std::to_string(kDailyMapBase) +
                                   " to " + std::to_string(kDailyMapBase + kDailyMaps - 1) + ")");
        // One map an id: the generator would keep the later one unsaid.
        const auto [first, added] = _mapLines.emplace(id, _line);
        if (!added)
            return fail(_line, "map " + std::to_string(id) + " is given on line " +
                                   std::to_string(first->second) + " too");
        out.emplace_back();
        _current = &out.back();
        _current->id = id;
        _mapLine = _line;
        _settingLines.clear();
        return true;
    }

    // The nine lines after "grid", the top row first.
    bool readGrid(MapData& m) {
        const size_t gridLine = _line;
        std::vector<int> codes(kCells, 0);
        int starts = 0, ends = 0;
        for (int row = kRows - 1; row >= 0; --row) {
            if (_line >= _lines.size()) return fail(gridLine, "the grid of " + mapName() + " is cut short");
            const std::string& line = _lines[_line++];
            const std::string letters = lettersOf(line);
            if (letters.size() != static_cast<size_t>(kColumns))
                return fail(_line, "a grid line needs " + std::to_string(kColumns) + " letters, got " +
                                       ge2d::quotedEscaped(line));
            for (int col = 0; col < kColumns; ++col) {
                const int cell = col + row * kColumns;
                codes[cell] = codeFor(letters[col]);
                if (codes[cell] < 0)
                    return fail(_line,
                                ge2d::quotedEscaped(std::string(1, letters[col])) + " is no grid letter");
                if (letters[col] == 'S') m.startCell = cell, ++starts;
                if (letters[col] == 'E') m.endCell = cell, ++ends;
            }
        }
        if (starts != 1 || ends != 1)
            return fail(gridLine, "the grid of " + mapName() + " needs one entrance S and one gate E");
        m.cellCodes = std::move(codes);
        return true;
    }

    // A whole map passes the game's design check and its tutorial's needs, or fails named by its
    // "map" line: found by the data check, it was named by its map file, a file never written.
    bool passesDesign(const MapDesign& design) {
        std::vector<std::string> problems;
        if (checkMapDesign(design.map, problems)) checkTutorialNeeds(design, problems);
        return problems.empty() || fail(_mapLine, mapName() + ": " + problems.front());
    }

    const std::string& _path;
    std::string& _error;
    std::vector<std::string> _lines;
    size_t _line = 0;  // the number of the line read last
    MapDesign* _current = nullptr;
    size_t _mapLine = 0;                          // the line of its "map"
    std::map<int, size_t> _mapLines;              // id -> the line of its "map"
    std::map<std::string, size_t> _settingLines;  // what the current map sets -> its line
};

}  // namespace

bool readHandMaps(const std::string& path, std::vector<MapDesign>& out, std::string& error) {
    std::string text, why;
    if (!toolcommand::readFile(path, kMostMapsBytes, &text, &why))
        return (error = "cannot read " + ge2d::quotedEscaped(path) + " (" + why + ")", false);
    return HandMapsReader(path, text, error).read(out);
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
