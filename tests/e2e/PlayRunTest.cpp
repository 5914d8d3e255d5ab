// Runs of the in-play screen through the program: level 4 won; level 4 interrupted mid-wave
// by the background, resumed paused at the next launch, continued and lost; a pause that
// leaves the stage standing still; today's daily map lost, relived twice with the advert
// double ready, then settled. The profile is read after each run.

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "e2e/ProgramRun.h"
#include "game/data/ProfileLayout.h"

namespace ge2d::test::e2e {
namespace {

constexpr auto colourNear = &colourNearIn<360>;

// The number after `key` in `line` ("..., 19 lives, ..." with key " lives" reads backwards
// from it); -1 when it is not there.
int numberBefore(const std::string& line, const std::string& key) {
    const size_t at = line.find(key);
    if (at == std::string::npos || at == 0) return -1;
    size_t begin = at;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
    return begin == at ? -1 : std::atoi(line.c_str() + begin);
}

constexpr int kStarYellow[3] = {255, 213, 74};

using PlayRun = ProgramRun;

TEST_F(PlayRun, LevelFourWonShowsItsStarsAndOpensLevelFive) {
    const std::string home = dir + "home";
    // The build plan of the bare stage's run of map 4, after the ready banner: a dragged
    // green, two tapped ones, two reds, the first break sold, three greens merged, then the
    // breaks sold until the last wave.
    std::string script = "wait 30\nscreenshot " + dir + "ready.png\nwait 140\n";
    script += "drag 120 85 " + scriptPoint(boardX(2), boardY(2) - 150) + " 20\n";
    script += "wait 2\ntap 120 85\nwait 1\n";
    script += "tap " + scriptPoint(boardX(3), boardY(2)) + "\nwait 1\n";
    script += "tap " + scriptPoint(boardX(2), boardY(1)) + "\nwait 1\n";
    script += "tap 360 85\nwait 1\n";
    script += "tap " + scriptPoint(boardX(5), boardY(7)) + "\nwait 1\n";
    script += "tap " + scriptPoint(boardX(3), boardY(7)) + "\nwait 1\n";
    const std::string start = scriptPoint(boardX(4), boardY(8));
    script += "tap " + start + "\nwait 200\nscreenshot " + dir + "walking.png\n";
    script += "tap " + scriptPoint(boardX(2), boardY(2)) + "\nwait 1\ntap " +
              scriptPoint(boardX(2), boardY(2)) + "\nwait 2\n";
    for (int i = 0; i < 12; ++i) script += "wait 300\ntap " + start + "\n";
    script += "wait 720\nscreenshot " + dir + "won.png\n";

    RunResult run = runProgram(
        kHalfSize + kSkipUnread + "--play 4 --ads ready --script " + shellQuoted(writeScript(script)), home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;
    const std::vector<std::string> ends = linesStartingWith(run.output, "GAME: run over:");
    ASSERT_EQ(ends.size(), 1u) << run.output;
    EXPECT_EQ(ends[0].rfind("GAME: run over: map 4, wave 5, ", 0), 0u) << ends[0];
    const int lives = numberBefore(ends[0], " lives"), runCoins = numberBefore(ends[0], " run coins");
    EXPECT_GE(lives, 18) << ends[0];  // three stars on map 4
    EXPECT_NE(ends[0].find(" relives, won;"), std::string::npos)
        << "a won run not said to be won: " << ends[0];

    // The ready banner over a hidden stage; the top label while the waves run; three lit stars.
    EXPECT_TRUE(colourNear(dir + "ready.png", 100, 540, 200, 64, 30));
    EXPECT_TRUE(colourNear(dir + "ready.png", 360, 300, 255, 255, 245)) << "the stage shows under the banner";
    EXPECT_TRUE(colourNear(dir + "walking.png", 240, 68, 78, 64, 114)) << "no top label";
    for (int x : {310, 410})
        EXPECT_TRUE(colourNear(dir + "won.png", x, 435, kStarYellow[0], kStarYellow[1], kStarYellow[2]));
    EXPECT_TRUE(colourNear(dir + "won.png", 360, 425, kStarYellow[0], kStarYellow[1], kStarYellow[2]));

    // Kept: three stars for level 4, level 5 open, a tenth of the run coins.
    const std::string bytes = readProfile(home);
    ASSERT_EQ(bytes.size(), 259u) << "no profile after the run";
    EXPECT_EQ(bytes[profile::kLevelStateBase + 4], 4);
    EXPECT_EQ(bytes[profile::kLevelStateBase + 5], 1);
    EXPECT_EQ(savedInt(bytes, profile::kCoins), runCoins / 10);

    // Won behind locked levels 2 and 3, as only a map asked for at start-up can be: what the
    // game saved is what the next start reads, without a word.
    ASSERT_EQ(bytes[profile::kLevelStateBase + 2], 0);
    run = runProgram("--frames 5 --play 1 --ads none", home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("is damaged"), std::string::npos) << run.output;
    EXPECT_FALSE(fileExists(home + "/data/kolva.data.bad"));
    EXPECT_EQ(readProfile(home), bytes);
    // The control: the same start over the same profile with a ticket cap no play reaches
    // reads it and says so.
    const std::string damaged = dir + "damaged";
    ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(damaged + "/data")).c_str()), 0);
    std::string cap61 = bytes;
    cap61[profile::kTicketCap] = 61;
    std::ofstream(damaged + "/data/kolva.data", std::ios::binary) << cap61;
    run = runProgram("--frames 5 --play 1 --ads none", damaged);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("is damaged (out of reach: ticket cap 61"), std::string::npos) << run.output;
}

