// Plays map 4 on the bare stage screen from an input script: a dragged tower, two tapped
// ones, a refusal on a wall, two red towers, the first break skipped, three greens merged,
// then the breaks skipped until the run ends. Screenshots are probed for a tower on its cell,
// the refusal mark, a monster on the way and a path mark; the end must be logged once and
// no resource may be missed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

using namespace ge2d::test::e2e;
using ge2d::test::DecodedImage;

constexpr int kScreenHeight = 1280;
struct Probe {
    float x, y;  // design points, y up
    Colour expected;
    int tolerance;
    const char* what;
};

void expectProbes(const std::string& shot, const std::vector<Probe>& probes) {
    const DecodedImage screen = ge2d::test::decodePng(shot);
    ASSERT_TRUE(screen.ok()) << shot << ": " << screen.error;
    ASSERT_EQ(screen.height, kScreenHeight);
    for (const Probe& p : probes) {
        EXPECT_TRUE(pixelNear(screen, static_cast<int>(p.x), kScreenHeight - 1 - static_cast<int>(p.y),
                              p.expected, p.tolerance))
            << shot << ", " << p.what << " at " << p.x << "," << p.y;
    }
}

const Colour kTile{231, 225, 208};
const Colour kBackground{255, 255, 245};

using StageRun = ProgramRun;

TEST_F(StageRun, Map4PlaysFromBuildsToTheEnd) {
    // Map 4: start on (4, 8), the end on (4, 0), walls on (3..5, 4..5). The menu offers green
    // (kind 2) at x 120 and red (kind 3) at x 360; the preview rides 150 points above a
    // dragging finger.
    const float menuY = 85;
    const std::string refusal = dir + "refusal.png", walking = dir + "walking.png";
    std::string script = "wait 10\n";
    script += "drag 120 " + std::to_string(static_cast<int>(menuY)) + " " +
              scriptPoint(boardX(2), boardY(2) - 150) + " 20\n";
    script += "wait 2\ntap 120 85\nwait 1\n";
    script += "tap " + scriptPoint(boardX(3), boardY(2)) + "\nwait 1\n";
    script += "tap " + scriptPoint(boardX(2), boardY(1)) + "\nwait 1\n";
    script += "tap " + scriptPoint(boardX(3), boardY(4)) + "\nwait 1\n";  // a wall: refused
    script += "screenshot " + refusal + "\nwait 1\n";
    script += "tap 360 85\nwait 1\n";
    script += "tap " + scriptPoint(boardX(5), boardY(7)) + "\nwait 1\n";
    script += "tap " + scriptPoint(boardX(3), boardY(7)) + "\nwait 1\n";
    const std::string start = scriptPoint(boardX(4), boardY(8));
    script += "tap " + start + "\nwait 200\n";  // sells the first break
    script += "screenshot " + walking + "\n";
    // The L of three greens: the first tap picks the group, the second merges it on its cell.
    script += "tap " + scriptPoint(boardX(2), boardY(2)) + "\nwait 1\n";
    script += "tap " + scriptPoint(boardX(2), boardY(2)) + "\nwait 2\n";
    for (int i = 0; i < 12; ++i) script += "wait 300\ntap " + start + "\n";
    const std::string end = dir + "end.png";
    script += "wait 1200\nscreenshot " + end + "\n";

    RunResult run = runProgram(kSkipUnread + "--stage 4 --script " + writeScript(script), dir + "home");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "STAGE: map"),
              std::vector<std::string>{"STAGE: map 4, 5 waves, 20 lives"})
        << run.output;
    const std::vector<std::string> ends = linesStartingWith(run.output, "STAGE: run over");
    ASSERT_EQ(ends.size(), 1u) << run.output;
    EXPECT_EQ(ends[0].rfind("STAGE: run over: map 4, wave 5 of 5, ", 0), 0u) << ends[0];
    EXPECT_NE(ends[0].find(", won"), std::string::npos) << ends[0];
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;

    expectProbes(refusal,
                 {
                     {boardX(2), boardY(2), {76, 185, 68}, 8, "the dragged green tower"},
                     {boardX(3), boardY(2), {76, 185, 68}, 8, "a tapped green tower"},
                     {boardX(3) - 32, boardY(4) - 24, {241, 154, 140}, 8, "the refusal mark on the wall"},
                     {boardX(5), boardY(2), kTile, 2, "an empty cell"},
                 });
    expectProbes(walking, {
                              {boardX(4), boardY(7) - 8, {102, 50, 10}, 24, "a monster on the way"},
                              {boardX(5), boardY(7), {110, 26, 21}, 8, "a red tower"},
                              {boardX(4), boardY(3), {235, 208, 157}, 12, "a path mark"},
                              {boardX(3), boardY(4), kBackground, 2, "the wall, its refusal mark gone"},
                          });
    expectProbes(end, {
                          {boardX(2), boardY(2), {76, 185, 68}, 8, "the merged tower on the tapped cell"},
                          {boardX(3), boardY(2), kTile, 2, "a merged-away tower's cell, free again"},
                          {boardX(2), boardY(1), kTile, 2, "the other merged-away cell"},
                      });
}

}  // namespace
