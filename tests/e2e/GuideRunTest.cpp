// The guided first maps played through the program: each follows its guide's steps with
// real taps, then builds a defence and wins. The guide's log lines give its steps; the
// profile shows the next level opened; screenshots show the guide's finger and texts.
// One suite per map, so ctest can run the maps side by side.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e/ProgramRun.h"
#include "game/data/ProfileLayout.h"

namespace ge2d::test::e2e {
namespace {

// The centre of a cell (column + row * 9) of the stage's grid, in design points.
int cellX(int cell) {
    return boardX(cell % 9);
}
int cellY(int cell) {
    return boardY(cell / 9);
}
// The tower menu's build buttons, by kind.
int kindX(int kind) {
    return kind == 2 ? 120 : kind == 3 ? 360 : 600;
}
constexpr int kMenuY = 85;

class Script {
public:
    Script& wait(int frames) { return line("wait " + std::to_string(frames)); }
    Script& tap(int x, int y) { return line("tap " + std::to_string(x) + " " + std::to_string(y)).wait(2); }
    Script& cell(int c) { return tap(cellX(c), cellY(c)); }
    Script& cells(std::initializer_list<int> list) {
        for (int c : list) cell(c);
        return *this;
    }
    Script& pick(int kind) { return tap(kindX(kind), kMenuY); }
    // A long press opens the tower's panel; its remove button sits at the cell's upper right
    // corner (inward at the right and top edges).
    Script& remove(int c) {
        const std::string at = std::to_string(cellX(c)) + " " + std::to_string(cellY(c));
        line("down " + at).wait(45).line("up " + at).wait(5);
        const int dx = c % 9 == 8 ? -39 : 39, dy = c / 9 == 8 ? -39 : 39;
        return tap(cellX(c) + dx, cellY(c) + dy).wait(25);
    }
    Script& shot(const std::string& path) { return line("screenshot " + path); }
    // Taps the entrance every second: each tap in a break calls the next wave at once.
    Script& callWaves(int entrance, int times) {
        for (int i = 0; i < times; ++i) cell(entrance).wait(58);
        return *this;
    }
    const std::string& text() const { return _text; }

private:
    Script& line(const std::string& s) {
        _text += s + "\n";
        return *this;
    }
    std::string _text;
};

// A screenshot, read whole. The runs draw at half size (most of a headless frame goes to
// the software rasteriser); boxes are given in the 720 x 1280 design area, origin bottom
// left, and counts are scaled back to it.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool load(const std::string& path) {
        DecodedImage image = decodePng(path);
        width = image.width;
        height = image.height;
        rgba = std::move(image.rgba);
        return image.ok();
    }
    // Pixels in the box for which `match` holds.
    template <typename Match>
    int count(int x0, int y0, int x1, int y1, Match match) const {
        if (rgba.empty()) return 0;
        int n = 0;
        for (int y = y0 * height / 1280; y < y1 * height / 1280; ++y) {
            for (int x = x0 * width / 720; x < x1 * width / 720; ++x) {
                n += match(&rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4]);
            }
        }
        return n * (720 / width) * (1280 / height);
    }
};

std::vector<int> guideSteps(const std::string& output, int map) {
    std::vector<int> steps;
    const std::string prefix = "GUIDE: map " + std::to_string(map) + " step ";
    for (const std::string& line : linesStartingWith(output, prefix))
        steps.push_back(std::atoi(line.c_str() + prefix.size()));
    return steps;
}