TEST_F(PlayRun, PauseLeavesTheStageStandingStill) {
    // Paused mid-break from the top panel, five seconds in the pause menu, then continued.
    const std::string script = "wait 330\ntap 45 1212\nwait 30\nscreenshot " + dir +
                               "paused.png\nwait 300\ntap 360 85\nwait 60\nscreenshot " + dir + "again.png\n";
    RunResult run = runProgram(
        kHalfSize + kSkipUnread + "--play 4 --ads ready --script " + shellQuoted(writeScript(script)),
        dir + "home");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> paused = linesStartingWith(run.output, "GAME: paused, stage state ");
    const std::vector<std::string> again = linesStartingWith(run.output, "GAME: playing again, stage state ");
    ASSERT_EQ(paused.size(), 1u) << run.output;
    ASSERT_EQ(again.size(), 1u) << run.output;
    EXPECT_EQ(paused[0].substr(paused[0].rfind(' ')), again[0].substr(again[0].rfind(' ')));
    EXPECT_TRUE(colourNear(dir + "paused.png", 215, 545, 107, 91, 149)) << "no paused tag";
    EXPECT_FALSE(colourNear(dir + "again.png", 215, 545, 107, 91, 149)) << "still paused";
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;
}

// The test option that leaves unread frames undrawn changes nothing the game does: the same
// stage state at each pause, the same run, the same screenshots, as when every frame is drawn.
TEST_F(PlayRun, SkippedFramesLeaveTheGameAsItIs) {
    const auto script = [this](const std::string& shots) {
        std::string text =
            "wait 170\ndrag 120 85 " + scriptPoint(boardX(2), boardY(2) - 150) + " 20\nwait 2\n";
        text += "tap 120 85\nwait 1\ntap " + scriptPoint(boardX(3), boardY(2)) + "\nwait 1\n";
        text += "tap " + scriptPoint(boardX(4), boardY(8)) + "\nwait 400\nscreenshot " + shots + "a.png\n";
        for (int pause = 0; pause < 3; ++pause)
            text += "tap 45 1212\nwait 40\ntap 360 85\nwait " + std::to_string(150 + 70 * pause) + "\n";
        return text + "screenshot " + shots + "b.png\nwait 200\n";
    };
    RunResult runs[2];
    for (int skip = 0; skip < 2; ++skip) {
        const std::string shots = dir + (skip ? "skipped-" : "drawn-");
        runs[skip] = runProgram(kHalfSize + (skip ? kSkipUnread : "") + "--play 4 --ads ready --script " +
                                    shellQuoted(writeScript(script(shots))),
                                dir + "home" + std::to_string(skip));
        ASSERT_EQ(runs[skip].status, 0) << runs[skip].output;
    }
    const auto game = [](const std::string& output) {
        std::vector<std::string> lines;
        for (const char* prefix : {"GAME:", "PLAY:", "ADS:", "MISS"})
            for (const std::string& line : linesStartingWith(output, prefix)) lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(linesStartingWith(runs[1].output, "GAME: paused, stage state ").size(), 3u) << runs[1].output;
    EXPECT_EQ(game(runs[0].output), game(runs[1].output));
    for (const char* shot : {"a.png", "b.png"}) {
        const DecodedImage drawn = decodePng(dir + "drawn-" + shot);
        const DecodedImage skipped = decodePng(dir + "skipped-" + shot);
        ASSERT_TRUE(drawn.ok() && skipped.ok()) << drawn.error << skipped.error;
        EXPECT_TRUE(drawn.rgba == skipped.rgba) << shot << " differs";
    }
}

TEST_F(PlayRun, DailyRunRelivedTwiceIsSettledOnce) {
    const std::string home = dir + "home";
    // The map changes with the day, so nothing here waits for a known moment. The tap below
    // the grid lets the run begin; one green tower in the bottom left corner (free on every daily map) starts
    // the waves. Then, over and over: the pause button, the relive button, the continue button. While the run
    // goes on the pause menu takes the relive tap; once lives are out the cover takes the pause tap and the
    // relive panel the relive tap. The relive tap sits where the result panel has no button.
    std::string script =
        "wait 60\ntap 360 270\nwait 40\ndrag 120 85 " + scriptPoint(boardX(0), boardY(0) - 150) + " 20\n";
    for (int i = 0; i < 110; ++i) {
        script += "wait 150\ntap 45 1212\nwait 25\ntap 360 500\nwait 25\ntap 360 85\n";
        if (i % 10 == 9) script += "screenshot " + dir + "late" + std::to_string(i / 10) + ".png\n";
    }
    script += "screenshot " + dir + "settled.png\n";
    RunResult run = runProgram(
        kHalfSize + kSkipUnread + "--play daily --ads ready --script " + shellQuoted(writeScript(script)),
        home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "ADS: scripted advert for slot 2").size(), 2u) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "GAME: relive"),
              (std::vector<std::string>{"GAME: relive 1", "GAME: relive 2"}))
        << run.output;
    const std::vector<std::string> ends = linesStartingWith(run.output, "GAME: run over:");
    ASSERT_EQ(ends.size(), 1u) << run.output;
    EXPECT_NE(ends[0].find(" 0 lives, "), std::string::npos) << ends[0];
    EXPECT_NE(ends[0].find(" 2 relives, lost;"), std::string::npos) << ends[0];
    const int runCoins = numberBefore(ends[0], " run coins");
    ASSERT_GT(runCoins, 0) << ends[0];
    // The score goes to the leaderboard once; the profile holds it as the best, and a tenth
    // of it as coins, once.
    EXPECT_EQ(linesStartingWith(run.output, "GAMECENTER: reporting score successed").size(), 1u)
        << run.output;
    std::ifstream journal(home + "/data/gamecenter.txt");
    std::vector<std::string> scores;
    for (std::string line; std::getline(journal, line);)
        if (line.rfind("score ", 0) == 0) scores.push_back(line);
    // Dated with the local day of the run (the day before, when the run crossed midnight).
    const auto localDay = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
        return std::string(text);
    };
    const std::time_t now = std::time(nullptr);
    const std::string score = "score score " + std::to_string(runCoins) + " ";
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_TRUE(scores[0] == score + localDay(now) || scores[0] == score + localDay(now - 3600)) << scores[0];
    const std::string bytes = readProfile(home);
    ASSERT_EQ(bytes.size(), 259u) << "no profile after the run";
    EXPECT_EQ(savedInt(bytes, profile::kBestScore), runCoins);
    EXPECT_EQ(savedInt(bytes, profile::kCoins), runCoins / 10);
    EXPECT_FALSE(fileExists(home + "/data/kolva4.data")) << "a settled run was kept";
    // The daily result panel: its purple body and the pink coin offer.
    EXPECT_TRUE(colourNear(dir + "settled.png", 130, 450, 107, 91, 149));
    EXPECT_TRUE(colourNear(dir + "settled.png", 230, 680, 217, 74, 140));
}

