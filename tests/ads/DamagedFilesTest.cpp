// Files of the SDK that a crash, a full disk or another program damaged: each is set aside
// once with one log line, and the SDK starts afresh instead of tripping on it at every start.

#include <sqlite3.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "AdLayerTest.h"
#include "UnreadableFiles.h"
#include "ads/WQCounter.h"
#include "ads/core/WQDatabase.h"
#include "ads/core/WQRetryQueue.h"
#include "core/files/AsideRecord.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"
#include "support/ChildRun.h"
#include "support/SystemCallTrace.h"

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

// Sets aside the database as a check that judged it damaged just now would: the set's first
// file at its name is the one judged. True when kept.
bool setAsideAsFound(const std::string& path) {
    ge2d::files::FileId found = ge2d::files::fileIdAt(path);
    for (const std::string& journal : WQDatabase::journals())
        if (!found.known()) found = ge2d::files::fileIdAt(path + journal);
    return WQDatabase::setAside(path, found, "not a database") == ge2d::files::Aside::Kept;
}

// Runs SQL on a connection of the test's own.
void run(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
}

// A queue of 300 rows in its file (page 10 one of their leaves), made by a connection of the
// test's own; `after` runs on it before it closes, `mode` is its journal mode.
void makeQueue(const std::string& path, const char* mode, const std::function<void(sqlite3*)>& after) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    run(db, std::string("PRAGMA journal_mode=") + mode +
                "; PRAGMA wal_autocheckpoint=0; CREATE TABLE counter_queue (id INTEGER PRIMARY KEY "
                "AUTOINCREMENT, content TEXT);");
    run(db, "BEGIN;");
    for (int i = 0; i < 300; ++i)
        run(db, "INSERT INTO counter_queue (content) VALUES (hex(randomblob(300)));");
    run(db, "COMMIT;");
    if (std::string(mode) == "WAL") run(db, "PRAGMA wal_checkpoint(TRUNCATE);");
    after(db);
    sqlite3_close(db);
}

// 40 more rows that stay in the write-ahead log and its index: the connection ends without
// moving them into the file, as a killed program's does.
void rowsLeftInTheLog(sqlite3* db) {
    for (int i = 0; i < 40; ++i) run(db, "INSERT INTO counter_queue (content) VALUES ('late');");
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// A queue of 30 rows whose every page is in its write-ahead log, as a killed program leaves a
// new one: the file holds only the first page, which SQLite wrote on the switch to the log.
void makeQueueWhollyInItsLog(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    run(db,
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE counter_queue (id INTEGER "
        "PRIMARY KEY AUTOINCREMENT, content TEXT);");
    run(db, "BEGIN;");
    for (int i = 0; i < 30; ++i)
        run(db, "INSERT INTO counter_queue (content) VALUES (hex(randomblob(300)));");
    run(db, "COMMIT;");
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(readFile(path).size(), 4096u) << "pages of the queue outside its log";
}

// Page 10 of the file overwritten, a leaf no journal holds.
void damagePage10(const std::string& path) {
    std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 10u * 4096);
    bytes.replace(9 * 4096, 64, std::string(64, '\xff'));
    writeFile(path, bytes);
}

// The files at a database's names: the file's, then each journal's ("" when none).
std::vector<std::string> databaseFiles(const std::string& path) {
    std::vector<std::string> found = {kindAt(path) ? readFile(path) : std::string()};
    for (const char* journal : kJournals)
        found.push_back(kindAt(path + journal) ? readFile(path + journal) : std::string());
    return found;
}

std::string randomBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = char((seed = seed * 1103515245u + 12345u) >> 16);
    return bytes;
}

// A page number near 2^31, past any page a check can hold.
constexpr uint32_t kFarPage = 0x7ffffff0u;

