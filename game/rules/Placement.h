#pragma once
// Which cell takes a tower, and why not. The cell codes' own rules (floor image, walkable,
// the kinds a tile takes), the kinds a map offers, the stock test and the whole placement
// rule live here only: the stage's build, its drag preview, its tile drawing, its tower menu
// and freeing of cells, and the data set's generator, checks and reference player all ask
// these functions, so the green highlight and the build never disagree.

#include <vector>

class PathFinder;

// --- the kinds a map offers and their stocks ----------------------------------------------
// The tower kinds a map's menu offers, in the menu's order: green (2) alone on maps 1 and 2,
// then red (3) as well up to map 4, then blue (1) too (every daily map).
std::vector<int> KindsOffered(int mapId);
bool IsKindOffered(int mapId, int kind);
// A kind's stock for a run: the towers still to build, or -1 for no limit.
constexpr int kUnlimitedStock = -1;
inline bool IsStockLimited(int stock) {
    return stock != kUnlimitedStock;
}
// A tower of the kind may be built.
inline bool HasStock(int stock) {
    return stock > 0 || stock == kUnlimitedStock;
}
// A build takes one from a limited stock.
inline void UseStock(int& stock) {
    if (stock > 0) --stock;
}

// --- cell codes ---------------------------------------------------------------------------
// The floor image of a map file's code, or null for a cell without floor (it is blocked).
const char* CellFloorImage(int code);
// Free in the path finder while no tower stands on it: exactly the codes with a floor.
bool IsWalkableCode(int code);
// The code a loaded code becomes once its tile is drawn: 11 and 12 build like 7, 13 and 14
// walk like 3; every other code stays.
int WorkingCode(int code);
// The tile alone: a tower of `kind` (1..3) may stand on a cell of this code (loaded or
// working): 7 takes every kind, 8 kind 1, 9 kind 2, 10 kind 3.
bool TileTakesKind(int code, int kind);
// Some kind may stand on it.
bool IsBuildableCode(int code);

// --- the placement rule -------------------------------------------------------------------
// The answers, in the order the rule asks.
enum class PlaceAnswer {
    Ok,
    NoKind,         // nothing picked (kind outside 1..3)
    NoStock,        // the kind's limited stock is used up
    Outside,        // the cell lies outside the grid
    StartOrEnd,     // the start or the end cell
    Occupied,       // a tower stands there
    WrongTile,      // the tile does not take the kind
    MonsterOnCell,  // a monster is on or entering the cell
    BlocksWay,      // no way from start to end would be left
    TrapsMonster,   // a walking monster would be shut in
};
const char* PlaceAnswerName(PlaceAnswer answer);
// The refusals shown with the no-way mark; the others show the plain refusal mark.
inline bool IsNoWay(PlaceAnswer answer) {
    return answer == PlaceAnswer::BlocksWay || answer == PlaceAnswer::TrapsMonster;
}

// What the rule reads of a board: the stage's, or the data set generator's model of one.
class PlaceBoard {
public:
    virtual ~PlaceBoard() = default;
    virtual int PlaceColumns() const = 0;
    virtual int PlaceRows() const = 0;
    virtual int PlaceStartCell() const = 0;
    virtual int PlaceEndCell() const = 0;
    // The cell's code (loaded or working: the rule reads both alike).
    virtual int PlaceCode(int cell) const = 0;
    virtual bool PlaceHasTower(int cell) const = 0;
    virtual bool PlaceHasStock(int /*kind*/) const { return true; }
    // Walking monsters: how many, and where each stands (stage points).
    virtual int PlaceMonsterCount() const { return 0; }
    virtual void PlaceMonsterAt(int /*index*/, float& /*x*/, float& /*y*/) const {}
};

// The whole rule for a tower of `kind` on (column, row). With a path finder the way is
// tried too (the cell blocked for the searches, then left as it was); without one the
// answer stops before the way.
PlaceAnswer CheckPlacement(const PlaceBoard& board, PathFinder* finder, int column, int row, int kind);
