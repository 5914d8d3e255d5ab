// The grid path search: golden paths on small grids, failures, the expansion cap, and
// agreement with a breadth-first search on random boards; the fill from an end that answers
// as the search would; answers kept from earlier searches that are those of a new search.

#include "game/rules/PathFinder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <queue>
#include <random>
#include <utility>

namespace {

using Cells = std::vector<std::pair<int, int>>;

Cells cellsOf(const PathList& list) {
    Cells out;
    for (const ge2d::Vec2& p : list) out.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
    return out;
}

struct GoldenCase {
    const char* name;
    int columns, rows;
    Cells blocked;
    int sc, sr, ec, er;
    Cells corners;
    Cells full;
};

TEST(PathFinder, GoldenPaths) {
    const GoldenCase cases[] = {
        {"straight row", 3, 3, {}, 0, 0, 2, 0, {{0, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}},
        // Both L shapes are as short; the tie-break keeps the row first, then the column.
        {"one turn",
         3,
         3,
         {},
         0,
         0,
         2,
         2,
         {{0, 0}, {2, 0}, {2, 2}},
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {"around a wall",
         3,
         3,
         {{1, 0}, {1, 1}},
         0,
         0,
         2,
         0,
         {{0, 0}, {0, 2}, {2, 2}, {2, 0}},
         {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}},
        {"next to the end", 3, 3, {}, 1, 1, 2, 1, {{1, 1}, {2, 1}}, {{1, 1}, {2, 1}}},
        {"straight column downwards",
         1,
         4,
         {},
         0,
         3,
         0,
         0,
         {{0, 3}, {0, 0}},
         {{0, 3}, {0, 2}, {0, 1}, {0, 0}}},
        {"blocked start still searches",
         3,
         1,
         {{0, 0}},
         0,
         0,
         2,
         0,
         {{0, 0}, {2, 0}},
         {{0, 0}, {1, 0}, {2, 0}}},
        {"zigzag corridor",
         3,
         3,
         {{1, 0}, {1, 2}},
         0,
         0,
         2,
         2,
         {{0, 0}, {0, 1}, {2, 1}, {2, 2}},
         {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 2}}},
    };
    for (const GoldenCase& c : cases) {
        PathFinder finder;
        finder.Init(c.columns, c.rows, 78, 78);
        for (const auto& b : c.blocked) finder.SetCell(false, b.first, b.second);
        PathList corners, full;
        ASSERT_TRUE(finder.FindPath(c.sc, c.sr, c.ec, c.er, corners, &full)) << c.name;
        EXPECT_EQ(cellsOf(corners), c.corners) << c.name;
        EXPECT_EQ(cellsOf(full), c.full) << c.name;
    }
}

struct FailCase {
    const char* name;
    int columns, rows;
    Cells blocked;
    int sc, sr, ec, er;
};

TEST(PathFinder, NoPathLeavesTheListsAlone) {
    const FailCase cases[] = {
        {"start is the end", 3, 3, {}, 1, 1, 1, 1},
        {"grid split by a column", 5, 5, {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}, 0, 0, 4, 4},
        {"end blocked", 3, 3, {{2, 2}}, 0, 0, 2, 2},
        {"end walled in", 4, 4, {{2, 3}, {3, 2}}, 0, 0, 3, 3},
        {"start left of the grid", 3, 3, {}, -1, 0, 2, 0},
        {"start above the grid", 3, 3, {}, 0, 3, 2, 0},
        {"end outside the grid", 3, 3, {}, 0, 0, 5, 0},
    };
    for (const FailCase& c : cases) {
        PathFinder finder;
        finder.Init(c.columns, c.rows, 78, 78);
        for (const auto& b : c.blocked) finder.SetCell(false, b.first, b.second);
        PathList corners = {ge2d::Vec2(9, 9)};
        PathList full = {ge2d::Vec2(7, 7)};
        EXPECT_FALSE(finder.FindPath(c.sc, c.sr, c.ec, c.er, corners, &full)) << c.name;
        EXPECT_TRUE(corners.empty()) << c.name;
        ASSERT_EQ(full.size(), 1u) << c.name << ": the full list is written only on success";
    }
}

TEST(PathFinder, FreeingACellReopensTheWay) {
    PathFinder finder;
    finder.Init(3, 3, 78, 78);
    for (int r = 0; r < 3; ++r) finder.SetCell(false, 1, r);
    PathList corners;
    EXPECT_FALSE(finder.FindPath(0, 0, 2, 0, corners));
    finder.SetCell(true, 1, 2);
    ASSERT_TRUE(finder.FindPath(0, 0, 2, 0, corners));
    EXPECT_EQ(cellsOf(corners), (Cells{{0, 0}, {0, 2}, {2, 2}, {2, 0}}));
    EXPECT_TRUE(finder.IsCellFree(1, 2));
    EXPECT_FALSE(finder.IsCellFree(1, 1));
    EXPECT_FALSE(finder.IsCellFree(-1, 0));
}

// Behind a long wall the search must open far more than 1,001 cells before it gets round:
// it gives up although a way exists.
TEST(PathFinder, GivesUpAfterTheExpansionCap) {
    PathFinder finder;
    finder.Init(80, 80, 78, 78);
    for (int r = 0; r < 79; ++r) finder.SetCell(false, 40, r);
    PathList corners;
    EXPECT_FALSE(finder.FindPath(39, 0, 41, 0, corners));
    EXPECT_TRUE(corners.empty());
    finder.FloodFrom(41, 0);
    EXPECT_FALSE(finder.WouldFind(39, 0));  // the fill answers as the capped search does
    EXPECT_TRUE(finder.WouldFind(42, 5));
    // The same wall on a short grid is passed within the cap.
    finder.Init(80, 10, 78, 78);
    for (int r = 0; r < 9; ++r) finder.SetCell(false, 40, r);
    EXPECT_TRUE(finder.FindPath(39, 0, 41, 0, corners));
}

// Steps of the shortest way by breadth-first search; -1 when there is none. The start's
// own cell is not looked at, as in the game's search.
int bfsSteps(const std::vector<bool>& free, int n, int sc, int sr, int ec, int er) {
    std::vector<int> dist(n * n, -1);
    std::queue<int> q;
    dist[sr * n + sc] = 0;
    q.push(sr * n + sc);
    const int steps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    while (!q.empty()) {
        const int cur = q.front();
        q.pop();
        for (const auto& s : steps) {
            const int c = cur % n + s[0], r = cur / n + s[1];
            if (c < 0 || r < 0 || c >= n || r >= n || !free[r * n + c] || dist[r * n + c] >= 0) continue;
            dist[r * n + c] = dist[cur] + 1;
            q.push(r * n + c);
        }
    }
    return dist[er * n + ec];
}

// The full path walks free neighbouring cells and the corners are its turns.
void expectWellFormed(const PathList& corners, const PathList& full, const std::vector<bool>& free, int n) {
    for (size_t i = 1; i < full.size(); ++i) {
        const int dc = std::abs(static_cast<int>(full[i].x - full[i - 1].x));
        const int dr = std::abs(static_cast<int>(full[i].y - full[i - 1].y));
        ASSERT_EQ(dc + dr, 1);
        ASSERT_TRUE(free[static_cast<int>(full[i].y) * n + static_cast<int>(full[i].x)]);
    }
    ASSERT_GE(corners.size(), 2u);
    EXPECT_EQ(cellsOf({corners.front()}), cellsOf({full.front()}));
    EXPECT_EQ(cellsOf({corners.back()}), cellsOf({full.back()}));
    for (size_t i = 1; i < corners.size(); ++i) {
        EXPECT_TRUE(corners[i].x == corners[i - 1].x || corners[i].y == corners[i - 1].y);
    }
}

TEST(PathFinder, MatchesBreadthFirstSearchOnRandomBoards) {
    const int n = 9;
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> cell(0, n * n - 1);
    std::uniform_int_distribution<int> density(10, 45);
    int found = 0;
    for (int board = 0; board < 1000; ++board) {
        std::vector<bool> free(n * n, true);
        const int blockedPercent = density(rng);
        PathFinder finder;
        finder.Init(n, n, 78, 78);
        for (int i = 0; i < n * n; ++i) {
            free[i] = static_cast<int>(rng() % 100) >= blockedPercent;
            finder.SetCell(free[i], i % n, i / n);
        }
        const int s = cell(rng), e = cell(rng);
        const int expected = s == e ? -1 : bfsSteps(free, n, s % n, s / n, e % n, e / n);
        PathList corners, full;
        const bool ok = finder.FindPath(s % n, s / n, e % n, e / n, corners, &full);
        ASSERT_EQ(ok, expected >= 0) << "board " << board;
        // The fill from the end answers as the search does, for this start and every other.
        finder.FloodFrom(e % n, e / n);
        for (int other = 0; other < n * n; ++other) {
            PathList ignored;
            ASSERT_EQ(finder.WouldFind(other % n, other / n),
                      finder.FindPath(other % n, other / n, e % n, e / n, ignored))
                << "board " << board << ", start " << other;
        }
        if (!ok) continue;
        ++found;
        ASSERT_EQ(static_cast<int>(full.size()) - 1, expected) << "board " << board;
        expectWellFormed(corners, full, free, n);
    }
    EXPECT_GT(found, 300);  // the seed gives both outcomes in good number
    EXPECT_LT(found, 1000);
}

// A finder that has searched before answers from what it kept only while that is what a
// search would find now: after each change of a cell, every start's corners and full path
// are those of a finder that never searched. The changes fall anywhere: on the ways, beside
// them (where a kept answer that missed a cell its search looked at, or stood past a block of
// a cell its search stepped from, would show), on the end and far off.
TEST(PathFinder, KeptAnswersAreThoseOfANewSearch) {
    const int n = 9;
    std::mt19937 rng(20261214);
    for (int board = 0; board < 30; ++board) {
        std::vector<bool> free(n * n);
        PathFinder kept;
        kept.Init(n, n, 78, 78);
        for (int i = 0; i < n * n; ++i) {
            free[i] = rng() % 100 >= 30;
            kept.SetCell(free[i], i % n, i / n);
        }
        // Halfway the monsters' end moves: answers kept for the first end are not the second's.
        int ends[2];
        ends[0] = static_cast<int>(rng() % (n * n));
        ends[1] = (ends[0] + 1 + static_cast<int>(rng() % (n * n - 1))) % (n * n);
        for (int change = 0; change < 15; ++change) {
            const int end = ends[change < 8 ? 0 : 1];
            PathFinder fresh;
            fresh.Init(n, n, 78, 78);
            for (int i = 0; i < n * n; ++i) fresh.SetCell(free[i], i % n, i / n);
            for (int start = 0; start < n * n; ++start) {
                PathList keptCorners, keptFull, freshCorners, freshFull;
                const bool withFull = (start + change) % 2 == 0;
                const bool found = kept.FindPath(start % n, start / n, end % n, end / n, keptCorners,
                                                 withFull ? &keptFull : nullptr);
                ASSERT_EQ(found, fresh.FindPath(start % n, start / n, end % n, end / n, freshCorners,
                                                withFull ? &freshFull : nullptr))
                    << "board " << board << ", change " << change << ", start " << start;
                ASSERT_EQ(cellsOf(keptCorners), cellsOf(freshCorners))
                    << "board " << board << ", start " << start;
                ASSERT_EQ(cellsOf(keptFull), cellsOf(freshFull)) << "board " << board << ", start " << start;
            }
            const int cell = static_cast<int>(rng() % (n * n));
            free[cell] = !free[cell];
            kept.SetCell(free[cell], cell % n, cell / n);
        }
    }
}

}  // namespace
