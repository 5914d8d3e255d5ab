// The game's own memory: the peak resident set of two minutes of play less that of a bare GL
// program on the same headless surface (bench/memory.sh runs it, adds a heap profile and writes
// bench/results/memory.csv).
//
//  - Memory/PlayTwoMinutes: two child processes, each measured by its own peak resident set
//    (wait4's ru_maxrss), one after the other:
//      bare: this program with --bare-gl: a headless EGL context at 720 x 1280 with the game's
//            surface (RGBA8, depth 24, stencil 8), frames of a full clear, one blended
//            textured quad, a one-pixel read-back and a swap: what any GL program that
//            draws costs on this driver (the driver's compiler starts with the first draw);
//      game: bin/kolva --headless --play 4 with a script of play (towers built and merged, the
//            waves called early, then left to run) for MEMORY_FRAMES frames (default 7200).
//    Counters: bare_mb, game_mb, and own_mb = game_mb - bare_mb (goal 80).
//  - Memory/ChineseFaces/Friends13 and /NoFriends: the peak resident set of a Chinese run of
//    the daily map, KOLVA_LANGUAGE=zh_CN bin/kolva --headless --play daily --ads none with
//    the input script bench/chinese-play.txt (its last wait set so that the run lasts
//    MEMORY_FRAMES), with the screen tour's thirteen friends in the game centre's journal
//    (names in Chinese the game's faces lack among them) and with none. The whole Chinese
//    collection (system_cjk.ttc) is read from the first character the game's faces lack: the
//    case checks that the run played in simplified Chinese (its log) and opened the
//    collection (Friends13) or never did (NoFriends), on a copy of the resources of its own
//    that no other program opens. Counter: game_mb.
//
// `bench_memory --print-script` prints the play script, so the heap profile replays the same run.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/HeadlessGLContext.h"

