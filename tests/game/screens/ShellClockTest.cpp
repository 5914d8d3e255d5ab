// The ticket timer's clock guard and the boot clock it leans on.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "game/screens/ShellClock.h"

namespace {

struct GuardCase {
    int wall, uptime, boot;  // how far each clock moved since the background entry
    bool fires;
};

TEST(ClockGuard, FiresOnlyWhenTheWallClockJumpedWithoutARestart) {
    const GuardCase cases[] = {
        {600, 120, 0, true},  {301, 299, 60, true},  {300, 120, 0, false},
        {301, 300, 0, false}, {600, 120, 61, false}, {600, -5, 0, true},
    };
    const ClockReading stored{5000, 1700000000, 1699990000};
    for (const GuardCase& c : cases) {
        const ClockReading now{stored.uptime + c.uptime, stored.wall + c.wall, stored.bootTime + c.boot};
        EXPECT_EQ(ClockMovedForward(stored, now), c.fires) << c.wall << ", " << c.uptime << ", " << c.boot;
    }
    // Nothing kept yet: every key reads 0, and today's boot time is far from 0.
    EXPECT_FALSE(ClockMovedForward(ClockReading{}, ClockReading{5000, 1700000600, 1699990000}));
}

TEST(ClockGuard, DifferencesWrapAsCountersDo) {
    // The wall clock passes INT32_MAX: 600 s later, not 4 billion before.
    const ClockReading stored{100, INT32_MAX - 100, 50};
    const ClockReading now{220, INT32_MIN + 499, 50};
    EXPECT_TRUE(ClockMovedForward(stored, now));
    // Uptime past INT32_MAX: 120 s of running, not a negative jump.
    EXPECT_TRUE(
        ClockMovedForward(ClockReading{INT32_MAX - 20, 1000, 50}, ClockReading{INT32_MIN + 99, 1600, 50}));
}

TEST(BootTimeText, ReadsOnlyAWholeBtimeLine) {
    int32_t seconds = 0;
    EXPECT_TRUE(ParseBootTime("cpu  1 2 3\nintr 5\nbtime 1699990000\nprocesses 9\n", &seconds));
    EXPECT_EQ(seconds, 1699990000);
    EXPECT_TRUE(ParseBootTime("btime 42", &seconds));
    EXPECT_EQ(seconds, 42);
    for (const char* bad : {"", "cpu 1\n", "btime\n", "btime \n", "btime -5\n", "btime 12x\n", "btime 0\n",
                            "btime 99999999999\n", "xbtime 5\n"}) {
        seconds = 7;
        EXPECT_FALSE(ParseBootTime(bad, &seconds)) << bad;
        EXPECT_EQ(seconds, 7) << bad;
    }
}

// A machine whose /proc/stat btime follows the wall clock, as Linux's does.
struct FakeMachine {
    std::string bootId = "3f1c0a4e-0000-4000-8000-000000000001";
    int32_t btime = 1699990000;
    std::string keptId;
    int32_t keptTime = 0;
    int saves = 0;

    BootClockSources Sources() {
        BootClockSources s;
        s.bootId = [this] { return bootId; };
        s.procStat = [this] { return "cpu 1\nbtime " + std::to_string(btime) + "\n"; };
        s.load = [this](std::string* id, int32_t* time) {
            *id = keptId;
            *time = keptTime;
            return !keptId.empty();
        };
        s.save = [this](const std::string& id, int32_t time) {
            keptId = id;
            keptTime = time;
            ++saves;
        };
        return s;
    }
};

TEST(BootClock, StaysPutUnderOneBootIdAndMovesWithANewOne) {
    FakeMachine machine;
    const int32_t first = ReadBootTime(machine.Sources());
    EXPECT_EQ(first, 1699990000);
    EXPECT_EQ(machine.saves, 1);

    // The wall clock goes 10 minutes ahead in the background; btime follows it.
    const ClockReading stored{5000, 1700000000, first};
    machine.btime += 600;
    const ClockReading ahead{5120, 1700000600, ReadBootTime(machine.Sources())};
    EXPECT_EQ(ahead.bootTime, first);
    EXPECT_TRUE(ClockMovedForward(stored, ahead));

    // The same after a restart: a new boot id takes the new btime, and the guard keeps still.
    machine.bootId = "3f1c0a4e-0000-4000-8000-000000000002";
    const ClockReading rebooted{120, 1700000600, ReadBootTime(machine.Sources())};
    EXPECT_EQ(rebooted.bootTime, first + 600);
    EXPECT_EQ(machine.saves, 2);
    EXPECT_FALSE(ClockMovedForward(stored, rebooted));
}

TEST(BootClock, UnreadableSourcesGiveMinusOneAndKeepNothing) {
    FakeMachine machine;
    BootClockSources sources = machine.Sources();
    sources.procStat = [] { return std::string("cpu 1\n"); };
    EXPECT_EQ(ReadBootTime(sources), -1);
    EXPECT_EQ(machine.saves, 0);
    // No boot id: the time is answered but not kept, since nothing ties it to this boot.
    machine.bootId.clear();
    EXPECT_EQ(ReadBootTime(machine.Sources()), 1699990000);
    EXPECT_EQ(machine.saves, 0);
}

TEST(BootClock, SystemClocksAnswer) {
    EXPECT_GE(ReadSystemUptime(), 0);
}

// /proc's files say they hold nothing (size 0) and are read to their end all the same, within
// the bounds the clock states for them.
TEST(BootClock, TheSystemSourcesReadProcWhole) {
    const BootClockSources system = BootClockSources::System();
    int32_t seconds = 0;
    EXPECT_TRUE(ParseBootTime(system.procStat(), &seconds)) << "no btime read of /proc/stat";
    EXPECT_GT(seconds, 0);
    const std::string id = system.bootId();
    EXPECT_EQ(id.size(), 36u) << "\"" << id << "\" is no boot id";
}

}  // namespace