class GuideRun : public ProgramRun {
protected:
    // Plays the map with the script; checks the guide's steps, a clean run, and a win that
    // opened the next level.
    // `tier` above 0 starts from a profile whose towers of every kind were raised that many
    // tiers in the upgrade screen (they are built at level tier + 1).
    std::string play(int map, const Script& script, const std::vector<int>& steps, int tier = 0) {
        const std::string home = dir + "home";
        if (tier > 0) {
            std::string bytes(259, '\0');
            bytes[profile::kLevelStateBase + 1] = 1;
            bytes[profile::kTickets] = bytes[profile::kTicketCap] = 5;
            for (int kind = 1; kind <= 3; ++kind) {
                bytes[profile::kTowerTierBase + kind] = static_cast<char>(tier);
                bytes[profile::kUpgradeStepBase + kind] = static_cast<char>(tier * 10);
            }
            EXPECT_EQ(std::system(("mkdir -p " + shellQuoted(home + "/data")).c_str()), 0);
            std::ofstream(home + "/data/kolva.data", std::ios::binary) << bytes;
        }
        RunResult run = runProgram(kHalfSize + kSkipUnread + "--play " + std::to_string(map) +
                                       " --ads none --script " + shellQuoted(writeScript(script.text())),
                                   home);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("is damaged"), std::string::npos) << run.output;
        EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"})
            << run.output;
        EXPECT_EQ(linesStartingWith(run.output, "GUIDE: map " + std::to_string(map) + " starts").size(), 1u)
            << run.output;
        EXPECT_EQ(guideSteps(run.output, map), steps) << run.output;
        const std::vector<std::string> ends = linesStartingWith(run.output, "GAME: run over:");
        EXPECT_EQ(ends.size(), 1u) << run.output;
        const std::string bytes = readProfile(home);
        EXPECT_EQ(bytes.size(), 259u) << "no profile after the run";
        if (bytes.size() == 259u) {
            EXPECT_GE(bytes[profile::kLevelStateBase + map + 1], 1)
                << "the run did not open the next level:\n"
                << run.output;
        }
        return run.output;
    }

    Shot shot(const std::string& name) {
        Shot s;
        EXPECT_TRUE(s.load(dir + name)) << "no screenshot " << dir + name;
        EXPECT_EQ(s.width * 2, 720) << name;
        return s;
    }

    // Grey text pixels (110, 110, 110) across the screen between two heights: the guide's
    // instruction text when it is up, in the band between the grid and the top bar or below
    // the grid (a fading text is lighter and does not count).
    static int greyText(const Shot& s, int y0, int y1) {
        return s.count(20, y0, 700, y1, [](const uint8_t* p) {
            return colourWithin(p, {110, 110, 110}, 12);
        });
    }
    // The finger's warm skin (red over green over blue by 15 to 50 each), which neither the
    // tiles, the ground nor the green towers have; the finger fades between taps.
    static int skin(const Shot& s, int x0, int y0, int x1, int y1) {
        return s.count(x0, y0, x1, y1, [](const uint8_t* p) {
            const int rg = p[0] - p[1], gb = p[1] - p[2];
            return p[0] >= 200 && rg >= 15 && rg <= 50 && gb >= 15 && gb <= 50;
        });
    }
};

using GuideRunFirstMap = GuideRun;
using GuideRunSecondMap = GuideRun;
using GuideRunRedMap = GuideRun;
using GuideRunBlueMap = GuideRun;
using GuideRunCallMap = GuideRun;
using GuideRunStockMap = GuideRun;

