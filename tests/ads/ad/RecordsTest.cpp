// The advert configuration record and the level-list record.

#include "SdkTestEnv.h"
#include "ads/WQSDK.h"
#include "ads/ad/WQSDKADConfig.h"
#include "ads/ad/WQSDKADRecord.h"
#include "ads/core/WQDigest.h"

namespace wqtest {
namespace {

// Checks how a sent placement record becomes a usable configuration, and how the level list is
// kept in preferences across restarts. The configuration tests load JSON straight into a record
// and compare the resulting fields. The level tests build a record from a stamped list, consume
// entries by index and read back the JSON under "WQSDKADRecord", so what one object stores is what
// the next starts from.
class WQSDKADConfigTest : public SdkTest {};

// A null type and the unlisted "5" both end as kind 0. The network matters for type "1", where
// "heyzap_cp" turns kind 1 into 2, but not for "2", which stays 5. The last case sends the number
// 2 and also gets 5, so the type may come as text or as a number.
TEST_F(WQSDKADConfigTest, KindsComeFromTheSentTypeAndNetwork) {
    struct Case {
        WQJson type;
        const char* network;
        int32_t kind;
    } cases[] = {{"1", "heyzap_cp", 2}, {"1", "", 1},     {"1", "other", 1},
                 {"2", "heyzap_cp", 5}, {"3", "", 4},     {"4", "", 3},
                 {"5", "", 0},          {nullptr, "", 0}, {2, "", 5}};
    install();
    for (const Case& c : cases) {
        WQSDKADConfig config;
        config.load({{"type", c.type}, {"cpadnetwork", c.network}});
        EXPECT_EQ(config.type, c.kind) << c.type << " " << c.network;
    }
}

TEST_F(WQSDKADConfigTest, WeightsLoseTheirPrefixHeyzapIsRefusedAndDefaultsFillIn) {
    install();
    // Without sent weights, types "2" and "3" get 40/40/20, "4" gets an empty object and cross
    // promotion over heyzap_cp gets chartboost alone. When the refused heyzap was the sole entry,
    // nothing is left and the defaults return. Weights keep their JSON form: "0" stays text and 60
    // stays a number.
    struct Case {
        WQJson config;
        WQJson adcontent;
    } cases[] = {
        {{{"type", "2"}}, {{"unityads", "40"}, {"vungle", "40"}, {"adcolony", "20"}}},
        {{{"type", "3"}}, {{"unityads", "40"}, {"vungle", "40"}, {"adcolony", "20"}}},
        {{{"type", "4"}}, WQJson::object()},
        {{{"type", "1"}, {"cpadnetwork", "heyzap_cp"}}, {{"chartboost", "100"}}},
        {{{"type", "2"},
          {"adcontent", {{"third_vungle", "0"}, {"third_unityads", 60}, {"third_heyzap", "9"}}}},
         {{"vungle", "0"}, {"unityads", 60}}},
        {{{"type", "2"}, {"adcontent", {{"third_heyzap", "9"}}}},
         {{"unityads", "40"}, {"vungle", "40"}, {"adcolony", "20"}}},
    };
    for (const Case& c : cases) {
        WQSDKADConfig config;
        config.load(c.config);
        EXPECT_EQ(config.adcontent, c.adcontent) << c.config;
        // Must be an object even when never sent, so that it can be walked like the other weights.
        EXPECT_TRUE(config.adcontent_nowifi.is_object());
    }
    // A reload keeps the weights it does not write.
    WQSDKADConfig config;
    config.load({{"type", "2"}, {"adcontent", {{"third_vungle", "10"}, {"third_chance", "5"}}}});
    config.load({{"type", "2"},
                 {"adcontent", {{"third_vungle", "70"}}},
                 {"adcontent_nowifi", {{"third_chance", "1"}}}});
    EXPECT_EQ(config.adcontent, (WQJson{{"vungle", "70"}, {"chance", "5"}}));
    EXPECT_EQ(config.adcontent_nowifi, (WQJson{{"chance", "1"}}));
    // A forced network overrides every weight.
    WQSDK::setSDKConfig("chance", "debugForceADSDK");
    // The override is applied while loading, so the sent vungle 70 and the weights of the earlier
    // loads are gone from both maps.
    config.load({{"type", "2"}, {"adcontent", {{"third_vungle", "70"}}}});
    EXPECT_EQ(config.adcontent, (WQJson{{"chance", "100"}}));
    EXPECT_EQ(config.adcontent_nowifi, (WQJson{{"chance", "100"}}));
}

TEST_F(WQSDKADConfigTest, TextsAreNormalisedAndThePictureHashed) {
    install();
    WQSDKADConfig config;
    config.load({{"id", 17},
                 {"name", nullptr},
                 {"img", "https://cdn.example/p.png"},
                 {"isab", "1"},
                 {"showlimit", "3"},
                 {"env", 2},
                 {"scene", "s"}});
    EXPECT_EQ(config.id, "17");
    EXPECT_EQ(config.name, "");
    EXPECT_EQ(config.hashimg, wqMD5Hex("https://cdn.example/p.png"));
    EXPECT_EQ(config.hashimg.size(), 32u);
    EXPECT_EQ(config.isab, 1);
    EXPECT_EQ(config.showlimit, 3u);
    EXPECT_EQ(config.env, 2);
    WQSDKADConfig empty;
    empty.load({{"img", ""}});
    // An empty address is not hashed: it gives a marker that cannot be mistaken for the 32 digits
    // of a real hash.
    EXPECT_EQ(empty.hashimg, "__null__");
    // Weights are held between 0 and 1000000: 2^40 comes down to the upper bound and "-5" up to
    // the lower.
    EXPECT_EQ(WQSDKADConfig::weightOf(WQJson(int64_t(1) << 40)), 1000000);
    EXPECT_EQ(WQSDKADConfig::weightOf("-5"), 0);
}

class WQSDKADRecordTest : public SdkTest {
protected:
    // The duration is JSON rather than a number so that a case can send it as text or null.
    WQJson level(const std::string& lastTime, WQJson duration = 3600) {
        return {
            {"level", {"third_unityads", "third_vungle"}}, {"lastTime", lastTime}, {"duration", duration}};
    }
    // With nothing stored, the text "null" parses to a null value, where empty text would be a
    // parse error.
    WQJson stored() { return WQJson::parse(prefs.getString("WQSDKADRecord").value_or("null")); }
};

TEST_F(WQSDKADRecordTest, ACycleSurvivesRestartsAndANewListRefillsIt) {
    install();
    {
        WQSDKADRecord record(level("v1"));
        EXPECT_EQ(record.adList(), (std::vector<std::string>{"unityads", "vungle"}));
        EXPECT_EQ(stored()["show_list"], (WQJson{"third_unityads", "third_vungle"}));
        // The index refers to the current adList(), so 0 takes out unityads. This first use also
        // stamps the start of the cycle with the clock's time.
        record.recordAD(0);
        EXPECT_EQ(stored()["start_time"], 1700000000.0);
        EXPECT_EQ(record.adList(), (std::vector<std::string>{"vungle"}));
    }
    {
        WQSDKADRecord same(level("v1"));  // same stamp: the shortened list stays
        EXPECT_EQ(same.adList(), (std::vector<std::string>{"vungle"}));
        // Using the last entry leaves the list empty; it is not refilled on the spot, because the
        // cycle is still running.
        same.recordAD(0);
        EXPECT_FALSE(same.isHasADToShow());
    }
    WQSDKADRecord fresh(level("v2"));  // a new stamp refills and drops the cycle start
    EXPECT_EQ(fresh.adList(), (std::vector<std::string>{"unityads", "vungle"}));
    EXPECT_FALSE(stored().contains("start_time"));
}

TEST_F(WQSDKADRecordTest, RefreshRefillsOnlyOnceTheCycleHasRunOut) {
    // The cycle ends exactly at its duration: 3599 seconds are too few, 3600 are enough. A
    // duration of 0 or null sets no end, so even 1e6 seconds refill nothing.
    struct Case {
        WQJson duration;
        double after;
        bool refilled;
    } cases[] = {{3600, 3599, false},
                 {3600, 3600, true},
                 {"3600", 3600, true},
                 {0, 1e6, false},
                 {nullptr, 1e6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration.dump() + " after " + std::to_string(c.after));
        // Every case uses the stamp "v1", so a stored list emptied by the case before would
        // otherwise be taken over as the current one.
        prefs.remove("WQSDKADRecord");  // each case a cycle of its own
        install();
        clock->set(1700000000.0);
        WQSDKADRecord record(level("v1", c.duration));
        // Index 0 twice uses up both entries, since the list moves up after each removal.
        record.recordAD(0);
        record.recordAD(0);
        EXPECT_FALSE(record.isHasADToShow());
        clock->advance(c.after);
        record.refresh();
        EXPECT_EQ(record.isHasADToShow(), c.refilled);
        WQRuntime::shutdown();
    }
}

TEST_F(WQSDKADRecordTest, UndecodableStoredStateCountsAsNone) {
    // JSON cut off in the middle. It has to be in place before the record is built, which then
    // logs the failure and starts from the two entries sent.
    prefs.setString("WQSDKADRecord", "{\"show_list\":[");
    install();
    WQSDKADRecord record(level("v1"));
    EXPECT_EQ(record.adList().size(), 2u);
    EXPECT_TRUE(logHas("WQSDKRecord load ERROR"));
}

}  // namespace
}  // namespace wqtest
