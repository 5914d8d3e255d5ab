// The SDK's frame budget and its worker: a drain runs at most its budget of tasks, in order;
// the worker runs its tasks in order off the calling thread and finishes them at shutdown;
// the retry queue's write-ahead log stays small while busy and is emptied with the queue.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "ads/core/WQExecutor.h"
#include "ads/core/WQRetryQueue.h"
#include "ads/core/WQWorker.h"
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
}

TEST(WQWorkerTest, TasksRunInOrderOffTheCallersThreadAndShutdownFinishesThem) {
    std::vector<int> order;
    std::atomic<int> onCaller{0};
    const std::thread::id caller = std::this_thread::get_id();
    {
        WQWorker worker;
        for (int i = 0; i < 100; ++i)
            worker.post([&, i] {
                if (std::this_thread::get_id() == caller) ++onCaller;
                order.push_back(i);
            });
    }  // going away runs what was posted: a counter handed over must still reach its queue
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(onCaller.load(), 0);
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

}  // namespace
}  // namespace wqtest
