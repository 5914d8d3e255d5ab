// Every thread the engine starts names its role, as `top -H`, a debugger and a crash report
// show it: the name the kernel keeps for the thread (/proc/self/task/TID/comm), read on the
// thread as it is named. The ad SDK's threads are checked in its own tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "audio/GAAudioManager.h"
#include "audio/GASoundEngine.h"
#include "core/base/Scheduler.h"
#include "core/util/ThreadName.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/TextureCache.h"
#include "support/TestEnv.h"

namespace ge2d {
namespace {

std::mutex g_lock;
std::map<std::string, std::string> g_named;  // name given: what the kernel reports

void recordName(const char* name) {
    if (std::string(name).rfind("kolva-", 0) != 0) return;  // a name given back after a scope
    std::ifstream comm("/proc/self/task/" + std::to_string(::gettid()) + "/comm");
    std::string kept;
    std::getline(comm, kept);
    std::lock_guard<std::mutex> lock(g_lock);
    g_named[name] = kept;
}

TEST(ThreadNames, EachEngineThreadNamesItsRole) {
    const std::string own = thisThreadName();
    setThreadNamedHook(recordName);
    {
        HeadlessDisplayStart glDriver;  // joined as it goes
    }
    // The texture loader starts with the first image asked for in the background and stays.
    auto* scheduler = new Scheduler();
    auto* textures = new TextureCache(scheduler);
    const std::string image = test::scratchDir() + "a.png";
    std::ofstream(image) << "not a PNG: the loader names itself before it reads";
    bool loaded = false;
    textures->addImageAsync(image, [&loaded](Texture2D*) { loaded = true; });
    // The sound, on the loopback device: the manager made on a thread of its own, and an
    // engine's buffers loaded on another. Each device opens under a name of its own, which
    // OpenAL's threads take, and gives the opener's back.
    platform::GAOutputDevice loopback;
    loopback.kind = platform::GAOutputDevice::Kind::LOOPBACK;
    platform::GASoundEngine::setOutputDevice(loopback);
    platform::GAAudioManager::reset();
    platform::GAAudioManager::initAsynchronously(platform::kGAModeEffectsOnly);
    platform::GAAudioManager::reset();  // joins the thread that made it
    {
        platform::GASoundEngine sound;
        sound.loadBuffersAsynchronously({});
        sound.waitForAsynchronousLoads();
    }
    const std::map<std::string, std::string> expected = {{"kolva-glload", "kolva-glload"},
                                                         {"kolva-texload", "kolva-texload"},
                                                         {"kolva-audio", "kolva-audio"},
                                                         {"kolva-sndload", "kolva-sndload"},
                                                         {"kolva-openal", "kolva-openal"}};
    // The image's answer comes back after the loader has read it; the guard only stops a hang.
    for (int frame = 0; frame < 100000 && !loaded; ++frame) {
        scheduler->update(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(loaded) << "the texture loader never answered";
    {
        std::lock_guard<std::mutex> lock(g_lock);
        EXPECT_EQ(g_named, expected);
    }
    setThreadNamedHook(nullptr);
    textures->waitForQuit();
    textures->release();
    scheduler->release();
    platform::GASoundEngine::setOutputDevice(platform::GAOutputDevice{});
    EXPECT_EQ(thisThreadName(), own) << "the test's own thread kept its name";
}

}  // namespace
}  // namespace ge2d
