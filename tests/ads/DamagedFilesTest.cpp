// Files of the SDK that a crash, a full disk or another program damaged: each is set aside
// once with one log line, and the SDK starts afresh instead of tripping on it at every start.

#include <sys/stat.h>

#include "AdLayerTest.h"
#include "ads/WQCounter.h"
#include "ads/core/WQDatabase.h"

namespace wqtest {
namespace {

// Log lines that name the file.
size_t linesAbout(const std::vector<std::string>& lines, const std::string& file) {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(file) != std::string::npos; }));
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class WQSDKDamagedFiles : public AdLayerTest {
protected:
    std::string queuePath() const { return dir + "caches/wqsdk_counter.db"; }
    // Queues one counter and waits until the worker has kept it.
    void queueOne(const std::string& name) {
        auto counter = std::make_shared<WQCounterRequest>(name, WQJson());
        ASSERT_TRUE(WQCounterHelper::getInstance().pushCounter(counter));
        settle();
    }
    // A sound queue of many rows, as bytes.
    std::string soundQueue() {
        const std::string path = dir + "sound.db";
        {
            WQDatabase db(path);
            EXPECT_TRUE(db.open());
            EXPECT_TRUE(db.executeUpdate(
                "CREATE TABLE counter_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT);"));
            for (int i = 0; i < 200; ++i)
                EXPECT_TRUE(db.executeUpdate("INSERT INTO counter_queue (content) VALUES (?);",
                                             {std::string(1000, char('a' + i % 26))}));
        }
        return readFile(path);
    }
    std::string otherTable() {
        const std::string path = dir + "other.db";
        {
            WQDatabase db(path);
            EXPECT_TRUE(db.open());
            EXPECT_TRUE(
                db.executeUpdate("CREATE TABLE counter_queue (id INTEGER PRIMARY KEY, payload BLOB);"));
        }
        return readFile(path);
    }
};

TEST_F(WQSDKDamagedFiles, ADamagedCounterQueueIsSetAsideOnceAndTheQueueStartsAfresh) {
    const std::string sound = soundQueue();
    ASSERT_GT(sound.size(), 100000u);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not a database", "this file holds no database at all, only words\n"},
        {"cut short", sound.substr(0, sound.size() / 2)},
        {"another program's table", otherTable()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WQRuntime::shutdown();
        std::remove((queuePath() + ".bad").c_str());
        writeFile(queuePath(), c.bytes);
        clearLog();
        install(serverSettings());
        queueOne("first");
        EXPECT_EQ(linesAbout(log(), "wqsdk_counter.db"), 1u);
        EXPECT_TRUE(logHas("is damaged"));
        EXPECT_TRUE(readFile(queuePath() + ".bad") == c.bytes) << "the damaged file kept whole";
        EXPECT_EQ(WQCounterHelper::getInstance().count(), 1u) << "the fresh queue keeps counters";
        // The next start finds a sound queue: nothing set aside, nothing said.
        WQRuntime::shutdown();
        clearLog();
        install(serverSettings());
        queueOne("second");
        EXPECT_EQ(linesAbout(log(), "wqsdk_counter.db"), 0u);
        EXPECT_EQ(WQCounterHelper::getInstance().count(), 2u);
    }
}

TEST_F(WQSDKDamagedFiles, ADamagedKeptConfigurationIsSetAsideOnce) {
    const std::string kept = dir + "caches/kWQSDKAddInfo.json";
    writeFile(kept, R"({"info":{"s":{"type":"2","adco)");
    WQSDK::setSDKConfig("a", "IncentivizedAdScenes");
    ad().preloadDelegate = heard;
    ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQError{"offline", -1004});
    settle();
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"preloaded:a"}));
    EXPECT_EQ(linesAbout(log(), "kWQSDKAddInfo.json"), 1u);
    EXPECT_EQ(readFile(kept + ".bad"), R"({"info":{"s":{"type":"2","adco)");
    // The fallback that stood in is the kept copy now; the next start uses it without a word.
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    clearLog();
    heard->calls.clear();
    ad().preloadDelegate = heard;
    ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQError{"offline", -1004});
    settle();
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"preloaded:a"}));
    EXPECT_EQ(linesAbout(log(), "kWQSDKAddInfo"), 0u);
}

TEST_F(WQSDKDamagedFiles, AKeptConfigurationOfAnOlderBuildMovesOutOfThePreferenceStore) {
    prefs.setString("kWQSDKAddInfo", R"({"__islocal__":"yes","info":{"s":{"type":"2","isab":"1"}}})");
    ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQError{"offline", -1004});
    settle();
    EXPECT_EQ(ad().adConfigMap.count("s"), 1u);
    EXPECT_FALSE(prefs.getString("kWQSDKAddInfo"));
    EXPECT_TRUE(exists(dir + "caches/kWQSDKAddInfo.json"));
}

}  // namespace
}  // namespace wqtest
