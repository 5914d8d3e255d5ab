// The walk on its own, without a stage: legs and corners, slows, arrivals, the way left and
// its order, new paths from between two cells, a walker sent from the start and one put back
// from a saved run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/rules/Grid.h"
#include "game/rules/Walking.h"

namespace {

using ge2d::Vec2;

// Steps of 0.25 s and 0.2 s keep the numbers exact enough to compare as written.
TEST(WalkRule, FramesOfWalking) {
    struct Row {
        const char* what;
        Vec2 from;
        std::vector<Vec2> waypoints;
        float speed, dt;
        float slow;  // the slow in force at the start (its timer at 0)
        int frames;
        Vec2 at;  // where the walker stands after the frames
        size_t waypointsLeft;
        int reachedOnFrame;  // the frame that reached the first waypoint, 0 for none
        int arrivedOnFrame;  // the frame that reached the last, 0 for none
        float slowAfter;
    };
    const Row rows[] = {
        {"a straight leg, short of its corner", {39, 39}, {{195, 39}}, 8, 0.25f, 0, 3, {45, 39}, 1, 0, 0, 0},
        {"down a leg", {39, 195}, {{39, 39}}, 8, 0.25f, 0, 2, {39, 191}, 1, 0, 0, 0},
        // 3 points a frame: the corner 2 away is reached and the walker stops on it; the 1
        // left over goes up the next leg with the next frame's 3.
        {"a corner's overshoot goes into the next leg",
         {39, 39},
         {{41, 39}, {41, 117}},
         12,
         0.25f,
         0,
         2,
         {41, 43},
         1,
         1,
         0,
         0},
        {"the overshoot of a vertical leg goes into a horizontal one",
         {39, 39},
         {{39, 40}, {117, 40}},
         12,
         0.25f,
         0,
         2,
         {44, 40},
         1,
         1,
         0,
         0},
        // Its timer gains 0.4 a frame: 0.4 and 0.8 walk at half speed, 1.2 ends the slow at the
        // frame's start and that whole frame walks at full speed.
        {"a slow runs out in the middle of a frame",
         {39, 39},
         {{273, 39}},
         8,
         0.2f,
         0.5f,
         3,
         {39 + 0.8f + 0.8f + 1.6f, 39},
         1,
         0,
         0,
         0},
        // At 0.25 s a frame the timer is 0.5, then exactly 1: the second frame is not slowed.
        {"a slow ends as its timer reaches 1",
         {39, 39},
         {{273, 39}},
         8,
         0.25f,
         0.5f,
         2,
         {42, 39},
         1,
         0,
         0,
         0},
        {"a slow of 1 stands the walker still", {39, 39}, {{273, 39}}, 8, 0.2f, 1, 2, {39, 39}, 1, 0, 0, 1},
        {"arriving exactly on the end centre", {39, 27}, {{39, 39}}, 24, 0.25f, 0, 2, {39, 39}, 0, 2, 2, 0},
        {"arriving past the end centre stops on it",
         {39, 28},
         {{39, 39}},
         24,
         0.25f,
         0,
         2,
         {39, 39},
         0,
         2,
         2,
         0},
        {"standing on its only waypoint arrives at once",
         {39, 39},
         {{39, 39}},
         8,
         0.25f,
         0,
         1,
         {39, 39},
         0,
         1,
         1,
         0},
        {"off both axes of its waypoint it stands still",
         {40, 40},
         {{117, 117}},
         8,
         0.25f,
         0,
         3,
         {40, 40},
         1,
         0,
         0,
         0},
        {"without a waypoint nothing moves", {39, 39}, {}, 8, 0.25f, 0, 3, {39, 39}, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        WalkState w;
        w.position = r.from;
        w.slow = r.slow;
        std::vector<Vec2> waypoints = r.waypoints;
        int reached = 0, arrived = 0;
        for (int frame = 1; frame <= r.frames; ++frame) {
            const WalkStep step = StepWalk(w, waypoints, r.speed, r.dt);
            EXPECT_EQ(step.walked, !r.waypoints.empty());
            if (step.reached && !reached) reached = frame;
            if (step.arrived) arrived = frame;
            EXPECT_EQ(step.arrived, step.reached && waypoints.empty());
        }
        EXPECT_FLOAT_EQ(w.position.x, r.at.x);
        EXPECT_FLOAT_EQ(w.position.y, r.at.y);
        EXPECT_EQ(waypoints.size(), r.waypointsLeft);
        EXPECT_EQ(reached, r.reachedOnFrame);
        EXPECT_EQ(arrived, r.arrivedOnFrame);
        EXPECT_FLOAT_EQ(w.slow, r.slowAfter);
    }
}

// Over a whole path the distance walked after each frame is frame * v * dt: corners lose
// nothing, whichever way the path turns.
TEST(WalkRule, CornersLoseNoDistance) {
    const float kDt = 1.0f / 60, v = 100;
    const std::vector<Vec2> path = {{CellCentre(2), CellCentre(1)},
                                    {CellCentre(2), CellCentre(3)},
                                    {CellCentre(0), CellCentre(3)},
                                    {CellCentre(0), CellCentre(0)}};
    WalkState w;
    w.position = Vec2(CellCentre(1), CellCentre(1));
    std::vector<Vec2> waypoints = path;
    const float total = RemainingWay(w.position, waypoints);
    EXPECT_FLOAT_EQ(total, 78 + 156 + 156 + 234);
    int frame = 0, corners = 0;
    while (!waypoints.empty() && frame < 1000) {
        const WalkStep step = StepWalk(w, waypoints, v, kDt);
        ++frame;
        corners += step.reached;
        if (waypoints.empty()) break;
        // Off by at most the frame's step: a corner holds the overshoot until the next frame.
        const float walked = total - RemainingWay(w.position, waypoints);
        EXPECT_NEAR(walked, frame * v * kDt, v * kDt + 1e-3f) << "frame " << frame;
        EXPECT_GE(walked + 1e-3f, (frame - 1) * v * kDt) << "frame " << frame;
    }
    EXPECT_EQ(corners, 4);
    EXPECT_EQ(frame, 375);  // 624 points at 100 a second: 6.24 s
}

TEST(WalkRule, OnlyAStrongerSlowTakesHoldAndRestartsItsHalfSecond) {
    struct Row {
        const char* what;
        float slow, timer;  // in force
        float hit;
        bool takes;
        float slowAfter, timerAfter;
    };
    const Row rows[] = {
        {"the first slow", 0, 0.6f, 0.5f, true, 0.5f, 0},
        {"a weaker one changes nothing", 0.5f, 0.6f, 0.3f, false, 0.5f, 0.6f},
        {"an equal one neither replaces nor renews", 0.5f, 0.6f, 0.5f, false, 0.5f, 0.6f},
        {"a stronger one restarts at its own", 0.5f, 0.6f, 0.6f, true, 0.6f, 0},
        {"more than 1 is capped at 1", 0.5f, 0.6f, 1.7f, true, 1, 0},
        {"no slow at all", 0, 0.6f, 0, false, 0, 0.6f},
    };
    for (const Row& r : rows) {
        WalkState w;
        w.slow = r.slow;
        w.slowTimer = r.timer;
        EXPECT_EQ(ApplySlow(w, r.hit), r.takes) << r.what;
        EXPECT_FLOAT_EQ(w.slow, r.slowAfter) << r.what;
        EXPECT_FLOAT_EQ(w.slowTimer, r.timerAfter) << r.what;
    }
    // A slow lasts half a second of frames: 30 slowed frames at 1/60 s, then its timer
    // reaches 1 in the 31st, which walks at full speed.
    WalkState w;
    w.position = Vec2(CellCentre(0), CellCentre(0));
    std::vector<Vec2> waypoints = {{CellCentre(8), CellCentre(0)}};
    ApplySlow(w, 0.5f);
    int slowed = 0;
    for (int i = 0; i < 40; ++i) {
        const float x = w.position.x;
        const WalkStep step = StepWalk(w, waypoints, 60, 1.0f / 60);
        if (w.position.x - x < 0.75f) ++slowed;
        if (step.slowEnded) {
            EXPECT_EQ(i, 30);
        }
    }
    EXPECT_EQ(slowed, 30);
}

TEST(WalkRule, TheWayLeftAndTheOrderByIt) {
    struct Row {
        const char* what;
        Vec2 from;
        std::vector<Vec2> waypoints;
        float remaining;
    };
    const Row rows[] = {
        {"none left", {39, 39}, {}, 0},
        {"one leg", {39, 39}, {{39, 200}}, 161},
        {"two legs from between two centres", {50, 39}, {{195, 39}, {195, 0}}, 145 + 39},
        {"a waypoint off both axes is skipped", {39, 39}, {{100, 100}, {39, 10}}, 29},
    };
    for (const Row& r : rows) EXPECT_FLOAT_EQ(RemainingWay(r.from, r.waypoints), r.remaining) << r.what;

    // Forty walkers at four distances, enough that an unstable sort would mix equal ones.
    struct Walker {
        int id;
        float remaining;
    };
    std::vector<Walker> list;
    for (int i = 0; i < 40; ++i) list.push_back({i, static_cast<float>((i * 7) % 4) * 10});
    SortByRemainingWay(list, [](const Walker& w) { return w.remaining; });
    for (size_t i = 1; i < list.size(); ++i) {
        ASSERT_LE(list[i - 1].remaining, list[i].remaining) << "nearest the end first";
        if (list[i - 1].remaining == list[i].remaining) {
            EXPECT_LT(list[i - 1].id, list[i].id) << "equals keep their spawn order";
        }
    }
}

TEST(WalkRule, ANewPathFromBetweenTwoCentres) {
    struct Row {
        const char* what;
        Vec2 at;
        PathList corners;
        std::vector<Vec2> waypoints;
    };
    const float x3 = CellCentre(3), y4 = CellCentre(4);
    const Row rows[] = {
        {"on the centre: from the next corner", {x3, y4}, {{3, 4}, {6, 4}}, {{CellCentre(6), y4}}},
        {"past the centre the way it goes: on", {x3 + 10, y4}, {{3, 4}, {6, 4}}, {{CellCentre(6), y4}}},
        {"left of the centre going left: on", {x3 - 10, y4}, {{3, 4}, {0, 4}}, {{CellCentre(0), y4}}},
        {"past the centre the other way: back first",
         {x3 + 10, y4},
         {{3, 4}, {0, 4}},
         {{x3, y4}, {CellCentre(0), y4}}},
        {"a turn: back to the centre first",
         {x3 + 10, y4},
         {{3, 4}, {3, 8}},
         {{x3, y4}, {x3, CellCentre(8)}}},
        {"below the centre going down: on", {x3, y4 - 5}, {{3, 4}, {3, 0}}, {{x3, CellCentre(0)}}},
        {"below the centre going up: back first",
         {x3, y4 - 5},
         {{3, 4}, {3, 8}, {5, 8}},
         {{x3, y4}, {x3, CellCentre(8)}, {CellCentre(5), CellCentre(8)}}},
    };
    for (const Row& r : rows) {
        std::vector<Vec2> waypoints = {{1, 1}};
        EXPECT_TRUE(WaypointsOf(r.corners, r.at, waypoints)) << r.what;
        EXPECT_EQ(waypoints, r.waypoints) << r.what;
    }
    // Fewer than two corners (no way found): the waypoints stay as they were.
    std::vector<Vec2> kept = {{CellCentre(6), y4}};
    EXPECT_FALSE(WaypointsOf({{3, 4}}, Vec2(x3, y4), kept));
    EXPECT_FALSE(WaypointsOf({}, Vec2(x3, y4), kept));
    EXPECT_EQ(kept, (std::vector<Vec2>{{CellCentre(6), y4}}));
}

// A new walker stands on the start cell's centre, unslowed, and takes the way from the start;
// without one it heads straight for the end cell's centre.
TEST(WalkRule, AWalkerSentFromTheStart) {
    struct Row {
        const char* what;
        PathList corners;
        std::vector<Vec2> waypoints;
    };
    const Row rows[] = {
        {"along the way", {{0, 4}, {3, 4}, {3, 8}}, {CellCentre(3, 4), CellCentre(3, 8)}},
        {"no way found", {}, {CellCentreOf(80)}},
    };
    for (const Row& r : rows) {
        WalkState w;
        w.position = Vec2(1, 1);
        w.slow = 0.5f, w.slowTimer = 0.3f, w.carryX = 2;
        std::vector<Vec2> waypoints = {{5, 5}};
        StartWalk(w, waypoints, 36, 80, r.corners);
        EXPECT_EQ(w.position, CellCentre(0, 4)) << r.what;
        EXPECT_EQ(w.slow, 0.0f) << r.what;
        EXPECT_EQ(w.slowTimer, 0.0f) << r.what;
        EXPECT_EQ(w.carryX, 0.0f) << r.what;
        EXPECT_EQ(waypoints, r.waypoints) << r.what;
    }
}

// A walker saved on the end cell's centre comes back a point short and arrives on the frame
// its last point takes, never at once; anywhere else it comes back where it was.
TEST(WalkRule, AWalkerPutBackFromASavedRun) {
    struct Row {
        const char* what;
        int x, y, endCell;
        Vec2 at;
        int arrivesOnFrame;  // at 50 points a second toward the end centre, 1/60 s a frame
    };
    const Row rows[] = {
        {"on the end centre", 39, 39, 0, {39, 38}, 2},
        {"on the centre of end cell 40", 351, 351, 40, {351, 350}, 2},
        {"a point below the end centre", 39, 38, 0, {39, 38}, 2},
        {"on the centre of a cell that is not the end", 117, 39, 0, {117, 39}, 94},
        {"the end centre of another end cell", 39, 39, 1, {39, 39}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Vec2 at = RestoredPosition(r.x, r.y, r.endCell);
        EXPECT_EQ(at, r.at);
        if (!r.arrivesOnFrame) continue;
        // A monster in the end cell keeps the path it was made with: the end centre alone.
        WalkState w;
        w.position = at;
        std::vector<Vec2> waypoints = {CellCentreOf(r.endCell)};
        int frame = 0;
        while (++frame <= 200 && !StepWalk(w, waypoints, 50, 1.0f / 60).arrived) {
        }
        EXPECT_EQ(frame, r.arrivesOnFrame);
    }
}

}  // namespace