void putBigEndian(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

// The hot rollback journal of a change a kill cut short, as SQLite lays one out (a header
// of a 512-byte sector, then page records), saying the file had `pages` pages of 4096 bytes
// before the change and holding the old bytes of page `page`.
std::string hotJournal(uint32_t pages, uint32_t page) {
    std::string journal(512, '\0');
    journal.replace(0, 8, "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7");
    putBigEndian(journal, 8, 1);   // one record
    putBigEndian(journal, 12, 0);  // the checksums' start
    putBigEndian(journal, 16, pages);
    putBigEndian(journal, 20, 512);          // sector size
    putBigEndian(journal, 24, 4096);         // page size
    std::string record(4 + 4096 + 4, '\0');  // a page of zeros, whose checksum is the start's
    putBigEndian(record, 0, page);
    return journal + record;
}

// SQLite's checksum of a write-ahead log, over 32-bit words in this machine's order (the
// log's magic number says so), going on from *s1, *s2.
void logChecksum(const std::string& bytes, size_t at, size_t size, uint32_t* s1, uint32_t* s2) {
    for (size_t i = at; i < at + size; i += 8) {
        uint32_t x[2];
        std::memcpy(x, bytes.data() + i, 8);
        *s1 += x[0] + *s2;
        *s2 += x[1] + *s1;
    }
}

// A write-ahead log of one transaction that says the database has kFarPage pages: page 1 with
// that size in its header, and the page kFarPage itself, which commits. `file` is the database
// the log belongs to (its first page is taken from it).
std::string logOfAFarPage(const std::string& file) {
    std::string page1 = file.substr(0, 4096);
    putBigEndian(page1, 28, kFarPage);
    std::string log(32, '\0');
    putBigEndian(log, 0, 0x377f0682u);  // checksums in little-endian words
    putBigEndian(log, 4, 3007000);
    putBigEndian(log, 8, 4096);
    putBigEndian(log, 16, 0x5a17ed01u);  // the salts every frame repeats
    putBigEndian(log, 20, 0x5a17ed02u);
    uint32_t s1 = 0, s2 = 0;
    logChecksum(log, 0, 24, &s1, &s2);
    putBigEndian(log, 24, s1);
    putBigEndian(log, 28, s2);
    const auto frame = [&](uint32_t page, uint32_t commitSize, const std::string& bytes) {
        std::string f(24, '\0');
        putBigEndian(f, 0, page);
        putBigEndian(f, 4, commitSize);
        f.replace(8, 8, log.substr(16, 8));
        f += bytes;
        logChecksum(f, 0, 8, &s1, &s2);
        logChecksum(f, 24, bytes.size(), &s1, &s2);
        putBigEndian(f, 16, s1);
        putBigEndian(f, 20, s2);
        log += f;
    };
    frame(1, 0, page1);
    frame(kFarPage, kFarPage, std::string(4096, '\0'));
    return log;
}

// SQLite's own memory at its highest since the last call (the copies of a check are not
// SQLite's: their bound is the snapshot's).
int64_t sqliteMemoryPeak() {
    sqlite3_int64 now = 0, peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 1);
    return peak;
}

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

