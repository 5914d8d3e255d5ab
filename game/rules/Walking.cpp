/*
 * Moves a walker along a list of waypoints, one frame at a time, and measures the way it has left.
 * StartWalk resets the state and fills the list through WaypointsOf; StepWalk then takes waypoints
 * off the front as they are reached, until the list is empty and the walker has arrived. A
 * corner's overshoot passes between frames in the state's two carries, and ApplySlow sets the slow
 * that StepWalk runs down.
 */
#include "game/rules/Walking.h"

#include <cmath>

#include "game/rules/FloatCompare.h"
#include "game/rules/Grid.h"

using ge2d::Vec2;

namespace {

// Moves p toward target by step (plus the carry of this axis); true when it reaches or
// passes it, with the overshoot left in the carry.
bool walkAxis(float& p, float target, float& step, float& carry) {
    // The carry is spent once, here: from 95 toward 100 with a step of 8, p lands on 103 and the
    // new carry is 3.
    step += carry;
    carry = 0;
    if (target > p) {
        p += step;
        if (p >= target) {
            carry = std::fabs(target - p);
            return true;
        }
    } else if (target < p) {
        p -= step;
        if (p <= target) {
            carry = std::fabs(target - p);
            return true;
        }
    }
    return false;
}

// The speed left after the slow, and the slow's clock.
float slowedSpeed(WalkState& w, float speed, float dt, bool& ended) {
    w.slowTimer += dt;
    float v = speed;
    if (w.slow > 0) {
        // Second addition of the frame: with dt 0.25 the timer reads 0.5, then 1.0, and that
        // second frame already walks at full speed.
        w.slowTimer += dt;
        if (w.slowTimer < 1.0f) {
            v = v - v * w.slow;
        } else {
            w.slow = 0;
            ended = true;
        }
    }
    return v;
}

}  // namespace

WalkStep StepWalk(WalkState& w, std::vector<Vec2>& waypoints, float speed, float dt) {
    WalkStep out;
    if (waypoints.empty()) return out;
    out.walked = true;
    float step = std::max(slowedSpeed(w, speed, dt, out.slowEnded) * dt, 0.0f);
    // A copy, since the erase below would leave a reference to the front showing the next
    // waypoint.
    const Vec2 t = waypoints.front();
    Vec2 p = w.position;
    float over = 0;
    if (isFloatEqual(t.x, p.x) && isFloatEqual(t.y, p.y)) {
        // Standing on the waypoint already: it counts as reached.
        out.reached = true;
        over = step;
    }
    if (!out.reached && isFloatEqual(t.x, p.x) && walkAxis(p.y, t.y, step, w.carryY)) {
        out.reached = true;
        over = w.carryY;
    }
    if (!out.reached && isFloatEqual(t.y, p.y)) {
        float stepX = step;
        if (walkAxis(p.x, t.x, stepX, w.carryX)) {
            out.reached = true;
            over = w.carryX;
        }
    }
    if (out.reached) {
        p = t;
        waypoints.erase(waypoints.begin());
        // The overshoot goes into the next leg, whichever axis it runs on.
        w.carryX = w.carryY = 0;
        if (!waypoints.empty()) (isFloatEqual(waypoints.front().x, t.x) ? w.carryY : w.carryX) = over;
        out.arrived = waypoints.empty();
    }
    w.position = p;
    return out;
}

bool ApplySlow(WalkState& w, float slow) {
    if (!(slow > w.slow)) return false;
    w.slow = std::min(slow, 1.0f);
    w.slowTimer = 0;
    return true;
}

float RemainingWay(const Vec2& from, const std::vector<Vec2>& waypoints) {
    Vec2 c = from;
    float sum = 0;
    for (const Vec2& w : waypoints) {
        // From (0, 0) through (0, 30) and (40, 30) the sum is 30 + 40 = 70.
        if (isFloatEqual(w.x, c.x)) {
            sum += std::fabs(c.y - w.y);
            c = w;
        } else if (isFloatEqual(w.y, c.y)) {
            sum += std::fabs(c.x - w.x);
            c = w;
        }
    }
    return sum;
}

bool WaypointsOf(const PathList& corners, const Vec2& p, std::vector<Vec2>& waypoints) {
    if (corners.size() < 2) return false;
    waypoints.clear();
    for (const Vec2& c : corners)
        waypoints.push_back(CellCentre(static_cast<int>(c.x), static_cast<int>(c.y)));
    const Vec2 f = waypoints[0], s = waypoints[1];
    bool drop = false;
    if (p == f) {
        drop = true;
    } else if (p.x == f.x) {
        // Past the first centre toward the second, keeping it would turn the walker back: with
        // centres at y 100 and 200, 130 drops the first and 80 keeps it.
        drop = (s.y > f.y && p.y > f.y) || (s.y < f.y && p.y < f.y);
    } else if (p.y == f.y) {
        drop = (s.x > f.x && p.x > f.x) || (s.x < f.x && p.x < f.x);
    }
    if (drop) waypoints.erase(waypoints.begin());
    return true;
}

void StartWalk(WalkState& w, std::vector<Vec2>& waypoints, int startCell, int endCell,
               const PathList& corners) {
    w = WalkState();
    w.position = CellCentreOf(startCell);
    // This fallback stays when WaypointsOf refuses the corners, as it returns before clearing the
    // list. The position must be set by then, because WaypointsOf compares it with the first
    // centre.
    waypoints.assign(1, CellCentreOf(endCell));
    WaypointsOf(corners, w.position, waypoints);
}

Vec2 RestoredPosition(int x, int y, int endCell) {
    Vec2 p(static_cast<float>(x), static_cast<float>(y));
    if (p == CellCentreOf(endCell)) p.y -= 1;
    return p;
}
