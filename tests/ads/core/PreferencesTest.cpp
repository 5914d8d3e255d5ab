// The SDK's preference changes in the game's store: in the store at once, on disk once per
// batch (the changes of one drain) through the worker, so a drain never waits on the disk; on
// disk when the application goes to the background and at shutdown; a failed write logged and
// written by the next batch or flush; and never undone by a late batch when the game writes
// the same file itself.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "HeldGate.h"
#include "SdkTestEnv.h"
#include "ads/WQSDK.h"
#include "ads/core/WQSDKUtil.h"
#include "core/files/PreferenceStore.h"
#include "core/files/UserDefault.h"

namespace wqtest {
namespace {

// Counts how often a file was replaced: each atomic write renames a temporary onto it. The
// kernel queues the event at the rename, so once the writer is idle the count is final.
class Replacements {
public:
    explicit Replacements(const std::string& path) : _name(path.substr(path.rfind('/') + 1)) {
        _fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(_fd, 0) << "inotify: " << std::strerror(errno);
        EXPECT_GE(inotify_add_watch(_fd, path.substr(0, path.rfind('/')).c_str(), IN_MOVED_TO), 0);
    }
    ~Replacements() { close(_fd); }
    int count() {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = read(_fd, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0 && _name == event->name) ++_count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return _count;
    }

private:
    std::string _name;
    int _fd = -1;
    int _count = 0;
};

// Keeps the worker busy until released, so what is posted after it waits.
class HeldWorker {
public:
    explicit HeldWorker(WQWorker& worker) {
        worker.post([gate = _gate] { gate->wait(); });
    }
    ~HeldWorker() { release(); }
    void release() { _gate->open(); }

private:
    std::shared_ptr<HeldGate> _gate = HeldGate::make();
};

// The store file's values as a later start would read them.
ge2d::PreferenceStore::Items onDisk(const std::string& path) {
    ge2d::PreferenceStore::Items items;
    EXPECT_GE(ge2d::PreferenceStore::decode(readFile(path), &items), 0) << path;
    return items;
}

std::string textOf(const ge2d::PreferenceStore::Items& items, const std::string& key) {
    auto it = items.find(key);
    if (it == items.end()) return "(absent)";
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    if (const auto* i = std::get_if<int32_t>(&it->second)) return std::to_string(*i);
    return "(other kind)";
}

class WQPreferenceBatch : public SdkTest {
protected:
    void drainOnce() { WQRuntime::get().executor().drain(); }
    // What a site answer's drain stores: the three sites, the device identifier, the user.
    void storeSites(const std::string& site) {
        WQSDKUtil::setWqSocialSite(site);
        WQSDKUtil::setWqPulibcSite(site);
        WQSDKUtil::setWqCounterSite(site);
        WQSDK::sharedInstance().persistUserID("4711");
        WQSDKUtil::udid();
        WQRuntime::get().preferences().remove("kWQSDKAddInfo");
    }
};

TEST_F(WQPreferenceBatch, TheChangesOfADrainAreReadAtOnceAndWrittenOnceOnTheWorker) {
    // A player's file from an earlier run.
    prefs.setString("kWQSDKAddInfo", "old");
    ASSERT_TRUE(prefs.flush());
    install();
    Replacements replaced(preferenceFile());
    {
        HeldWorker held(WQRuntime::get().worker());
        WQRuntime::get().executor().post([this] { storeSites("http://site.example"); });
        drainOnce();
        // Stored for every reader at once, while the disk has not been touched.
        EXPECT_EQ(prefs.getString("wq_counter_site"), "http://site.example");
        EXPECT_EQ(prefs.getString("kWQSDKPersistedUserID"), "4711");
        EXPECT_FALSE(prefs.getString("kWQSDKAddInfo"));
        EXPECT_EQ(replaced.count(), 0) << "the drain wrote the file itself";
        EXPECT_EQ(textOf(onDisk(preferenceFile()), "kWQSDKAddInfo"), "old");
    }
    WQRuntime::get().worker().waitIdle();
    EXPECT_EQ(replaced.count(), 1) << "six changes of one drain, one write";
    // The host's own calls between drains go with the next drain's batch; a drain that
    // changed nothing writes nothing.
    WQSDK::sharedInstance().persistUserRegisterDate("2024-01-02");
    drainOnce();
    drainOnce();
    WQRuntime::get().worker().waitIdle();
    EXPECT_EQ(replaced.count(), 2);
    const auto items = onDisk(preferenceFile());
    EXPECT_EQ(textOf(items, "wq_social_site"), "http://site.example");
    EXPECT_EQ(textOf(items, "kWQSDKUserRegisterDate"), "2024-01-02");
    EXPECT_EQ(textOf(items, "kWQSDKAdvertisingID").size(), 36u);
    EXPECT_EQ(textOf(items, "kWQSDKAddInfo"), "(absent)");
}

TEST_F(WQPreferenceBatch, BackgroundAndShutdownLeaveEveryChangeOnDisk) {
    const std::string file = preferenceFile();
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "background" : "shutdown");
        // A fresh install: no store, no file.
        ge2d::UserDefault::destroyInstance();
        std::remove(file.c_str());
        newRun();
        install();
        if (background) {
            // A batch still waiting for the worker is on disk when the call returns.
            HeldWorker held(WQRuntime::get().worker());
            WQRuntime::get().executor().post([this] { storeSites("http://bg.example"); });
            drainOnce();
            WQSDK::sharedInstance().enterBackground();
            EXPECT_EQ(textOf(onDisk(file), "wq_public_site"), "http://bg.example");
        } else {
            // Changed after the last drain: the runtime's end writes them.
            storeSites("http://end.example");
            WQRuntime::shutdown();
            EXPECT_EQ(textOf(onDisk(file), "wq_public_site"), "http://end.example");
        }
        WQRuntime::shutdown();
    }
}