// A damaged queue with every copy name taken stays as it is: said on one line, no counter
// kept that run, and no second line for the fresh start that cannot follow.
TEST_F(WQSDKDamagedFiles, ADamagedQueueThatCannotBeSetAsideIsSaidOnceAndLeftAsItIs) {
    for (int n = 1; n <= ge2d::files::kMaxDamagedCopies; ++n)
        writeFile(ge2d::files::damagedCopyName(queuePath(), n), "an older copy");
    const std::string damaged = "this file holds no database at all, only words\n";
    writeFile(queuePath(), damaged);
    clearLog();
    install(serverSettings());
    auto counter = std::make_shared<WQCounterRequest>("first", WQJson());
    WQCounterHelper::getInstance().pushCounter(counter);
    settle();
    const std::vector<std::string> lines = log();
    EXPECT_EQ(linesAbout(lines, "wqsdk_counter.db"), 1u);
    EXPECT_TRUE(logHas("cannot be set aside (" + std::string(std::strerror(EEXIST)) + ")"));
    EXPECT_EQ(readFile(queuePath()), damaged) << "written over";
    EXPECT_EQ(WQCounterHelper::getInstance().count(), 0u) << "kept in a queue that could not be used";
    for (int n = 1; n <= ge2d::files::kMaxDamagedCopies; ++n)
        EXPECT_EQ(readFile(ge2d::files::damagedCopyName(queuePath(), n)), "an older copy") << n;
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
        ASSERT_TRUE(setAsideAsFound(path));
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

// A set-aside claims its number by a hard link of the database to its copy name (by a copy of
// its bytes and time where the file system takes no link, by a rename for a database no copy
// takes), moves the journals there and then removes the database's own name, its record on the
// disk first. A start after a kill before any of those steps ends it under the number the
// record names, the copy named on one line by one run or the other, and starts afresh; one
// killed before its claim leaves the set as it was, and the start sets it aside anew. An older
// kept database under the number before stays alone.
TEST_F(WQSDKDamagedFiles, ASetAsideAStopCutShortEndsUnderItsNumberAtTheNextStart) {
    const std::string damaged = "no database, only words\n";
    const struct {
        const char* what;
        bool noLinks;
        bool huge;  // past what a copy takes: renamed
    } settings[] = {{"claimed by a link", false, false},
                    {"claimed by a copy", true, false},
                    {"claimed by a rename", true, true}};
    int sets = 0;
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.what);
        std::vector<std::string> steps;  // of a whole set-aside, learnt by the first run
        for (size_t step = 0; step == 0 || step <= steps.size(); ++step) {
            SCOPED_TRACE("killed before step " + std::to_string(step));
            const std::string folder = dir + "cut" + std::to_string(++sets) + "/";
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            const std::string path = folder + "q.db";
            writeFile(path + ".bad", "an older kept database");
            writeFile(path, damaged);
            if (setting.huge) {
                ASSERT_EQ(::truncate(path.c_str(), off_t(ge2d::files::kMostCopiedBytes) + 1), 0);
            }
            for (const char* journal : kJournals) writeFile(path + journal, journal);
            const auto [status, said] = ge2d::test::runInChild([&] {
                ::dup2(2, 1);  // the log, where the copy is named
                ge2d::test::SystemCallTrace trace(folder);
                if (setting.noLinks) trace.refuseEvery("link", EPERM);
                if (step > 0) trace.beforeStep(step, [] { ::raise(SIGKILL); });
                const bool kept = setAsideAsFound(path);
                trace.saySteps();
                return kept ? 0 : 1;
            });
            const std::string named = "kept as \"" + path + ".bad.2\"";
            if (step == 0) {
                ASSERT_EQ(status, 0) << said;
                steps = ge2d::test::SystemCallTrace::stepsSaid(said);
                continue;
            }
            ASSERT_EQ(status, -1) << "not killed: " << said;
            clearLog();
            {
                std::optional<ge2d::test::SystemCallTrace> noLinks;
                if (setting.noLinks) noLinks.emplace(folder).refuseEvery("link", EPERM);
                WQRetryQueue queue(path, {"content"}, 10);
                ASSERT_TRUE(queue.available());
                EXPECT_EQ(queue.count(), 0u);
            }
            // Named once by one run or the other; twice only when killed between the naming and
            // the one rename that marks the record told.
            const bool beforeToldMark =
                ge2d::test::SystemCallTrace::replacesWhole(steps[step - 1], ".kolva.aside-q.db");
            const size_t toldByTheKilled = said.find(named) != std::string::npos ? 1 : 0;
            const size_t times = toldByTheKilled + size_t(logHas(named));
            EXPECT_TRUE(times == 1u || (times == 2u && beforeToldMark)) << "the copy not named once:\n"
                                                                        << said;
            std::vector<std::string> kept = databaseFiles(path + ".bad.2");
            if (setting.huge) {
                struct stat st {};
                EXPECT_EQ(::stat((path + ".bad.2").c_str(), &st), 0);
                EXPECT_EQ(uint64_t(st.st_size), ge2d::files::kMostCopiedBytes + 1);
                kept[0] = damaged;
            }
            EXPECT_EQ(kept, (std::vector<std::string>{damaged, "-wal", "-shm", "-journal"}));
            EXPECT_EQ(databaseFiles(path + ".bad"),
                      (std::vector<std::string>{"an older kept database", "", "", ""}));
            EXPECT_EQ(readFile(path).rfind("SQLite format 3", 0), 0u) << "no fresh database at its name";
            EXPECT_EQ(kindAt(path + ".bad.3"), 0u) << "a second number taken";
            EXPECT_EQ(kindAt(ge2d::files::asideRecordName(path)), 0u) << "a record left";
        }
    }
    // A set-aside found cut short that cannot be ended (a journal's move failing) is said, and
    // stays for the next try: the start's check of the database, which finds it damaged still
    // at its name, ends it under the same number, its claim used again.
    {
        const std::string path = dir + "unfinished.db";
        writeFile(path, damaged);
        writeFile(path + "-wal", "-wal");
        const auto [status, said] = ge2d::test::runInChild([&] {
            ge2d::test::SystemCallTrace trace(dir);
            trace.at("rename unfinished.db-wal unfinished.db.bad-wal unless taken", [] { ::raise(SIGKILL); });
            return setAsideAsFound(path) ? 0 : 1;
        });
        ASSERT_EQ(status, -1) << said;
        clearLog();
        {
            ge2d::test::SystemCallTrace trace(dir);
            trace.failAt("rename unfinished.db-wal unfinished.db.bad-wal unless taken", EIO);
            WQRetryQueue queue(path, {"content"}, 10);
            EXPECT_TRUE(queue.available());
            EXPECT_TRUE(trace.unmet().empty());
        }
        EXPECT_TRUE(logHas("\"" + path + "-wal\" cannot follow its file to \"" + path + ".bad\" (" +
                           std::strerror(EIO) + "); the next start ends the set-aside"));
        EXPECT_EQ(databaseFiles(path + ".bad"), (std::vector<std::string>{damaged, "-wal", "", ""}));
        EXPECT_EQ(linesAbout(log(), "kept as \"" + path + ".bad\""), 1u);
        EXPECT_EQ(kindAt(path + ".bad.2"), 0u);
        EXPECT_EQ(kindAt(ge2d::files::asideRecordName(path)), 0u);
    }
    // A set-aside this start leaves unfinished (a journal's move failing, after the database was
    // renamed to its number: links refused and too long to copy) starts no fresh database beside
    // the journal that could not follow: the queue is not used this run, and the log stays at its
    // name for the next start to send after its database.
    {
        const std::string path = dir + "stuck.db";
        writeFile(path, damaged);
        ASSERT_EQ(::truncate(path.c_str(), off_t(ge2d::files::kMostCopiedBytes) + 1), 0);
        writeFile(path + "-wal", "its log");
        clearLog();
        {
            ge2d::test::SystemCallTrace trace(dir);
            trace.refuseEvery("link", EPERM);
            trace.failAt("rename stuck.db-wal stuck.db.bad-wal unless taken", EIO);
            WQRetryQueue queue(path, {"content"}, 10);
            EXPECT_FALSE(queue.available());
            EXPECT_TRUE(trace.unmet().empty());
        }
        EXPECT_EQ(kindAt(path), 0u) << "a fresh database beside the log that could not follow";
        EXPECT_EQ(readFile(path + "-wal"), "its log");
        EXPECT_EQ(kindAt(path + ".bad"), unsigned(S_IFREG));
        EXPECT_TRUE(logHas("database \"" + path + "\" is not used this run; nothing is kept"));
        EXPECT_FALSE(logHas("kept as \"" + path + ".bad\""));
    }
    // Where the file system takes links, a copy of the same bytes and time is no claim: it is
    // another file, and the damaged set takes the next number.
    {
        const std::string path = dir + "twin.db";
        writeFile(path, damaged);
        writeFile(path + "-wal", "-wal");
        writeFile(path + ".bad", damaged);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const timespec times[2] = {st.st_mtim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".bad").c_str(), times, 0), 0);
        {
            WQRetryQueue queue(path, {"content"}, 10);
            ASSERT_TRUE(queue.available());
        }
        EXPECT_EQ(kindAt(path + ".bad-wal"), 0u) << "a journal moved beside another file";
        EXPECT_EQ(databaseFiles(path + ".bad.2"), (std::vector<std::string>{damaged, "-wal", "", ""}));
    }
    // Where no link is taken, a claim by a copy is under the first number free: a copy of the
    // same bytes and time past it is another file (an older kept copy of a queue that was sound
    // then and is still), and the sound queue stays with its rows.
    {
        const std::string path = dir + "later-twin.db";
        {
            WQRetryQueue queue(path, {"content"}, 10);
            ASSERT_TRUE(queue.available());
            EXPECT_GE(queue.push({"a row"}), 0);
        }
        ASSERT_EQ(kindAt(path + "-wal"), 0u) << "the queue's log is left beside it";
        const std::string twin = path + ".bad.2";
        writeFile(twin, readFile(path));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const timespec times[2] = {st.st_mtim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, twin.c_str(), times, 0), 0);
        clearLog();
        {
            ge2d::test::SystemCallTrace noLinks(dir);
            noLinks.refuseEvery("link", EPERM);
            WQRetryQueue queue(path, {"content"}, 10);
            ASSERT_TRUE(queue.available());
            EXPECT_EQ(queue.count(), 1u) << "the sound queue was set aside";
        }
        EXPECT_EQ(linesAbout(log(), path), 0u);
        EXPECT_EQ(kindAt(path + ".bad"), 0u);
        EXPECT_EQ(kindAt(twin), mode_t(S_IFREG));
    }
    // Kept before and whole: a log set aside without a database (a link was at its name), and
    // a fresh queue at the name since. The queue is used, the kept log stays alone.
    const std::string path = dir + "whole.db";
    const std::string players = dir + "players-notes";
    writeFile(players, "the player's own notes\n");
    ASSERT_EQ(::symlink(players.c_str(), (path + "-wal").c_str()), 0);
    {
        WQRetryQueue queue(path, {"content"}, 10);
        ASSERT_TRUE(queue.available());
        EXPECT_GE(queue.push({"a row"}), 0);
    }
    EXPECT_EQ(kindAt(path + ".bad-wal"), mode_t(S_IFLNK));
    EXPECT_EQ(kindAt(path + ".bad"), 0u) << "no database was there to keep";
    // A database another name reaches too (the player's arrangement) is no claim either, nor
    // is an older kept database beside it: it is another file, on the same device.
    ASSERT_EQ(::link(path.c_str(), (dir + "whole-elsewhere.db").c_str()), 0);
    writeFile(path + ".bad", "an older kept database");
    clearLog();
    {
        WQRetryQueue queue(path, {"content"}, 10);
        EXPECT_EQ(queue.count(), 1u);
    }
    EXPECT_EQ(linesAbout(log(), path), 0u);
    EXPECT_EQ(readFile(path + ".bad"), "an older kept database");
    EXPECT_EQ(kindAt(path + ".bad-wal"), mode_t(S_IFLNK));
}