namespace {

constexpr int kWidth = 720, kHeight = 1280;

int frames() {
    const char* text = std::getenv("MEMORY_FRAMES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 7200;
}

// Cell centres of the stage's grid in design points (y up), as the in-play screen places it.
std::string cell(int column, int row) {
    return std::to_string(48 + 78 * column) + " " + std::to_string(362 + 78 * row);
}

// Map 4 from the ready banner: a dragged tower, two tapped ones, two of another kind, the
// waves called early, three towers merged; then the run goes on until `frames`.
std::string playScript(int total) {
    std::string s = "wait 170\n";
    s += "drag 120 85 " + std::to_string(48 + 78 * 2) + " " + std::to_string(362 + 78 * 2 - 150) + " 20\n";
    s += "wait 2\ntap 120 85\nwait 1\ntap " + cell(3, 2) + "\nwait 1\ntap " + cell(2, 1) + "\nwait 1\n";
    s += "tap 360 85\nwait 1\ntap " + cell(5, 7) + "\nwait 1\ntap " + cell(3, 7) + "\nwait 1\n";
    s += "tap " + cell(4, 8) + "\nwait 200\n";
    s += "tap " + cell(2, 2) + "\nwait 1\ntap " + cell(2, 2) + "\nwait 2\n";
    int used = 170 + 20 + 2 + 1 + 1 + 1 + 1 + 1 + 1 + 200 + 1 + 2;
    for (int i = 0; i < 12 && used + 300 <= total; ++i, used += 300)
        s += "wait 300\ntap " + cell(4, 8) + "\n";
    if (total > used) s += "wait " + std::to_string(total - used) + "\n";
    return s;
}

GLuint compileShader(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// What any 2D GL program does in a frame: a clear, one blended textured quad, a one-pixel
// read-back and a swap.
int bareGL(int count) {
    ge2d::HeadlessGLContext context;
    if (!context.init(kWidth, kHeight)) return 1;
    const GLuint program = glCreateProgram();
    glAttachShader(program, compileShader(GL_VERTEX_SHADER,
                                          "attribute vec2 a_position; varying vec2 v_uv;"
                                          "void main() { v_uv = a_position * 0.5 + 0.5;"
                                          " gl_Position = vec4(a_position, 0.0, 1.0); }"));
    glAttachShader(program,
                   compileShader(GL_FRAGMENT_SHADER,
                                 "precision mediump float; varying vec2 v_uv; uniform sampler2D u_texture;"
                                 "void main() { gl_FragColor = texture2D(u_texture, v_uv); }"));
    glBindAttribLocation(program, 0, "a_position");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return 1;
    glUseProgram(program);
    const uint8_t texel[4 * 4] = {255, 0, 0, 128, 0, 255, 0, 128, 0, 0, 255, 128, 255, 255, 255, 128};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    static const float kCorners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, kWidth, kHeight);
    uint8_t pixel[4];
    for (int i = 0; i < count; ++i) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        context.swapBuffers();
    }
    return 0;
}

// The child's peak resident set in MB, or a negative number when it did not end well. Its
// output goes to `output` + ".out" and ".err" when given (bench::runChild).
double peakMb(const std::vector<std::string>& args, const std::string& home,
              const std::string& output = std::string()) {
    const bench::ChildRun run = bench::runChild(args, home, 0, output);
    return run.ended ? run.peakMb : -1;
}

void BM_PlayTwoMinutes(benchmark::State& state) {
    // The script and the game's home (its saves, preferences and cache), removed with it.
    const bench::ScratchFolder scratch("bench_memory_");
    if (scratch.path().empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string dir = scratch.path(), script = dir + "play.txt";
    std::ofstream(script) << playScript(frames());
    const std::string self = "/proc/self/exe", count = std::to_string(frames());
    char selfPath[4096] = {};
    const ssize_t length = readlink(self.c_str(), selfPath, sizeof selfPath - 1);
    double bare = 0, game = 0;
    for (auto _ : state) {
        bare = length > 0 ? peakMb({selfPath, "--bare-gl", count}, dir) : -1;
        game = peakMb({std::string(GE_BENCH_BINARY_DIR) + "/bin/kolva", "--headless", "--play", "4", "--ads",
                       "ready", "--script", script},
                      dir);
    }
    if (bare < 0 || game < 0) {
        state.SkipWithError(bare < 0 ? "the bare GL program failed" : "the game's run failed");
        return;
    }
    state.counters["bare_mb"] = bare;
    state.counters["game_mb"] = game;
    state.counters["own_mb"] = game - bare;
}
BENCHMARK(BM_PlayTwoMinutes)->Name("Memory/PlayTwoMinutes")->Iterations(1)->Unit(benchmark::kSecond);

// The screen tour's thirteen friends (tests/e2e/ScreenLayoutRunTest.cpp).
const char* const kTourFriends =
    "friend 陳小龍\nfriend Zoë\nfriend Ana 李\n"
    "friend Bartholomew_the_Unstoppable_Destroyer_of_Worlds\n"
    "friend 欧阳诸葛司马上官慕容长孙宇文令狐皇甫东方西门\n"
    "friend Renée 龍 Ångström-Wiśniewska-Kowalczyk 陳\n"
    "friend Maximiliana von Hohenzollern\nfriend Bo\nfriend 林\n"
    "friend Krzysztof Brzęczyszczykiewicz\nfriend Ólafur\nfriend 王小明\nfriend Last Friend\n";

// bench/chinese-play.txt with its last wait set so that its waits come to `total` frames;
// empty when it cannot be read, or is not a script that ends in a wait.
std::string chineseScript(int total) {
    std::ifstream in(std::string(GE_BENCH_SOURCE_DIR) + "/chinese-play.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty() || lines.back().rfind("wait ", 0) != 0) return std::string();
    lines.pop_back();
    int used = 0;
    std::string script;
    for (const std::string& line : lines) {
        if (line.rfind("wait ", 0) == 0) used += std::atoi(line.c_str() + 5);
        script += line + "\n";
    }
    if (total > used) script += "wait " + std::to_string(total - used) + "\n";
    return script;
}

// Whether the file at `path` was opened while `run` ran.
template <typename Run>
bool openedDuring(const std::string& path, const Run& run, bool* watched) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    *watched = fd >= 0 && inotify_add_watch(fd, path.c_str(), IN_OPEN) >= 0;
    run();
    alignas(inotify_event) char events[4096];
    const bool opened = *watched && read(fd, events, sizeof events) > 0;
    if (fd >= 0) close(fd);
    return opened;
}

void BM_ChineseFaces(benchmark::State& state, bool friends) {
    namespace fs = std::filesystem;
    const bench::ScratchFolder scratch("bench_memory_");
    const std::string script = chineseScript(frames());
    if (scratch.path().empty() || script.empty()) {
        state.SkipWithError(scratch.path().empty()
                                ? "no scratch folder"
                                : "cannot read bench/chinese-play.txt, a script ending in a wait");
        return;
    }
    const std::string dir = scratch.path(), home = dir + "home", res = dir + "res";
    std::error_code failed;
    fs::create_directories(home + "/data", failed);
    if (!failed)
        fs::copy(std::string(GE_BENCH_BINARY_DIR) + "/bin/res", res, fs::copy_options::recursive, failed);
    if (failed) {
        state.SkipWithError(("cannot copy the resources: " + failed.message()).c_str());
        return;
    }
    std::ofstream(dir + "play.txt") << script;
    if (friends) std::ofstream(home + "/data/gamecenter.txt") << kTourFriends;
    double game = -1;
    bool watched = false, opened = false;
    // One run an iteration (Iterations(1)): its log is a new file.
    const std::string log = dir + "game";
    setenv("KOLVA_LANGUAGE", "zh_CN", 1);
    for (auto _ : state) {
        opened = openedDuring(
            res + "/system_cjk.ttc",
            [&] {
                game = peakMb({std::string(GE_BENCH_BINARY_DIR) + "/bin/kolva", "--headless", "--play",
                               "daily", "--ads", "none", "--res", res, "--script", dir + "play.txt"},
                              home, log);
            },
            &watched);
    }
    unsetenv("KOLVA_LANGUAGE");
    if (game < 0 || !watched) {
        state.SkipWithError(game < 0 ? "the game's run failed"
                                     : "cannot watch the collection's copy (inotify)");
        return;
    }
    // The friends' names open the collection in any language: the run's own log says it
    // played in simplified Chinese, the one language whose community service the game starts.
    if (("\n" + bench::readFile(log + ".out")).find("\nCOMMUNITY: start\n") == std::string::npos) {
        state.SkipWithError("the run did not play in simplified Chinese: no \"COMMUNITY: start\" in its log");
        return;
    }
    if (opened != friends) {
        state.SkipWithError(friends
                                ? "the run never opened the Chinese collection: no friend's name was shown"
                                : "the run opened the Chinese collection with no friend to show");
        return;
    }
    state.counters["game_mb"] = game;
}
BENCHMARK_CAPTURE(BM_ChineseFaces, Friends13, true)
    ->Name("Memory/ChineseFaces/Friends13")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ChineseFaces, NoFriends, false)
    ->Name("Memory/ChineseFaces/NoFriends")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--bare-gl") == 0) return bareGL(std::atoi(argv[2]));
    if (argc >= 2 && std::strcmp(argv[1], "--print-script") == 0) {
        std::fputs(playScript(frames()).c_str(), stdout);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
