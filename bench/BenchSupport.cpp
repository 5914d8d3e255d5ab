/*
 * Gives benchmark programs an offscreen GL context and engine setup, plus scratch folders, child
 * runs, timing and frame capture. headlessContext() creates the shared s_context and makes it
 * current; headlessDirector() and headlessRenderer() call it first, then do their one-time GL
 * setup behind a static flag of their own, and gameScreensReady() builds on the Director path. The
 * s_context pointer has no lock, so these calls belong on one thread. writeShot() reads whichever
 * context is current.
 */
#include "BenchSupport.h"

#include <GLES2/gl2.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/FileUtils.h"
#include "core/math/Mat4.h"
#include "core/util/Configuration.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/GLExtensions.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "scene/SpriteFrameCache.h"

extern char** environ;

namespace bench {

namespace {

using namespace ge2d;

HeadlessGLContext* s_context = nullptr;

// The headless surface as the Director's view.
class SurfaceView : public GLView {
public:
    static SurfaceView* create(const DirectorSetup& setup) {
        auto* view = new SurfaceView();
        view->_present = setup.present;
        view->setFrameSize(static_cast<float>(setup.width), static_cast<float>(setup.height));
        view->autorelease();
        return view;
    }
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {
        if (_present == Present::SWAP) s_context->swapBuffers();
    }
    void setIMEKeyboardState(bool) override {}
    void pollEvents() override {}

private:
    Present _present = Present::NONE;
};

}  // namespace

HeadlessGLContext* headlessContext(int width, int height) {
    // Never destroyed: tearing EGL down at exit is not worth a benchmark's time.
    if (!s_context) {
        s_context = new HeadlessGLContext();
        // After a failed init the object stays in s_context, so later calls skip init() and the
        // isReady() test below decides the answer.
        if (!s_context->init(width, height)) return nullptr;
    }
    return s_context->isReady() && s_context->makeCurrent() ? s_context : nullptr;
}

Director* headlessDirector(const DirectorSetup& setup) {
    static bool started = false;
    if (!headlessContext(setup.width, setup.height)) return nullptr;
    Director* director = Director::getInstance();
    // Runs once per process: a later call with another size, present mode or design resolution
    // returns the Director with the first view's setup unchanged.
    if (!started) {
        started = true;
        glext::load();
        Configuration::getInstance()->gatherGPUInfo();
        RenderState::initialize();
        GLView* view = SurfaceView::create(setup);
        director->setGLView(view);
        if (setup.designResolution) {
            view->setDesignResolutionSize(static_cast<float>(setup.width), static_cast<float>(setup.height),
                                          ResolutionPolicy::NO_BORDER);
        }
        director->setProjection(Director::Projection::_2D);
    }
    return director;
}

bool headlessRenderer(int width, int height, bool extensions, bool ortho) {
    static bool started = false;
    if (!headlessContext(width, height)) return false;
    if (!started) {
        started = true;
        if (extensions) glext::load();
        Configuration::getInstance()->gatherGPUInfo();
        RenderState::initialize();
        Director* director = Director::getInstance();
        director->getRenderer()->initGLView();
        if (ortho) {
            Mat4 projection;
            Mat4::createOrthographicOffCenter(0, static_cast<float>(width), 0, static_cast<float>(height),
                                              -1024, 1024, &projection);
            director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);
            director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
        }
    }
    return true;
}

std::string stagedResources() {
    return std::string(GE_BENCH_BINARY_DIR) + "/res-stage/";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string tempRoot() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The loop then cuts "/var/tmp//" to "/var/tmp" but leaves a
    // lone "/" whole.
    std::string root = dir && *dir ? dir : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::string pattern = tempRoot() + "/" + prefix + "XXXXXX";
    // mkdtemp() replaces the six X's in place, so pattern holds the real name afterwards; on
    // failure _path stays empty.
    if (mkdtemp(pattern.data())) _path = pattern + "/";
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;  // the end of a run has no one left to tell
    if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
}

ChildRun runChild(const std::vector<std::string>& args, const std::string& home, int hangGuardSeconds,
                  const std::string& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited values are dropped before the two below are added, since a name listed twice
        // leaves it open which value the child sees.
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("LP_NUM_THREADS=", 0) == 0 || entry.rfind("KOLVA_HOME=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("LP_NUM_THREADS=2");
    env.push_back("KOLVA_HOME=" + home);
    // These arrays only point into the strings of args and env, so neither may change before
    // posix_spawn() returns. args[0] must be a path, as PATH is not searched.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Output files are made new: nothing already at their names is written through.
    const std::string out = output.empty() ? "/dev/null" : output + ".out";
    const std::string err = output.empty() ? "/dev/null" : output + ".err";
    // /dev/null already exists, so O_EXCL would make its open fail; the flags are for real output
    // files only.
    const int made = output.empty() ? 0 : O_CREAT | O_EXCL | O_NOFOLLOW;
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, 1, out.c_str(), O_WRONLY | made, 0600);
    posix_spawn_file_actions_addopen(&streams, 2, err.c_str(), O_WRONLY | made, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &streams, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&streams);
    ChildRun run;
    if (spawned != 0) return run;
    // time() counts whole seconds and the test below is strictly greater, so a guard of 5 fires
    // roughly 5 to 6 seconds after the start.
    const time_t deadline = time(nullptr) + hangGuardSeconds;
    int status = 0;
    rusage usage{};
    for (;;) {
        // With WNOHANG the call returns 0 while the child runs, which leads to the deadline test
        // and the short sleep. Without a guard it blocks until the child ends, so neither is
        // reached.
        const pid_t done = wait4(pid, &status, hangGuardSeconds > 0 ? WNOHANG : 0, &usage);
        if (done == pid) break;
        if (done < 0) return run;
        if (time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so no zombie is left, and fills usage for the peak.
            wait4(pid, &status, 0, &usage);
            run.killed = true;
            run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
            return run;
        }
        usleep(20 * 1000);
    }
    // A child ended by a signal has no exit status, so status stays -1 and ended stays false.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.ended = run.status == 0;
    // ru_maxrss is in KiB on Linux: 204800 gives 200.
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

int iterations(int n, int brief) {
    // BENCH_BRIEF counts when set at all, even to an empty value, and can only lower n: n = 3 with
    // brief = 10 stays 3.
    return std::getenv("BENCH_BRIEF") ? std::min(n, brief) : n;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    // Sorts the by-value copy, so the caller's order is kept; {4, 1, 3, 2} gives index 2, the
    // value 3.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void writeShot(const char* path, int width, int height) {
    // Four bytes a pixel keep each row a multiple of GL's default pack alignment of 4, so rows
    // follow one another without padding.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // GL rows run bottom up.
    png_image_write_to_file(&image, path, 0, pixels.data(), -width * 4, nullptr);
}

bool gameScreensReady(const std::string& frame) {
    DirectorSetup setup;
    setup.designResolution = true;
    if (!headlessDirector(setup)) return false;
    ge2d::FileUtils::getInstance()->setSearchPaths({stagedResources()});
    ge2d::SpriteFrameCache* frames = ge2d::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile("common.plist");
    // The worded buttons and banners.
    frames->addSpriteFramesWithFile("english.plist");
    // The two load calls report nothing here, so finding this one frame is the test that the
    // sheets were loaded.
    return frames->getSpriteFrameByName(frame) != nullptr;
}

}  // namespace bench