// A set-aside belongs to its run while it lasts. A first run, held at the removal of its
// damaged database's name (told, its journals moved), and a second run started meanwhile and
// run whole on the same queue: the second neither ends nor tells the first's set-aside, keeps
// nothing of its own over it (the queue unused that run, said so), and removes nothing; once the
// first goes on, its set is under one number and its fresh queue stays at the name.
TEST_F(WQSDKDamagedFiles, ASetAsideALiveRunHoldsIsNeverEndedByAnother) {
    const std::string folder = dir + "two-runs/";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "q.db";
    const std::string damaged = "no database, only words\n";
    writeFile(path, damaged);
    for (const char* journal : kJournals) writeFile(path + journal, journal);
    int held[2], go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(held[0]);
        ::close(go[1]);
        bool available = false;
        {
            ge2d::test::SystemCallTrace trace(folder);
            trace.at("unlink q.db", [&] {
                char byte = 'h';
                (void)!::write(held[1], &byte, 1);
                (void)!::read(go[0], &byte, 1);
            });
            WQRetryQueue queue(path, {"content"}, 10);
            available = queue.available() && queue.push({"the first run's"}) >= 0;
        }
        ::_exit(available ? 0 : 1);
    }
    ::close(held[1]);
    ::close(go[0]);
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1) << "the first run never came to its database's removal";
    const auto names = [&] {
        std::vector<std::pair<std::string, ino_t>> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.emplace_back(entry.path().filename(), ge2d::test::entryAt(entry.path()).st_ino);
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto before = names();
    clearLog();
    {
        WQRetryQueue queue(path, {"content"}, 10);
        EXPECT_FALSE(queue.available()) << "the second run used a database the first is setting aside";
    }
    EXPECT_FALSE(logHas("kept as")) << "the second run told of the first's set-aside";
    EXPECT_TRUE(logHas("another run of the program is setting it aside"));
    EXPECT_EQ(names(), before) << "the second run changed the first's set-aside";
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = -1;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first run's queue was lost";
    ::close(held[0]);
    ::close(go[1]);
    EXPECT_EQ(databaseFiles(path + ".bad"), (std::vector<std::string>{damaged, "-wal", "-shm", "-journal"}));
    EXPECT_EQ(kindAt(path + ".bad.2"), 0u);
    EXPECT_EQ(kindAt(ge2d::files::asideRecordName(path)), 0u);
    WQRetryQueue queue(path, {"content"}, 10);
    ASSERT_TRUE(queue.available());
    EXPECT_EQ(queue.count(), 1u) << "the first run's fresh queue is not the one at the name";
}

