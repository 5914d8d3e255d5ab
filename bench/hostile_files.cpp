// Starts over files that are not what their readers expect, against a plain start: the peak
// resident set of bin/kolva --headless on the daily map, played until the challenge view is
// open, each start in a home of its own (bench/hostile_files.sh runs it and writes
// bench/results/hostile_files.csv with each case's ratio to the plain start; the goal is
// 1.5 x at most, and every start ends).
//
// That start reads every file the cases replace: the pack before anything else, the
// preferences and the SDK's kept configuration as the game starts, the profile as the map
// starts, the game centre's journal when the challenge view opens (its button tapped).
//
//  - HostileFiles/Plain: a player's home: what an earlier start made (preferences, the SDK's
//    cache), a new player's profile and a journal of thirteen friends.
//  - ...SparseProfile: the profile a 1 GB sparse file; ...ZeroProfile: a link to /dev/zero;
//    ...PipeProfile: a named pipe nobody writes to.
//  - ...HugePreference: the preference file holding a 300 MB value between two small ones.
//  - ...HugeKeptConfig: the SDK's kept configuration a 300 MB sparse file; ...PipeKeptConfig:
//    a named pipe; ...ZeroKeptConfig: a link to /dev/zero.
//  - ...PipeJournal: the game centre's journal a named pipe.
//  - ...SparsePack: the resource pack (given with --res) a 1 GB sparse file; ...HugePack: a
//    250 MB pack of a pack's header and zeros (it was read whole, at 2.83 x the plain start:
//    the pack's bound was 256 MiB); ...PipePack: a named pipe; ...LargestPack: a pack as long
//    as a pack may be, an honest one of one file of random bytes (stored, as deflate cannot
//    shrink them), read and inflated whole before the launch check finds no data set in it;
//    ...FullIndexPack: a pack whose largest body is nothing but entries, millions of them (an
//    index of those was three times the body), refused once inflated.
//
// A case fails (an error, no figures) unless its start met its file: the start reached the
// challenge view (a pack start: ended at once with status 1), and said the file's name, on
// standard error (the player's files, the pack) or in its log (the SDK's cache, which the player
// is not told of), and the file was kept aside as "NAME.bad" (the pack is never touched). The
// plain start says nothing on standard error: every file of its home was read as it is.
// A start still running at the hang guard is killed: the goal missed, told by the figures.
// Counters: peak_mb (the child's ru_maxrss), ended (1 when the start ended by itself within the
// hang guard, 0 when it had to be killed).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/ResourcePackBuilder.h"
#include "core/util/Utils.h"
#include "game/data/ProfileLayout.h"
#include "game/rules/GameDefaults.h"

namespace {

using namespace ge2d;

// A start that has not ended by then hangs: it is killed and counted as not ended.
constexpr int kHangGuardSeconds = 120;
// The most of a start's output read back: far more than a start says.
constexpr size_t kMostOutputBytes = 64 * 1024 * 1024;

// The daily map's start, its challenge button tapped once the map is up, the view drawn.
constexpr const char* kScript = "wait 200\ntap 540 110\nwait 30\n";
// What the log says once the view is open: the journal was read.
constexpr const char* kViewOpened = "GAMECENTER: challenge \"score\" shown";

std::string kolva() {
    return std::string(GE_BENCH_BINARY_DIR) + "/bin/kolva";
}

// Where the start said a case's file.
enum class Said { Nothing, OnStandardError, InTheLog };

struct Case {
    const char* file;  // under the home, or under the resource root when `pack`
    std::function<bool(const std::string&)> make;
    Said said;
    bool keptAside;  // the start keeps the file aside as "NAME.bad"
    bool pack;       // the resource pack: the start ends at once, refused, status 1
};

// A file of `size` bytes that starts with `head` and holds nothing more: no block on disk.
bool sparse(const std::string& path, off_t size, const std::string& head = "") {
    files::OutputFile out;
    std::string why;
    return out.open(path, 0600, &why) &&
           std::fwrite(head.data(), 1, head.size(), out.stream()) == head.size() &&
           std::fflush(out.stream()) == 0 && ftruncate(fileno(out.stream()), size) == 0 && out.commit(&why);
}

// A file of `chunks` MiB written whole, starting with `head` and going on with `fill`.
bool written(const std::string& path, const std::string& head, int chunks, char fill,
             const std::string& tail = "") {
    files::OutputFile out;
    std::string why;
    if (!out.open(path, 0600, &why)) return false;
    const std::string chunk(1 << 20, fill);
    auto put = [&out](const std::string& bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) == bytes.size();
    };
    bool ok = put(head);
    for (int i = 0; ok && i < chunks; ++i) ok = put(chunk);
    return ok && put(tail) && out.commit(&why);
}

