// Index: set-up, cells, FindPath (main loop), open list, neighbours, result lists, flood.

#include "game/play/PathFinder.h"

#include <algorithm>
#include <cstdlib>

#include "game/play/GameDefaults.h"

using gamedefaults::kPathMaxExpansions;
using gamedefaults::kPathStepCost;

PathFinder::PathFinder() = default;
PathFinder::~PathFinder() = default;

// Sizes the arrays for the grid and makes every cell free; negative dimensions count as 0. Calling
// it again discards blocked cells, search records and the flood.
void PathFinder::Init(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight) {
    m_columns = std::max(columns, 0);
    m_rows = std::max(rows, 0);
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    const size_t cells = static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows);
    m_grid.assign(cells, static_cast<uint8_t>(m_freeValue));
    m_nodes.assign(cells, PathNode{});
    m_touched.clear();
    m_touched.reserve(cells);
    m_flooded.assign(cells, 0);
    m_floodQueue.reserve(cells);
    // Marks that no flood has been made, so WouldFind answers false until FloodFrom is called.
    m_floodColumn = m_floodRow = -1;
    for (int32_t r = 0; r < m_rows; ++r) {
        for (int32_t c = 0; c < m_columns; ++c) {
            NodeAt(c, r)->column = c;
            NodeAt(c, r)->row = r;
        }
    }
    ResetNodes();
}

bool PathFinder::Inside(int32_t column, int32_t row) const {
    return column >= 0 && row >= 0 && column < m_columns && row < m_rows;
}

// Cells outside the grid are ignored. The flood isn't updated, so after a change FloodFrom must
// run again before WouldFind is asked.
void PathFinder::SetCell(bool free, int32_t column, int32_t row) {
    if (!Inside(column, row)) return;
    m_grid[row * m_columns + column] = static_cast<uint8_t>(free ? m_freeValue : m_blockedValue);
}

// A cell outside the grid counts as not free, which is what stops the search and the flood at the
// borders.
bool PathFinder::IsCellFree(int32_t column, int32_t row) const {
    return Inside(column, row) && m_grid[row * m_columns + column] == static_cast<uint8_t>(m_freeValue);
}

// Clears every node but keeps its column and row, which are set in Init alone.
void PathFinder::ResetNodes() {
    for (PathNode& n : m_nodes) {
        n.f = n.g = n.h = 0;
        n.state = 0;
        n.parent = n.previous = n.next = nullptr;
    }
    m_touched.clear();
    m_open = PathNode{};
    m_closed = PathNode{};
}

// Only opened nodes change, so only they need their records back.
void PathFinder::ResetTouchedNodes() {
    for (PathNode* n : m_touched) {
        n->f = n->g = n->h = 0;
        n->state = 0;
        n->parent = n->previous = n->next = nullptr;
    }
    m_touched.clear();
    m_open = PathNode{};
    m_closed = PathNode{};
}

// An A* search over the four straight neighbours. On failure it returns false with `corners` empty
// and `full` untouched. The start may be blocked, but the end must be free, because cells are
// entered only when free. Start and end on the same cell count as no path.
bool PathFinder::FindPath(int32_t startColumn, int32_t startRow, int32_t endColumn, int32_t endRow,
                          PathList& corners, PathList* full) {
    corners.clear();
    if (!Inside(startColumn, startRow) || !Inside(endColumn, endRow)) return false;
    if (startColumn == endColumn && startRow == endRow) return false;
    ResetTouchedNodes();
    PathNode* current = NodeAt(startColumn, startRow);
    // The start is expanded directly, yet it must be in the open list: the loop unlinks it like
    // any other node, and being opened records it for the next reset.
    OpenInsert(current);
    PathNode* end = NodeAt(endColumn, endRow);
    for (int expansions = 0;; ++expansions) {
        Expand(current, end);
        // Stopping when the end is opened, not when it is taken from the list, still gives a
        // shortest way: the cell beside the end had the lowest f, and that f equals the cost at
        // which the end was just reached.
        if (end->state == 1) break;
        // Counting starts at 0, so a cap of N allows N + 1 expansions before the search gives up.
        if (expansions >= kPathMaxExpansions) return false;
        Unlink(current);
        current->state = 2;
        current->next = m_closed.next;
        current->previous = &m_closed;
        if (m_closed.next) m_closed.next->previous = current;
        m_closed.next = current;
        // The list is sorted, so its head is the most promising cell. An empty list means that
        // everything reachable has been tried.
        current = m_open.next;
        if (!current) return false;
    }
    // Both lists follow the parent links, which the next search clears, so they are built now.
    if (full) BuildFullPath(end, *full);
    BuildCornerPath(end, corners);
    return true;
}

// Opens or improves every enterable neighbour of `current`.
void PathFinder::Expand(PathNode* current, const PathNode* end) {
    PathNode* neighbours[4];
    const int count = GetNeighbours(current, neighbours);
    for (int i = 0; i < count; ++i) {
        PathNode* n = neighbours[i];
        const int32_t g = current->g + kPathStepCost;
        if (n->state == 1) {
            // At equal cost the earlier parent stays, so a later route of the same length doesn't
            // replace it.
            if (g >= n->g) continue;
            n->g = g;
            n->f = n->h + g;
            n->parent = current;
            // The list is sorted by f, so a node whose f fell has to be taken out and put in again
            // at its new place.
            Unlink(n);
            OpenInsert(n);
        } else {
            // Just unopened nodes get here, since GetNeighbours leaves out the closed ones.
            n->g = g;
            // The estimate is the number of straight steps with nothing in the way: 3 columns and
            // 2 rows apart give 5 * kPathStepCost. It can't exceed the true cost, which shortest
            // paths depend on.
            n->h = (std::abs(end->column - n->column) + std::abs(end->row - n->row)) * kPathStepCost;
            n->f = n->h + g;
            n->parent = current;
            OpenInsert(n);
        }
    }
}

