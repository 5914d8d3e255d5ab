// The SDK's preference changes: in the store at once, on disk once per batch (the changes
// of one drain) through the worker, so a drain never waits on the disk; on disk when the
// application goes to the background and at shutdown; and never undone by a late batch when
// the game writes the same file itself.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
    prefs = std::make_shared<WQFilePreferences>(dir + "preferences");
    prefs->setString("kWQSDKAddInfo", "old");
    install();
    drainOnce();
    WQRuntime::get().worker().waitIdle();
    Replacements replaced(dir + "preferences");
    {
        HeldWorker held(WQRuntime::get().worker());
        WQRuntime::get().executor().post([this] { storeSites("http://site.example"); });
        drainOnce();
        // Stored for every reader at once, while the disk has not been touched.
        EXPECT_EQ(prefs->getString("wq_counter_site"), "http://site.example");
        EXPECT_EQ(prefs->getString("kWQSDKPersistedUserID"), "4711");
        EXPECT_FALSE(prefs->getString("kWQSDKAddInfo"));
        EXPECT_EQ(replaced.count(), 0) << "the drain wrote the file itself";
        EXPECT_EQ(textOf(onDisk(dir + "preferences"), "kWQSDKAddInfo"), "old");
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
    const auto items = onDisk(dir + "preferences");
    EXPECT_EQ(textOf(items, "wq_social_site"), "http://site.example");
    EXPECT_EQ(textOf(items, "kWQSDKUserRegisterDate"), "2024-01-02");
    EXPECT_EQ(textOf(items, "kWQSDKAdvertisingID").size(), 36u);
    EXPECT_EQ(textOf(items, "kWQSDKAddInfo"), "(absent)");
}

TEST_F(WQPreferenceBatch, BackgroundAndShutdownLeaveEveryChangeOnDisk) {
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "background" : "shutdown");
        std::remove((dir + "preferences").c_str());
        prefs = std::make_shared<WQFilePreferences>(dir + "preferences");
        install();
        if (background) {
            // A batch still waiting for the worker is on disk when the call returns.
            HeldWorker held(WQRuntime::get().worker());
            WQRuntime::get().executor().post([this] { storeSites("http://bg.example"); });
            drainOnce();
            WQSDK::sharedInstance().enterBackground();
            EXPECT_EQ(textOf(onDisk(dir + "preferences"), "wq_public_site"), "http://bg.example");
        } else {
            // Changed after the last drain: the runtime's end writes them.
            storeSites("http://end.example");
            WQRuntime::shutdown();
            EXPECT_EQ(textOf(onDisk(dir + "preferences"), "wq_public_site"), "http://end.example");
        }
        WQRuntime::shutdown();
    }
}

// The SDK in the game's preference store, which the game writes on its own thread too.
class WQPreferenceBatchInTheGameStore : public WQPreferenceBatch {
protected:
    void SetUp() override {
        WQPreferenceBatch::SetUp();
        if (const char* home = std::getenv("KOLVA_HOME")) savedHome = home;
        setenv("KOLVA_HOME", (dir + "home").c_str(), 1);
        ge2d::UserDefault::destroyInstance();
        game = ge2d::UserDefault::getInstance();
        store = game->getStorePath();
    }
    void TearDown() override {
        WQRuntime::shutdown();
        ge2d::UserDefault::destroyInstance();
        if (savedHome.empty())
            unsetenv("KOLVA_HOME");
        else
            setenv("KOLVA_HOME", savedHome.c_str(), 1);
        WQPreferenceBatch::TearDown();
    }
    std::string savedHome;
    ge2d::UserDefault* game = nullptr;
    std::string store;
};

TEST_F(WQPreferenceBatchInTheGameStore, ALateBatchNeverUndoesTheGamesWrite) {
    WQEnvironment env;
    env.preferences = std::make_shared<WQUserDefaultPreferences>();
    install(settings(), env);
    game->setIntegerForKey("uptime", 3);  // the game's, not flushed yet: goes with the batch
    Replacements replaced(store);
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
    auto items = onDisk(store);
    EXPECT_EQ(textOf(items, "time"), "5");
    EXPECT_EQ(textOf(items, "wq_social_site"), "http://game.example");
    // And the other way round: the batch after the game's change carries it.
    game->setIntegerForKey("time", 6);
    WQRuntime::get().executor().post([] { WQSDK::sharedInstance().persistUserID("4712"); });
    drainOnce();
    WQRuntime::get().worker().waitIdle();
    EXPECT_EQ(replaced.count(), 2);
    items = onDisk(store);
    EXPECT_EQ(textOf(items, "time"), "6");
    EXPECT_EQ(textOf(items, "uptime"), "3");
    EXPECT_EQ(textOf(items, "kWQSDKPersistedUserID"), "4712");
    EXPECT_TRUE(game->flush());
    EXPECT_EQ(replaced.count(), 2) << "the game's flush rewrote a file that held everything";
}

}  // namespace
}  // namespace wqtest