bool pipeAt(const std::string& path) {
    return mkfifo(path.c_str(), 0600) == 0;
}

bool zeroAt(const std::string& path) {
    return symlink("/dev/zero", path.c_str()) == 0;
}

bool hugePreference(const std::string& path) {
    return written(path, "kolva-preferences 2\ni before 1\ns huge ", 300, 'x', "\ni after 2\nend 3\n");
}

// A pack's magic and a body size it may declare, then zeros: refused for its length before
// anything looks at its bytes.
bool hugePack(const std::string& path) {
    return written(path, std::string("GEPK\x10\0\0\0", 8), 250, '\0');
}

// The largest body a pack may have: its index of one file, then that file's random bytes.
bool largestPack(const std::string& path) {
    std::vector<unsigned char> bytes(size_t(files::kPackMaxBodyBytes) - 16);
    uint32_t seed = 1;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
    ResourcePackBuilder builder;
    return builder.addFile("noise.bin", std::move(bytes)) && builder.writeTo(path);
}

// The largest body a pack may have, all of it entries of no bytes, each its own key.
bool fullIndexPack(const std::string& path) {
    std::vector<unsigned char> body(size_t(files::kPackMaxBodyBytes));
    const auto put = [&body](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) body[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    const size_t entries = (body.size() - 4) / 12;
    put(0, uint32_t(12 * (entries - 1)));
    for (size_t e = 0; e < entries; ++e) put(4 + 12 * e, uint32_t(e) * 2654435761u);
    uLongf zipped = compressBound(uLong(body.size()));
    std::string file(8 + zipped, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&file[8]), &zipped, body.data(), uLong(body.size()), 6) != Z_OK)
        return false;
    file.resize(8 + zipped);
    file.replace(0, 4, files::kPackMagic, 4);
    for (int i = 0; i < 4; ++i) file[size_t(4 + i)] = static_cast<char>(body.size() >> (8 * i));
    return files::writeFileAtomically(path, file, "BENCH", 0600);
}

std::string readOutput(const std::string& path) {
    std::vector<unsigned char> bytes;
    files::readFileBounded(path, kMostOutputBytes, &bytes);
    return std::string(bytes.begin(), bytes.end());
}

// What the start did not meet of its case; empty when it met all of it.
std::string unmet(const Case& c, const std::string& path, const std::string& output) {
    const std::string out = readOutput(output + ".out"), err = readOutput(output + ".err");
    // Its name as a line of the player's or a log line quotes it.
    const std::string quoted = quotedEscaped(path);
    if (!c.pack && out.find(kViewOpened) == std::string::npos)
        return "the start never opened the challenge view";
    if (c.said == Said::OnStandardError && err.find(quoted) == std::string::npos)
        return "nothing on standard error names " + quoted;
    if (c.said == Said::InTheLog && out.find(quoted) == std::string::npos)
        return "no log line names " + quoted;
    struct stat st {};
    if (c.keptAside && lstat((path + ".bad").c_str(), &st) != 0) return quoted + " was not kept aside";
    return std::string();
}

// A player's home: what a start makes (preferences, the SDK's cache), then a new player's
// profile (the first map open, every ticket) and a journal of thirteen friends, which no start
// up to the challenge view writes.
bool makeHome(const std::string& home) {
    if (mkdir(home.c_str(), 0700) != 0 ||
        !bench::runChild({kolva(), "--headless", "--frames", "120"}, home, kHangGuardSeconds).ended)
        return false;
    std::string profile(gamedefaults::kProfileSize, '\0');
    profile[size_t(profile::kLevelStateBase + 1)] = 1;
    profile[size_t(profile::kTickets)] = char(gamedefaults::kStartTickets);
    profile[size_t(profile::kTicketCap)] = char(gamedefaults::kStartTicketCap);
    std::string journal;
    for (const char* name : {"Ana", "Bo", "Zoe", "Renee", "Olafur", "Krzysztof", "Maximiliana", "Bartholomew",
                             "Lin", "Wang", "Chen", "Li", "Last Friend"})
        journal += std::string("friend ") + name + "\n";
    const std::string data = home + "/data/";
    return files::writeFileAtomically(data + gamedefaults::kProfileName, profile, "BENCH", 0600) &&
           files::writeFileAtomically(data + gamedefaults::kGameCenterJournal, journal, "BENCH", 0600);
}