// Sorted by f; a node goes before the first node of equal or greater f, so among equals
// the latest inserted comes first.
void PathFinder::OpenInsert(PathNode* node) {
    // Recorded on the first opening only; a node put back after an improvement is in state 1 and
    // isn't listed twice.
    if (node->state == 0) m_touched.push_back(node);
    node->state = 1;
    // m_open is a head node that holds no cell, so inserting in front needs no special case and a
    // linked node has a previous one.
    PathNode* before = &m_open;
    while (before->next && before->next->f < node->f) before = before->next;
    node->next = before->next;
    node->previous = before;
    if (before->next) before->next->previous = node;
    before->next = node;
}

void PathFinder::Unlink(PathNode* node) {
    if (node->previous) node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
    node->previous = node->next = nullptr;
}

// Below, above, left, right: inside, free and not closed.
int PathFinder::GetNeighbours(const PathNode* node, PathNode* out[4]) {
    // This order settles ties. Later insertions go first among equal f, so the step to the right
    // is preferred, and reordering the table would change which of several equally short ways the
    // monsters take.
    static const int32_t kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    int count = 0;
    for (const auto& s : kSteps) {
        const int32_t c = node->column + s[0];
        const int32_t r = node->row + s[1];
        if (!IsCellFree(c, r)) continue;
        PathNode* n = NodeAt(c, r);
        if (n->state != 2) out[count++] = n;
    }
    return count;
}

void PathFinder::BuildFullPath(const PathNode* end, PathList& list) const {
    list.clear();
    // Each step costs the same, so the end's cost over the step cost is the number of steps, plus
    // one for the start cell.
    list.reserve(static_cast<size_t>(end->g / kPathStepCost) + 1);
    for (const PathNode* n = end; n; n = n->parent) {
        list.emplace_back(static_cast<float>(n->column), static_cast<float>(n->row));
    }
    std::reverse(list.begin(), list.end());
}

// Walks back from the end and keeps the last cell still in line with the previous corner.
void PathFinder::BuildCornerPath(const PathNode* end, PathList& list) const {
    list.clear();
    auto push = [&list](const PathNode* n) {
        list.emplace_back(static_cast<float>(n->column), static_cast<float>(n->row));
    };
    push(end);
    const PathNode* corner = end;
    for (;;) {
        // The parent exists because FindPath refuses a start equal to the end.
        const PathNode* a = corner->parent;
        const PathNode* b = a->parent;
        if (!b) {
            push(a);
            break;
        }
        bool reachedStart = false;
        // Moves back while the cell two behind is still in line with the last corner. For the way
        // (1,0) (1,1) (1,2) (2,2) (3,2), it starts at (3,2), finds the turn at (1,2) and ends on
        // the start (1,0), so after reversing the list is (1,0) (1,2) (3,2).
        while (b->column == corner->column || b->row == corner->row) {
            if (!b->parent) {
                push(b);
                reachedStart = true;
                break;
            }
            a = b;
            b = b->parent;
        }
        if (reachedStart) break;
        push(a);
        corner = a;
    }
    std::reverse(list.begin(), list.end());
}

// --- flood

void PathFinder::FloodFrom(int32_t column, int32_t row) {
    // Marks each cell from which the given one can be reached over free cells, so that one flood
    // answers WouldFind for many starts. The target is noted even when it is blocked; nothing is
    // marked then and the answers are false.
    std::fill(m_flooded.begin(), m_flooded.end(), 0);
    m_floodColumn = column;
    m_floodRow = row;
    // FindPath only ever enters free cells, the end among them.
    if (!IsCellFree(column, row)) return;
    static const int32_t kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    m_floodQueue.clear();
    m_floodQueue.push_back(row * m_columns + column);
    // Marked when queued, not when visited, so a cell enters the queue once and the queue can't
    // outgrow the number of cells.
    m_flooded[m_floodQueue.back()] = 1;
    // Walks by index because the queue grows, and may move in memory, during the loop.
    for (size_t next = 0; next < m_floodQueue.size(); ++next) {
        const int32_t c0 = m_floodQueue[next] % m_columns, r0 = m_floodQueue[next] / m_columns;
        for (const auto& s : kSteps) {
            const int32_t c = c0 + s[0], r = r0 + s[1];
            if (!IsCellFree(c, r) || m_flooded[r * m_columns + c]) continue;
            m_flooded[r * m_columns + c] = 1;
            m_floodQueue.push_back(r * m_columns + c);
        }
    }
}

// The search steps off its start whether or not the start is free, so a way exists when a
// neighbour of the start lies in the flooded area.
bool PathFinder::WouldFind(int32_t startColumn, int32_t startRow) {
    // Answers for the cell of the last flood and the grid as it was then, refusing the same starts
    // as FindPath does.
    if (!Inside(startColumn, startRow) || !Inside(m_floodColumn, m_floodRow)) return false;
    if (startColumn == m_floodColumn && startRow == m_floodRow) return false;
    // A grid larger than the expansion cap can hold ways the search gives up on.
    if (static_cast<int64_t>(m_columns) * m_rows > kPathMaxExpansions) {
        PathList corners;
        return FindPath(startColumn, startRow, m_floodColumn, m_floodRow, corners);
    }
    static const int32_t kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (const auto& s : kSteps) {
        const int32_t c = startColumn + s[0], r = startRow + s[1];
        if (Inside(c, r) && m_flooded[r * m_columns + c]) return true;
    }
    return false;
}
