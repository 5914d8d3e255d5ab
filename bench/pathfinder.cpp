// Path searches on the game's 9 x 9 board: one real search, the kept answer a search on an
// unchanged board reads back instead, and the whole check a build makes (start to end, then
// every walking monster to the end, after a tower comes or goes). All must stay far below a
// frame.

#include <benchmark/benchmark.h>

#include <random>

#include "game/rules/PathFinder.h"

namespace {

// A board with a winding wall of towers, as a player builds a maze.
void buildMaze(PathFinder& finder) {
    finder.Init(9, 9, 78, 78);
    for (int row = 1; row < 9; row += 2) {
        const int gap = (row / 2) % 2 == 0 ? 8 : 0;
        for (int col = 0; col < 9; ++col) {
            if (col != gap) finder.SetCell(false, col, row);
        }
    }
}

// A tower on the last wall comes and goes between the searches: each finds a cell it looked
// at changed, so its kept answer does not stand and it searches the whole maze again (with
// the tower gone, the way through its cell spares two steps).
void BM_OneSearch(benchmark::State& state) {
    PathFinder finder;
    buildMaze(finder);
    PathList corners, full;
    bool open = false;
    for (auto _ : state) {
        open = !open;
        finder.SetCell(open, 1, 7);
        benchmark::DoNotOptimize(finder.FindPath(0, 0, 8, 8, corners, &full));
    }
    state.counters["cells"] = static_cast<double>(full.size());
}
BENCHMARK(BM_OneSearch);

// The same search again on an unchanged board: the answer kept from the first is read back.
void BM_KeptAnswer(benchmark::State& state) {
    PathFinder finder;
    buildMaze(finder);
    PathList corners, full;
    for (auto _ : state) {
        benchmark::DoNotOptimize(finder.FindPath(0, 0, 8, 8, corners, &full));
    }
    state.counters["cells"] = static_cast<double>(full.size());
}
BENCHMARK(BM_KeptAnswer);

// A start-to-end search and one search for each of 50 walking monsters from its own cell,
// after a tower on the last wall comes or goes: the searches that read its cell search
// again, the others read their kept answers back, as after a build on a busy board.
void BM_BuildCheck(benchmark::State& state) {
    PathFinder finder;
    buildMaze(finder);
    std::mt19937 rng(7);
    std::vector<std::pair<int, int>> monsters;
    while (monsters.size() < 50) {
        const int c = static_cast<int>(rng() % 9), r = static_cast<int>(rng() % 9);
        if (finder.IsCellFree(c, r)) monsters.emplace_back(c, r);
    }
    PathList corners;
    bool open = false;
    for (auto _ : state) {
        open = !open;
        finder.SetCell(open, 1, 7);
        bool ok = finder.FindPath(0, 0, 8, 8, corners);
        for (const auto& m : monsters)
            ok &= finder.FindPath(m.first, m.second, 8, 8, corners) || m == std::make_pair(8, 8);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_BuildCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
