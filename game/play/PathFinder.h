#pragma once
// PathFinder: A* over the stage's grid of free and blocked cells, 4-connected with a step
// cost of 10 and a Manhattan estimate. Results are lists of (column, row) from the start
// cell to the end cell: the corners (start, every turn, end) and, on request, every cell.
// All search records are made once by Init and reused, so a search allocates only results.

#include <cstdint>
#include <vector>

#include "core/math/Vec2.h"

using PathList = std::vector<ge2d::Vec2>;  // x = column, y = row, whole numbers

class PathFinder {
public:
    PathFinder();
    ~PathFinder();
    PathFinder(const PathFinder&) = delete;
    PathFinder& operator=(const PathFinder&) = delete;

    // Sizes the grid (every cell free) and makes the search records.
    void Init(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
    // Marks a cell free or blocked; cells outside the grid are ignored.
    void SetCell(bool free, int32_t column, int32_t row);
    bool IsCellFree(int32_t column, int32_t row) const;
    // Clears `corners` (and `full` only on success); true when the end was reached. A start
    // or end outside the grid, or the start equal to the end, finds nothing.
    bool FindPath(int32_t startColumn, int32_t startRow, int32_t endColumn, int32_t endRow, PathList& corners,
                  PathList* full = nullptr);
    // One fill from (column, row) over free cells, after which WouldFind answers for any
    // start whether FindPath from it to that cell would succeed, without a search of its
    // own. Valid until the grid changes.
    void FloodFrom(int32_t column, int32_t row);
    bool WouldFind(int32_t startColumn, int32_t startRow);

    int32_t GetColumns() const { return m_columns; }
    int32_t GetRows() const { return m_rows; }
    int32_t GetCellWidth() const { return m_cellWidth; }
    int32_t GetCellHeight() const { return m_cellHeight; }

private:
    struct PathNode {
        int32_t f = 0;
        int32_t g = 0;
        int32_t h = 0;
        uint8_t state = 0;  // 0 untouched, 1 open, 2 closed
        int32_t column = 0;
        int32_t row = 0;
        PathNode* parent = nullptr;
        PathNode* previous = nullptr;
        PathNode* next = nullptr;
    };

    bool Inside(int32_t column, int32_t row) const;
    PathNode* NodeAt(int32_t column, int32_t row) { return &m_nodes[row * m_columns + column]; }
    void ResetNodes();
    void ResetTouchedNodes();
    void OpenInsert(PathNode* node);
    static void Unlink(PathNode* node);
    int GetNeighbours(const PathNode* node, PathNode* out[4]);
    void Expand(PathNode* current, const PathNode* end);
    void BuildFullPath(const PathNode* end, PathList& list) const;
    void BuildCornerPath(const PathNode* end, PathList& list) const;

    int32_t m_freeValue = 0;
    int32_t m_blockedValue = 1;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    int32_t m_cellWidth = 0;
    int32_t m_cellHeight = 0;
    std::vector<uint8_t> m_grid;       // [row * columns + column]
    std::vector<PathNode> m_nodes;     // one per cell
    std::vector<PathNode*> m_touched;  // nodes the last search opened, to reset only those
    PathNode m_open;                   // sentinels of the two lists
    PathNode m_closed;
    std::vector<uint8_t> m_flooded;  // per cell: reached by the last FloodFrom
    std::vector<int32_t> m_floodQueue;
    int32_t m_floodColumn = -1;
    int32_t m_floodRow = -1;
};
