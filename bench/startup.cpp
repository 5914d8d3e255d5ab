// Start-up: process start to the first finished frame, the game against two bare EGL
// programs of the same surface, side by side (bench/startup.sh runs it and writes
// bench/results/startup.csv).
//
//  - Startup/Bare: this program again, as "--bare-frame": EGL on Mesa's surfaceless
//    platform, a 720 x 1280 pbuffer of the game's format (RGBA 8888, depth 24, stencil 8),
//    one clear and a swap. The least any GL program on this machine pays for a frame.
//  - Startup/BareQuad: the same, as "--bare-quad", with one blended textured quad drawn
//    after the clear (a 256 x 256 RGBA texture, a program of one texture lookup times a
//    colour). llvmpipe compiles its draw code at the first draw, so this is the least a
//    frame that shows a picture pays: the floor of the game's first frame.
//  - Startup/Game: bin/kolva --headless --frames 1, the whole game from its logo, with a
//    profile of its own that the warm-up start has already made (a later start, not the
//    first one).
//
// Both run with the first-frame probe preloaded (bench/probe): at the first swap it waits
// for the frame, reports the time through a pipe and ends the process, so each figure runs
// from the spawn to a finished first frame and no tear-down is counted. Each benchmark starts
// once untimed first, so Mesa's shader cache is warm for both. median_ms is the median of
// the starts of one run; bench/startup.sh runs the three interleaved and takes the ratios.

#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;

// --- the bare program ---------------------------------------------------------------------------

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

// One quad of a 256 x 256 texture, blended over the clear in the middle of the surface.
bool drawTexturedQuad() {
    const char* vertex =
        "attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 v_texCoord;\n"
        "void main() { gl_Position = a_position; v_texCoord = a_texCoord; }\n";
    const char* fragment =
        "precision mediump float; uniform sampler2D u_texture; uniform vec4 u_color;\n"
        "varying vec2 v_texCoord;\n"
        "void main() { gl_FragColor = texture2D(u_texture, v_texCoord) * u_color; }\n";
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    if (!vs || !fs) return false;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_texCoord");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    glUseProgram(program);

    constexpr int kSide = 256;
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>(128 + (x + y) / 4);
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    glUniform4f(glGetUniformLocation(program, "u_color"), 1.0f, 1.0f, 1.0f, 1.0f);

    // Two triangles: x, y, u, v.
    const float w = 512.0f / kWidth, h = 512.0f / kHeight;
    const GLfloat vertices[] = {-w, -h, 0, 1, w, -h, 1, 1, -w, h, 0, 0, w, h, 1, 0};
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), vertices);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), vertices + 2);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return glGetError() == GL_NO_ERROR;
}

// Ends as a program should: the context released and the display terminated, which waits for
// the driver's background queue to store the draw code it compiled in the shader cache. A
// process that returns with them still up drops what the queue still holds, so a warm-up
// start could leave the cache short of an entry under load.
int endFrame(EGLDisplay display, EGLContext context, EGLSurface surface, int status) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    eglTerminate(display);
    eglReleaseThread();
    return status;
}

int bareFrame(bool quad) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay
                             ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_ES_API))
        return 1;
    const EGLint configAttrs[] = {EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES2_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_DEPTH_SIZE,
                                  24,
                                  EGL_STENCIL_SIZE,
                                  8,
                                  EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttrs, &config, 1, &count) || count < 1)
        return endFrame(display, EGL_NO_CONTEXT, EGL_NO_SURFACE, 1);
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttrs);
    const EGLint surfaceAttrs[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttrs);
    if (context == EGL_NO_CONTEXT || surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(display, surface, surface, context))
        return endFrame(display, context, surface, 1);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (quad && !drawTexturedQuad()) return endFrame(display, context, surface, 1);
    eglSwapBuffers(display, surface);  // the probe ends the process here
    glFinish();
    return endFrame(display, context, surface, 0);
}

// --- starting a program with the probe --------------------------------------------------------------

std::string binaryDir() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path().string();
}

std::string g_home;  // the game's profile folder for this run

// Milliseconds from the spawn to the probe's report of the first frame; negative when the
// program ends without one.
double startOnce(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<std::string> env = {"FIRST_FRAME_FD=" + std::to_string(fds[1]),
                                    "LD_PRELOAD=" + binaryDir() + "/bench/libfirst_frame_probe.so",
                                    "KOLVA_HOME=" + g_home};
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "KOLVA_HOME=", 11) != 0)
            env.emplace_back(*e);
    }
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    int64_t frameNs = 0;
    const bool reported = spawned == 0 && read(fds[0], &frameNs, sizeof frameNs) == sizeof frameNs;
    close(fds[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    if (!reported) return -1;
    const int64_t startNs = static_cast<int64_t>(start.tv_sec) * 1000000000 + start.tv_nsec;
    return static_cast<double>(frameNs - startNs) / 1e6;
}

void runStarts(benchmark::State& state, const std::vector<std::string>& args) {
    const bench::ScratchFolder home("bench-startup.");  // removed however the run ends
    g_home = home.path();
    if (g_home.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    // Warm: Mesa's shader cache, the page cache, and the game's profile of a first start.
    if (startOnce(args) < 0) {
        state.SkipWithError(("no first frame from " + args[0]).c_str());
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const double elapsed = startOnce(args);
        if (elapsed < 0) {
            state.SkipWithError(("no first frame from " + args[0]).c_str());
            break;
        }
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
    }
    state.counters["median_ms"] = bench::median(ms);
}

void BM_Bare(benchmark::State& state) {
    std::error_code ec;
    runStarts(state, {fs::read_symlink("/proc/self/exe", ec).string(), "--bare-frame"});
}

void BM_BareQuad(benchmark::State& state) {
    std::error_code ec;
    runStarts(state, {fs::read_symlink("/proc/self/exe", ec).string(), "--bare-quad"});
}

void BM_Game(benchmark::State& state) {
    runStarts(state, {binaryDir() + "/bin/kolva", "--headless", "--frames", "1"});
}

int iterations() {
    const char* text = std::getenv("STARTUP_ITERATIONS");
    return text ? std::max(1, std::atoi(text)) : 5;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-frame") == 0) return bareFrame(false);
    if (argc > 1 && std::strcmp(argv[1], "--bare-quad") == 0) return bareFrame(true);
    setenv("LP_NUM_THREADS", "2", 0);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    benchmark::RegisterBenchmark("Startup/Bare", BM_Bare)
        ->Iterations(iterations())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Startup/BareQuad", BM_BareQuad)
        ->Iterations(iterations())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Startup/Game", BM_Game)
        ->Iterations(iterations())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