// A set-aside's steps, each on the disk before what relies on it: its record (which says the
// number and the file that claims it) made whole and synced; the number claimed (a link, or a
// copy synced before it takes its name) and the folder synced, so no journal moves under a
// number whose claim a power cut could undo; the journals moved under it (the -shm index is not
// there: its move finds nothing), the folder synced; the record marked told, and only then the
// database's own name removed, the folder synced again, and the record last.
TEST_F(WQSDKDamagedFiles, ASetAsideTakesItsStepsInAnOrderThatLastsAPowerCut) {
    const std::vector<std::string> record = {"sync .tmp-1", "rename .tmp-1 .kolva.aside-q.db unless taken",
                                             "sync ."};
    // The told record is the record's next temporary: after the copy's where no link is taken.
    const auto journals = [](const std::string& toldRecord) {
        return std::vector<std::string>{"rename q.db-wal q.db.bad-wal unless taken",
                                        "rename q.db-shm q.db.bad-shm unless taken",
                                        "rename q.db-journal q.db.bad-journal unless taken",
                                        "sync .",
                                        "sync " + toldRecord,
                                        "rename " + toldRecord + " .kolva.aside-q.db",
                                        "sync .",
                                        "unlink q.db",
                                        "sync .",
                                        "unlink .kolva.aside-q.db",
                                        "sync ."};
    };
    const auto steps = [&](std::vector<std::string> claim, const std::string& toldRecord) {
        std::vector<std::string> all = record;
        all.insert(all.end(), claim.begin(), claim.end());
        const std::vector<std::string> rest = journals(toldRecord);
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const struct {
        const char* what;
        bool noLinks;
        std::vector<std::string> steps;
    } cases[] = {
        {"with links", false, steps({"link q.db q.db.bad", "sync ."}, ".tmp-2")},
        {"where the file system takes no link", true,
         steps({"link q.db q.db.bad", "sync .tmp-2", "rename .tmp-2 q.db.bad unless taken", "sync ."},
               ".tmp-3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir + (c.noLinks ? "nolinks/" : "links/");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "q.db";
        writeFile(path, "no database");
        writeFile(path + "-wal", "its log");
        writeFile(path + "-journal", "its journal");
        ge2d::test::SystemCallTrace trace(folder);
        if (c.noLinks) trace.refuseEvery("link", EPERM);
        ASSERT_TRUE(setAsideAsFound(path));
        EXPECT_EQ(trace.steps(), c.steps);
        EXPECT_EQ(databaseFiles(path + ".bad"),
                  (std::vector<std::string>{"no database", "its log", "", "its journal"}));
        EXPECT_EQ(databaseFiles(path), (std::vector<std::string>{"", "", "", ""}));
    }
}

// Where no link is taken, a database longer than a copy takes is set aside by a rename: the
// database first, its rename the claim, on the disk (after the record) before anything else
// moves; its journals follow it, and the copy is named then, as a linked one is.
TEST_F(WQSDKDamagedFiles, ADatabaseNoCopyTakesIsRenamedAsideWhereNoLinkIsTaken) {
    const std::string folder = dir + "huge/";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "q.db";
    writeFile(path, "no database");
    ASSERT_EQ(::truncate(path.c_str(), off_t(ge2d::files::kMostCopiedBytes) + 1), 0);  // sparse
    writeFile(path + "-wal", "its log");
    writeFile(path + "-journal", "its journal");
    clearLog();
    ge2d::test::SystemCallTrace trace(folder);
    trace.refuseEvery("link", EPERM);
    bool namedFirst = true;
    trace.at("rename q.db-wal q.db.bad-wal unless taken",
             [&] { namedFirst = logHas("kept as \"" + path + ".bad\""); });
    ASSERT_TRUE(setAsideAsFound(path));
    EXPECT_EQ(trace.steps(),
              (std::vector<std::string>{
                  "sync .tmp-1", "rename .tmp-1 .kolva.aside-q.db unless taken", "sync .",
                  "link q.db q.db.bad", "rename q.db q.db.bad unless taken", "sync .",
                  "rename q.db-wal q.db.bad-wal unless taken", "rename q.db-shm q.db.bad-shm unless taken",
                  "rename q.db-journal q.db.bad-journal unless taken", "sync .", "sync .tmp-2",
                  "rename .tmp-2 .kolva.aside-q.db", "sync .", "unlink .kolva.aside-q.db", "sync ."}));
    EXPECT_FALSE(namedFirst) << "the copy named before its journals had followed it";
    EXPECT_EQ(linesAbout(log(), path), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((path + ".bad").c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), ge2d::files::kMostCopiedBytes + 1);
    EXPECT_EQ(readFile(path + ".bad-wal"), "its log");
    EXPECT_EQ(readFile(path + ".bad-journal"), "its journal");
    EXPECT_NE(::lstat(path.c_str(), &st), 0) << "the database left at its name";
    EXPECT_NE(::lstat((path + "-wal").c_str(), &st), 0) << "its log left at its name";
}

// A damaged queue is checked with its journals and kept with them as it was found: nothing
// replayed into it, rolled back or removed first. A sound queue beside its log is used, the
// log's rows with it. The damage is said on one line.
TEST_F(WQSDKDamagedFiles, ADamagedQueueIsKeptWithItsJournalsAsItWasFound) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool damaged;
        uint32_t rows;  // of a sound queue
    } cases[] = {
        {"a sound queue beside its unwritten log",
         [](const std::string& p) { makeQueue(p, "WAL", rowsLeftInTheLog); }, false, 340},
        {"a damaged queue beside its unwritten log",
         [](const std::string& p) {
             makeQueue(p, "WAL", rowsLeftInTheLog);
             damagePage10(p);
         },
         true, 0},
        {"a damaged queue beside the hot journal of a change a kill cut short",
         [](const std::string& p) {
             // The change spills into the file before it ends; the file and its journal are
             // taken as they are at that moment, and the change then rolled back.
             const std::string work = p + ".work";
             makeQueue(work, "DELETE", [&](sqlite3* db) {
                 run(db,
                     "PRAGMA cache_size=1; BEGIN; UPDATE counter_queue SET content = 'changed' WHERE id > "
                     "200;");
                 writeFile(p, readFile(work));
                 writeFile(p + "-journal", readFile(work + "-journal"));
                 run(db, "ROLLBACK;");
             });
             EXPECT_GT(readFile(p + "-journal").size(), 4096u) << "no hot journal";
             damagePage10(p);
         },
         true, 0},
        {"no database beside a random log and index",
         [](const std::string& p) {
             writeFile(p, "this file holds no database at all, only words\n");
             writeFile(p + "-wal", randomBytes(4000, 1));
             writeFile(p + "-shm", randomBytes(32768, 2));
         },
         true, 0},
        // The index is SQLite's own, rebuilt from the log: its size says nothing of the queue.
        {"a sound queue beside its log and an index longer than a check copies",
         [](const std::string& p) {
             makeQueue(p, "WAL", rowsLeftInTheLog);
             ASSERT_EQ(::truncate((p + "-shm").c_str(), off_t(WQDatabase::kMostCheckedBytes) + 4096), 0);
         },
         false, 340},
        // Rolled back, the file would grow to 2^31 pages: the copies refuse the room.
        {"a queue beside a hot journal that names a page near 2^31",
         [](const std::string& p) {
             makeQueue(p, "DELETE", [](sqlite3*) {});
             writeFile(p + "-journal", hotJournal(kFarPage, kFarPage - 1));
         },
         true, 0},
        // A file that is no database, whatever log lies beside it: replayed, a log holding a
        // whole database of its own would stand in for every page of the file, and the first
        // checkpoint write over its bytes.
        {"random bytes beside a log holding a whole queue",
         [](const std::string& p) {
             makeQueueWhollyInItsLog(p);
             writeFile(p, randomBytes(12288, 3));
         },
         true, 0},
        {"random bytes beside a log holding a whole queue and a random rollback journal",
         [](const std::string& p) {
             makeQueueWhollyInItsLog(p);
             writeFile(p, randomBytes(12288, 4));
             writeFile(p + "-journal", randomBytes(4096, 5));
         },
         true, 0},
        {"a sound queue beside a log holding all of it", makeQueueWhollyInItsLog, false, 30},
        // Replayed, the log says the file has 2^31 pages: the check would mark each.
        {"a queue beside a log that names a page near 2^31",
         [](const std::string& p) {
             makeQueue(p, "WAL", [](sqlite3*) {});
             writeFile(p + "-wal", logOfAFarPage(readFile(p)));
         },
         true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "queue" + std::to_string(++n) + ".db";
        c.make(path);
        const std::vector<std::string> found = databaseFiles(path);
        clearLog();
        sqliteMemoryPeak();
        {
            WQRetryQueue queue(path, {"content"}, 1000);
            ASSERT_TRUE(queue.available());
            EXPECT_EQ(queue.count(), c.rows);
        }
        EXPECT_LT(sqliteMemoryPeak(), int64_t(16) << 20) << "SQLite's own memory, beside the copies";
        const std::string aside = path + ".bad";
        if (!c.damaged) {
            EXPECT_EQ(kindAt(aside), 0u);
            EXPECT_EQ(linesAbout(log(), path), 0u);
            continue;
        }
        const std::vector<std::string> kept = databaseFiles(aside);
        for (size_t i = 0; i < found.size(); ++i) {
            const std::string name = i == 0 ? aside : aside + kJournals[i - 1];
            EXPECT_TRUE(kept[i] == found[i])
                << name << " holds " << kept[i].size() << " bytes, not the " << found[i].size() << " found";
            if (found[i].empty()) {
                EXPECT_EQ(kindAt(name), 0u) << name;
            }
        }
        const std::vector<std::string> lines = log();
        ASSERT_EQ(linesAbout(lines, path), 1u);
        const std::string line = *std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(path) != std::string::npos;
        });
        EXPECT_NE(line.find("database \"" + path + "\" is damaged ("), std::string::npos) << line;
        EXPECT_NE(line.find("; kept as \"" + aside + "\", starting afresh"), std::string::npos) << line;
        EXPECT_EQ(line.find("\\x"), std::string::npos) << "said on one line, in words: " << line;
        EXPECT_EQ(line.find("***"), std::string::npos) << line;
    }
}

