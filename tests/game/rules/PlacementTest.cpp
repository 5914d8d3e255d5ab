// The placement rule on its own: every cell code against every tower kind, then each refusal
// of the board in its order, and that asking never changes the path finder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "game/rules/GameDefaults.h"
#include "game/rules/Grid.h"
#include "game/rules/PathFinder.h"
#include "game/rules/Placement.h"

namespace {

// A 9 x 9 board of code 7 with start 0 and end 80, a tower set, stocks and monsters.
class TestBoard : public PlaceBoard {
public:
    TestBoard() : codes(81, 7) {}
    int PlaceColumns() const override { return 9; }
    int PlaceRows() const override { return 9; }
    int PlaceStartCell() const override { return start; }
    int PlaceEndCell() const override { return end; }
    int PlaceCode(int cell) const override { return codes[static_cast<size_t>(cell)]; }
    bool PlaceHasTower(int cell) const override { return towers.count(cell) > 0; }
    bool PlaceHasStock(int kind) const override { return kind != emptyKind; }
    int PlaceMonsterCount() const override { return static_cast<int>(monsters.size()); }
    void PlaceMonsterAt(int i, float& x, float& y) const override {
        x = monsters[static_cast<size_t>(i)].first;
        y = monsters[static_cast<size_t>(i)].second;
    }
    // A finder as the stage keeps it: walkable codes free, towers blocked.
    void fill(PathFinder& finder) const {
        finder.Init(9, 9, 78, 78);
        for (int c = 0; c < 81; ++c)
            finder.SetCell(IsWalkableCode(codes[c]) && !towers.count(c), c % 9, c / 9);
    }
    std::vector<int> codes;
    int start = 0, end = 80;
    std::set<int> towers;
    int emptyKind = 0;
    std::vector<std::pair<float, float>> monsters;
};

std::vector<bool> freeCells(const PathFinder& f) {
    std::vector<bool> out;
    for (int c = 0; c < 81; ++c) out.push_back(f.IsCellFree(c % 9, c / 9));
    return out;
}

TEST(PlacementRule, EveryCellCodeAgainstEveryKind) {
    struct Row {
        int code;
        const char* kinds;  // the kinds a tower may be built of
        bool walkable;      // free in the path finder while no tower stands on it
        bool floor;         // drawn with a floor image
        int working;        // the code once drawn
    };
    const Row rows[] = {
        {-1, "", false, false, -1},   {0, "", false, false, 0},   {1, "", false, false, 1},
        {2, "", false, false, 2},     {3, "", true, true, 3},     {4, "", false, false, 4},
        {5, "", false, false, 5},     {6, "", false, false, 6},   {7, "123", true, true, 7},
        {8, "1", true, true, 8},      {9, "2", true, true, 9},    {10, "3", true, true, 10},
        {11, "123", true, true, 7},   {12, "123", true, true, 7}, {13, "", true, true, 3},
        {14, "", true, true, 3},      {15, "", false, false, 15}, {16, "", false, false, 16},
        {255, "", false, false, 255},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("code " + std::to_string(r.code));
        EXPECT_EQ(IsWalkableCode(r.code), r.walkable);
        EXPECT_EQ(CellFloorImage(r.code) != nullptr, r.floor);
        EXPECT_EQ(WorkingCode(r.code), r.working);
        EXPECT_EQ(IsBuildableCode(r.code), r.kinds[0] != 0);
        for (int kind = 0; kind <= 3; ++kind) {
            TestBoard board;
            board.codes[40] = r.code;
            PathFinder finder;
            board.fill(finder);
            const bool takes = kind >= 1 && std::string(r.kinds).find(char('0' + kind)) != std::string::npos;
            const PlaceAnswer want = kind == 0 ? PlaceAnswer::NoKind
                                     : takes   ? PlaceAnswer::Ok
                                               : PlaceAnswer::WrongTile;
            EXPECT_EQ(TileTakesKind(r.code, kind), takes) << "kind " << kind;
            // Alike with the loaded code and with the code it works as once drawn.
            EXPECT_EQ(PlaceAnswerName(CheckPlacement(board, &finder, 4, 4, kind)),
                      std::string(PlaceAnswerName(want)))
                << "kind " << kind;
            board.codes[40] = r.working;
            EXPECT_EQ(PlaceAnswerName(CheckPlacement(board, &finder, 4, 4, kind)),
                      std::string(PlaceAnswerName(want)))
                << "kind " << kind << ", working code";
        }
    }
}

TEST(PlacementRule, RefusalsOfTheBoardInTheirOrder) {
    struct Case {
        const char* what;
        int column, row, kind;
        PlaceAnswer want;
        void (*setup)(TestBoard&);
    };
    const Case cases[] = {
        {"a free plain cell", 4, 4, 2, PlaceAnswer::Ok, [](TestBoard&) {}},
        {"kind 4", 4, 4, 4, PlaceAnswer::NoKind, [](TestBoard&) {}},
        {"no stock before the cell is looked at", 9, 4, 2, PlaceAnswer::NoStock,
         [](TestBoard& b) { b.emptyKind = 2; }},
        {"another kind's stock is gone", 4, 4, 2, PlaceAnswer::Ok, [](TestBoard& b) { b.emptyKind = 3; }},
        {"right of the grid", 9, 4, 2, PlaceAnswer::Outside, [](TestBoard&) {}},
        {"left of the grid", -1, 4, 2, PlaceAnswer::Outside, [](TestBoard&) {}},
        {"above the grid", 4, 9, 2, PlaceAnswer::Outside, [](TestBoard&) {}},
        {"below the grid", 4, -1, 2, PlaceAnswer::Outside, [](TestBoard&) {}},
        {"the start cell", 0, 0, 2, PlaceAnswer::StartOrEnd, [](TestBoard&) {}},
        {"the end cell", 8, 8, 2, PlaceAnswer::StartOrEnd, [](TestBoard&) {}},
        {"a tower stands there", 4, 4, 2, PlaceAnswer::Occupied, [](TestBoard& b) { b.towers.insert(40); }},
        {"a tower on a rock answers occupied first", 4, 4, 2, PlaceAnswer::Occupied,
         [](TestBoard& b) { b.towers.insert(40), b.codes[40] = 0; }},
        {"a rock", 4, 4, 2, PlaceAnswer::WrongTile, [](TestBoard& b) { b.codes[40] = 0; }},
        {"a monster 77 points above on the column line", 4, 4, 2, PlaceAnswer::MonsterOnCell,
         [](TestBoard& b) {
             b.monsters.push_back({CellCentre(4), CellCentre(4) + 77});
         }},
        {"a monster 77 points left on the row line", 4, 4, 2, PlaceAnswer::MonsterOnCell,
         [](TestBoard& b) {
             b.monsters.push_back({CellCentre(4) - 77, CellCentre(4)});
         }},
        {"a monster a cell away", 4, 4, 2, PlaceAnswer::Ok,
         [](TestBoard& b) {
             b.monsters.push_back({CellCentre(4), CellCentre(4) + 78});
         }},
        {"a monster off the cell's lines", 4, 4, 2, PlaceAnswer::Ok,
         [](TestBoard& b) {
             b.monsters.push_back({CellCentre(4) + 1, CellCentre(4) + 30});
         }},
        // A wall across row 4 but for column 4: building there shuts the way.
        {"the last gap of a wall", 4, 4, 2, PlaceAnswer::BlocksWay,
         [](TestBoard& b) {
             for (int c = 0; c < 9; ++c)
                 if (c != 4) b.codes[36 + c] = 0;
         }},
        // A monster in the top right corner (cell 80) whose only way out is cell 71.
        {"a monster shut in behind the cell", 8, 7, 2, PlaceAnswer::TrapsMonster,
         [](TestBoard& b) {
             b.end = 8;
             b.codes[79] = 0;
             b.monsters.push_back({CellCentre(8), CellCentre(8)});
         }},
        // A search from the end cell to itself finds nothing: a monster already there is
        // left out of the test.
        {"a monster standing in the end cell", 4, 4, 2, PlaceAnswer::Ok,
         [](TestBoard& b) {
             b.monsters.push_back({CellCentre(8), CellCentre(8)});
         }},
        // Cell (0, 4) is shut in by the build at (1, 4): a monster off the grid beside it or
        // beside the row below is on no cell, so no search can be asked for it.
        {"a monster just left of the grid is not in column 0", 1, 4, 2, PlaceAnswer::Ok,
         [](TestBoard& b) {
             b.codes[27] = b.codes[45] = 0;
             b.monsters.push_back({-10, CellCentre(4)});
         }},
        {"a monster right of row 3 is not in column 0 of row 4", 1, 4, 2, PlaceAnswer::Ok,
         [](TestBoard& b) {
             b.codes[27] = b.codes[45] = 0;
             b.monsters.push_back({710, CellCentre(3)});
         }},
        {"the same monster inside column 0 is shut in", 1, 4, 2, PlaceAnswer::TrapsMonster,
         [](TestBoard& b) {
             b.codes[27] = b.codes[45] = 0;
             b.monsters.push_back({CellCentre(0), CellCentre(4)});
         }},
    };
    for (const Case& c : cases) {
        TestBoard board;
        c.setup(board);
        PathFinder finder;
        board.fill(finder);
        const std::vector<bool> before = freeCells(finder);
        EXPECT_EQ(PlaceAnswerName(CheckPlacement(board, &finder, c.column, c.row, c.kind)),
                  std::string(PlaceAnswerName(c.want)))
            << c.what;
        EXPECT_EQ(freeCells(finder), before) << c.what << ": asking changed the path finder";
    }
    // Without a path finder the way is not tried.
    TestBoard walled;
    for (int c = 0; c < 9; ++c)
        if (c != 4) walled.codes[36 + c] = 0;
    EXPECT_EQ(CheckPlacement(walled, nullptr, 4, 4, 2), PlaceAnswer::Ok);
}

// The one place a stage point becomes a cell: points on the grid name the cell they lie in,
// every point off it names none (none aliases another cell by truncating or wrapping).
TEST(Grid, APointsCellAndThePointsOffTheGrid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float edge = 9 * 78;  // 702, the right and top edges
    struct Row {
        const char* what;
        float x, y;
        int cell;
    };
    const Row rows[] = {
        {"the origin", 0, 0, 0},
        {"just left of a cell's right side", 77.99f, 0, 0},
        {"a cell's left side", 78, 0, 1},
        {"a cell's bottom side", 0, 78, 9},
        {"a centre", CellCentre(4), CellCentre(4), 40},
        {"the top right corner's inside", std::nextafter(edge, 0.0f), std::nextafter(edge, 0.0f), 80},
        {"on the right edge (once column 0 of the next row)", edge, 39, -1},
        {"right of row 0", 710, 39, -1},
        {"on the top edge", 39, edge, -1},
        {"just left of the grid (once column 0)", -0.01f, 39, -1},
        {"77 left of the grid (once column 0)", -77, 39, -1},
        {"just below the grid (once row 0)", 39, -0.01f, -1},
        {"far off", -1e30f, 1e30f, -1},
        {"not a number", nan, 39, -1},
        {"not a number up", 39, nan, -1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CellOfPoint(r.x, r.y), r.cell) << r.what;
        EXPECT_EQ(CellOfPoint(ge2d::Vec2(r.x, r.y)), r.cell) << r.what;
    }
}

// The tower menu grows with the maps: green alone, then red, then blue (daily maps too).
TEST(PlacementRule, TheKindsAMapOffers) {
    struct Row {
        int mapId;
        std::vector<int> kinds;
    };
    const Row rows[] = {{1, {2}},
                        {2, {2}},
                        {3, {2, 3}},
                        {4, {2, 3}},
                        {5, {2, 3, 1}},
                        {200, {2, 3, 1}},
                        {gamedefaults::kDailyMapBase, {2, 3, 1}}};
    for (const Row& r : rows) {
        EXPECT_EQ(KindsOffered(r.mapId), r.kinds) << "map " << r.mapId;
        for (int kind = 1; kind <= 3; ++kind) {
            const bool listed = std::find(r.kinds.begin(), r.kinds.end(), kind) != r.kinds.end();
            EXPECT_EQ(IsKindOffered(r.mapId, kind), listed) << "map " << r.mapId << ", kind " << kind;
        }
    }
}

}  // namespace
