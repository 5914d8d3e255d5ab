// CPU cost per quad of one frame through the renderer: queueing quad commands, sorting,
// batching (copy and transform into the batch buffer) and drawing, with the draw calls the
// frame made. Each frame ends by reading back one pixel so the GL work is really done.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "director/Director.h"
#include "core/util/Configuration.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/QuadCommand.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"

namespace {

using namespace ge2d;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;

bool prepareContext() {
    return bench::headlessRenderer(kWidth, kHeight, false, true);
}

GLuint makeTexture() {
    // The bind comes first because the calls below act on the bound texture. The default minifying
    // filter expects mipmaps; with one level uploaded, GL_NEAREST is what keeps the texture
    // complete and able to be sampled.
    const uint8_t pixels[4 * 4 * 4] = {255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    bindGLTexture2D(texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

// One quad per command, as sprites queue them: 26 x 37 pixels at random places.
struct Scene {
    // All four vectors get their full size in the constructor and must not grow afterwards:
    // runFrames hands out pointers to their elements.
    std::vector<V3F_C4B_T2F_Quad> quads;
    std::vector<Mat4> transforms;
    std::vector<float> orders;
    std::vector<QuadCommand> commands;

    // Corners are local to the quad and the transform alone places it. The fixed seed repeats the
    // same scene on every run, and the ranges keep each quad wholly on screen: x stays below 720 -
    // 26 = 694, y below 1280 - 37 = 1243. Random orders come from the same generator, so the two
    // kinds of scene place their quads differently after the first.
    Scene(size_t n, bool randomOrder) : quads(n), transforms(n), orders(n, 0.0f), commands(n) {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> x(0, kWidth - 26), y(0, kHeight - 37), z(1, 100);
        for (size_t i = 0; i < n; ++i) {
            V3F_C4B_T2F_Quad& q = quads[i];
            q.bl.vertices = Vec3(0, 0, 0), q.br.vertices = Vec3(26, 0, 0);
            q.tl.vertices = Vec3(0, 37, 0), q.tr.vertices = Vec3(26, 37, 0);
            q.bl.texCoords = Tex2F(0, 1), q.br.texCoords = Tex2F(1, 1);
            q.tl.texCoords = Tex2F(0, 0), q.tr.texCoords = Tex2F(1, 0);
            q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = Color4B(255, 255, 255, 255);
            Mat4::createTranslation(x(random), y(random), 0, &transforms[i]);
            if (randomOrder) orders[i] = z(random);
        }
    }
};

// The context has to exist before the texture, program state and renderer are used, so a failure
// skips the run before any of them is touched.
void runFrames(benchmark::State& state, bool randomOrder) {
    if (!prepareContext()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const auto n = static_cast<size_t>(state.range(0));
    Scene scene(n, randomOrder);
    const GLuint texture = makeTexture();
    GLProgramState* program =
        GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    Renderer* renderer = Director::getInstance()->getRenderer();
    int64_t drawCalls = 0, vertices = 0;
    for (auto _ : state) {
        // Reset each frame, so the counts read after render() belong to one frame and do not add
        // up over the iterations.
        renderer->clearDrawStats();
        renderer->clear();
        for (size_t i = 0; i < n; ++i) {
            // Filling the command again is part of the timed work, as it is for a node that queues
            // its quad every frame.
            scene.commands[i].init(scene.orders[i], texture, program, BlendFunc::ALPHA_PREMULTIPLIED,
                                   &scene.quads[i], 1, scene.transforms[i], 0);
            renderer->addCommand(&scene.commands[i]);
        }
        renderer->render();
        uint8_t pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        benchmark::DoNotOptimize(pixel);
        drawCalls = renderer->getDrawnBatches();
        vertices = renderer->getDrawnVertices();
    }
    deleteGLTexture(texture);
    state.counters["draw_calls"] = static_cast<double>(drawCalls);
    state.counters["vertices"] = static_cast<double>(vertices);
    // The flags multiply n by the iterations, divide by the processor time and invert, which gives
    // seconds per quad: 10,000 quads in 5 ms a frame come out as 500 ns.
    state.counters["time_per_quad"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RendererQuadsOneMaterial(benchmark::State& state) {
    runFrames(state, false);
}
// Orders are drawn from 1 to 100, so the queue arrives unsorted, whereas in the run above every
// order is 0.
void BM_RendererQuadsSortedByGlobalZ(benchmark::State& state) {
    runFrames(state, true);
}

BENCHMARK(BM_RendererQuadsOneMaterial)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererQuadsSortedByGlobalZ)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