// A link, a named pipe or a folder at a queue's name or a journal's is kept aside as it is,
// the database with it: nothing is followed, waited on or changed through it (what a link
// points at keeps its bytes and mode), and the queue starts afresh.
TEST_F(WQSDKDamagedFiles, AnythingButARegularFileAtAQueuesNamesIsKeptAsItIsAndNeverFollowed) {
    const std::string players = dir + "players-notes";
    writeFile(players, "the player's own notes\n");
    ASSERT_EQ(::chmod(players.c_str(), 0644), 0);
    const auto linkToPlayers = [players](const std::string& p) {
        return ::symlink(players.c_str(), p.c_str());
    };
    const auto pipe = [](const std::string& p) { return ::mkfifo(p.c_str(), 0600); };
    const auto folder = [](const std::string& p) { return ::mkdir(p.c_str(), 0700); };
    struct Case {
        const char* name;
        const char* at;  // the journal's suffix; "" for the database's own name
        std::function<int(const std::string&)> make;
        mode_t kind;
        const char* said;
    } cases[] = {
        {"a link to a file of the player's", "", linkToPlayers, S_IFLNK,
         "not a regular file: it is a symbolic link"},
        {"a named pipe", "", pipe, S_IFIFO, "not a regular file: it is a named pipe"},
        // No second name can be linked to a folder, nor a copy made: it is moved, and the
        // journals with it.
        {"a folder", "", folder, S_IFDIR, "not a regular file: it is a folder"},
        {"a link at its log's name", "-wal", linkToPlayers, S_IFLNK,
         "its -wal is not a regular file: it is a symbolic link"},
        {"a folder at its index's name", "-shm", folder, S_IFDIR,
         "its -shm is not a regular file: it is a folder"},
        {"a named pipe at its rollback journal's name", "-journal", pipe, S_IFIFO,
         "its -journal is not a regular file: it is a named pipe"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "named" + std::to_string(++n) + ".db";
        const bool journal = *c.at != '\0';
        if (journal) WQRetryQueue(path, {"content"}, 100).push({"a row"});
        ASSERT_EQ(c.make(path + c.at), 0);
        // Something at a journal's name beside what is at the database's.
        if (!journal) writeFile(path + "-journal", "its rollback journal");
        clearLog();
        bool available = false;
        uint32_t rows = 1;
        ASSERT_TRUE(endsWithoutWaitingOn(path + c.at, [&] {
            WQRetryQueue queue(path, {"content"}, 100);
            available = queue.available();
            rows = queue.count();
        })) << "the queue waited on what was at its name";
        EXPECT_TRUE(available);
        EXPECT_EQ(rows, 0u) << "a fresh queue";
        const std::string aside = path + ".bad";
        EXPECT_EQ(kindAt(aside + c.at), c.kind) << "kept as it was";
        if (journal) {
            EXPECT_EQ(kindAt(aside), mode_t(S_IFREG)) << "the database goes with its journal";
        } else {
            EXPECT_EQ(readFile(aside + "-journal"), "its rollback journal") << "the journal goes with it";
        }
        EXPECT_EQ(kindAt(path + c.at), journal ? 0u : mode_t(S_IFREG));
        EXPECT_TRUE(logHas("\"" + path + "\" is damaged (" + c.said + "); kept as \"" + aside + "\""));
        struct stat st {};
        ASSERT_EQ(::stat(players.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(readFile(players), "the player's own notes\n");
    }
}

// What no copy can take whole at a queue's name or its log's (a pipe, a link to an endless
// device, a huge sparse file) is kept aside unread: its size alone refuses a file longer than
// a check copies.
TEST_F(WQSDKDamagedFiles, AQueueNoCopyCanTakeWholeIsKeptAsideUnread) {
    expectReadsCounted();
    int n = 0;
    for (const char* at : {"", "-wal"}) {
        for (const UnreadableFile& file : unreadableFiles()) {
            SCOPED_TRACE(std::string(file.name) + " at the name ending \"" + at + "\"");
            const std::string path = dir + "unread" + std::to_string(++n) + ".db";
            if (*at) WQRetryQueue(path, {"content"}, 100).push({"a row"});
            ASSERT_EQ(file.make(path + at), 0);
            clearLog();
            const uint64_t before = bytesReadSoFar();
            bool available = false;
            ASSERT_TRUE(endsWithoutWaitingOn(path + at, [&] {
                available = WQRetryQueue(path, {"content"}, 100).available();
            })) << "the check waited on what was at the name";
            EXPECT_LE(bytesReadSoFar() - before, uint64_t(1) << 20) << "read past what a queue holds";
            EXPECT_TRUE(available);
            EXPECT_EQ(kindAt(path + ".bad" + at), file.kind);
            EXPECT_EQ(linesAbout(log(), path), 1u);
        }
    }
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

// A kept configuration that cannot be used nor kept aside (every copy name taken) is said
// once and left as it is for the rest of the run: the server's answer that follows neither
// says it again (its check of the name did) nor writes over it (an unparseable copy was
// replaced, after the load had said it could not be kept).
TEST_F(WQSDKDamagedFiles, AKeptConfigurationThatCannotBeKeptAsideIsSaidOnceAndLeftAsItIs) {
    const WQJson answer = {{"info", {{"s", {{"type", "2"}, {"isab", "1"}}}}}};
    const std::string unparseable = R"({"info":{"s":{"type":"2","adco)";
    for (int n = 1; n <= ge2d::files::kMaxDamagedCopies; ++n)
        writeFile(ge2d::files::damagedCopyName(keptPath(), n), "an older copy");
    const struct {
        const char* what;
        bool pipe;
    } cases[] = {{"a named pipe", true}, {"an unparseable copy", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A run of its own: the file held by the last is held in that run's own files.
        WQRuntime::shutdown();
        newRun();
        std::remove(keptPath().c_str());
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(keptPath().c_str(), 0600), 0);
        } else {
            writeFile(keptPath(), unparseable);
        }
        install(serverSettings());
        knowSites();
        WQSDK::setSDKConfig("a", "IncentivizedAdScenes");
        clearLog();
        ASSERT_TRUE(loadOffline()) << "the load waited on the kept configuration";
        settle();
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        configure(answer);
        const std::vector<std::string> lines = log();
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("nor kept aside") != std::string::npos; }),
            1)
            << "said again, or not at all";
        EXPECT_EQ(kindAt(keptPath()), c.pipe ? S_IFIFO : S_IFREG);
        if (!c.pipe) {
            EXPECT_EQ(readFile(keptPath()), unparseable) << "written over";
        }
    }
    for (int n = 1; n <= ge2d::files::kMaxDamagedCopies; ++n)
        std::remove(ge2d::files::damagedCopyName(keptPath(), n).c_str());
}

}  // namespace
}  // namespace wqtest