// Each case: a player's home, then one file of it (or the pack) replaced, and the measured start
// over it.
void hostile(benchmark::State& state, const Case& c) {
    const bench::ScratchFolder scratch("bench_hostile_files_");
    const std::string home = scratch.path() + "home", root = scratch.path() + "root/",
                      script = scratch.path() + "start.txt", output = scratch.path() + "start";
    if (scratch.path().empty() || mkdir(root.c_str(), 0700) != 0 ||
        mkdir((root + "res").c_str(), 0700) != 0 ||
        !files::writeFileAtomically(script, kScript, "BENCH", 0600)) {
        state.SkipWithError("no scratch folder, or its start script cannot be written");
        return;
    }
    std::vector<std::string> args{kolva(), "--headless", "--play", "daily", "--script", script};
    const std::string path = c.file ? (c.pack ? root : home + "/") + c.file : std::string();
    if (c.pack) args.insert(args.end(), {"--res", root});
    bench::ChildRun start;
    for (auto _ : state) {
        state.PauseTiming();
        const bool made = makeHome(home) && (!c.file || (unlink(path.c_str()), c.make(path)));
        state.ResumeTiming();
        if (!made) {
            state.SkipWithError("the home could not be made");
            return;
        }
        start = bench::runChild(args, home, kHangGuardSeconds, output);
    }
    // A start that hangs misses the goal, which the figures tell; one that ends otherwise than
    // its case has not measured it.
    if (!start.killed) {
        const int status = c.pack ? 1 : 0;
        const std::string missed = start.status != status
                                       ? "the start ended with status " + std::to_string(start.status) +
                                             ", not " + std::to_string(status)
                                       : unmet(c, path, output);
        if (!missed.empty()) {
            state.SkipWithError(missed.c_str());
            return;
        }
    }
    state.counters["peak_mb"] = start.peakMb;
    state.counters["ended"] = start.killed ? 0 : 1;
}

const Case kPlain{nullptr, nullptr, Said::Nothing, false, false};
const Case kSparseProfile{"data/kolva.data", [](const std::string& p) { return sparse(p, off_t(1) << 30); },
                          Said::OnStandardError, true, false};
const Case kZeroProfile{"data/kolva.data", zeroAt, Said::OnStandardError, true, false};
const Case kPipeProfile{"data/kolva.data", pipeAt, Said::OnStandardError, true, false};
const Case kHugePreference{"config/preferences", hugePreference, Said::OnStandardError, true, false};
const Case kHugeKeptConfig{"cache/kWQSDKAddInfo.json",
                           [](const std::string& p) { return sparse(p, off_t(300) << 20, "{\"info\":\""); },
                           Said::InTheLog, true, false};
const Case kPipeKeptConfig{"cache/kWQSDKAddInfo.json", pipeAt, Said::InTheLog, true, false};
const Case kZeroKeptConfig{"cache/kWQSDKAddInfo.json", zeroAt, Said::InTheLog, true, false};
const Case kPipeJournal{"data/gamecenter.txt", pipeAt, Said::OnStandardError, true, false};
const Case kSparsePack{"res/game.data",
                       [](const std::string& p) { return sparse(p, off_t(1) << 30, "GEPK"); },
                       Said::OnStandardError, false, true};
const Case kHugePack{"res/game.data", hugePack, Said::OnStandardError, false, true};
const Case kPipePack{"res/game.data", pipeAt, Said::OnStandardError, false, true};
const Case kLargestPack{"res/game.data", largestPack, Said::OnStandardError, false, true};
const Case kFullIndexPack{"res/game.data", fullIndexPack, Said::OnStandardError, false, true};

#define HOSTILE(NAME)                         \
    BENCHMARK_CAPTURE(hostile, NAME, k##NAME) \
        ->Name("HostileFiles/" #NAME)         \
        ->Iterations(1)                       \
        ->Unit(benchmark::kMillisecond)

HOSTILE(Plain);
HOSTILE(SparseProfile);
HOSTILE(ZeroProfile);
HOSTILE(PipeProfile);
HOSTILE(HugePreference);
HOSTILE(HugeKeptConfig);
HOSTILE(PipeKeptConfig);
HOSTILE(ZeroKeptConfig);
HOSTILE(PipeJournal);
HOSTILE(SparsePack);
HOSTILE(HugePack);
HOSTILE(PipePack);
HOSTILE(LargestPack);
HOSTILE(FullIndexPack);

}  // namespace
