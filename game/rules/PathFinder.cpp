// Index: set-up, cells, FindPath (kept answers, the search), open buckets, result lists,
// flood.

#include "game/rules/PathFinder.h"

#include <algorithm>
#include <cstdlib>

#include "game/rules/GameDefaults.h"

using gamedefaults::kPathMaxExpansions;

namespace {

constexpr uint8_t kShut = 0, kFree = 1, kOpen = 2;

// Which of the two open lists holds a node of this estimate.
inline int listOf(int32_t f) {
    return (f >> 1) & 1;
}

void setBit(std::vector<uint64_t>& bits, int32_t i, bool value) {
    const uint64_t mask = uint64_t{1} << (i & 63);
    uint64_t& word = bits[static_cast<size_t>(i) >> 6];
    word = value ? word | mask : word & ~mask;
}

// out |= in moved by `by` bits: towards higher bits when positive, lower when negative.
void orShifted(std::vector<uint64_t>& out, const std::vector<uint64_t>& in, int32_t by) {
    const size_t n = in.size();
    const auto distance = static_cast<size_t>(by < 0 ? -by : by);
    const size_t words = distance / 64;
    const unsigned bits = distance % 64;
    for (size_t w = 0; w + words < n; ++w) {
        if (by > 0) {
            const size_t to = n - 1 - w, from = to - words;
            uint64_t v = in[from] << bits;
            if (bits && from > 0) v |= in[from - 1] >> (64 - bits);
            out[to] |= v;
        } else {
            const size_t from = w + words;
            uint64_t v = in[from] >> bits;
            if (bits && from + 1 < n) v |= in[from + 1] << (64 - bits);
            out[w] |= v;
        }
    }
}

}  // namespace

PathFinder::PathFinder() = default;
PathFinder::~PathFinder() = default;

void PathFinder::Init(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight) {
    m_columns = std::max(columns, 0);
    m_rows = std::max(rows, 0);
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    m_stride = m_columns + 2;
    const size_t cells = static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows);
    const size_t bordered = static_cast<size_t>(m_stride) * static_cast<size_t>(m_rows + 2);
    const size_t words = (bordered + 63) / 64;
    m_free.assign(bordered, 0);
    m_freeBits.assign(words, 0);
    m_column.assign(bordered, -1);
    m_row.assign(bordered, -1);
    for (int32_t r = 0; r < m_rows; ++r) {
        for (int32_t c = 0; c < m_columns; ++c) {
            m_free[static_cast<size_t>(Cell(c, r))] = 1;
            setBit(m_freeBits, Cell(c, r), true);
            m_column[static_cast<size_t>(Cell(c, r))] = c;
            m_row[static_cast<size_t>(Cell(c, r))] = r;
        }
    }
    m_mark = m_free;
    m_nodes.assign(bordered, Node{});
    m_estimate.assign(bordered, 0);
    m_estimateEnd = -1;
    m_touched.assign(bordered, 0);
    m_touchedCount = 0;
    // A node enters a stack when opened and at most once more, with a shorter way.
    m_open[0].assign(2 * bordered, 0);
    m_open[1].assign(2 * bordered, 0);
    m_closedBits.assign(words, 0);
    m_read.assign(words, 0);
    m_answers.clear();
    m_answers.resize(cells);
    m_flooded.assign(bordered, 0);
    m_floodQueue.reserve(cells);
    m_floodColumn = m_floodRow = -1;
}

bool PathFinder::Inside(int32_t column, int32_t row) const {
    return column >= 0 && row >= 0 && column < m_columns && row < m_rows;
}

void PathFinder::SetCell(bool free, int32_t column, int32_t row) {
    if (!Inside(column, row)) return;
    m_free[static_cast<size_t>(Cell(column, row))] = free ? kFree : kShut;
    m_mark[static_cast<size_t>(Cell(column, row))] = free ? kFree : kShut;
    setBit(m_freeBits, Cell(column, row), free);
}

bool PathFinder::IsCellFree(int32_t column, int32_t row) const {
    return Inside(column, row) && m_free[static_cast<size_t>(Cell(column, row))] != 0;
}

ge2d::Vec2 PathFinder::Point(int32_t cell) const {
    return ge2d::Vec2(static_cast<float>(m_column[static_cast<size_t>(cell)]),
                      static_cast<float>(m_row[static_cast<size_t>(cell)]));
}

// --- FindPath

