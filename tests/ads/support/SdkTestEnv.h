#pragma once
// A fresh SDK runtime per test: a manual clock, the game's preference store and folders of
// its own under the test's scratch folder, loopback plain http allowed, and helpers that
// drain the SDK's executor until a state is reached that stays once reached (a count, an
// event, every transfer answered or held by the server). Their only time limit is a hang
// guard, far past anything a loaded machine takes; no test passes or fails by how fast the
// machine is.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ads/core/WQRuntime.h"
#include "core/files/OwnFiles.h"
#include "support/LogCapture.h"

namespace wqtest {

class TestServer;

class SdkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings with this test's folders and loopback http allowed.
    WQSettings settings() const;
    // The environment of a runtime with these settings; hooks the caller leaves empty get
    // test defaults (this test's clock, network kind, random numbers, URL log), and it hands
    // the run's own files (runFiles).
    WQEnvironment environment(const WQSettings& s, WQEnvironment env = {});
    // Installs a runtime with that environment.
    void install(const WQSettings& s, WQEnvironment env = {});
    void install() { install(settings()); }

    // Drains until done() holds; false only when the hang guard runs out.
    bool pumpUntil(const std::function<bool()>& done, double hangGuardSeconds = kHangGuardSeconds);
    // Drains until no transfer and no worker task is pending and a drain runs nothing.
    void settle();
    // The same while `server` holds requests: until every transfer still pending is one the
    // server holds (they stay pending until the test releases them).
    void settle(const TestServer& server);

    // Switches the system's network kind and lets the installed SDK take a reading of it, as
    // it does in a run: its clock moves on by the refresh interval, it asks, the worker reads.
    void switchNetworkKind(int kind);

    static constexpr double kHangGuardSeconds = 120;

    // Log lines seen since the test started (or since clearLog).
    std::vector<std::string> log() const;
    bool logHas(const std::string& part) const;
    void clearLog();

    // A new run of the program (each test starts one): its own files, and the game's preference
    // store made over them, read from the file as it is. No runtime may be installed.
    void newRun();
    // The own files of the run under way, which live as long as the test.
    ge2d::files::OwnFiles& runFiles() { return *_runs.back(); }

    std::string dir;
    std::shared_ptr<WQManualClock> clock;
    // The SDK's keys in the game's preference store, as the runtime reads and writes them: a
    // store of this test's own (KOLVA_HOME is the test's "home/"), empty at the start.
    WQPreferences prefs;
    // The store's file.
    std::string preferenceFile() const;
    // The system's network kind as the runtime reads it, on the worker too.
    std::atomic<int> networkKind{kWQNetworkWiFi};
    std::vector<uint32_t> randoms;  // handed out in turn, then 0
    size_t randomIndex = 0;
    std::vector<std::string> openedURLs;
    std::unique_ptr<ge2d::test::LogCapture> logCapture;

private:
    void settleTo(const std::function<size_t()>& heldNow);

    std::string _savedHome;
    bool _hadHome = false;
    std::vector<std::unique_ptr<ge2d::files::OwnFiles>> _runs;
};

// Writes a file (folders must exist); fails the test when it cannot.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace wqtest
