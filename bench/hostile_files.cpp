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
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

namespace {

// A start that has not ended by then hangs: it is killed and counted as not ended.
constexpr int kHangGuardSeconds = 120;

struct Start {
    double peakMb = -1;
    bool ended = false;
};

Start startIn(const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("LP_NUM_THREADS=", 0) == 0 || entry.rfind("KOLVA_HOME=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("LP_NUM_THREADS=2");
    env.push_back("KOLVA_HOME=" + home);
    const std::vector<std::string> args = {std::string(GE_BENCH_BINARY_DIR) + "/bin/kolva", "--headless",
                                           "--frames", "120"};
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    Start start;
    if (spawned != 0) return start;
    const time_t deadline = time(nullptr) + kHangGuardSeconds;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return start;
        if (time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            start.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
            return start;
        }
        usleep(20 * 1000);
    }
    start.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    start.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return start;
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
    Start start;
    for (auto _ : state) {
        state.PauseTiming();
        mkdir(home.c_str(), 0700);
        const Start first = startIn(home);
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
