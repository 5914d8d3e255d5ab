#include "SdkTestEnv.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/TestEnv.h"

namespace wqtest {
void SdkTest::SetUp() {
    dir = ge2d::test::scratchDir();
    mkdir((dir + "documents").c_str(), 0700);
    mkdir((dir + "caches").c_str(), 0700);
    mkdir((dir + "bundle").c_str(), 0700);
    clock = std::make_shared<WQManualClock>(1700000000.0);
    logCapture = std::make_unique<ge2d::test::LogCapture>();
}

void SdkTest::TearDown() {
    WQRuntime::shutdown();
    logCapture.reset();
}

WQSettings SdkTest::settings() const {
    WQSettings s;
    s.documentsFolder = dir + "documents";
    s.cachesFolder = dir + "caches";
    s.bundleFolder = dir + "bundle";
    s.allowLoopbackHttp = true;
    s.timeoutMs = 5000;
    return s;
}

void SdkTest::install(const WQSettings& s, WQEnvironment env) {
    WQRuntime::install(environment(s, std::move(env)));
}

WQEnvironment SdkTest::environment(const WQSettings& s, WQEnvironment env) {
    env.settings = s;
    if (!env.clock) env.clock = clock;
    if (!prefs) prefs = std::make_shared<WQFilePreferences>(dir + "preferences");
    if (!env.preferences) env.preferences = prefs;
    if (!env.networkKind) env.networkKind = [this] { return networkKind; };
    if (!env.random)
        env.random = [this] { return randomIndex < randoms.size() ? randoms[randomIndex++] : 0u; };
    if (!env.openURL)
        env.openURL = [this](const std::string& url) {
            openedURLs.push_back(url);
            return true;
        };
    return env;
}

bool SdkTest::pumpUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        WQRuntime::get().executor().drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SdkTest::settle() {
    int quiet = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (quiet < 3 && std::chrono::steady_clock::now() < end) {
        const size_t ran = WQRuntime::get().executor().drain();
        quiet = ran == 0 && WQRuntime::get().http().pending() == 0 && WQRuntime::get().worker().pending() == 0
                    ? quiet + 1
                    : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(quiet, 3) << "the SDK did not settle within 10 s";
}

std::vector<std::string> SdkTest::log() const {
    return ge2d::test::LogCapture::lines();
}

bool SdkTest::logHas(const std::string& part) const {
    return ge2d::test::LogCapture::has(part);
}

void SdkTest::clearLog() {
    ge2d::test::LogCapture::clear();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace wqtest
