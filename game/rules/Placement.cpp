/*
 * Decides which tower kinds a map offers, what each tile code looks like and accepts, and whether
 * a tower may be built on a cell. CheckPlacement reads the state through PlaceBoard and returns
 * the first reason for refusal. Its cheap tests of stock, bounds, tile and monsters come before
 * the way test, which blocks the cell in the caller's PathFinder, floods from the end cell and
 * then puts the cell back.
 */
#include "game/rules/Placement.h"

#include <cmath>

#include "game/rules/Grid.h"
#include "game/rules/PathFinder.h"

using gamedefaults::kCellSize;

// The tests are upper bounds, so map 2 offers only kind 2, map 4 adds kind 3, and daily ids from
// 10000 up get all three.
std::vector<int> KindsOffered(int mapId) {
    if (mapId <= 2) return {2};
    if (mapId <= 4) return {2, 3};
    return {2, 3, 1};
}

bool IsKindOffered(int mapId, int kind) {
    for (int k : KindsOffered(mapId)) {
        if (k == kind) return true;
    }
    return false;
}

// The null for other codes is also a rule: IsWalkableCode takes it as not walkable, so giving a
// code an image here makes it walkable.
const char* CellFloorImage(int code) {
    switch (code) {
        case 3:
            return "d1.png";
        case 7:
            return "d5.png";
        case 8:
            return "d4.png";
        case 9:
            return "d2.png";
        case 10:
            return "d3.png";
        case 11:
            return "nd_0_1.png";
        case 12:
            return "nd_0_2.png";
        case 13:
            return "nd_1_1.png";
        case 14:
            return "nd_1_2.png";
        default:
            return nullptr;
    }
}

bool IsWalkableCode(int code) {
    return CellFloorImage(code) != nullptr;
}

int WorkingCode(int code) {
    if (code == 11 || code == 12) return 7;
    if (code == 13 || code == 14) return 3;
    return code;
}

bool TileTakesKind(int code, int kind) {
    // Tested first because tile 7 accepts whatever number gets past this line.
    if (kind < 1 || kind > 3) return false;
    const int working = WorkingCode(code);
    return working == 7 || working == 7 + kind;  // 8 kind 1, 9 kind 2, 10 kind 3
}

bool IsBuildableCode(int code) {
    return TileTakesKind(code, 1) || TileTakesKind(code, 2) || TileTakesKind(code, 3);
}

const char* PlaceAnswerName(PlaceAnswer answer) {
    switch (answer) {
        case PlaceAnswer::Ok:
            return "ok";
        case PlaceAnswer::NoKind:
            return "no kind";
        case PlaceAnswer::NoStock:
            return "no stock";
        case PlaceAnswer::Outside:
            return "outside";
        case PlaceAnswer::StartOrEnd:
            return "start or end";
        case PlaceAnswer::Occupied:
            return "occupied";
        case PlaceAnswer::WrongTile:
            return "wrong tile";
        case PlaceAnswer::MonsterOnCell:
            return "monster on it";
        case PlaceAnswer::BlocksWay:
            return "blocks the way";
        case PlaceAnswer::TrapsMonster:
            return "traps a monster";
    }
    return "?";
}

namespace {

// Monsters walk only on the lines through cell centres: one on the cell's column line or
// row line closer than a cell to its centre is on it or entering it.
bool monsterOn(const PlaceBoard& board, int column, int row) {
    const float cx = CellCentre(column), cy = CellCentre(row);
    for (int i = 0; i < board.PlaceMonsterCount(); ++i) {
        float mx = 0, my = 0;
        board.PlaceMonsterAt(i, mx, my);
        // For column 2 the centre is 195: a monster on the row line at x 117, the next cell's
        // centre, is 78 away and does not count, but at 118 it does.
        if ((mx == cx && std::fabs(my - cy) < kCellSize) || (my == cy && std::fabs(mx - cx) < kCellSize))
            return true;
    }
    return false;
}

// One fill from the end answers the way and every monster: the searches would find the
// same ways, and a refused build runs none.
PlaceAnswer tryWay(const PlaceBoard& board, PathFinder& finder) {
    // CellOfPoint numbers cells by kColumns, so the board's column count must equal it for the
    // split below to be right.
    const int columns = board.PlaceColumns();
    const int start = board.PlaceStartCell(), end = board.PlaceEndCell();
    finder.FloodFrom(end % columns, end / columns);
    if (!finder.WouldFind(start % columns, start / columns)) return PlaceAnswer::BlocksWay;
    for (int i = 0; i < board.PlaceMonsterCount(); ++i) {
        float mx = 0, my = 0;
        board.PlaceMonsterAt(i, mx, my);
        // One off the grid is on no cell: no search finds it, with or without this tower.
        const int cell = CellOfPoint(mx, my);
        // WouldFind is false when start and end are the same, so a monster already on the end cell
        // would count as trapped.
        if (cell < 0 || cell == end) continue;
        if (!finder.WouldFind(cell % columns, cell / columns)) return PlaceAnswer::TrapsMonster;
    }
    return PlaceAnswer::Ok;
}

}  // namespace

PlaceAnswer CheckPlacement(const PlaceBoard& board, PathFinder* finder, int column, int row, int kind) {
    if (kind < 1 || kind > 3) return PlaceAnswer::NoKind;
    if (!board.PlaceHasStock(kind)) return PlaceAnswer::NoStock;
    // Must precede the index: with 9 columns, column 9 of row 0 would become cell 9, which is
    // column 0 of row 1.
    if (column < 0 || row < 0 || column >= board.PlaceColumns() || row >= board.PlaceRows())
        return PlaceAnswer::Outside;
    const int cell = column + row * board.PlaceColumns();
    if (cell == board.PlaceStartCell() || cell == board.PlaceEndCell()) return PlaceAnswer::StartOrEnd;
    if (board.PlaceHasTower(cell)) return PlaceAnswer::Occupied;
    if (!TileTakesKind(board.PlaceCode(cell), kind)) return PlaceAnswer::WrongTile;
    if (monsterOn(board, column, row)) return PlaceAnswer::MonsterOnCell;
    if (!finder) return PlaceAnswer::Ok;
    // The earlier state is put back, not simply free. The flood still describes the trial grid
    // afterwards, so WouldFind needs a new FloodFrom.
    const bool wasFree = finder->IsCellFree(column, row);
    finder->SetCell(false, column, row);
    const PlaceAnswer answer = tryWay(board, *finder);
    finder->SetCell(wasFree, column, row);
    return answer;
}
