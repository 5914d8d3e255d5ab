#pragma once
// The play field's grid: kColumns x kRows cells of kCellSize points, cell index
// column + row * kColumns, row 0 at the bottom. Towers stand and monsters walk on the cells'
// centres; every rule, the stage and the tools place things there through these.

#include "core/math/Vec2.h"
#include "game/play/GameDefaults.h"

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
