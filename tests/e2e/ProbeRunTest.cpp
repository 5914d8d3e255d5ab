// Runs the program headless on the input probe and checks what arrived where.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

using namespace ge2d::test::e2e;

using ProbeRun = ProgramRun;
using HostRun = ProgramRun;

// The script speaks in design points and the probe reports design points, so the numbers sent must
// come back unchanged although the window is smaller than the design area.
TEST_F(ProbeRun, TapAndDragArriveAtDesignPointsAndTheScreenshotShowsTheScene) {
    std::string shot = dir + "probe.png";
    std::string script = writeScript(
        "wait 2\n"
        "tap 100 200\n"
        "wait 1\n"
        "drag 360 640 420 700 3\n"
        "wait 1\n"
        "key back\n"
        "screenshot " +
        shot + "\n");
    // 540x960 pixels: the design area 720x1280 at three quarters, so pixels and design
    // points differ and the mapping is exercised.
    RunResult run = runProgram("--scene probe --size 540x960 --script " + script, dir + "home");
    ASSERT_EQ(run.status, 0) << run.output;
    // The drag's 3 steps split (60, 60) into moves of (20, 20): 380 660, 400 680, 420 700. The
    // last move already lands on the end point, and the release repeats it.
    std::vector<std::string> expected = {
        "PROBE: touch began 100.00 200.00",
        "PROBE: touch ended 100.00 200.00",
        "PROBE: touch began 360.00 640.00",
        "PROBE: touch moved 380.00 660.00",
        "PROBE: touch moved 400.00 680.00",
        "PROBE: touch moved 420.00 700.00",
        "PROBE: touch ended 420.00 700.00",
        "PROBE: key 6 pressed",
        "PROBE: key 6 released",
    };
    // Whole lists are compared, so a missing, extra or reordered event fails too.
    EXPECT_EQ(linesStartingWith(run.output, "PROBE:"), expected) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "screenshot:"), std::vector<std::string>{"screenshot: " + shot});
    // The end of the script quits through the background.
    EXPECT_EQ(linesStartingWith(run.output, "APP:"), std::vector<std::string>{"APP: background"});

    uint8_t px[4];
    int w = 0, h = 0;
    // pixelOf takes image pixels, not design points: (270, 480) is the middle of 540x960, design
    // point (360, 640). It fills px only when it succeeds, hence the ASSERT before px is read.
    ASSERT_TRUE(pixelOf(shot, 270, 480, px, &w, &h));
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(px[0], 40);
    EXPECT_EQ(px[1], 120);
    EXPECT_EQ(px[2], 200);
    EXPECT_EQ(px[3], 255);
}

TEST_F(ProbeRun, ABadScriptLineStopsTheRunBeforeItStarts) {
    std::string script = writeScript("wait 1\ntap 10\n");
    RunResult run = runProgram("--scene probe --script " + script, dir + "home");
    EXPECT_EQ(run.status, 2) << "a refused script is a usage error";
    EXPECT_NE(run.output.find("kolva: --script: \"" + script + "\" line 2: tap takes 2 arguments, got 1"),
              std::string::npos)
        << run.output;
    // No probe or lifecycle line may appear: the refusal has to come before the scene runs.
    EXPECT_TRUE(linesStartingWith(run.output, "PROBE:").empty());
    EXPECT_TRUE(linesStartingWith(run.output, "APP:").empty());
}

TEST_F(HostRun, WithoutAScriptDrawsFramesAndPrintsTheScreenshot) {
    std::string shot = dir + "host.png";
    RunResult run = runProgram("--scene host --frames 3 --screenshot " + shot, dir + "home");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "screenshot:"), std::vector<std::string>{"screenshot: " + shot});
    uint8_t px[4];
    int w = 0, h = 0;
    ASSERT_TRUE(pixelOf(shot, 0, 0, px, &w, &h));
    // No --size is given, so the image has the full 720x1280 of the design area.
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 1280);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 245);
}

TEST_F(HostRun, UnknownOptionsAndBadValuesAreRefused) {
    // runProgram puts only a shell redirection after the arguments, so a trailing "--frames"
    // really has no value.
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--fly", "kolva: unknown option \"--fly\" (see --help)"},
        {"--size 12",
         "kolva: --size needs WIDTHxHEIGHT in whole pixels (such as 720x1280), got \"12\" (see --help)"},
        {"--frames", "kolva: --frames needs a value (N) (see --help)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult run = runProgram(c.args, dir + "home");
        // A program ended by a signal gives -1 here, so a crash can't pass for a refusal.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

}  // namespace
