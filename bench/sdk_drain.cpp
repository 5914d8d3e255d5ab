// The ad SDK's per-frame cost: WQSDK::drain on a started SDK (offline, its heartbeat timers
// scheduled), idle and with one request completion waiting. Goal: at most 17 us a drain
// (0.1 % of a 60 Hz frame).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ads/WQSDK.h"
#include "ads/core/WQHttpTaskRequest.h"
#include "ads/core/WQRuntime.h"

namespace {

struct StartedSdk {
    StartedSdk() {
        char folder[] = "/tmp/wqsdk-bench-XXXXXX";
        dir = mkdtemp(folder);
        WQEnvironment env;
        env.settings.documentsFolder = dir;
        env.settings.cachesFolder = dir;
        env.settings.bundleFolder = dir;
        env.preferences = std::make_shared<WQFilePreferences>(dir + "/preferences");
        WQRuntime::install(std::move(env));
        WQSDK::setSDKConfig(30, "heartbeatInterval");
        bool started = false;
        WQSDK::initSDK("bench", "pub", "chan", true, dir + "/none.plist", [&](bool ok) { started = ok; });
        while (WQSDK::drain() > 0) {
        }
        if (!started) std::abort();
    }
    ~StartedSdk() {
        WQRuntime::shutdown();
        std::string command = "rm -rf '" + dir + "'";
        if (std::system(command.c_str()) != 0) std::abort();
    }
    std::string dir;
};

void BM_SdkDrainIdle(benchmark::State& state) {
    StartedSdk sdk;
    for (auto _ : state) benchmark::DoNotOptimize(WQSDK::drain());
}
BENCHMARK(BM_SdkDrainIdle);

void BM_SdkDrainOneCompletion(benchmark::State& state) {
    StartedSdk sdk;
    WQHttpResponse answer;
    answer.status = 200;
    answer.body = R"({"optcode":"true","user":{"id":4711,"join_date":"2024-01-02 10:20:30","is_new":1}})";
    WQExecutor& executor = WQRuntime::get().executor();
    for (auto _ : state) {
        // What the HTTP worker hands over: one finished transfer, decided on the SDK's thread.
        executor.post([&answer] { benchmark::DoNotOptimize(WQHttpTaskRequest::decideAnswer(answer)); });
        benchmark::DoNotOptimize(WQSDK::drain());
    }
}
BENCHMARK(BM_SdkDrainOneCompletion);

}  // namespace
