// Files of the SDK that a crash, a full disk or another program damaged: each is set aside
// once with one log line, and the SDK starts afresh instead of tripping on it at every start.

#include <sys/stat.h>

#include "AdLayerTest.h"
#include "UnreadableFiles.h"
#include "ads/WQCounter.h"
#include "ads/core/WQDatabase.h"
#include "core/files/FileIO.h"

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

constexpr const char* kJournals[] = {"-wal", "-shm", "-journal"};

class WQSDKDamagedFiles : public AdLayerTest {
protected:
    std::string queuePath() const { return dir + "caches/wqsdk_counter.db"; }
    std::string keptPath() const { return dir + "caches/kWQSDKAddInfo.json"; }
    // A start without a server: the kept configuration is loaded, or the placement lists
    // stand in. False when the load did not end within the hang guard (a pipe at the name
    // is then freed, so the worker can end).
    bool loadOffline() {
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        heard->calls.clear();
        ad().preloadDelegate = heard;
        ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQError{"offline", -1004});
        if (pumpUntil([&] { return !heard->calls.empty(); })) return true;
        releasePipe(keptPath());
        return false;
    }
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

TEST_F(WQSDKDamagedFiles, AConfigurationMovedOutOfThePreferenceStoreKeepsWhatNoReadCanTakeFirst) {
    const std::string older = R"({"__islocal__":"yes","info":{"s":{"type":"2","isab":"1"}}})";
    int n = 0;
    for (const UnreadableFile& file : unreadableFiles()) {
        SCOPED_TRACE(file.name);
        std::remove(keptPath().c_str());
        ASSERT_EQ(file.make(keptPath()), 0);
        prefs.setString("kWQSDKAddInfo", older);
        ASSERT_TRUE(loadOffline()) << "the move waited on what was at the name";
        settle();
        EXPECT_EQ(ad().adConfigMap.count("s"), 1u);
        EXPECT_EQ(kindAt(ge2d::files::damagedCopyName(keptPath(), ++n)), file.kind);
        EXPECT_EQ(readFile(keptPath()), older);
    }
}

TEST_F(WQSDKDamagedFiles, EveryDamagedCounterQueueKeepsACopyOfItsOwn) {
    // Three starts, each finding another damaged queue: none replaces the copy of another.
    const std::string damaged[] = {"the first damaged queue\n", "the second\n", "and the third\n"};
    for (const std::string& bytes : damaged) {
        WQRuntime::shutdown();
        writeFile(queuePath(), bytes);
        install(serverSettings());
        queueOne("after " + bytes);
    }
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(readFile(ge2d::files::damagedCopyName(queuePath(), n)), damaged[n - 1]);
    }
    EXPECT_EQ(WQCounterHelper::getInstance().count(), 1u) << "each fresh queue keeps counters";
}

TEST_F(WQSDKDamagedFiles, ADamagedDatabaseTakesAFreeNumberForItselfAndItsJournals) {
    // A journal left beside a copy makes its number taken: paired with a new copy, it would be
    // replayed into the wrong file by whoever opens that copy.
    // The second database has a rollback journal only, so nothing of its own meets the orphan.
    const std::string path = dir + "caches/queue.db";
    const std::string orphan = ge2d::files::damagedCopyName(path, 2) + "-wal";
    writeFile(orphan, "a journal whose database is gone");
    const struct {
        int copy;
        bool wal;
    } rounds[] = {{1, true}, {3, false}, {4, true}};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string tag = std::to_string(round);
        writeFile(path, "database " + tag);
        for (const char* journal : kJournals)
            if (rounds[round].wal || std::string(journal) == "-journal")
                writeFile(path + journal, journal + tag);
        ASSERT_TRUE(WQDatabase::setAside(path, "not a database"));
        EXPECT_EQ(kindAt(path), 0u);
        for (int r = 0; r <= round; ++r) {
            const std::string aside = ge2d::files::damagedCopyName(path, rounds[r].copy);
            const std::string own = std::to_string(r);
            EXPECT_EQ(readFile(aside), "database " + own) << aside;
            for (const char* journal : kJournals) {
                EXPECT_EQ(kindAt(path + journal), 0u);
                const bool had = rounds[r].wal || std::string(journal) == "-journal";
                EXPECT_EQ(readFile(aside + journal), had ? journal + own : "") << aside << journal;
            }
        }
    }
    EXPECT_EQ(readFile(orphan), "a journal whose database is gone");
    EXPECT_TRUE(logHas("kept as \"" + ge2d::files::damagedCopyName(path, 4) + "\""));
}

TEST_F(WQSDKDamagedFiles, AKeptConfigurationNoReadCanTakeWholeIsKeptAsideWithoutWaitingOrReadingPast) {
    const size_t bound = WQRuntime::get().settings().maxConfigAnswerBytes;
    WQSDK::setSDKConfig("a", "IncentivizedAdScenes");
    int n = 0;
    expectReadsCounted();
    for (const UnreadableFile& file : unreadableFiles()) {
        SCOPED_TRACE(file.name);
        ++n;
        std::remove(keptPath().c_str());  // what the last start kept
        ASSERT_EQ(file.make(keptPath()), 0);
        clearLog();
        const uint64_t before = bytesReadSoFar();
        ASSERT_TRUE(loadOffline()) << "the load waited on the kept configuration";
        settle();  // the placement lists' configuration kept in its place
        EXPECT_LE(bytesReadSoFar() - before, bound + 1 + 64 * 1024) << "(with slack for /proc/self/io)";
        // The start goes on as without a kept copy.
        EXPECT_EQ(heard->calls, (std::vector<std::string>{"preloaded:a"}));
        EXPECT_EQ(kindAt(ge2d::files::damagedCopyName(keptPath(), n)), file.kind);
        EXPECT_EQ(linesAbout(log(), "kWQSDKAddInfo.json"), 1u);
        EXPECT_TRUE(logHas(file.said));
    }
}

TEST_F(WQSDKDamagedFiles, AnAnswerKeptOverACopyNoReadCanTakeWholeKeepsThatCopyFirst) {
    // The server answers, so no load read the copy first.
    const WQJson answer = {{"info", {{"s", {{"type", "2"}, {"isab", "1"}}}}}};
    int n = 0;
    for (const UnreadableFile& file : unreadableFiles()) {
        SCOPED_TRACE(file.name);
        ++n;
        std::remove(keptPath().c_str());
        ASSERT_EQ(file.make(keptPath()), 0);
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        configure(answer);
        EXPECT_EQ(kindAt(ge2d::files::damagedCopyName(keptPath(), n)), file.kind);
        EXPECT_EQ(WQJson::parse(readFile(keptPath()), nullptr, false)["__islocal__"], "yes");
    }
    // A copy that reads whole is replaced as before: nothing more kept.
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    configure(answer);
    EXPECT_EQ(kindAt(ge2d::files::damagedCopyName(keptPath(), n + 1)), 0u);
}

}  // namespace
}  // namespace wqtest
