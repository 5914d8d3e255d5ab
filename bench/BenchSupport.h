#pragma once
// What the benchmark programs share: the headless surface (one a process, made on first use
// and current on return), the Director drawing into it through a view with nothing else
// behind it, the renderer set up without a Director view, the game's staged resources, a
// silent sound engine, and the timing helpers.

#include <string>
#include <vector>

#include "audio/SimpleAudioEngine.h"

namespace ge2d {
class Director;
class HeadlessGLContext;
}  // namespace ge2d

namespace bench {

// The process's headless surface, width x height at its first call; null when EGL cannot
// start. Each call makes it current.
ge2d::HeadlessGLContext* headlessContext(int width, int height);

// What a frame ends with: nothing (the surface is read back by the benchmark) or the
// surface's swap, as a window's frame presents.
enum class Present { NONE, SWAP };

struct DirectorSetup {
    int width = 720;
    int height = 1280;
    Present present = Present::NONE;
    // The view's design resolution width x height (NO_BORDER), as the game sets it.
    bool designResolution = false;
};

// The Director on the headless surface, as the game starts it: the GL extension functions,
// the GPU facts and the render states, its view (made on the first call), the 2D projection.
// Null when EGL cannot start.
ge2d::Director* headlessDirector(const DirectorSetup& setup = {});

// The start of a benchmark of the game's screens: the Director as the game sets it (its design
// resolution), the staged resources searched, the common and English sheets loaded. False
// when any of it fails, or the sheets lack `frame`.
bool gameScreensReady(const std::string& frame);

// The renderer on the headless surface without a Director view: the GPU facts, the render
// states, the renderer's GL buffers and, with `ortho`, an orthographic projection of the
// surface; the extension functions too when `extensions`. False when EGL cannot start.
bool headlessRenderer(int width, int height, bool extensions, bool ortho);

// The game's resources as the build stages them, and a file whole (empty when unreadable).
std::string stagedResources();
std::string readFile(const std::string& path);

// Sound off: the effects and the music are asked for, nothing plays.
class SilentAudio : public GEAudio::SimpleAudioEngine {
public:
    unsigned int playEffect(const char*, bool, float, float, float) override { return 1; }
    void preloadEffect(const char*) override {}
    void playBackgroundMusic(const char*, bool) override {}
    void stopBackgroundMusic(bool) override {}
    void stopAllEffects() override {}
};

// Where scratch files go: $TMPDIR, else /tmp (no trailing slash).
std::string tempRoot();

// A benchmark's scratch folder: "<tempRoot>/<prefix>XXXXXX", new, made at once, and removed
// with all it holds when the object ends (a static one: when the program ends), so no run
// leaves one behind. path() is empty when none could be made; then nothing is removed.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // The folder with a trailing slash, or empty.
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// A program run as a child, headless with LP_NUM_THREADS=2, no display, and `home` as the
// game's home; its output goes nowhere, or to `output` + ".out" (standard output) and
// `output` + ".err" (standard error), new files, when `output` is given.
struct ChildRun {
    double peakMb = -1;   // its peak resident set (wait4's ru_maxrss); negative when it never ran
    bool ended = false;   // it ended by itself with status 0
    int status = -1;      // its exit status when it ended by itself; -1 otherwise
    bool killed = false;  // still running at the hang guard: killed
};
// With a hang guard (seconds, 0 for none), a child still running then is killed and counted
// as not ended.
ChildRun runChild(const std::vector<std::string>& args, const std::string& home, int hangGuardSeconds = 0,
                  const std::string& output = std::string());

// CPU time of the calling thread, in milliseconds.
double threadCpuMs();
// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);
// The iterations of a case that fixes its own: `n`, or `brief` when BENCH_BRIEF is set, as the
// suite's run of every case once sets it (tests/bench/run-once). `brief` is as many as the case
// needs to still meet what it measures.
int iterations(int n, int brief = 1);
// The drawn frame of the current context, `width` x `height` pixels, as a PNG file: for
// looking at what a benchmark draws.
void writeShot(const char* path, int width, int height);

}  // namespace bench