bool PathFinder::FindPath(int32_t startColumn, int32_t startRow, int32_t endColumn, int32_t endRow,
                          PathList& corners, PathList* full) {
    corners.clear();
    if (!Inside(startColumn, startRow) || !Inside(endColumn, endRow)) return false;
    if (startColumn == endColumn && startRow == endRow) return false;
    const int32_t end = Cell(endColumn, endRow);
    Answer& kept = m_answers[static_cast<size_t>(startRow * m_columns + startColumn)];
    if (kept.end == end && (kept.hasFull || !full || !kept.found) && StillHolds(kept)) {
        if (!kept.found) return false;
        corners = kept.corners;
        if (full) *full = kept.full;
        return true;
    }
    const bool found = Search(Cell(startColumn, startRow), end);
    if (found) {
        if (full) BuildFullPath(end, *full);
        BuildCornerPath(end, corners);
    }
    Keep(kept, end, found, corners, found ? full : nullptr);
    return found;
}

// Whether every cell the answer's search looked at is as it was then, or blocked since
// where that leaves the search as it was.
bool PathFinder::StillHolds(const Answer& answer) const {
    for (size_t w = 0; w < answer.read.size(); ++w) {
        const uint64_t changed = (m_freeBits[w] & answer.read[w]) ^ answer.freeWhenRead[w];
        if (changed & ~answer.mayShut[w]) return false;
    }
    return true;
}

// The cells the search looked at are the neighbours of the nodes it stepped from.
void PathFinder::Keep(Answer& answer, int32_t end, bool found, const PathList& corners,
                      const PathList* full) {
    std::fill(m_read.begin(), m_read.end(), 0);
    for (int32_t step : {-m_stride, m_stride, -1, 1}) orShifted(m_read, m_closedBits, step);
    answer.read = m_read;
    answer.freeWhenRead.resize(m_read.size());
    answer.mayShut.resize(m_read.size());
    for (size_t w = 0; w < m_read.size(); ++w) {
        answer.freeWhenRead[w] = m_freeBits[w] & m_read[w];
        answer.mayShut[w] = answer.freeWhenRead[w] & ~m_closedBits[w];
    }
    setBit(answer.mayShut, end, false);
    answer.end = end;
    answer.found = found;
    answer.hasFull = full != nullptr;
    answer.corners = corners;
    if (full) answer.full = *full;
}

// Each step opens or improves every enterable neighbour of the node stepped from (below,
// above, left, right), then closes that node. The open stacks' tops are kept in locals
// here: this loop is most of a build's work.
bool PathFinder::Search(int32_t start, int32_t end) {
    ResetTouchedNodes();
    EstimateTo(end);
    uint8_t* mark = m_mark.data();
    Node* nodes = m_nodes.data();
    const int32_t* estimate = m_estimate.data();
    int32_t* const touchedFirst = m_touched.data();
    int32_t* touched = touchedFirst;
    int32_t* const bottom[2] = {m_open[0].data(), m_open[1].data()};
    int32_t* top[2] = {bottom[0], bottom[1]};
    const int32_t stride = m_stride;
    // The start goes in with no estimate of its own; it is stepped from at once.
    nodes[start] = Node{0, 0, -1};
    *touched++ = start;
    int32_t current = start;
    int32_t lowest = estimate[start];  // once the start is closed, the lowest open estimate
    bool found = false;
    auto visit = [&](int32_t next, int32_t g) {
        const uint8_t state = mark[next];
        if (state == kShut || (state == kOpen && g >= nodes[next].g)) return;
        if (state == kFree) {
            mark[next] = kOpen;
            *touched++ = next;
            found |= next == end;
        }
        const int32_t f = g + estimate[next];
        nodes[next] = Node{g, f, current};
        *top[listOf(f)]++ = next;
    };
    for (int expansions = 0;; ++expansions) {
        const int32_t g = nodes[current].g + 1;
        mark[current] = kOpen;  // not entered again while its neighbours are looked at
        visit(current - stride, g);
        visit(current + stride, g);
        visit(current - 1, g);
        visit(current + 1, g);
        mark[current] = kShut;
        setBit(m_closedBits, current, true);
        if (found || expansions >= kPathMaxExpansions) break;
        // The latest opened node of the lowest estimate, passing over entries left behind by
        // nodes since closed or opened again with a shorter way.
        current = -1;
        for (int tries = 0; tries < 2 && current < 0; ++tries) {
            const int list = listOf(lowest);
            while (top[list] != bottom[list]) {
                const int32_t n = *--top[list];
                if (mark[n] == kOpen && nodes[n].f == lowest) {
                    current = n;
                    break;
                }
            }
            if (current < 0) lowest += 2;
        }
        if (current < 0) break;
    }
    m_touchedCount = static_cast<size_t>(touched - touchedFirst);
    return found;
}