TEST_F(WQPreferenceBatch, AFailedWriteIsLoggedAndWrittenByTheNextBatchOrFlush) {
    struct Case {
        const char* site;
        bool background;  // the retry: the application going to the background, else the next change
    } cases[] = {{"http://next.example", false}, {"http://bg.example", true}};
    const std::string file = preferenceFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        install();
        clearLog();
        // A folder where the file should go: the rename onto it fails.
        std::remove(file.c_str());
        ASSERT_EQ(mkdir(file.c_str(), 0700), 0) << file;
        writeFile(file + "/x", "x");
        WQRuntime::get().executor().post([this, &c] { storeSites(c.site); });
        drainOnce();
        WQRuntime::get().worker().waitIdle();
        EXPECT_TRUE(logHas("WQSDK: preference changes not written"));
        EXPECT_EQ(prefs.getString("wq_public_site"), c.site);
        std::remove((file + "/x").c_str());
        ASSERT_EQ(rmdir(file.c_str()), 0) << file;
        if (c.background) {
            WQSDK::sharedInstance().enterBackground();
        } else {
            WQRuntime::get().executor().post([] { WQSDK::sharedInstance().persistUserID("4712"); });
            drainOnce();
            WQRuntime::get().worker().waitIdle();
        }
        const auto items = onDisk(file);
        EXPECT_EQ(textOf(items, "wq_public_site"), c.site);
        EXPECT_EQ(textOf(items, "kWQSDKPersistedUserID"), c.background ? "4711" : "4712");
        WQRuntime::shutdown();
    }
}

TEST_F(WQPreferenceBatch, ALateBatchNeverUndoesTheGamesWrite) {
    ge2d::UserDefault* game = ge2d::UserDefault::getInstance();
    install();
    game->setIntegerForKey("uptime", 3);  // the game's, not flushed yet: goes with the batch
    Replacements replaced(preferenceFile());
    {
        HeldWorker held(WQRuntime::get().worker());
        WQRuntime::get().executor().post([this] { storeSites("http://game.example"); });
        drainOnce();
        EXPECT_EQ(game->getStringForKey("wq_social_site"), "http://game.example");
        // The game writes the file itself while the SDK's batch waits.
        game->setIntegerForKey("time", 5);
        EXPECT_TRUE(game->flush());
        EXPECT_EQ(replaced.count(), 1);
    }
    WQRuntime::get().worker().waitIdle();
    EXPECT_EQ(replaced.count(), 1) << "the older batch wrote over the game's newer file";
    auto items = onDisk(preferenceFile());
    EXPECT_EQ(textOf(items, "time"), "5");
    EXPECT_EQ(textOf(items, "wq_social_site"), "http://game.example");
    // And the other way round: the batch after the game's change carries it.
    game->setIntegerForKey("time", 6);
    WQRuntime::get().executor().post([] { WQSDK::sharedInstance().persistUserID("4712"); });
    drainOnce();
    WQRuntime::get().worker().waitIdle();
    EXPECT_EQ(replaced.count(), 2);
    items = onDisk(preferenceFile());
    EXPECT_EQ(textOf(items, "time"), "6");
    EXPECT_EQ(textOf(items, "uptime"), "3");
    EXPECT_EQ(textOf(items, "kWQSDKPersistedUserID"), "4712");
    EXPECT_TRUE(game->flush());
    EXPECT_EQ(replaced.count(), 2) << "the game's flush rewrote a file that held everything";
}

}  // namespace
}  // namespace wqtest