TEST_F(PlayRun, LevelRunResumesPausedAfterTheBackgroundAndEndsWithItsResult) {
    const std::string home = dir + "home";
    const std::string snapshot = home + "/data/kolva4.data";
    // A green tower from the menu onto cell (0, 3), then well into the first wave; the end
    // of the script sends the program to the background and ends it.
    RunResult first = runProgram(kHalfSize + kSkipUnread + "--play 4 --ads ready --script " +
                                     shellQuoted(writeScript("wait 170\n"
                                                             "drag 120 85 48 446 10\n"
                                                             "wait 1500\n"
                                                             "screenshot " +
                                                             dir + "midwave.png\n")),
                                 home);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(linesStartingWith(first.output, "MISSES: 0").size(), 1u) << first.output;
    ASSERT_TRUE(fileExists(snapshot)) << "the background kept no run:\n" << first.output;

    // Relaunched: the saved run opens in the pause menu; the continue button lets it go on
    // until the lives run out.
    RunResult second = runProgram(kHalfSize + kSkipUnread + "--play 4 --ads ready --script " +
                                      shellQuoted(writeScript("wait 40\n"
                                                              "screenshot " +
                                                              dir +
                                                              "resumed.png\n"
                                                              "tap 360 85\n"
                                                              "wait 40\n"
                                                              "screenshot " +
                                                              dir +
                                                              "playing.png\n"
                                                              "wait 4200\n"
                                                              "screenshot " +
                                                              dir + "lost.png\n")),
                                  home);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(linesStartingWith(second.output, "PLAY: resuming the saved run of map 4").size(), 1u)
        << second.output;
    EXPECT_EQ(linesStartingWith(second.output, "MISSES: 0").size(), 1u) << second.output;
    // Paused: the orange continue button and the purple "paused" tag.
    EXPECT_TRUE(colourNear(dir + "resumed.png", 310, 1195, 246, 166, 35));
    EXPECT_TRUE(colourNear(dir + "resumed.png", 215, 545, 107, 91, 149));
    // Playing again: the tag has faded, the menu has slid away.
    EXPECT_FALSE(colourNear(dir + "playing.png", 215, 545, 107, 91, 149));
    EXPECT_FALSE(colourNear(dir + "playing.png", 310, 1195, 246, 166, 35));
    // Lost: the failed panel, and no run left to resume.
    EXPECT_TRUE(colourNear(dir + "lost.png", 200, 600, 107, 91, 149));
    EXPECT_FALSE(fileExists(snapshot)) << "a settled run was kept";
}

}  // namespace
}  // namespace ge2d::test::e2e
