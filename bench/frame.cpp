// The fixed cost of a frame, headless on Mesa at 720 x 1280, side by side in one program:
//  - Frame/Bare: what any GL program pays for a frame: a clear of colour, depth and stencil,
//    a read-back of one pixel, a swap.
//  - Frame/EmptyScene: the Director's whole frame (Director::mainLoop: update, clears, the
//    scene's camera pass, render, swap, pool) for a Scene with nothing in it. Goal: at most
//    1.3 x Frame/Bare, in time and in instructions.
//  - Frame/ColourLayer: the same with one full-screen LayerColor.
//  - Frame/Sprites100: the same with 100 moving 26 x 37 sprites (the bunnymark's sprites).
// Every frame ends by reading back one pixel, so the GL work is really done.
// Counters: median_ms (median wall time of one frame), cpu_ms (median CPU time of one frame,
// every thread of the process: llvmpipe's rasterizer threads too), draw_calls.
// bench/frame.sh runs it with LP_NUM_THREADS=2 and writes bench/results/frame.csv.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "BenchSupport.h"
#include "BunnyScene.h"
#include "director/Director.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

namespace {

using namespace ge2d;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr int kWarmup = 10;
constexpr int kSprites = 100;

// FRAME_FRAMES=n: n frames per benchmark and no warm-up (for counted runs).
int frames(int fallback) {
    const char* text = std::getenv("FRAME_FRAMES");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

int warmup() {
    return std::getenv("FRAME_FRAMES") ? 0 : kWarmup;
}

HeadlessGLContext* g_context = nullptr;

bool context() {
    g_context = bench::headlessContext(kWidth, kHeight);
    return g_context != nullptr;
}

Director* engine() {
    return bench::headlessDirector({kWidth, kHeight, bench::Present::SWAP});
}

using bench::median;

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void readOnePixel() {
    uint8_t pixel[4];
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
}

template <typename Frame>
void timeFrames(benchmark::State& state, Frame frame) {
    for (int i = 0; i < warmup(); ++i) frame();
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = processCpuMs();
        frame();
        cpu.push_back(processCpuMs() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["median_ms"] = median(wall);
    state.counters["cpu_ms"] = median(cpu);
}

// --- the bare frame --------------------------------------------------------------------------------

__attribute__((noinline)) void bareFrame() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    readOnePixel();
    g_context->swapBuffers();
}

void BM_Bare(benchmark::State& state) {
    if (!context()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    glViewport(0, 0, kWidth, kHeight);
    timeFrames(state, bareFrame);
    state.counters["draw_calls"] = 0;
}

// --- the Director's frame ------------------------------------------------------------------------------

enum class Content { NOTHING, COLOUR_LAYER, SPRITES };

Texture2D* bunnyTexture() {
    const bunnymark::SpriteKind& kind = bunnymark::kBunny;
    std::vector<uint8_t> bytes(static_cast<size_t>(kind.width) * kind.height * 4);
    for (int y = 0; y < kind.height; ++y)
        for (int x = 0; x < kind.width; ++x) {
            const Color4B c = bunnymark::bunnyPixel(x, y);
            uint8_t* p = &bytes[(static_cast<size_t>(y) * kind.width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    auto* texture = new Texture2D();
    texture->initWithData(bytes.data(), static_cast<ssize_t>(bytes.size()), Texture2D::PixelFormat::RGBA8888,
                          kind.width, kind.height, Size(kind.width, kind.height));
    texture->autorelease();
    return texture;
}

// The bunnymark's simulation moving plain sprites of one texture, once per scheduler tick.
class Field : public Node {
public:
    static Field* create(int count) {
        auto* field = new Field(count);
        Texture2D* texture = bunnyTexture();
        for (const bunnymark::Bunny& b : field->_sim.bunnies()) {
            Sprite* sprite = Sprite::createWithTexture(texture);
            sprite->setPositionXY(b.x, b.y);
            field->addChild(sprite);
            field->_sprites.push_back(sprite);
        }
        field->autorelease();
        return field;
    }
    void onEnter() override {
        Node::onEnter();
        scheduleUpdate();
    }
    void update(float) override {
        _sim.step();
        const auto& bunnies = _sim.bunnies();
        for (size_t i = 0; i < bunnies.size(); ++i) _sprites[i]->setPositionXY(bunnies[i].x, bunnies[i].y);
    }

private:
    explicit Field(int count) : _sim(count, kWidth, kHeight, bunnymark::kBunny) {}
    bunnymark::BunnySim _sim;
    std::vector<Sprite*> _sprites;
};

__attribute__((noinline)) void directorFrame(Director* director) {
    director->mainLoop();
    readOnePixel();
}

void BM_Director(benchmark::State& state, Content content) {
    Director* director = engine();
    if (!director) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Scene* scene = Scene::create();
    if (content == Content::COLOUR_LAYER)
        scene->addChild(LayerColor::createWithColor(Color4B(40, 90, 160, 255)));
    else if (content == Content::SPRITES)
        scene->addChild(Field::create(kSprites));
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop();  // the scene enters
    timeFrames(state, [director] { directorFrame(director); });
    state.counters["draw_calls"] = static_cast<double>(director->getRenderer()->getDrawnBatches());
}

void registerAll() {
    auto timed = [](benchmark::internal::Benchmark* b, int fallback) {
        b->Iterations(frames(fallback))->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    timed(benchmark::RegisterBenchmark("Frame/Bare", BM_Bare), 400);
    timed(benchmark::RegisterBenchmark("Frame/EmptyScene", BM_Director, Content::NOTHING), 400);
    timed(benchmark::RegisterBenchmark("Frame/ColourLayer", BM_Director, Content::COLOUR_LAYER), 400);
    timed(benchmark::RegisterBenchmark("Frame/Sprites100", BM_Director, Content::SPRITES), 400);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "2", 0);  // before Mesa starts
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
