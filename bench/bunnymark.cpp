// The sprite benchmark ("bunnymark"): N sprites from one sheet bouncing under gravity at
// 720 x 1280, headless on Mesa, drawn by the engine and, in the same run, by SDL2's GLES2
// renderer (batching on, offscreen video driver) from the same sheet and the same
// simulation. The engine draws the game's frame: a Scene with its default camera, run by the
// Director's main loop. Every frame of both ends by reading back one pixel, so the GL work is
// really done, and by a swap (SDL2: present).
//
// Made alike for both: the sprites stay wholly on the screen (the simulation keeps their
// centres half a sprite from every edge), linear sampling, the same surface format (RGBA
// 8888, depth 24, stencil 8), the heap settings of the engine's platform layer
// (platform/FrameHeap.h; the headless context makes them for the engine).
//
// Counters per benchmark: median_ms (median wall time of one frame), and for the engine
// draw_calls and vertices per frame from the renderer's own counts (SDL does not report
// its draw calls; -1 there).
//
// The sheet is made at start by the sheet packer (bin/sheetpack beside bench/) from images
// drawn in code. bench/bunnymark.sh runs this with LP_NUM_THREADS=2 and writes the CSV; it
// runs each benchmark in a process of its own, so that neither renderer inherits the other's
// process state (the driver's caches, the heap's history).

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <SDL.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "BunnyScene.h"
#include "director/Director.h"
#include "core/files/FileUtils.h"
#include "core/math/Geometry.h"
#include "core/util/Value.h"
#include "platform/FrameHeap.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "scene/SpriteFrameCache.h"

namespace {

using namespace ge2d;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr int kWarmupFrames = 10;

// BUNNYMARK_FRAMES=n: n frames per benchmark and no warm-up (for traced runs).
int framesOverride() {
    const char* text = std::getenv("BUNNYMARK_FRAMES");
    return text ? std::max(1, std::atoi(text)) : 0;
}

int warmupFrames() {
    return framesOverride() ? 0 : kWarmupFrames;
}

std::string g_sheetDir;  // with a trailing slash

// --- the sheet ---------------------------------------------------------------------------------------

std::string sheetpackPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "bin" / "sheetpack").string();
}

bool runSheetpack(const std::string& in, const std::string& out) {
    std::string program = sheetpackPath(), noTrim = "--no-trim", input = in, output = out;
    char* argv[] = {program.data(), noTrim.data(), input.data(), output.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool makeSheet() {
    // Static: removed as the program ends, by whatever way it ends (the benchmark library
    // itself exits on --help and on a bad flag).
    static const bench::ScratchFolder sheet("bunnymark.");
    g_sheetDir = sheet.path();
    if (g_sheetDir.empty()) return false;
    fs::create_directories(g_sheetDir + "art");
    return bunnymark::writeSpriteImages(g_sheetDir + "art") &&
           runSheetpack(g_sheetDir + "art", g_sheetDir + "bunnies");
}

// --- the engine ----------------------------------------------------------------------------------------

// The Director on the headless surface, as the game starts it: its view (presenting with the
// surface's swap), the 2D projection; the sheet on the search path.
Director* engineDirector() {
    static bool sheetLoaded = false;
    Director* director = bench::headlessDirector({kWidth, kHeight, bench::Present::SWAP});
    if (director && !sheetLoaded) {
        sheetLoaded = true;
        FileUtils::getInstance()->addSearchPath(g_sheetDir, true);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("bunnies.plist");
    }
    return director;
}

using bench::median;

// The game's frame: the Director's main loop (update, the frame's clears, the scene's camera
// pass with its depth brush, render, swap, the autorelease pool), then one pixel read back.
__attribute__((noinline)) void engineFrame(bunnymark::BunnyField* field, Director* director) {
    field->step();
    director->mainLoop();
    uint8_t pixel[4];
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
}

void BM_Engine(benchmark::State& state, bunnymark::SpriteKind kind) {
    Director* director = engineDirector();
    if (!director) {
        state.SkipWithError("no headless GL context");
        return;
    }
    bunnymark::BunnyField* field =
        bunnymark::BunnyField::create(static_cast<int>(state.range(0)), kWidth, kHeight, kind);
    if (!field) {
        state.SkipWithError("sheet frame missing");
        return;
    }
    Scene* scene = Scene::create();
    scene->addChild(field);
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    // The scene enters in the first frame (a warm-up one, or in the counted and traced runs,
    // one that the run of one frame has as well).
    for (int i = 0; i < warmupFrames(); ++i) engineFrame(field, director);
    std::vector<double> frameMs;
    for (auto _ : state) {
        const auto start = Clock::now();
        engineFrame(field, director);
        frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Renderer* renderer = director->getRenderer();
    state.counters["median_ms"] = median(frameMs);
    state.counters["draw_calls"] = static_cast<double>(renderer->getDrawnBatches());
    state.counters["vertices"] = static_cast<double>(renderer->getDrawnVertices());
}

// --- SDL2 -------------------------------------------------------------------------------------------------

struct SdlScene {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Rect source{};

    ~SdlScene() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool init(const Rect& frame) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        // The engine's surface (HeadlessGLContext's default, the game's attributes): SDL's
        // own default has no alpha or stencil and a 16-bit depth buffer.
        const std::pair<SDL_GLattr, int> surface[] = {{SDL_GL_RED_SIZE, 8},    {SDL_GL_GREEN_SIZE, 8},
                                                      {SDL_GL_BLUE_SIZE, 8},   {SDL_GL_ALPHA_SIZE, 8},
                                                      {SDL_GL_DEPTH_SIZE, 24}, {SDL_GL_STENCIL_SIZE, 8}};
        for (const auto& [attribute, bits] : surface) SDL_GL_SetAttribute(attribute, bits);
        window = SDL_CreateWindow("bunnymark", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        return renderer && loadSheet() && setSource(frame);
    }

    bool loadSheet() {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        const std::string path = g_sheetDir + "bunnies.png";
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
        const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!texture || SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4) != 0) return false;
        // Linear sampling, as the engine's textures: the same fragments for both.
        return SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) == 0 &&
               SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear) == 0;
    }

    bool setSource(const Rect& r) {
        if (r.size.width <= 0 || r.size.height <= 0) return false;
        source = SDL_Rect{static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                          static_cast<int>(r.size.width), static_cast<int>(r.size.height)};
        return true;
    }

    __attribute__((noinline)) void frame(bunnymark::BunnySim* sim) {
        sim->step();
        SDL_SetRenderDrawColor(renderer, 25, 25, 25, 255);
        SDL_RenderClear(renderer);
        const float w = static_cast<float>(source.w), h = static_cast<float>(source.h);
        for (const bunnymark::Bunny& b : sim->bunnies()) {
            const SDL_FRect dst{b.x - w * 0.5f, static_cast<float>(kHeight) - b.y - h * 0.5f, w, h};
            SDL_RenderCopyF(renderer, texture, &source, &dst);
        }
        uint32_t pixel = 0;
        SDL_Rect one{kWidth / 2, kHeight / 2, 1, 1};
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, &pixel, 4);
        benchmark::DoNotOptimize(pixel);
        SDL_RenderPresent(renderer);
    }
};

