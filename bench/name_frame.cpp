// The frame that first shows a name in another script, headless on Mesa at 720 x 1280, beside
// an ordinary frame of the same screen. The screen is the challenge view's: a title and six
// lines of labels in a language's face, read from the game's pack (bin/res/game.data), with
// the fallback faces registered as the platform registers them (the Latin face in the pack,
// then the whole Chinese collection loose beside it).
//  - NameFrame/Latin: a line set to a new Latin text: an ordinary frame.
//  - NameFrame/FirstName: a line set to a Chinese name the face lacks, the first in the
//    process (FreeType shut down before each screen, as a new process starts): the fallback
//    faces are opened in this frame.
//  - NameFrame/NameAgain: the same after the screen was closed (its labels and their fonts
//    dropped) and opened again, FreeType kept: what each later visit of the screen pays.
// Each is run in the English face (arlrdbd.ttf) and the Chinese one (tecuyuanti.ttf).
// Counters, medians of the timed frames: frame_ms (wall time of the frame: the label's
// layout, the Director's frame and a read-back of one pixel), minflt and majflt (page
// faults of the process in that frame) and read_kb (bytes the process read through read
// calls in it, /proc/self/io rchar; a file FreeType maps is not counted there, its pages are
// the faults); first_frame_ms, first_minflt and first_read_kb the same of the first round.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/files/FileUtils.h"
#include "director/Director.h"
#include "scene/Scene.h"
#include "text/FontFreeType.h"
#include "text/Label.h"

namespace {

using namespace ge2d;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720, kHeight = 1280;
const std::string kBin = std::string(GE_BENCH_BINARY_DIR) + "/bin/";

enum class Shown { LATIN, FIRST_NAME, NAME_AGAIN };

struct Usage {
    double ms = 0;
    long minflt = 0, majflt = 0;
    long long rchar = 0;
};

long long bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

Usage now() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    Usage u;
    u.ms = std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
    u.minflt = r.ru_minflt;
    u.majflt = r.ru_majflt;
    u.rchar = bytesRead();
    return u;
}

// The game's pack and the loose collection beside it, as the program finds them.
bool gameResources() {
    static int ready = -1;
    if (ready < 0) {
        FileUtils* files = FileUtils::getInstance();
        files->addSearchPath(kBin);
        files->addSearchPath(kBin + "res/");
        files->loadResourcePack();
        ready = files->isPackedFile("arlrdbd.ttf") && files->isFileExist("system_cjk.ttc") ? 1 : 0;
        FontFreeType::setFallbackFonts({"arlrdbd.ttf", "system_cjk.ttc"});
    }
    return ready == 1;
}

void drawFrame(Director* director) {
    director->mainLoop();
    uint8_t pixel[4];
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
}

// The challenge view's labels in one face; the last line is the one the frame changes.
Label* openScreen(Director* director, const std::string& face) {
    Scene* scene = Scene::create();
    const char* const lines[] = {
        "Challenge", "Score 12840", "Beat my score on today's map!", "Send to:", "Mia", "Noah", "Ana"};
    Label* last = nullptr;
    float y = 1180;
    for (const char* text : lines) {
        last = Label::createWithTTF(text, face, last ? 40.0f : 60.0f, Size(600, 0), TextHAlignment::CENTER);
        if (!last) return nullptr;
        last->setPosition(Vec2(360, y));
        scene->addChild(last);
        y -= 100;
    }
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    drawFrame(director);
    drawFrame(director);  // the scene replaced, the old one gone
    return last;
}

// The screen closed: its labels go, and with the last of them their atlases and fonts, as
// when the game leaves it.
void closeScreen(Director* director) {
    director->replaceScene(Scene::create());
    drawFrame(director);
    drawFrame(director);
}

void BM_NameFrame(benchmark::State& state, Shown shown, const std::string& face) {
    Director* director = bench::headlessDirector({kWidth, kHeight, bench::Present::NONE});
    if (!director) {
        state.SkipWithError("no headless GL context");
        return;
    }
    if (!gameResources()) {
        state.SkipWithError(
            "no bin/res/game.data with arlrdbd.ttf or no bin/res/system_cjk.ttc: build first");
        return;
    }
    // The fallbacks opened once before the first screen, as a player who saw a name already.
    if (shown == Shown::NAME_AGAIN) {
        if (!openScreen(director, face)) {
            state.SkipWithError("cannot open the screen's face");
            return;
        }
        closeScreen(director);
    }
    std::vector<double> ms, minflt, majflt, readKb;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        closeScreen(director);
        if (shown == Shown::FIRST_NAME) FontFreeType::shutdownFreeType();
        Label* line = openScreen(director, face);
        if (!line) {
            state.SkipWithError("cannot open the screen's face");
            break;
        }
        // A new text each round, so every round lays out and renders new letters.
        const std::string text = shown == Shown::LATIN ? (round % 2 ? "Rowan Quigley" : "Jakob Wexford")
                                                       : (round % 2 ? "陳小龍" : "龍小陳");
        ++round;
        state.ResumeTiming();
        const Usage before = now();
        line->setString(text);
        drawFrame(director);
        const Usage after = now();
        ms.push_back(after.ms - before.ms);
        minflt.push_back(static_cast<double>(after.minflt - before.minflt));
        majflt.push_back(static_cast<double>(after.majflt - before.majflt));
        readKb.push_back(static_cast<double>(after.rchar - before.rchar) / 1024.0);
    }
    closeScreen(director);
    state.counters["frame_ms"] = bench::median(ms);
    // The first round alone: for FirstName the process's very first, its heap still cold.
    if (!ms.empty()) {
        state.counters["first_frame_ms"] = ms.front();
        state.counters["first_minflt"] = minflt.front();
        state.counters["first_read_kb"] = readKb.front();
    }
    state.counters["minflt"] = bench::median(minflt);
    state.counters["majflt"] = bench::median(majflt);
    state.counters["read_kb"] = bench::median(readKb);
}

}  // namespace

BENCHMARK_CAPTURE(BM_NameFrame, Latin_en, Shown::LATIN, "arlrdbd.ttf")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NameFrame, FirstName_en, Shown::FIRST_NAME, "arlrdbd.ttf")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NameFrame, NameAgain_en, Shown::NAME_AGAIN, "arlrdbd.ttf")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NameFrame, Latin_zh, Shown::LATIN, "tecuyuanti.ttf")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NameFrame, FirstName_zh, Shown::FIRST_NAME, "tecuyuanti.ttf")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NameFrame, NameAgain_zh, Shown::NAME_AGAIN, "tecuyuanti.ttf")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
