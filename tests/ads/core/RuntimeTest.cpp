// The SDK's runtime: the executor and its timers on the injected clock, the transport
// policy, query encoding, the SQLite wrapper, loading libcurl and the curl worker against
// loopback servers.

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "SdkTestEnv.h"
#include "TestServer.h"
#include "ads/core/WQCurlLibrary.h"
#include "ads/core/WQDatabase.h"
#include "ads/core/WQExecutor.h"
#include "ads/core/WQQuery.h"
#include "ads/core/WQRetryQueue.h"
#include "ads/core/WQSnapshotVfs.h"
#include "ads/core/WQTransportPolicy.h"
#include "core/util/ThreadName.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace wqtest {
namespace {

WQHttpRequest getRequest(const std::string& url) {
    WQHttpRequest r;
    r.url = url;
    return r;
}

TEST(WQExecutorTest, TasksRunInOrderAtTheNextDrainAndLaterPostsWait) {
    auto clock = std::make_shared<WQManualClock>();
    WQExecutor ex(clock);
    std::vector<int> order;
    ex.post([&] {
        order.push_back(1);
        ex.post([&] { order.push_back(3); });
    });
    ex.post([&] { order.push_back(2); });
    std::thread other([&] { ex.post([&] { order.push_back(4); }); });
    other.join();
    EXPECT_EQ(ex.drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(ex.drain(), 1u);
    EXPECT_EQ(order.back(), 3);
    EXPECT_EQ(ex.drain(), 0u);
}

TEST(WQExecutorTest, TimersFollowTheClockFireOncePerDrainAndCancel) {
    auto clock = std::make_shared<WQManualClock>(1000);
    WQExecutor ex(clock);
    int beats = 0, once = 0;
    const auto beat = ex.schedule(0, 300, [&] { ++beats; });
    ex.schedule(10, 0, [&] { ++once; });
    ex.drain();
    EXPECT_EQ(beats, 1);  // fires at once
    clock->advance(299.5);
    ex.drain();
    EXPECT_EQ(beats, 1);
    EXPECT_EQ(once, 1);
    clock->advance(0.5);
    ex.drain();
    EXPECT_EQ(beats, 2);
    clock->advance(3000);  // a jump fires once and keeps the rhythm from now
    ex.drain();
    ex.drain();
    EXPECT_EQ(beats, 3);
    EXPECT_EQ(once, 1);
    ex.cancel(beat);
    clock->advance(300);
    ex.drain();
    EXPECT_EQ(beats, 3);
    EXPECT_FALSE(ex.isScheduled(beat));
}

TEST(WQTransportPolicyTest, DecidesEachUrlBeforeAnyTraffic) {
    struct Case {
        const char* url;
        bool loopbackHttp, secret, allowed;
    } cases[] = {
        {"https://wq.example/api.php?x=1", false, false, true},
        {"https://wq.example/api_open.php?password=p", false, true, true},
        {"http://wq.example/api.php", true, false, false},        // plain http leaves the machine
        {"http://127.0.0.1:8080/area.php", false, false, false},  // not enabled
        {"http://127.0.0.1:8080/area.php", true, false, true},
        {"http://127.9.8.7/x", true, false, true},
        {"http://[::1]:99/x", true, false, true},
        {"http://127.0.0.1/api_open.php?password=p", true, true, false},  // a secret never over http
        {"http://localhost/x", true, false, false},                       // names could resolve anywhere
        {"http://127.0.0.1.evil.example/x", true, false, false},
        {"http://128.0.0.1/x", true, false, false},
        {"ftp://wq.example/x", true, false, false},
        {"file:///etc/passwd", true, false, false},
        {"https://user:pw@wq.example/x", false, false, false},
        {"https://wq.example/a b", false, false, false},
        {"wq.example/api.php", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wqCheckTransportPolicy(c.url, c.loopbackHttp, c.secret).allowed, c.allowed)
            << c.url << " loopback=" << c.loopbackHttp << " secret=" << c.secret;
    }
    EXPECT_EQ(wqSiteWithScheme("wq.example"), "https://wq.example");
    EXPECT_EQ(wqSiteWithScheme("http://127.0.0.1:5"), "http://127.0.0.1:5");
    EXPECT_TRUE(wqHostAllowed("https://Site.Example:444/x", {"site.example"}));
    EXPECT_TRUE(wqHostAllowed("site.example/x", {"site.example"}));
    EXPECT_FALSE(wqHostAllowed("https://site.example.evil/x", {"site.example"}));
}

TEST(WQQueryTest, EncodesEveryKeyAndValueButKeepsPlainIdentifiers) {
    EXPECT_EQ(wqAssembleQuery({}), "");
    EXPECT_EQ(wqAssembleQuery({{"appid", "Ab-9_.~"}, {"deviceid", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}}),
              "appid=Ab-9_.~&deviceid=E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(wqAssembleQuery({{"register_time", "2024-01-02 10:20:30"}}),
              "register_time=2024-01-02%2010%3A20%3A30");
    EXPECT_EQ(wqAssembleQuery({{"a&b", "x=y&z"}, {"p", "\xC3\xA9/?#%+"}}),
              "a%26b=x%3Dy%26z&p=%C3%A9%2F%3F%23%25%2B");
}

TEST(WQDatabaseTest, BindsValuesAndReadsRowsBack) {
    const std::string dir = ge2d::test::scratchDir();
    WQDatabase db(dir + "t.db");
    ASSERT_TRUE(db.open());
    EXPECT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE q (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT);"));
    const std::string hostile = "x'); DROP TABLE q; --";
    ASSERT_TRUE(db.executeUpdate("INSERT INTO q (content) VALUES (?);", {hostile}));
    EXPECT_EQ(db.lastInsertRowId(), 1);
    ASSERT_TRUE(db.executeUpdate("INSERT INTO q (content) VALUES (?);", {std::string("second")}));
    EXPECT_TRUE(db.executeUpdate("DELETE FROM q WHERE id = ?;", {int64_t(2)}));
    EXPECT_EQ(db.changes(), 1);
    auto rows = db.executeQuery("SELECT * FROM q ORDER BY id;");
    ASSERT_TRUE(rows);
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->intForColumn("id"), 1);
    EXPECT_EQ(rows->stringForColumn("content"), hostile);
    EXPECT_FALSE(rows->next());
    EXPECT_FALSE(db.executeUpdate("NOT SQL"));
    EXPECT_EQ(db.executeQuery("SELECT * FROM missing;"), nullptr);
    WQDatabase unusable(dir + "no/such/folder/t.db");
    EXPECT_FALSE(unusable.open());
}

// The check of a file as found says what is wrong with it in SQLite's own words, and calls a
// sound file sound.
TEST(WQDatabaseTest, TheCheckOfAFileAsFoundSaysWhatIsWrong) {
    const std::string dir = ge2d::test::scratchDir();
    std::string headerOnly = "SQLite format 3";
    headerOnly.push_back('\0');
    headerOnly += std::string(100, '\x7f');
    const struct {
        const char* name;
        std::string bytes;
        WQDatabase::Health opened;  // the copy made, or why not: no byte past the header read
        WQDatabase::Health health;  // what the check of the copy says
        const char* why;
    } cases[] = {
        {"words", "this file holds no database at all, only words\n", WQDatabase::Health::Damaged,
         WQDatabase::Health::Damaged, "it does not begin with a database's header"},
        {"shorter than the header", "SQLite", WQDatabase::Health::Damaged, WQDatabase::Health::Damaged,
         "it does not begin with a database's header"},
        {"a header and no database", headerOnly, WQDatabase::Health::Sound, WQDatabase::Health::Damaged,
         "file is not a database"},
        {"empty", "", WQDatabase::Health::Sound, WQDatabase::Health::Sound, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + c.name + ".db";
        std::ofstream(path, std::ios::binary) << c.bytes;
        WQDatabase db(path);
        std::string why;
        ASSERT_EQ(db.openAsFound(&why), c.opened) << why;
        if (c.opened == WQDatabase::Health::Sound) {
            EXPECT_EQ(db.health(&why), c.health);
        }
        EXPECT_EQ(why, c.why);
    }
}

// A check's copies hold no more than their total together, every file read at the start
// counted with what SQLite makes and grows: beside two copies read whole, a change whose
// journal and pages need more than the room left is refused (SQLITE_FULL) and the copies say
// they outgrew; with room for it, it is made. Nothing on the disk changes.
TEST(WQSnapshotVfsTest, TheCopiesTogetherStayWithinTheTotalCountingWhatWasRead) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string path = dir + "grown.db";
    {
        WQDatabase db(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate("CREATE TABLE q (content TEXT);"));
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(db.executeUpdate("INSERT INTO q (content) VALUES (?);", {std::string(1000, 'a')}));
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const size_t read = size_t(st.st_size);
    const std::string other = dir + "other";
    std::ofstream(other, std::ios::binary) << std::string(read, 'x');
    const struct {
        size_t room;  // past the two copies
        int rc;
    } cases[] = {{4096, SQLITE_FULL}, {64 * 1024, SQLITE_OK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        WQSnapshotVfs vfs({path, other}, read, 2 * read + c.room);
        ASSERT_EQ(vfs.refusedPath(), "");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs.name()), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "INSERT INTO q (content) VALUES (printf('%.3000c', 'b'));", nullptr,
                               nullptr, nullptr),
                  c.rc);
        EXPECT_EQ(vfs.outgrew(), c.rc == SQLITE_FULL);
        sqlite3_close(db);
    }
    EXPECT_EQ(size_t(::stat(path.c_str(), &st) == 0 ? st.st_size : 0), read)
        << "the file on the disk changed";
}

