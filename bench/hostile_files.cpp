// Starts over files that are not what their readers expect, against a plain start: the peak
// resident set of bin/kolva --headless, 120 frames of the menu with the advert SDK started,
// each start in a home of its own (bench/hostile_files.sh runs it and writes
// bench/results/hostile_files.csv with each case's ratio to the plain start; the goal is
// 1.5 x at most, and every start ends).
//
//  - HostileFiles/Plain: a home made by an earlier start (profile, preferences, SDK cache).
//  - ...SparseProfile: the profile a 1 GB sparse file; ...ZeroProfile: a link to /dev/zero;
//    ...PipeProfile: a named pipe nobody writes to.
//  - ...HugePreference: the preference file holding a 300 MB value between two small ones.
//  - ...HugeKeptConfig: the SDK's kept configuration a 300 MB sparse file; ...PipeKeptConfig:
//    a named pipe; ...ZeroKeptConfig: a link to /dev/zero.
//  - ...PipeJournal: the game centre's journal a named pipe.
// Counters: peak_mb (the child's ru_maxrss), ended (1 when the start ended by itself within the
// hang guard, 0 when it had to be killed).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "BenchSupport.h"

namespace {

// A start that has not ended by then hangs: it is killed and counted as not ended.
constexpr int kHangGuardSeconds = 120;

bench::ChildRun startIn(const std::string& home) {
    return bench::runChild({std::string(GE_BENCH_BINARY_DIR) + "/bin/kolva", "--headless", "--frames", "120"},
                           home, kHangGuardSeconds);
}

bool sparse(const std::string& path, off_t size, const std::string& head = "") {
    std::ofstream(path, std::ios::binary) << head;
    return truncate(path.c_str(), size) == 0;
}

bool pipeAt(const std::string& path) {
    return mkfifo(path.c_str(), 0600) == 0;
}

bool zeroAt(const std::string& path) {
    return symlink("/dev/zero", path.c_str()) == 0;
}

bool hugePreference(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "kolva-preferences 2\ni before 1\ns huge ";
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 300; ++i) out << chunk;
    out << "\ni after 2\nend 3\n";
    return bool(out);
}

// Each case: a home a plain start made, then one file of it replaced.
void hostile(benchmark::State& state, const char* file, std::function<bool(const std::string&)> make) {
    const bench::ScratchFolder scratch("bench_hostile_files_");
    if (scratch.path().empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string home = scratch.path() + "home";
    bench::ChildRun start;
    for (auto _ : state) {
        state.PauseTiming();
        mkdir(home.c_str(), 0700);
        const bench::ChildRun first = startIn(home);
        bool made = first.ended;
        if (made && file) {
            const std::string path = home + "/" + file;
            unlink(path.c_str());
            made = make(path);
        }
        state.ResumeTiming();
        if (!made) {
            state.SkipWithError("the home could not be made");
            return;
        }
        start = startIn(home);
    }
    state.counters["peak_mb"] = start.peakMb;
    state.counters["ended"] = start.ended ? 1 : 0;
}

#define HOSTILE(NAME, FILE, MAKE)                \
    BENCHMARK_CAPTURE(hostile, NAME, FILE, MAKE) \
        ->Name("HostileFiles/" #NAME)            \
        ->Iterations(1)                          \
        ->Unit(benchmark::kMillisecond)

HOSTILE(Plain, nullptr, nullptr);
HOSTILE(SparseProfile, "data/kolva.data", [](const std::string& p) { return sparse(p, off_t(1) << 30); });
HOSTILE(ZeroProfile, "data/kolva.data", zeroAt);
HOSTILE(PipeProfile, "data/kolva.data", pipeAt);
HOSTILE(HugePreference, "config/preferences", hugePreference);
HOSTILE(HugeKeptConfig, "cache/kWQSDKAddInfo.json",
        [](const std::string& p) { return sparse(p, off_t(300) << 20, "{\"info\":\""); });
HOSTILE(PipeKeptConfig, "cache/kWQSDKAddInfo.json", pipeAt);
HOSTILE(ZeroKeptConfig, "cache/kWQSDKAddInfo.json", zeroAt);
HOSTILE(PipeJournal, "data/gamecenter.txt", pipeAt);

}  // namespace
