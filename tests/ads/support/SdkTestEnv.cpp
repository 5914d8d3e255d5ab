/*
 * Each test gets its own folders, clock, log capture and preference store, and a runtime whose
 * hooks lead back to fields of the fixture. SetUp prepares the surroundings but installs no
 * runtime; a test calls install() when it is ready. From then on SDK work moves only when the test
 * drains the executor, through pumpUntil for one condition or settle for quiet everywhere.
 * TearDown takes things apart with the runtime first.
 */
#include "SdkTestEnv.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestServer.h"
#include "core/files/UserDefault.h"
#include "support/TestEnv.h"

namespace wqtest {
void SdkTest::SetUp() {
    dir = ge2d::test::scratchDir();
    mkdir((dir + "documents").c_str(), 0700);
    mkdir((dir + "caches").c_str(), 0700);
    mkdir((dir + "bundle").c_str(), 0700);
    clock = std::make_shared<WQManualClock>(1700000000.0);
    logCapture = std::make_unique<ge2d::test::LogCapture>();
    // The game's store follows KOLVA_HOME, read when the store is made.
    if (const char* home = std::getenv("KOLVA_HOME")) _savedHome = home, _hadHome = true;
    setenv("KOLVA_HOME", (dir + "home").c_str(), 1);
    newRun();
}

// Runs are added to the list and earlier ones kept, so references to their files stay valid. The
// new store is made over the newest entry, so that entry has to be pushed first.
void SdkTest::newRun() {
    ASSERT_FALSE(WQRuntime::exists()) << "a new run while the SDK of the last one runs";
    _runs.push_back(std::make_unique<ge2d::files::OwnFiles>());
    ge2d::UserDefault::createInstance(runFiles());
}

void SdkTest::TearDown() {
    // The runtime goes first, because its hooks capture this fixture and it uses the game's store
    // destroyed next.
    WQRuntime::shutdown();
    ge2d::UserDefault::destroyInstance();
    // The flag tells a variable that was set but empty from one that was not set at all.
    if (_hadHome)
        setenv("KOLVA_HOME", _savedHome.c_str(), 1);
    else
        unsetenv("KOLVA_HOME");
    logCapture.reset();
}

std::string SdkTest::preferenceFile() const {
    return ge2d::UserDefault::getInstance()->getStorePath();
}

WQSettings SdkTest::settings() const {
    WQSettings s;
    s.documentsFolder = dir + "documents";
    s.cachesFolder = dir + "caches";
    s.bundleFolder = dir + "bundle";
    s.allowLoopbackHttp = true;
    // No transfer times out within a test: a held answer comes when the test says, and a
    // loaded machine is slow, not wrong. A time-out test sets its own.
    s.timeoutMs = long(kHangGuardSeconds * 1000) * 2;
    return s;
}

void SdkTest::install(const WQSettings& s, WQEnvironment env) {
    WQRuntime::install(environment(s, std::move(env)));
}

WQEnvironment SdkTest::environment(const WQSettings& s, WQEnvironment env) {
    // The settings argument replaces whatever env.settings held; the other fields are filled in
    // only where the caller left them empty.
    env.settings = s;
    if (!env.ownFiles) env.ownFiles = &runFiles();
    if (!env.clock) env.clock = clock;
    if (!env.networkKind) env.networkKind = [this] { return networkKind.load(); };
    // With randoms {5, 7} the runtime gets 5, 7, then 0 for good.
    if (!env.random)
        env.random = [this] { return randomIndex < randoms.size() ? randoms[randomIndex++] : 0u; };
    if (!env.openURL)
        env.openURL = [this](const std::string& url) {
            openedURLs.push_back(url);
            return true;
        };
    return env;
}

bool SdkTest::pumpUntil(const std::function<bool()>& done, double hangGuardSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(hangGuardSeconds);
    while (true) {
        WQRuntime::get().executor().drain();
        // Checked after the drain and before the clock, so a state reached by the last drain still
        // counts as success.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        // Worker threads answer meanwhile; the wait ends on the state, never on the time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SdkTest::settle() {
    settleTo([] { return size_t(0); });
}

void SdkTest::settle(const TestServer& server) {
    settleTo([&server] { return server.held(); });
}

// Quiet means three rounds in a row in which the drain ran nothing, the worker had no task, and
// the pending transfers equalled the held ones. With two requests held, exactly two transfers must
// be pending. Any other round sets the count back to 0.
void SdkTest::settleTo(const std::function<size_t()>& heldNow) {
    // A transfer's completion is posted before it stops counting as pending, so once the
    // count is down to the held ones, a drain that runs nothing finds nothing left behind.
    int quiet = 0;
    size_t held = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangGuardSeconds);
    while (quiet < 3 && std::chrono::steady_clock::now() < end) {
        held = heldNow();
        const size_t ran = WQRuntime::get().executor().drain();
        quiet =
            ran == 0 && WQRuntime::get().http().pending() == held && WQRuntime::get().worker().pending() == 0
                ? quiet + 1
                : 0;
        if (quiet == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop also ends when time runs out, so the count decides which it was.
    ASSERT_EQ(quiet, 3) << "the SDK did not settle (" << WQRuntime::get().http().pending()
                        << " transfers pending, " << held << " held) within the hang guard";
}

void SdkTest::switchNetworkKind(int kind) {
    networkKind = kind;
    WQRuntime& runtime = WQRuntime::get();
    // Moving on by exactly the interval makes a reading due. The first networkKind() call only
    // sets it going and still answers with the old kind; the new one shows after the worker is
    // idle. The clock stays moved on afterwards.
    clock->advance(runtime.settings().networkKindRefreshSeconds);
    runtime.networkKind();
    runtime.worker().waitIdle();
    ASSERT_EQ(runtime.networkKind(), kind) << "the SDK did not take the new reading";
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
    // A fatal assertion leaves only this helper; the calling test runs on, though marked as
    // failed.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace wqtest