// The counters are the player's alone: a file the open makes is owner-only, and so is one of
// the player's that only its name reaches (an earlier build made it readable by everyone). A
// file another name reaches too keeps its mode, and a link at the name is refused: what it
// points at keeps its mode and bytes.
TEST(WQDatabaseTest, TheModeIsSetOnlyOnAFileOfItsOwn) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string players = dir + "players-notes";
    writeFile(players, "the player's own notes\n");
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool opens;
        mode_t mode;  // of the file at the name, or of the player's file for a link
    } cases[] = {
        {"nothing there", [](const std::string&) {}, true, 0600},
        {"an earlier build's file",
         [](const std::string& p) {
             writeFile(p, "");
             ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
         },
         true, 0600},
        {"a file another name reaches too",
         [](const std::string& p) {
             writeFile(p, "");
             ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
             ASSERT_EQ(::link(p.c_str(), (p + ".other").c_str()), 0);
         },
         true, 0644},
        {"a link to a file of the player's",
         [&](const std::string& p) { ASSERT_EQ(::symlink(players.c_str(), p.c_str()), 0); }, false, 0644},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "counters" + std::to_string(++n) + ".db";
        ASSERT_EQ(::chmod(players.c_str(), 0644), 0);
        c.make(path);
        WQDatabase db(path);
        EXPECT_EQ(db.open(), c.opens);
        EXPECT_EQ(modeOf(c.opens ? path : players), c.mode);
    }
    EXPECT_EQ(readFile(players), "the player's own notes\n");
}

