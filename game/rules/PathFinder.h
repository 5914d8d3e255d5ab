#pragma once
// PathFinder: A* over the stage's grid of free and blocked cells, 4-connected with a step
// cost of 10 and a Manhattan estimate. Results are lists of (column, row) from the start
// cell to the end cell: the corners (start, every turn, end) and, on request, every cell.
// All search records are made once by Init and reused, so a search allocates only results.
//
// The open list is ordered by estimate, and among equal estimates the latest opened comes
// first: that order decides which of several equally short ways a search returns, and the
// monsters walk it, so it is part of the answer.
//
// A search reads only the cells next to the cells it steps from. It keeps its answer with
// those cells' states; a later search from the same start to the same end whose cells still
// read the same answers from the record without searching (a tower built far off, or a
// monster spawned on an unchanged grid). A free cell the search opened but never stepped from
// may be blocked since, too (a tower beside the way): it only ever lay in the open lists, was
// passed over there each time, and its absence leaves every step as it was. The end is not
// such a cell: reaching it ends the search.

#include <cstddef>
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
    // Cells are numbered on the grid with a blocked border of one cell around it
    // (m_stride = columns + 2), so a step to a neighbour needs no test of the grid's edges.
    // A node's search record; valid while the node is open or closed in the current search.
    struct Node {
        int32_t g;       // steps from the start
        int32_t f;       // g + the estimate of the steps left
        int32_t parent;  // -1 at the start
    };

    // A search's answer and what it read: a bit per bordered cell it looked at, their states
    // then, and which of them may have been blocked since.
    struct Answer {
        int32_t end = -1;  // -1: no answer kept
        bool found = false;
        bool hasFull = false;
        std::vector<uint64_t> read;
        std::vector<uint64_t> freeWhenRead;
        std::vector<uint64_t> mayShut;  // free then, opened and never stepped from, not the end
        PathList corners;
        PathList full;
    };

    bool Inside(int32_t column, int32_t row) const;
    int32_t Cell(int32_t column, int32_t row) const { return (row + 1) * m_stride + column + 1; }
    bool Search(int32_t start, int32_t end);
    void ResetTouchedNodes();
    void EstimateTo(int32_t end);
    void BuildFullPath(int32_t end, PathList& list) const;
    void BuildCornerPath(int32_t end, PathList& list);
    ge2d::Vec2 Point(int32_t cell) const;
    bool StillHolds(const Answer& answer) const;
    void Keep(Answer& answer, int32_t end, bool found, const PathList& corners, const PathList* full);

    int32_t m_columns = 0;
    int32_t m_rows = 0;
    int32_t m_cellWidth = 0;
    int32_t m_cellHeight = 0;
    int32_t m_stride = 0;
    std::vector<uint8_t> m_free;       // per bordered cell: 1 free (the border is blocked)
    std::vector<uint64_t> m_freeBits;  // the same, a bit per bordered cell
    std::vector<int32_t> m_column;     // per bordered cell: its column and row on the grid
    std::vector<int32_t> m_row;
    // Per bordered cell during a search: kShut (blocked, or closed), kFree (free, not yet
    // reached) or kOpen. Between searches it equals m_free.
    std::vector<uint8_t> m_mark;
    std::vector<Node> m_nodes;        // per bordered cell
    std::vector<int32_t> m_estimate;  // per bordered cell: Manhattan steps to m_estimateEnd
    int32_t m_estimateEnd = -1;
    std::vector<int32_t> m_touched;  // nodes the last search opened, to reset only those
    size_t m_touchedCount = 0;
    // The open nodes, latest opened on top. With the Manhattan estimate an opened node's
    // estimate is the lowest open estimate or two more, so two stacks hold them all, told
    // apart by bit 1 of the estimate. A node opened again with a shorter way leaves its old
    // entry behind, which is passed over.
    std::vector<int32_t> m_open[2];
    std::vector<uint64_t> m_closedBits;  // the nodes the current search stepped from
    std::vector<uint64_t> m_read;
    PathList m_cornerScratch;
    std::vector<Answer> m_answers;   // per grid cell as the start
    std::vector<uint8_t> m_flooded;  // per bordered cell: reached by the last FloodFrom
    std::vector<int32_t> m_floodQueue;
    int32_t m_floodColumn = -1;
    int32_t m_floodRow = -1;
};
