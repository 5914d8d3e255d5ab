// The ad SDK's per-frame cost: WQSDK::drain on a started SDK (offline, its heartbeat timers
// scheduled), idle and with one request completion waiting. Goal: at most 17 us a drain
// (0.1 % of a 60 Hz frame).
//
// And the longest drain under inputs that used to stall a frame (goal: 2 ms, an eighth of a
// frame), in processor time and in work (the tasks it ran, which load does not stretch): a
// configuration answer of 4,600 placements applied, handed over as the request does (it used
// to take 54-78 ms in one drain); the same answer reaching the promotion-list check through
// the transfer's completion, as a server that answers every path alike sends it (a game run
// met it: the drain freed the whole answer); and 100 counters failing against a dead server
// (the queue's writes used to run in the drain, with a sync each). The SDK's folders and
// preference file are in a scratch folder under $TMPDIR.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "ads/WQSDK.h"
#include "ads/ad/WQADRequests.h"
#include "ads/ad/WQSDKAD.h"
#include "ads/core/WQHttpTaskRequest.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKUtil.h"
#include "core/files/OwnFiles.h"
#include "core/files/UserDefault.h"

namespace {

struct StartedSdk {
    explicit StartedSdk(WQSettings settings = {}) {
        if (scratch.path().empty()) std::abort();
        dir = scratch.path().substr(0, scratch.path().size() - 1);  // the SDK's folders end in no slash
        WQEnvironment env;
        env.settings = settings;
        env.settings.documentsFolder = dir;
        env.settings.cachesFolder = dir;
        env.settings.bundleFolder = dir;
        // The SDK's keys go to the game's preference store: one in the scratch folder.
        setenv("KOLVA_HOME", dir.c_str(), 1);
        ge2d::UserDefault::createInstance(runFiles);
        env.ownFiles = &runFiles;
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
        ge2d::UserDefault::destroyInstance();
    }
    // The SDK's folders and preferences; removed after the SDK has shut down (members end after
    // the destructor's body).
    const bench::ScratchFolder scratch{"wqsdk-bench-"};
    std::string dir;
    ge2d::files::OwnFiles runFiles;  // each benchmark a run of its own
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

// The longest drain of a step: its processor time (a busy machine stretches it) and its
// work, the tasks and timers it ran (the same on any machine), beside the most work any
// drain of the step did.
struct Longest {
    double ms = 0;
    size_t tasks = 0;
    size_t mostTasks = 0;
    void take(const Longest& o) {
        if (o.ms > ms) {
            ms = o.ms;
            tasks = o.tasks;
        }
        mostTasks = std::max(mostTasks, o.mostTasks);
    }
    void report(benchmark::State& state) const {
        state.counters["longest_drain_ms"] = ms;
        state.counters["longest_drain_tasks"] = double(tasks);
        state.counters["most_tasks_per_drain"] = double(mostTasks);
    }
};

// Runs `step` (timed as a drain when it stands for one), then drains until the SDK is quiet
// (its worker too).
template <typename Step>
Longest longestDrain(Step step, bool stepIsADrain) {
    Longest most;
    auto timed = [&most](auto&& work) {
        // Under callgrind (bench/sdk_drain.sh), each drain that ran something is dumped on
        // its own: the script takes the instructions of the largest.
        CALLGRIND_ZERO_STATS;
        const double start = bench::threadCpuMs();
        const size_t ran = work();
        most.take(Longest{bench::threadCpuMs() - start, ran, ran});
        if (ran > 0) CALLGRIND_DUMP_STATS_AT("drain");
        return ran;
    };
    if (stepIsADrain)
        timed(step);
    else
        step();
    WQRuntime& runtime = WQRuntime::get();
    for (int quiet = 0; quiet < 3;) {
        const size_t ran = timed([] { return WQSDK::drain(); });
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
    Longest most;
    for (auto _ : state) {
        auto ad = std::make_unique<WQSDKAD>();
        auto request = std::make_shared<WQADPreloadRequest>(ad.get());
        request->answer = answer;
        // The answer arrives in a drain, as the request's completion: one task.
        most.take(longestDrain(
            [&] {
                ad->onRequest(request, *request->answer);
                return size_t(1);
            },
            true));
        state.PauseTiming();
        ad.reset();
        while (WQSDK::drain() > 0) {
        }
        state.ResumeTiming();
    }
    most.report(state);
}
BENCHMARK(BM_SdkLongestDrainAnswerOfThousands)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// The promotion-list check, its completion handed over as the transfer's is.
struct ListCheck : WQLVPromoPListRequest {
    using WQHttpTaskRequest::deliverAnswer;
};

void BM_SdkLongestDrainAnswerToTheListCheck(benchmark::State& state) {
    StartedSdk sdk;
    WQJson info = WQJson::object();
    for (int i = 0; i < 4600; ++i)
        info["p" + std::to_string(i)] = WQJson{{"type", "2"}, {"adcontent", {{"third_vungle", 1}}}};
    const std::string body = wqjson::compact(WQJson{{"optcode", "true"}, {"info", std::move(info)}});
    Longest most;
    for (auto _ : state) {
        state.PauseTiming();
        // What the HTTP worker hands over: the body and its outcome, parsed there.
        WQHttpResponse response;
        response.status = 200;
        response.body = body;
        response.digested = WQHttpTaskRequest::decideAnswer(response);
        auto request = std::make_shared<ListCheck>();
        state.ResumeTiming();
        most.take(longestDrain(
            [&] {
                request->deliverAnswer(response);
                return size_t(1);
            },
            true));
    }
    most.report(state);
}
BENCHMARK(BM_SdkLongestDrainAnswerToTheListCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SdkLongestDrainDeadServerCounters(benchmark::State& state) {
    StartedSdk sdk;
    WQSDKUtil::setWqCounterSite("http://127.0.0.1:1");  // refused at once
    Longest most;
    for (auto _ : state) {
        // The host's calls come between drains.
        most.take(longestDrain(
            [] {
                for (int i = 0; i < 100; ++i) WQSDK::sendCounter("c" + std::to_string(i), WQJson());
                return size_t(0);
            },
            false));
    }
    most.report(state);
}
BENCHMARK(BM_SdkLongestDrainDeadServerCounters)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