// A link put at the database's name, or a journal's, after open() looked at them and before
// SQLite opens them (the moment the hook stands for) is never followed: the open fails with
// one line, or the journal is refused, and the file of the player's it points at (empty, so
// that SQLite would make a database in it) keeps its bytes and mode.
TEST(WQDatabaseTest, ALinkPutAtANameAfterTheLookIsNeverFollowed) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string players = dir + "players-empty-notes";
    char* resolved = ::realpath(dir.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string real = resolved;
    std::free(resolved);
    struct Case {
        const char* at;  // the suffix of the name the link is put at
        bool opens;
    } cases[] = {{"", false}, {"-wal", true}, {"-journal", true}, {"-shm", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("a link at the name ending \"") + c.at + "\"");
        const std::string path = dir + "raced" + std::to_string(++n) + ".db";
        writeFile(players, "");
        ASSERT_EQ(::chmod(players.c_str(), 0644), 0);
        if (*c.at) {
            // A database with a row in rollback mode, as an older build left it: open()'s first
            // statements need each journal (the switch to a log writes the file's header).
            sqlite3* made = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &made), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(made,
                                   "PRAGMA journal_mode=DELETE; CREATE TABLE q (content TEXT); INSERT INTO q "
                                   "VALUES ('a row');",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(made);
        }
        std::string opened;
        WQDatabase::setOpenHookForTests([&](const std::string& name) {
            opened = name;
            // Made aside and renamed over the name, as a swap in one step would be.
            const std::string link = dir + "link-being-put";
            ASSERT_EQ(::symlink(players.c_str(), link.c_str()), 0);
            ASSERT_EQ(::rename(link.c_str(), (name + c.at).c_str()), 0);
        });
        ge2d::test::LogCapture capture;
        WQDatabase db(path);
        EXPECT_EQ(db.open(), c.opens);
        WQDatabase::setOpenHookForTests(nullptr);
        EXPECT_EQ(opened, real + "/" + path.substr(dir.size())) << "not the name SQLite opens";
        if (c.opens) {
            // The first writes: the log's and the journal's are made, the index mapped.
            db.executeUpdate("INSERT INTO q VALUES ('another row');");
            db.checkpoint();
            db.close();
        } else {
            EXPECT_EQ(capture.count(path), 1u) << "one line names the database";
            EXPECT_TRUE(capture.has("WQSDK: cannot open database \"" + path + "\""));
        }
        struct stat st {};
        ASSERT_EQ(::stat(players.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0) << "written through the link";
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}

// A home folder reached through a link is the player's arrangement: the queue lives there, is
// checked, kept aside and opened again through it.
TEST(WQDatabaseTest, AFolderReachedThroughALinkHoldsTheQueue) {
    const std::string dir = ge2d::test::scratchDir();
    ASSERT_EQ(::mkdir((dir + "real-home").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("real-home", (dir + "home").c_str()), 0);
    const std::string path = dir + "home/queue.db";
    writeFile(dir + "real-home/queue.db", "no database, only words\n");
    {
        ge2d::test::LogCapture capture;
        WQRetryQueue queue(path, {"content"}, 10);
        ASSERT_TRUE(queue.available());
        EXPECT_GE(queue.push({"a row"}), 0);
        EXPECT_TRUE(capture.has("kept as \"" + path + ".bad\""));
    }
    EXPECT_EQ(readFile(dir + "real-home/queue.db.bad"), "no database, only words\n");
    EXPECT_EQ(readFile(dir + "real-home/queue.db").rfind("SQLite format 3", 0), 0u);
    ge2d::test::LogCapture capture;
    WQRetryQueue again(path, {"content"}, 10);
    EXPECT_EQ(again.count(), 1u);
    EXPECT_EQ(capture.count("queue.db"), 0u) << "nothing to say the second time";
}

// libcurl is loaded by name at the first transfer: a library that is missing, or is not
// libcurl, is refused with its reason.
TEST(WQCurlLibraryTest, LoadsTheWholeTableOrNamesWhatIsMissing) {
    struct Case {
        const char* file;
        const char* reason;  // in the error; null: loads
    } cases[] = {
        {"libcurl-absent.so.4", "cannot load libcurl-absent.so.4 ("},
        {"libz.so.1", "cannot load libz.so.1 (it has no curl_global_init)"},
        {kWQCurlLibraryFile, nullptr},
    };
    for (const Case& c : cases) {
        WQCurlLibrary table;
        std::string error;
        const bool loaded = wqLoadCurlLibrary(c.file, &table, &error);
        EXPECT_EQ(loaded, c.reason == nullptr) << c.file << ": " << error;
        if (c.reason) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(table.global_init, nullptr) << "a refused library leaves the table empty";
        } else {
            EXPECT_NE(table.global_init, nullptr);
            EXPECT_NE(table.multi_info_read, nullptr) << "the last entry too";
        }
    }
    ASSERT_NE(wqCurl(), nullptr) << wqCurlError();
    EXPECT_EQ(wqCurlError(), "");
}

class WQHttpClientTest : public SdkTest {};

TEST_F(WQHttpClientTest, HttpsIsVerifiedAgainstTheTrustedCAOnly) {
    TestCA trusted(dir), other(dir + "caches");
    TestServer good(trusted), rogue(other);
    good.answer("/ok", 200, "{\"optcode\":\"true\"}");
    rogue.answer("/ok", 200, "{}");
    WQSettings s = settings();
    s.allowLoopbackHttp = false;
    s.caFile = trusted.caFile();
    install(s);
    std::vector<WQHttpResponse> got(2);
    int done = 0;
    WQRuntime::get().http().send(getRequest(good.base() + "/ok"),
                                 [&](const WQHttpResponse& r) { got[0] = r, ++done; });
    WQRuntime::get().http().send(getRequest(rogue.base() + "/ok"),
                                 [&](const WQHttpResponse& r) { got[1] = r, ++done; });
    ASSERT_TRUE(pumpUntil([&] { return done == 2; }));
    EXPECT_FALSE(got[0].error);
    EXPECT_EQ(got[0].status, 200);
    EXPECT_EQ(got[0].body, "{\"optcode\":\"true\"}");
    ASSERT_TRUE(got[1].error);
    EXPECT_EQ(got[1].error->code, wqerror::kUntrustedPeer);
    EXPECT_EQ(rogue.count("/ok"), 0u);
}

TEST_F(WQHttpClientTest, RedirectsHugeBodiesStallsAndRefusedUrlsFailClearly) {
    TestServer server;
    server.on("/redirect", [](const RecordedRequest&) {
        return Answer{302, "", "https://elsewhere.example/"};
    });
    server.answer("/huge", 200, std::string(4096, 'x'));
    server.answer("/stall", 200, "{}");
    server.hold("/stall");  // never answered while the client waits: it gives up
    struct Case {
        std::string url;
        long status;
        int errorCode;   // 0: no error
        long timeoutMs;  // 0: the test's, which nothing here reaches
    } cases[] = {
        {server.base() + "/redirect", 302, 0, 0},  // not followed: the caller sees a non-200 status
        {server.base() + "/huge", 0, wqerror::kTooLarge, 0},
        {server.base() + "/stall", 0, wqerror::kTimedOut, 300},
        {"http://192.0.2.1/x?deviceid=UDID-SECRET", 0, wqerror::kRefusedByPolicy, 0},
        {"http://127.0.0.1:1/closed?wqid=WQID-SECRET", 0, wqerror::kCannotConnect, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        WQSettings s = settings();
        s.maxBodyBytes = 1024;
        if (c.timeoutMs) s.timeoutMs = c.timeoutMs;
        install(s);
        WQHttpResponse got;
        bool done = false;
        WQRuntime::get().http().send(getRequest(c.url),
                                     [&](const WQHttpResponse& r) { got = r, done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        if (c.errorCode) {
            ASSERT_TRUE(got.error);
            EXPECT_EQ(got.error->code, c.errorCode) << got.error->domain;
        } else {
            EXPECT_FALSE(got.error);
            EXPECT_EQ(got.status, c.status);
        }
    }
    EXPECT_TRUE(logHas("plain http to a non-loopback host"));
    EXPECT_EQ(server.count("/redirect"), 1u);
    EXPECT_EQ(server.count("/stall"), 1u);
    // The log names host and path only: identifiers travel in the query.
    EXPECT_TRUE(logHas("http://127.0.0.1:1/closed failed"));
    for (const std::string& line : log()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

TEST_F(WQHttpClientTest, AFewTransfersRunAtOnceAndDigestsRunOnTheWorker) {
    // The server holds every request, so a transfer stays running until the test lets its
    // answer go: the cap shows in what arrives, whatever the machine's speed.
    TestServer server;
    server.answer("/slow", 200, "body");
    server.hold("/slow");
    WQSettings s = settings();
    s.maxTransfers = 2;
    install(s);
    const std::thread::id sdkThread = std::this_thread::get_id();
    constexpr int kSent = 6;
    std::vector<std::thread::id> digestedOn;
    int done = 0;
    std::string workerName;  // written by the last digest, read after every answer came back
    for (int i = 0; i < kSent; ++i) {
        WQHttpRequest r = getRequest(server.base() + "/slow");
        r.digest = [&workerName](WQHttpResponse& response) {
            response.digested = std::this_thread::get_id();
            workerName = ge2d::thisThreadName();
        };
        WQRuntime::get().http().send(std::move(r), [&](WQHttpResponse& response) {
            const auto* id = std::any_cast<std::thread::id>(&response.digested);
            digestedOn.push_back(id ? *id : sdkThread);
            ++done;
        });
    }
    // Each time the cap is full, one answer goes and the next waiting transfer takes its place.
    size_t mostHeld = 0;
    for (int answered = 0; answered < kSent; ++answered) {
        const size_t running = std::min<size_t>(2, size_t(kSent - answered));
        ASSERT_TRUE(pumpUntil([&] { return server.held("/slow") >= running; })) << answered;
        mostHeld = std::max(mostHeld, server.held("/slow"));
        server.releaseOne("/slow");
    }
    ASSERT_TRUE(pumpUntil([&] { return done == kSent; }));
    EXPECT_EQ(server.count("/slow"), size_t(kSent));
    EXPECT_EQ(mostHeld, 2u);
    EXPECT_EQ(WQRuntime::get().http().mostActive(), 2u);
    for (const std::thread::id& id : digestedOn) EXPECT_NE(id, sdkThread);
    EXPECT_EQ(workerName, "kolva-http") << "top -H and a debugger tell the transfer thread by its name";
}

}  // namespace
}  // namespace wqtest