// The estimates stay while the end does.
void PathFinder::EstimateTo(int32_t end) {
    if (end == m_estimateEnd) return;
    m_estimateEnd = end;
    const int32_t endColumn = m_column[static_cast<size_t>(end)], endRow = m_row[static_cast<size_t>(end)];
    for (size_t n = 0; n < m_estimate.size(); ++n) {
        m_estimate[n] = m_column[n] < 0 ? 0 : std::abs(m_column[n] - endColumn) + std::abs(m_row[n] - endRow);
    }
}

// Every node a search reached is free again (the start, which need not be free, as it is).
void PathFinder::ResetTouchedNodes() {
    for (size_t i = 0; i < m_touchedCount; ++i) {
        const auto n = static_cast<size_t>(m_touched[i]);
        m_mark[n] = m_free[n];
    }
    m_touchedCount = 0;
    std::fill(m_closedBits.begin(), m_closedBits.end(), 0);
}

// --- result lists

void PathFinder::BuildFullPath(int32_t end, PathList& list) const {
    list.clear();
    list.reserve(static_cast<size_t>(m_nodes[static_cast<size_t>(end)].g) + 1);
    for (int32_t n = end; n >= 0; n = m_nodes[static_cast<size_t>(n)].parent) list.push_back(Point(n));
    std::reverse(list.begin(), list.end());
}

// Walks back from the end and keeps the last cell still in line with the previous corner.
void PathFinder::BuildCornerPath(int32_t end, PathList& list) {
    PathList& reversed = m_cornerScratch;
    reversed.clear();
    auto parentOf = [this](int32_t n) { return m_nodes[static_cast<size_t>(n)].parent; };
    auto column = [this](int32_t n) { return m_column[static_cast<size_t>(n)]; };
    auto row = [this](int32_t n) { return m_row[static_cast<size_t>(n)]; };
    reversed.push_back(Point(end));
    int32_t corner = end;
    for (;;) {
        int32_t a = parentOf(corner);
        int32_t b = parentOf(a);
        if (b < 0) {
            reversed.push_back(Point(a));
            break;
        }
        bool reachedStart = false;
        while (column(b) == column(corner) || row(b) == row(corner)) {
            if (parentOf(b) < 0) {
                reversed.push_back(Point(b));
                reachedStart = true;
                break;
            }
            a = b;
            b = parentOf(b);
        }
        if (reachedStart) break;
        reversed.push_back(Point(a));
        corner = a;
    }
    list.assign(reversed.rbegin(), reversed.rend());
}

// --- flood

void PathFinder::FloodFrom(int32_t column, int32_t row) {
    std::fill(m_flooded.begin(), m_flooded.end(), 0);
    m_floodColumn = column;
    m_floodRow = row;
    // FindPath only ever enters free cells, the end among them.
    if (!IsCellFree(column, row)) return;
    const int32_t steps[4] = {-m_stride, m_stride, -1, 1};
    m_floodQueue.clear();
    m_floodQueue.push_back(Cell(column, row));
    m_flooded[static_cast<size_t>(m_floodQueue.back())] = 1;
    for (size_t next = 0; next < m_floodQueue.size(); ++next) {
        const int32_t from = m_floodQueue[next];
        for (int32_t step : steps) {
            const auto n = static_cast<size_t>(from + step);
            if (!m_free[n] || m_flooded[n]) continue;
            m_flooded[n] = 1;
            m_floodQueue.push_back(from + step);
        }
    }
}

// The search steps off its start whether or not the start is free, so a way exists when a
// neighbour of the start lies in the flooded area.
bool PathFinder::WouldFind(int32_t startColumn, int32_t startRow) {
    if (!Inside(startColumn, startRow) || !Inside(m_floodColumn, m_floodRow)) return false;
    if (startColumn == m_floodColumn && startRow == m_floodRow) return false;
    // A grid larger than the expansion cap can hold ways the search gives up on.
    if (static_cast<int64_t>(m_columns) * m_rows > kPathMaxExpansions) {
        PathList corners;
        return FindPath(startColumn, startRow, m_floodColumn, m_floodRow, corners);
    }
    const int32_t start = Cell(startColumn, startRow);
    const int32_t steps[4] = {-m_stride, m_stride, -1, 1};
    for (int32_t step : steps) {
        if (m_flooded[static_cast<size_t>(start + step)]) return true;
    }
    return false;
}
