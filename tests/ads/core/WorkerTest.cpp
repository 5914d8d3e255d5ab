// The SDK's frame budget and its worker: a drain runs at most its budget of tasks, in order,
// and clear drops what it left; the worker runs its tasks in order off the calling thread and
// finishes them at shutdown; the retry queue's write-ahead log stays small while busy and is
// emptied with the queue, and a row taken on the worker comes back on the SDK's thread; the
// system's network kind is read again on the worker each time the last reading is due.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "ads/core/WQExecutor.h"
#include "ads/core/WQRetryQueue.h"
#include "ads/core/WQWorker.h"
#include "core/util/ThreadName.h"
#include "SdkTestEnv.h"
#include "support/TestEnv.h"

namespace wqtest {
namespace {

TEST(WQExecutorBudget, ADrainRunsAtMostItsBudgetOldestFirstAndLeftoversGoBeforeLaterPosts) {
    WQExecutor ex(std::make_shared<WQManualClock>(), 4);
    std::vector<int> order;
    for (int i = 0; i < 10; ++i) ex.post([&order, i] { order.push_back(i); });
    EXPECT_EQ(ex.backlog(), 10u);
    EXPECT_EQ(ex.drain(), 4u);
    ex.post([&order] { order.push_back(100); });  // after the ten, whatever the budget left
    EXPECT_EQ(ex.drain(), 4u);
    EXPECT_EQ(ex.drain(), 3u);
    EXPECT_EQ(ex.drain(), 0u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100}));
    EXPECT_EQ(ex.mostPerDrain(), 4u);
    // A drain knows it is one: work that must not stall a frame can tell.
    bool seen = false;
    ex.post([&seen] { seen = WQExecutor::isDraining(); });
    ex.drain();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(WQExecutor::isDraining());
    // What a drain left over goes with clear(), with the state its captures hold.
    auto state = std::make_shared<int>(0);
    for (int i = 0; i < 10; ++i) ex.post([state] { ++*state; });
    EXPECT_EQ(ex.drain(), 4u);
    ex.clear();
    EXPECT_EQ(ex.backlog(), 0u);
    EXPECT_EQ(state.use_count(), 1) << "a leftover task still holds it";
    EXPECT_EQ(ex.drain(), 0u);
    EXPECT_EQ(*state, 4);
}

TEST(WQWorkerTest, TasksRunInOrderOffTheCallersThreadAndShutdownFinishesThem) {
    std::vector<int> order;
    std::atomic<int> onCaller{0};
    const std::thread::id caller = std::this_thread::get_id();
    std::string name;
    {
        WQWorker worker;
        for (int i = 0; i < 100; ++i)
            worker.post([&, i] {
                if (std::this_thread::get_id() == caller) ++onCaller;
                order.push_back(i);
                name = ge2d::thisThreadName();
            });
    }  // going away runs what was posted: a counter handed over must still reach its queue
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(onCaller.load(), 0);
    EXPECT_EQ(name, "kolva-sdk") << "top -H and a debugger tell the worker by its name";
}

off_t sizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

TEST(WQRetryQueueLog, TheWriteAheadLogStaysSmallWhileBusyAndIsEmptiedWithTheQueue) {
    const std::string path = ge2d::test::scratchDir() + "queue.db";
    WQRetryQueue queue(path, {"content"}, 100000);
    ASSERT_TRUE(queue.available());
    const std::string body(2000, 'x');
    std::vector<int64_t> ids;
    off_t mostLog = 0;
    // Over 6 MB through the log: left alone it grows to 4 MB and keeps that size for good.
    for (int i = 0; i < 600; ++i) {
        ids.push_back(queue.push({body}));
        mostLog = std::max(mostLog, sizeOf(path + "-wal"));
    }
    EXPECT_GT(sizeOf(path), off_t(600 * 2000)) << "the rows went into the database";
    EXPECT_LE(mostLog, off_t(512 * 1024));
    for (int64_t id : ids) queue.remove(id);
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_EQ(sizeOf(path + "-wal"), 0);
}

// The queue's rows belong to the SDK's thread: a taken row is handed back through the
// executor, never answered on the worker that read it.
class WQAsyncRetryQueueTest : public SdkTest {};

TEST_F(WQAsyncRetryQueueTest, ATakenRowIsAnsweredAtADrainOnTheSdksThread) {
    install();
    WQAsyncRetryQueue queue("async.db", {"content"}, "async");
    queue.push({"first"});
    bool answered = false;
    std::optional<WQRetryQueue::Row> taken;
    std::thread::id answeredOn;
    queue.take([&](const std::optional<WQRetryQueue::Row>& row) {
        answered = true;
        taken = row;
        answeredOn = std::this_thread::get_id();
    });
    WQRuntime::get().worker().waitIdle();
    EXPECT_FALSE(answered) << "answered before a drain";
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->values, (std::vector<std::string>{"first"}));
}

// The network kind: the first reading at once, then the worker's whenever the last one is
// networkKindRefreshSeconds old on the SDK's clock, the SDK answering from the last meanwhile.
class WQNetworkKindRefresh : public SdkTest {};

TEST_F(WQNetworkKindRefresh, EachDueReadingTakesTheSystemsKindAsItIsNow) {
    std::atomic<int> readings{0};
    WQEnvironment env;
    env.networkKind = [this, &readings] {
        ++readings;
        return networkKind.load();
    };
    install(settings(), env);
    WQRuntime& runtime = WQRuntime::get();
    EXPECT_EQ(runtime.networkKind(), kWQNetworkWiFi);
    EXPECT_EQ(readings.load(), 1);
    const double refresh = runtime.settings().networkKindRefreshSeconds;
    struct Step {
        const char* name;
        int system;      // the system's kind from now on
        double advance;  // the SDK's clock moves on by
        int asked;       // the SDK's answer as it asks (the last reading)
        int read;        // its answer once the worker is idle
        int readings;    // the system asked so far
    } steps[] = {
        {"not due yet", kWQNetworkCellular, refresh - 1, kWQNetworkWiFi, kWQNetworkWiFi, 1},
        {"Wi-Fi to mobile data", kWQNetworkCellular, 1, kWQNetworkWiFi, kWQNetworkCellular, 2},
        {"not due again", kWQNetworkWiFi, refresh / 2, kWQNetworkCellular, kWQNetworkCellular, 2},
        {"mobile data to Wi-Fi", kWQNetworkWiFi, refresh / 2, kWQNetworkCellular, kWQNetworkWiFi, 3},
        {"long after, no network", kWQNetworkUnknown, refresh * 100, kWQNetworkWiFi, kWQNetworkUnknown, 4},
        {"the clock set back", kWQNetworkCellular, -refresh * 200, kWQNetworkUnknown, kWQNetworkCellular, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        networkKind = s.system;
        clock->advance(s.advance);
        EXPECT_EQ(runtime.networkKind(), s.asked) << "a drain waited for the system";
        runtime.worker().waitIdle();
        EXPECT_EQ(runtime.networkKind(), s.read);
        EXPECT_EQ(readings.load(), s.readings);
    }
}

}  // namespace
}  // namespace wqtest