// The frame's rectangle in the sheet, read from its property list without the engine's GL
// side: the SDL2 benchmark does not start the engine.
Rect sheetFrameRect(const char* name) {
    const ValueMap sheet = FileUtils::getInstance()->getValueMapFromFile(g_sheetDir + "bunnies.plist");
    const auto frames = sheet.find("frames");
    if (frames == sheet.end() || frames->second.getType() != Value::Type::MAP) return Rect();
    const ValueMap& all = frames->second.asValueMap();
    const auto frame = all.find(name);
    if (frame == all.end() || frame->second.getType() != Value::Type::MAP) return Rect();
    const ValueMap& entry = frame->second.asValueMap();
    const auto rect = entry.find("frame");
    return rect == entry.end() ? Rect() : rectFromString(rect->second.asString());
}

void BM_SDL2(benchmark::State& state, bunnymark::SpriteKind kind) {
    // The heap settings the engine's platform layer makes for itself: SDL2 left on the C
    // library's defaults loses far more to page faults and returned memory than to drawing,
    // and the comparison is of the renderers.
    platform::keepFreedMemoryForFrames();
    SdlScene scene;
    if (!scene.init(sheetFrameRect(kind.frame))) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    bunnymark::BunnySim sim(static_cast<int>(state.range(0)), kWidth, kHeight, kind);
    for (int i = 0; i < warmupFrames(); ++i) scene.frame(&sim);
    std::vector<double> frameMs;
    for (auto _ : state) {
        const auto start = Clock::now();
        scene.frame(&sim);
        frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["median_ms"] = median(frameMs);
    state.counters["draw_calls"] = -1;
    state.counters["vertices"] = -1;
}

void registerAll() {
    const struct {
        const char* name;
        bunnymark::SpriteKind kind;
    } kinds[] = {{"26x37", bunnymark::kBunny}, {"2x2", bunnymark::kDot}};
    for (const auto& k : kinds) {
        for (int n : {1000, 10000, 50000}) {
            const int frames = framesOverride() ? framesOverride() : n >= 50000 ? 40 : n >= 10000 ? 80 : 200;
            const std::string suffix = std::string("/") + k.name;
            benchmark::RegisterBenchmark(("Engine" + suffix).c_str(), BM_Engine, k.kind)
                ->Arg(n)
                ->Iterations(frames)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("SDL2" + suffix).c_str(), BM_SDL2, k.kind)
                ->Arg(n)
                ->Iterations(frames)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Both must be set before Mesa and SDL start.
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!makeSheet()) {
        std::fprintf(stderr, "bunnymark: cannot make the sheet with %s\n", sheetpackPath().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
