// The ad SDK's per-frame cost: WQSDK::drain on a started SDK (offline, its heartbeat timers
// scheduled), idle and with one request completion waiting. Goal: at most 17 us a drain
// (0.1 % of a 60 Hz frame).
//
// And the longest drain under inputs that used to stall a frame (goal: 2 ms, an eighth of a
// frame): a configuration answer of 4,600 placements applied, handed over as the request
// does (it used to take 54-78 ms in one drain), and 100 counters failing against a dead
// server (the queue's writes used to run in the drain, with a sync each).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ads/WQSDK.h"
#include "ads/ad/WQADRequests.h"
#include "ads/ad/WQSDKAD.h"
#include "ads/core/WQHttpTaskRequest.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKUtil.h"

namespace {

struct StartedSdk {
    explicit StartedSdk(WQSettings settings = {}) {
        char folder[] = "/tmp/wqsdk-bench-XXXXXX";
        dir = mkdtemp(folder);
        WQEnvironment env;
        env.settings = settings;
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

// The calling thread's processor time: on a shared machine a drain's wall time also counts
// the time others held the core.
double threadMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs `step` (timed as a drain when it stands for one), then drains until the SDK is quiet
// (its worker too); the longest of them in processor time.
template <typename Step>
double longestDrainMs(Step step, bool stepIsADrain) {
    double most = 0;
    auto timed = [&most](auto&& work) {
        const double start = threadMs();
        work();
        most = std::max(most, threadMs() - start);
    };
    if (stepIsADrain)
        timed(step);
    else
        step();
    WQRuntime& runtime = WQRuntime::get();
    for (int quiet = 0; quiet < 3;) {
        size_t ran = 0;
        timed([&ran] { ran = WQSDK::drain(); });
        const bool idle = ran == 0 && runtime.worker().pending() == 0 && runtime.http().pending() == 0;
        quiet = idle ? quiet + 1 : 0;
        if (!idle) usleep(100);  // the worker's turn, as between two frames
    }
    return most;
}

// Argument 1: as the SDK applies it; 0: the whole answer in one task, no drain budget (as
// it was), for comparison in the same run.
void BM_SdkLongestDrainAnswerOfThousands(benchmark::State& state) {
    WQSettings settings;
    if (state.range(0) == 0) {
        settings.configEntriesPerTask = SIZE_MAX;
        settings.drainBudget = 0;
    }
    StartedSdk sdk(settings);
    WQJson info = WQJson::object();
    for (int i = 0; i < 4600; ++i)
        info["p" + std::to_string(i)] = WQJson{{"type", "2"}, {"adcontent", {{"third_vungle", 1}}}};
    const auto answer =
        std::make_shared<const WQJson>(WQJson{{"optcode", "true"}, {"info", std::move(info)}});
    double most = 0;
    for (auto _ : state) {
        auto ad = std::make_unique<WQSDKAD>();
        auto request = std::make_shared<WQADPreloadRequest>(ad.get());
        request->answer = answer;
        // The answer arrives in a drain, as the request's completion.
        most = std::max(most, longestDrainMs([&] { ad->onRequest(request, *request->answer); }, true));
        state.PauseTiming();
        ad.reset();
        while (WQSDK::drain() > 0) {
        }
        state.ResumeTiming();
    }
    state.counters["longest_drain_ms"] = most;
}
BENCHMARK(BM_SdkLongestDrainAnswerOfThousands)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SdkLongestDrainDeadServerCounters(benchmark::State& state) {
    StartedSdk sdk;
    WQSDKUtil::setWqCounterSite("http://127.0.0.1:1");  // refused at once
    double most = 0;
    for (auto _ : state) {
        // The host's calls come between drains.
        most = std::max(most, longestDrainMs(
                                  [] {
                                      for (int i = 0; i < 100; ++i)
                                          WQSDK::sendCounter("c" + std::to_string(i), WQJson());
                                  },
                                  false));
    }
    state.counters["longest_drain_ms"] = most;
}
BENCHMARK(BM_SdkLongestDrainDeadServerCounters)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
