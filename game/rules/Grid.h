#pragma once
// The play field's grid: kColumns x kRows cells of kCellSize points, cell index
// column + row * kColumns, row 0 at the bottom. Towers stand and monsters walk on the cells'
// centres; every rule, the stage and the tools place things there through these.

#include "core/math/Vec2.h"
#include "game/rules/GameDefaults.h"

// The centre of column (or row) `index`, in stage points.
inline float CellCentre(int index) {
    return (static_cast<float>(index) + 0.5f) * gamedefaults::kCellSize;
}
inline ge2d::Vec2 CellCentre(int column, int row) {
    return ge2d::Vec2(CellCentre(column), CellCentre(row));
}
inline ge2d::Vec2 CellCentreOf(int cell) {
    return CellCentre(cell % gamedefaults::kColumns, cell / gamedefaults::kColumns);
}

// The cell under a stage point, or -1 for a point off the grid (left of or below it, on or
// beyond its right or top edge, or not a number): a point right of a row is never column 0
// of the next, nor one just left of the grid column 0. The one place a point becomes a cell.
inline int CellOfPoint(float x, float y) {
    using gamedefaults::kCellSize, gamedefaults::kColumns, gamedefaults::kRows;
    if (!(x >= 0 && y >= 0)) return -1;
    // The bound is held on the quotients that are cut to whole cells.
    const float column = x / kCellSize, row = y / kCellSize;
    if (!(column < kColumns && row < kRows)) return -1;
    return static_cast<int>(column) + static_cast<int>(row) * kColumns;
}
inline int CellOfPoint(const ge2d::Vec2& point) {
    return CellOfPoint(point.x, point.y);
}