TEST_F(GuideRunFirstMap, BuildsMergesReadsTheWaveTextsAndWins) {
    Script s;
    // The finger taps once every 1.5 s from the guide's start (frame 156), shown for about
    // the first half second of each tap: the shots of it are taken early in a tap.
    s.wait(172)
        .shot(dir + "start.png")
        .wait(18)
        .shot(dir + "text.png")
        .pick(2)
        .wait(67)
        .shot(dir + "finger38.png");
    // 38 and 29 join 47 into a level 2 on 38; it joins 39 and 40 into a level 3 on 40.
    s.cells({38, 29, 38, 38, 40, 40}).wait(45).cell(21);  // the ready tap lets the waves run
    s.cells({37, 38, 39, 55, 56, 57, 36, 54, 41, 59});
    s.cell(45).wait(75).shot(dir + "guide57.png").wait(10).cell(22).wait(45).shot(dir + "guide58.png");
    s.cell(22).wait(30).shot(dir + "playing.png");
    s.callWaves(45, 22).wait(240).shot(dir + "won.png");
    const std::string out = play(1, s, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(linesStartingWith(out, "GUIDE: map 1 holds the run").size(), 1u);
    EXPECT_EQ(linesStartingWith(out, "GUIDE: map 1 lets the run go").size(), 1u);

    // At the start the finger points at the green build button and the first text is up;
    // once green is picked the finger sits below cell 38 (design 229, 594 at rest).
    const Shot start = shot("start.png"), finger = shot("finger38.png");
    EXPECT_GT(skin(start, 100, 0, 200, 130), 300) << "no finger on the green button";
    EXPECT_EQ(skin(start, 180, 520, 280, 700), 0);
    EXPECT_GT(skin(finger, 180, 520, 280, 700), 300) << "no finger on cell 38";
    EXPECT_GT(greyText(shot("text.png"), 1030, 1140), 300) << "no first text";
    // "guide_57" while the run is held at the second monster, "guide_58" after the first
    // tap, then the text fades as the run goes on.
    const Shot at57 = shot("guide57.png"), at58 = shot("guide58.png"), playing = shot("playing.png");
    EXPECT_GT(greyText(at57, 1030, 1140), 300) << "no text at the second monster";
    EXPECT_GT(greyText(at58, 1030, 1140), 300);
    EXPECT_LT(greyText(playing, 1030, 1140), greyText(at57, 1030, 1140) / 4) << "the text stayed";
}

TEST_F(GuideRunSecondMap, RemovesThreeTowersThenWins) {
    Script s;
    s.wait(185).shot(dir + "start.png");
    s.remove(46).remove(38).shot(dir + "removing.png").remove(48).wait(30).shot(dir + "removed.png");
    s.cell(20);  // the tap after the last text ends the lesson
    s.pick(2).cells({73, 64, 65, 74, 56, 47, 55});
    s.callWaves(72, 22).wait(240).shot(dir + "won.png");
    play(2, s, {1, 2, 3, 4, 5});
    const Shot start = shot("start.png"), removed = shot("removed.png");
    // The finger under the tower on 46 (design 126 + 25, 752 - 80), then the last text.
    EXPECT_GT(skin(start, 100, 620, 200, 760), 300) << "no finger on cell 46";
    EXPECT_GT(greyText(removed, 1030, 1140), 300) << "no last text";
}

TEST_F(GuideRunRedMap, OffersRedFirstExplainsSplashAndWins) {
    Script s;
    s.wait(175).shot(dir + "start.png").pick(2).pick(3);
    s.cells({75, 64, 56, 58}).pick(2).cells({46, 66, 57, 48, 67});
    s.cell(72).wait(110).shot(dir + "held.png").wait(20).cell(30).wait(10);
    s.callWaves(72, 30).wait(300).shot(dir + "won.png");
    play(3, s, {1, 2, 3});
    const Shot start = shot("start.png"), held = shot("held.png");
    EXPECT_GT(skin(start, 340, 0, 440, 130), 300) << "no finger on the red button";
    EXPECT_GT(greyText(held, 1030, 1140), 300) << "no text at the second monster";
}

TEST_F(GuideRunBlueMap, OffersBlueFirstExplainsSlowingAndWins) {
    Script s;
    s.wait(175).shot(dir + "start.png").pick(2).pick(3).pick(1);
    // Level 3 towers (bought tiers): blue at the entrance, green along row 5, which the
    // monsters walk.
    s.cells({55}).pick(2).cells({57, 59, 39, 41, 61, 43});
    s.cell(54).wait(150).shot(dir + "held.png").cell(30).wait(10);
    s.callWaves(54, 30).wait(300).shot(dir + "won.png");
    play(5, s, {1, 2, 3}, 2);
    const Shot start = shot("start.png"), held = shot("held.png");
    EXPECT_GT(skin(start, 580, 0, 680, 130), 300) << "no finger on the blue button";
    EXPECT_GT(greyText(held, 1030, 1140), 300) << "no text at the second monster";
}

TEST_F(GuideRunCallMap, HoldsTheRunUntilTheEntranceIsTappedAndWins) {
    Script s;
    s.wait(185).pick(2).cell(64).wait(30).shot(dir + "held.png").cell(20);
    s.cell(65).wait(30).shot(dir + "going.png");  // lifts the hold and calls the first wave
    // Level 3 greens (bought tiers) along a corridor down the middle column.
    s.cells({75, 77, 56, 60, 47, 51, 39, 41});
    s.callWaves(65, 40).wait(300).shot(dir + "won.png");
    play(6, s, {1, 2, 3}, 2);
    const Shot held = shot("held.png"), going = shot("going.png");
    // The finger below the entrance (design 204 + 25, 908 - 80) while the run is held.
    EXPECT_GT(skin(held, 180, 760, 280, 900), 300) << "no finger on the entrance";
    EXPECT_GT(greyText(held, 1030, 1140), 300) << "no text while held";
    EXPECT_LT(skin(going, 180, 760, 280, 900), 60) << "the finger stayed";
}

TEST_F(GuideRunStockMap, PointsAtTheStockAndTheBonusTileThenWins) {
    Script s;
    s.wait(185).shot(dir + "start.png").pick(2).wait(30).shot(dir + "picked.png");
    // Level 3 towers (bought tiers) beside column 8 and row 1, which the monsters walk.
    s.cells({65, 70, 61, 52, 43, 19, 21, 23}).pick(3).cells({34, 24}).pick(1).cells({69, 60});
    s.callWaves(71, 40).wait(300).shot(dir + "won.png");
    play(8, s, {1, 2}, 2);
    const Shot start = shot("start.png"), picked = shot("picked.png");
    EXPECT_GT(greyText(start, 230, 310), 300) << "no first text below the grid";
    EXPECT_GT(greyText(picked, 1030, 1140), 300) << "no text once a kind is picked";
}

}  // namespace
}  // namespace ge2d::test::e2e
