#pragma once
// How a monster walks: one axis at a time from cell centre to cell centre along the corners
// of its path, a leg's overshoot carried into the next leg so the distance per frame stays
// speed * dt at corners, slowed for half a second by the strongest slow that hit it. Plain
// functions over a walker's state: the monster node calls them and draws where they put it,
// the data set's balance model calls the same ones.
//
// Index: the state, one frame's step, slows, the way left and the order by it, a new path,
// a walker sent from the start, a restored position.

#include <algorithm>
#include <vector>

#include "core/math/Vec2.h"
#include "game/rules/PathFinder.h"

// What the step reads and writes of a walker (the monster's members of the same names).
struct WalkState {
    ge2d::Vec2 position;  // stage points; always on the line through a cell centre
    float carryX = 0;     // overshoot of a reached corner, walked on the x axis next
    float carryY = 0;     // the same on the y axis
    float slow = 0;       // 0 not slowed, else the share of speed taken (up to 1)
    float slowTimer = 0;  // grows twice a frame's time while slowed: see StepWalk
};

// What one frame of walking did.
struct WalkStep {
    bool walked = false;     // there was a waypoint to walk to (else nothing changed)
    bool reached = false;    // the first waypoint was reached and dropped
    bool arrived = false;    // ... and it was the last: the walker is at the end
    bool slowEnded = false;  // the slow ran out this frame
};

// One frame of `dt` seconds at `speed` points a second toward the first of `waypoints` (cell
// centres; a reached one is dropped). A slow lasts while its timer, which gains 2 * dt a
// frame, stays below 1: half a second. A walker off both axes of its waypoint (only without a
// valid path) stands still; one standing on it already reaches it at once.
WalkStep StepWalk(WalkState& walker, std::vector<ge2d::Vec2>& waypoints, float speed, float dt);

// A hit's slow takes hold only when stronger than the current one (capped at 1) and then
// starts its half second afresh; a weaker or equal one neither replaces nor renews it. True
// when it took hold.
bool ApplySlow(WalkState& walker, float slow);

// The walking distance from `from` through the waypoints (a waypoint off both axes of the
// point before it is skipped): the order in which towers see monsters.
float RemainingWay(const ge2d::Vec2& from, const std::vector<ge2d::Vec2>& waypoints);

// Orders walkers by the way they have left, nearest the end first; equal ones keep their
// order (the earlier spawned is shot first).
template <class List, class Remaining>
void SortByRemainingWay(List& walkers, Remaining remaining) {
    std::stable_sort(walkers.begin(), walkers.end(),
                     [&remaining](const auto& a, const auto& b) { return remaining(a) < remaining(b); });
}

// The waypoints of a new path (corner cells from the path finder, the first the cell the
// walker stands in) for a walker at `position`: the cell centres, without the first when the
// walker is on it or already past it in the direction of the second. False (nothing written)
// for fewer than two corners.
bool WaypointsOf(const PathList& corners, const ge2d::Vec2& position, std::vector<ge2d::Vec2>& waypoints);

// A walker sent from the start cell: at its centre, unslowed, heading along `corners` (the
// path finder's way from the start) or, without a way, straight for the end cell's centre.
void StartWalk(WalkState& walker, std::vector<ge2d::Vec2>& waypoints, int startCell, int endCell,
               const PathList& corners);

// Where a walker saved at (x, y) whole points is put back: one point short of the end cell's
// centre when saved exactly on it, so that it still walks in and arrives on its own frame
// rather than at once.
ge2d::Vec2 RestoredPosition(int x, int y, int endCell);
