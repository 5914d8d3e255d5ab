// Breaks, waves and the end of a run on their own, without a stage: the spawner's timing
// after every break length the shipped maps use, a relive's extra seconds and their return,
// a run saved in a wave or a break and restored, the last-wave tip, the end tests and the
// order of a frame of play.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/rules/PlayFrame.h"
#include "game/rules/Waves.h"
#include "game/data/ShippedData.h"

namespace {

using ge2d::test::shippedBreakLengths;

constexpr float kDt = 1.0f / 60;

WaveConfig wave(int count, float interval) {
    WaveConfig w;
    w.count = count;
    w.spawnInterval = interval;
    return w;
}

// A run of the spawner alone: the clock, the run's wave index as GameData keeps it, and the
// frames at which things happened.
struct SpawnerRun {
    WaveClock clock;
    WaveProgress progress;
    std::vector<WaveConfig> waves;
    int frame = 0;
    std::vector<int> waveBegins, spawns, waveEnds, tips;
    std::vector<float> breaks;  // the countdown each break began with

    void step() {
        ++frame;
        const SpawnerAnswer a = StepSpawner(clock, kDt, progress, waves);
        if (a.waveBegins) waveBegins.push_back(frame);
        if (a.spawn) spawns.push_back(frame);
        if (a.waveEnds) waveEnds.push_back(frame), breaks.push_back(clock.breakCountdown);
        if (a.lastWaveTip) tips.push_back(progress.waveIndex);
    }
    // Steps until `done` holds (at most ten minutes of play).
    template <class Done>
    void until(Done done) {
        for (int i = 0; i < 60 * 600 && !done(); ++i) step();
    }
};

SpawnerRun startedRun(int breakSeconds, const std::vector<WaveConfig>& waves, bool level = true) {
    SpawnerRun run;
    run.clock.breakSeconds = breakSeconds;
    run.clock.breakCountdown = static_cast<float>(breakSeconds);
    run.clock.started = true;
    run.waves = waves;
    run.progress.waveCount = static_cast<int>(waves.size());
    run.progress.levelMap = level;
    return run;
}

// After every shipped break: the first wave begins when the break has run out, sends its
// five monsters 1.5 s apart from the next frame on, and the next break begins with the last;
// the second wave, after that break, keeps the same beat.
// A relive during a wave adds 30 s to the break after it and to no later one; during a
// break it adds them to that break at once.
TEST(WaveRule, WavesAndBreaksAfterEveryShippedBreakLength) {
    const std::set<int> lengths = shippedBreakLengths();
    ASSERT_FALSE(lengths.empty());
    const std::vector<WaveConfig> waves(4, wave(5, 1.5f));
    for (int seconds : lengths) {
        SCOPED_TRACE("a break of " + std::to_string(seconds) + " s");
        const float b = static_cast<float>(seconds);
        {
            SpawnerRun run = startedRun(seconds, waves);
            run.until([&] { return run.waveEnds.size() == 1; });
            ASSERT_EQ(run.waveBegins, (std::vector<int>{60 * seconds}));
            const int w = run.waveBegins[0];
            EXPECT_EQ(run.spawns, (std::vector<int>{w + 1, w + 91, w + 181, w + 271, w + 361}));
            EXPECT_EQ(run.waveEnds.back(), run.spawns.back());
            EXPECT_EQ(run.breaks.back(), b);
            EXPECT_FALSE(run.clock.running);
            EXPECT_EQ(run.progress.waveIndex, 1);
            // The next wave after exactly one more break.
            run.until([&] { return run.waveBegins.size() == 2; });
            EXPECT_EQ(run.waveBegins[1] - run.waveEnds[0], 60 * seconds);
            // Its monsters come on the same beat as the first wave's, from the next frame on.
            run.until([&] { return run.waveEnds.size() == 2; });
            const int w2 = run.waveBegins[1];
            EXPECT_EQ(std::vector<int>(run.spawns.begin() + 5, run.spawns.end()),
                      (std::vector<int>{w2 + 1, w2 + 91, w2 + 181, w2 + 271, w2 + 361}));
        }
        {
            SpawnerRun run = startedRun(seconds, waves);
            run.until([&] { return run.spawns.size() == 7; });  // in the second wave
            ASSERT_TRUE(run.clock.running);
            ReliveBreak(run.clock);
            run.until([&] { return run.waveEnds.size() == 4; });
            EXPECT_EQ(run.breaks, (std::vector<float>{b, b + 30, b, b}));
            EXPECT_EQ(run.clock.extraBreakSeconds, 0);
        }
        {
            SpawnerRun run = startedRun(seconds, waves);
            run.until([&] { return run.waveEnds.size() == 1; });
            ReliveBreak(run.clock);
            EXPECT_EQ(run.clock.breakCountdown, b + 30);
            run.until([&] { return run.waveEnds.size() == 3; });
            // Counting down from 40 s and more in float steps of 1/60 may take a frame longer.
            EXPECT_NEAR(run.waveBegins[1] - run.waveEnds[0], 60 * (seconds + 30), 1);
            EXPECT_EQ(run.breaks, (std::vector<float>{b, b, b}));
        }
    }
}

// A snapshot keeps the countdown in whole seconds rounded up and the count sent; back from
// it a wave goes on with the monsters it had left (the next at the first frame), a break
// with its rounded countdown, and the wave number is the same.
TEST(WaveRule, ARunSavedInAWaveOrABreakComesBackThroughTheSnapshotsFields) {
    const std::set<int> lengths = shippedBreakLengths();
    ASSERT_FALSE(lengths.empty());
    const std::vector<WaveConfig> waves = {wave(6, 1.5f), wave(6, 1.5f)};
    for (int seconds : lengths) {
        struct Case {
            const char* what;
            int spawnedWhenSaved;  // -1: saved in the first break, 5.5 s in
        };
        for (const Case& c : {Case{"in a wave", 2}, Case{"in a break", -1}}) {
            SCOPED_TRACE(std::string(c.what) + " after a break of " + std::to_string(seconds) + " s");
            SpawnerRun run = startedRun(seconds, waves);
            if (c.spawnedWhenSaved < 0) {
                for (int i = 0; i < 330; ++i) run.step();
            } else {
                run.until([&] { return static_cast<int>(run.spawns.size()) == c.spawnedWhenSaved; });
            }
            const int countdown = SavedCountdown(run.clock), spawned = run.clock.spawned;

            SpawnerRun back = startedRun(seconds, waves);
            back.clock.started = false;
            back.progress.waveIndex = run.progress.waveIndex;
            RestoreClock(back.clock, countdown, spawned, WaveOf(waves, back.progress.waveIndex));
            EXPECT_TRUE(back.clock.started);
            EXPECT_EQ(back.clock.running, run.clock.running);
            EXPECT_EQ(back.clock.spawned, spawned);
            if (c.spawnedWhenSaved < 0) {
                EXPECT_EQ(back.clock.breakCountdown, static_cast<float>(seconds - 5));
                back.until([&] { return !back.waveBegins.empty(); });
                EXPECT_EQ(back.waveBegins[0], 60 * (seconds - 5));
                continue;
            }
            back.until([&] { return !back.waveEnds.empty(); });
            const int w = 0;
            EXPECT_EQ(back.spawns, (std::vector<int>{w + 1, w + 91, w + 181, w + 271}));
            EXPECT_EQ(back.progress.waveIndex, 1) << "the wave was cut short";
            EXPECT_EQ(back.breaks, (std::vector<float>{static_cast<float>(seconds)}));
        }
    }
}

TEST(WaveRule, CountdownsRestoredBelowOneRunAWaveOnlyWithMonstersLeft) {
    const std::vector<WaveConfig> waves = {wave(5, 1.5f), wave(5, 1.5f)};
    struct Row {
        const char* what;
        int waveIndex, countdown, spawned;
        bool running;
    };
    const Row rows[] = {
        {"a wave with two left", 1, 0, 3, true},
        {"a wave that had sent all: a break that ends now", 1, 0, 5, false},
        {"a break of 2 s", 1, 2, 5, false},
        {"before the first wave", 0, 0, 0, false},
    };
    for (const Row& r : rows) {
        WaveClock clock;
        clock.breakSeconds = 10;
        RestoreClock(clock, r.countdown, r.spawned, r.waveIndex >= 1 ? WaveOf(waves, r.waveIndex) : nullptr);
        EXPECT_EQ(clock.running, r.running) << r.what;
        EXPECT_TRUE(clock.started) << r.what;
        // Whatever it was, the spawner goes on: no wave sends more than its count.
        SpawnerRun run;
        run.clock = clock;
        run.waves = waves;
        run.progress = {r.waveIndex, 2, true};
        run.until([&] { return run.progress.waveIndex == 2 && !run.clock.running; });
        EXPECT_LE(run.clock.spawned, 5) << r.what;
        EXPECT_EQ(run.progress.waveIndex, 2) << r.what;
    }
}

TEST(WaveRule, WhenTheSpawnerHoldsAndWhatItRepeats) {
    {
        SCOPED_TRACE("before the first tower");
        SpawnerRun run = startedRun(10, {wave(5, 1.5f)});
        run.clock.started = false;
        for (int i = 0; i < 60 * 30; ++i) run.step();
        EXPECT_TRUE(run.waveBegins.empty());
        EXPECT_EQ(run.clock.breakCountdown, 10.0f);
    }
    {
        SCOPED_TRACE("a level after its last wave");
        SpawnerRun run = startedRun(10, {wave(2, 1.5f), wave(2, 1.5f)});
        run.until([&] { return run.waveEnds.size() == 2; });
        const float countdown = run.clock.breakCountdown;
        for (int i = 0; i < 60 * 30; ++i) run.step();
        EXPECT_EQ(run.waveBegins.size(), 2u);
        EXPECT_EQ(run.clock.breakCountdown, countdown);  // its label stands still
        EXPECT_EQ(run.tips, (std::vector<int>{1}));      // after the wave before the last
    }
    {
        SCOPED_TRACE("a daily map repeats its last wave and shows no tip");
        SpawnerRun run = startedRun(10, {wave(2, 1.5f), wave(3, 1.5f)}, false);
        run.until([&] { return run.waveEnds.size() == 4; });
        EXPECT_EQ(run.spawns.size(), 2u + 3 + 3 + 3);
        EXPECT_TRUE(run.tips.empty());
        EXPECT_EQ(WaveOf(run.waves, 9), &run.waves[1]);
        EXPECT_EQ(WaveOf(run.waves, 1), &run.waves[0]);
        EXPECT_EQ(WaveOf({}, 1), nullptr);
    }
    {
        SCOPED_TRACE("a spawn interval of 0 sends one a frame");
        SpawnerRun run = startedRun(1, {wave(4, 0)});
        run.until([&] { return run.waveEnds.size() == 1; });
        EXPECT_EQ(run.spawns, (std::vector<int>{61, 62, 63, 64}));
    }
    {
        SCOPED_TRACE("a wave of no monsters still ends, after one");
        SpawnerRun run = startedRun(1, {wave(0, 1.5f), wave(2, 1.5f)});
        run.until([&] { return run.waveEnds.size() == 1; });
        EXPECT_EQ(run.spawns.size(), 1u);
    }
}

TEST(WaveRule, SkippingABreakAndTheLabelOfOne) {
    WaveClock clock;
    clock.breakCountdown = 7.2f;
    EXPECT_EQ(SkipBreak(clock), 80);  // 8 whole seconds, shown as "+8"
    EXPECT_EQ(clock.breakCountdown, 0.0f);
    struct Row {
        float countdown;
        int shown;
    };
    for (const Row& r : {Row{7.2f, 8}, Row{7, 7}, Row{0.01f, 1}, Row{0, 0}, Row{-1.5f, 0}})
        EXPECT_EQ(BreakLabelSeconds(r.countdown), r.shown) << r.countdown;
    clock.breakCountdown = 3.4f;
    EXPECT_EQ(SavedCountdown(clock), 4);
}

TEST(WaveRule, TheEndOfARun) {
    struct Row {
        const char* what;
        bool running, level;
        int waveIndex, monsters;
        bool cleared;
    };
    const Row rows[] = {
        {"every wave sent, the board empty", false, true, 3, 0, true},
        {"a monster still listed (done ones too)", false, true, 3, 1, false},
        {"the last wave still sending", true, true, 3, 0, false},
        {"a wave still to come", false, true, 2, 0, false},
        {"a daily map never ends so", false, false, 3, 0, false},
    };
    for (const Row& r : rows) {
        WaveClock clock;
        clock.running = r.running;
        EXPECT_EQ(LevelCleared(clock, {r.waveIndex, 3, r.level}, r.monsters), r.cleared) << r.what;
    }
    EXPECT_TRUE(RunLost(0));
    EXPECT_TRUE(RunLost(-1));
    EXPECT_FALSE(RunLost(1));
    // Won with a life left and the first star's lives; no life left is a loss even on a map
    // whose first star asks for none.
    const struct {
        int lives, firstStar;
        bool won;
    } ends[] = {{5, 5, true}, {20, 5, true}, {4, 5, false}, {1, 0, true}, {0, 0, false}, {-1, 0, false}};
    for (const auto& e : ends)
        EXPECT_EQ(RunWon(e.lives, e.firstStar), e.won) << e.lives << " of " << e.firstStar;
    // An arrival costs one life, and none once none is left.
    EXPECT_EQ(LivesAfterArrival(20), 19);
    EXPECT_EQ(LivesAfterArrival(1), 0);
    EXPECT_EQ(LivesAfterArrival(0), 0);
}

// The frame's order, on a field that writes down what it is asked.
struct LoggingField {
    std::vector<std::string> calls;
    int lives = 1;
    void DropFinishedBullets() { calls.push_back("drop bullets"); }
    void ForgetDoneTargets() { calls.push_back("let go"); }
    void DropDoneMonsters() { calls.push_back("drop monsters"); }
    int LivesLeft() const { return lives; }
    void UpdateSpawner(float) { calls.push_back("spawner"); }
    void MoveMonsters(float) { calls.push_back("monsters"); }
    void MoveBullets(float) { calls.push_back("bullets"); }
    void SortMonsters() { calls.push_back("sort"); }
    void UpdateTowers(float) { calls.push_back("towers"); }
};

TEST(WaveRule, AFrameOfPlayRunsItsPiecesInOrderUntilTheRunIsLost) {
    LoggingField field;
    EXPECT_TRUE(StepPlayFrame(field, kDt));
    EXPECT_EQ(field.calls, (std::vector<std::string>{"drop bullets", "let go", "drop monsters", "spawner",
                                                     "monsters", "bullets", "sort", "towers"}));
    field.calls.clear();
    field.lives = 0;
    EXPECT_FALSE(StepPlayFrame(field, kDt));
    EXPECT_EQ(field.calls, (std::vector<std::string>{"drop bullets", "let go", "drop monsters"}));
}

}  // namespace
