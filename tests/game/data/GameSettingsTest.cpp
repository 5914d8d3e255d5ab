// The game's settings file: what the reader takes and refuses, the defaults it keeps, and
// that the settings packed for the game and the SDK's shipped list the build wrote name the
// same placements.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/FileUtils.h"
#include "core/files/PropertyList.h"
#include "game/data/GameSettings.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace kolva {
namespace {

// Mixes forms the parser must accept: CRLF and LF endings, a comment, a blank line, spaces around
// a name and its value, slots out of order and a last line without a newline. fanpage_url is
// absent, so its default can be seen to survive. The six ids equal the built-in ones, so a change
// to a default id needs the same change here.
const char* const kGood =
    "# comment\r\n"
    "\n"
    "1,Pq4RtmUe7WbNcXs2Lk9\r\n"
    "  2 , Zd6HwEy1ToGfKa8VnRc  \n"
    "6,Gt7LmXh3RdYe9SuBn1P\n"
    "4,Yf9CuTx4GrWm1DoHs6K\n"
    "3,Bk3NpQv5MsJd7XeLh2F\n"
    "review_url,https://store.example/review?id=7\n"
    "key,AbCdE12345\n"
    "secret,0123456789abcdef0123456789abcdef01234567\n"
    "idiom,tablet\n"
    "5,Ej2KsNa8VcPb5ZtQw3M";  // no newline at the end

TEST(GameSettingsTest, AGoodFileGivesEachSettingInAnyOrderAndLeavesTheRestDefault) {
    GameSettings s;
    std::string why;
    ASSERT_TRUE(gamesettings::parse(kGood, &s, &why)) << why;
    EXPECT_EQ(s.idForSlot(2), "Zd6HwEy1ToGfKa8VnRc");
    EXPECT_EQ(s.idForSlot(6), "Gt7LmXh3RdYe9SuBn1P");
    // Slots count from 1, so 0 and 7 lie just outside the six and must give an empty id.
    EXPECT_EQ(s.idForSlot(0), "");
    EXPECT_EQ(s.idForSlot(7), "");
    // The file gives the slots in the order 1, 2, 6, 4, 3, 5, but joined() must list them from 1
    // to 6.
    EXPECT_EQ(s.joined(),
              "Pq4RtmUe7WbNcXs2Lk9,Zd6HwEy1ToGfKa8VnRc,Bk3NpQv5MsJd7XeLh2F,Yf9CuTx4GrWm1DoHs6K,"
              "Ej2KsNa8VcPb5ZtQw3M,Gt7LmXh3RdYe9SuBn1P");
    EXPECT_EQ(s.reviewUrl, "https://store.example/review?id=7");
    EXPECT_EQ(s.fanpageUrl, GameSettings().fanpageUrl);
    EXPECT_EQ(s.communityKey, "AbCdE12345");
    EXPECT_EQ(s.communitySecret, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(s.idiom, GameSettings::Idiom::Tablet);

    // An empty file is all defaults: the six ids, no community key, a phone.
    GameSettings empty;
    ASSERT_TRUE(gamesettings::parse("# nothing\n", &empty, &why)) << why;
    EXPECT_EQ(empty.joined(), s.joined());
    EXPECT_TRUE(empty.communityKey.empty());
    EXPECT_TRUE(empty.communitySecret.empty());
    EXPECT_EQ(empty.idiom, GameSettings::Idiom::Phone);
    // The default addresses must pass the address check themselves, because a file that leaves
    // them out gives the parser nothing to check.
    EXPECT_TRUE(gamesettings::isWebAddress(empty.reviewUrl));
    EXPECT_TRUE(gamesettings::isWebAddress(empty.fanpageUrl));
}

TEST(GameSettingsTest, ABadFileIsRefusedWithItsLineAndLeavesTheSettingsAloneWithoutTellingTheSecret) {
    // Has the right length, 40, and fails only on its last character, Z.
    const std::string secret = "0123456789abcdef0123456789abcdef0123456Z";
    // Each text is paired with its exact message. Ids are tried at 18 and 20 characters, and at 19
    // with a hyphen. The NUL case passes its length, 2 + 19 + 1 + 1 = 23, because a plain literal
    // would end at the NUL. The slot 6 case gives one id, yet clashes with the default of slot 1,
    // so defaults count when duplicates are looked for. That clash and the size limit carry no
    // line number.
    struct Case {
        std::string text, why;
    } cases[] = {
        {"1,Pq4RtmUe7WbNcXs2Lk\n",
         "line 1: placement id \"Pq4RtmUe7WbNcXs2Lk\" is not 19 letters and digits"},
        {"1,Pq4RtmUe7WbNcXs2Lk9x\n",
         "line 1: placement id \"Pq4RtmUe7WbNcXs2Lk9x\" is not 19 letters and digits"},
        {"1,Pq4RtmUe7WbNc-s2Lk9\n",
         "line 1: placement id \"Pq4RtmUe7WbNc-s2Lk9\" is not 19 letters and digits"},
        {"7,Pq4RtmUe7WbNcXs2Lk9\n", "line 1: unknown setting \"7\""},
        {"01,Pq4RtmUe7WbNcXs2Lk9\n", "line 1: unknown setting \"01\""},
        {"1 Pq4RtmUe7WbNcXs2Lk9\n", "line 1: expected \"name,value\""},
        {"1,Pq4RtmUe7WbNcXs2Lk9,x\n", "line 1: expected \"name,value\""},
        {"# a\n1,Pq4RtmUe7WbNcXs2Lk9\n1,Zd6HwEy1ToGfKa8VnRc\n", "line 3: \"1\" is given on line 2 too"},
        {"idiom,phone\nidiom,tablet\n", "line 2: \"idiom\" is given on line 1 too"},
        {"6,Pq4RtmUe7WbNcXs2Lk9\n", "placement id Pq4RtmUe7WbNcXs2Lk9 is given to slots 1 and 6"},
        {std::string("1,Pq4RtmUe7WbNcXs2Lk9\0\n", 23),
         std::string("line 1: placement id \"Pq4RtmUe7WbNcXs2Lk9") + '\0' +
             "\" is not 19 letters and digits"},
        {"review_url,file:///etc/passwd\n",
         "line 1: review_url \"file:///etc/passwd\" is not an http or https address"},
        {"fanpage_url,https://a b.example/\n",
         "line 1: fanpage_url \"https://a b.example/\" is not an http or https address"},
        {"review_url,https://\n", "line 1: review_url \"https://\" is not an http or https address"},
        {"review_url,https://x.example/" + std::string(600, 'a') + "\n",
         "line 1: review_url \"https://x.example/" + std::string(600, 'a') +
             "\" is not an http or https address"},
        {"key,AbCdE1234!\n", "line 1: the key is not 10 letters and digits"},
        {"secret," + secret + "\n", "line 1: the secret is not 40 lower-case hexadecimal digits"},
        {"idiom,watch\n", "line 1: idiom \"watch\" is not phone or tablet"},
        {"colour,red\n", "line 1: unknown setting \"colour\""},
        {std::string(70000, '#'), "larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters because one of the texts is 70000 long.
        SCOPED_TRACE(c.text.substr(0, 40));
        GameSettings s;
        // Neither mark is a valid id or address, so a refused parse that wrote part of its result
        // would show. The slot 6 case also proves that parsing starts from fresh defaults: it
        // reports slot 1's default id although ids[0] holds "kept" here.
        s.ids[0] = "kept";
        s.reviewUrl = "kept";
        std::string why;
        EXPECT_FALSE(gamesettings::parse(c.text, &s, &why));
        EXPECT_EQ(why, c.why);
        // Bad ids and addresses are quoted back in the message, the key and the secret are not.
        // Looking for half of the secret also catches a message that quotes only its beginning.
        EXPECT_EQ(why.find(secret.substr(0, 20)), std::string::npos);
        EXPECT_EQ(s.ids[0], "kept");
        EXPECT_EQ(s.reviewUrl, "kept");
        EXPECT_EQ(s.idiom, GameSettings::Idiom::Phone);
    }
}

TEST(GameSettingsTest, LoadingAMalformedOrMissingFileLogsOneLineAndKeepsTheDefaults) {
    ge2d::FileUtils* files = ge2d::FileUtils::getInstance();
    // The FileUtils instance is shared with other tests, so its search paths are kept here and put
    // back at the end.
    const std::vector<std::string> searchPaths = files->getSearchPaths();
    const std::string dir = ge2d::test::scratchDir();
    files->setSearchPaths({dir});
    ge2d::test::LogCapture log;

    GameSettings s;
    EXPECT_FALSE(loadGameSettings(&s));
    std::ofstream(dir + kGameSettingsFile)
        << "idiom,tablet\nsecret,0123456789abcdef0123456789abcdef0123456\n";
    // Purged after each write, so that nothing kept from the previous lookup stands in for the new
    // file.
    files->purgeCachedEntries();
    EXPECT_FALSE(loadGameSettings(&s));
    std::ofstream(dir + kGameSettingsFile) << "idiom,tablet\nfanpage_url,https://fans.example/k\n";
    files->purgeCachedEntries();
    EXPECT_TRUE(loadGameSettings(&s));

    std::vector<std::string> lines;
    for (const std::string& line : log.lines())
        if (line.find("SETTINGS:") != std::string::npos) lines.push_back(line);
    // Restored before the ASSERT below, which would leave the test on failure with the scratch
    // folder still set.
    files->setSearchPaths(searchPaths);
    // One line for the missing file and one for the bad secret; the load that succeeds adds none.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("SETTINGS: \"settings.csv\" is missing or empty: the defaults hold"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("SETTINGS: \"settings.csv\" line 2: the secret is not 40"), std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[1].find("0123456789abcdef"), std::string::npos) << "the secret reached the log";
    EXPECT_EQ(s.idiom, GameSettings::Idiom::Tablet);
    EXPECT_EQ(s.fanpageUrl, "https://fans.example/k");
    EXPECT_EQ(s.joined(), GameSettings().joined());
}

// The reader takes no more of the file than the parser would: a longer file is refused by its
// size, unread, with one line, and the defaults hold; a file as long as that is read.
TEST(GameSettingsTest, AFileLongerThanTheReaderTakesIsRefusedUnread) {
    ge2d::FileUtils* files = ge2d::FileUtils::getInstance();
    const std::vector<std::string> searchPaths = files->getSearchPaths();
    const std::string dir = ge2d::test::scratchDir();
    files->setSearchPaths({dir});
    ge2d::test::LogCapture log;
    ge2d::test::expectReadsCounted();
    for (const size_t size : {GameSettings::kMaxFileBytes + 1, GameSettings::kMaxFileBytes}) {
        SCOPED_TRACE(size);
        // The tail "\nidiom,tablet\n" is 14 bytes, so the file is exactly `size` long: at the
        // limit of 65536 that is 65522 hashes plus 14. With the setting at the very end, Tablet
        // proves the file was read to its last line.
        std::ofstream(dir + kGameSettingsFile) << std::string(size - 14, '#') << "\nidiom,tablet\n";
        files->purgeCachedEntries();
        log.clear();
        GameSettings s;
        const uint64_t before = ge2d::test::bytesReadSoFar();
        const bool read = loadGameSettings(&s);
        const uint64_t asked = ge2d::test::bytesReadSoFar() - before;
        EXPECT_EQ(read, size == GameSettings::kMaxFileBytes);
        EXPECT_EQ(s.idiom, read ? GameSettings::Idiom::Tablet : GameSettings::Idiom::Phone);
        // What follows holds for the refused size only.
        if (read) continue;
        EXPECT_LE(asked, 1024u) << "the longer file was read (the read of /proc/self/io counts too)";
        EXPECT_EQ(log.count("SETTINGS: \"settings.csv\" larger than 65536 bytes: the defaults hold"), 1u);
        EXPECT_EQ(log.count("SETTINGS:"), 1u);
    }
    files->setSearchPaths(searchPaths);
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A missing file is
// therefore recorded as a failure, but the caller still goes on with an empty string.
std::string readBuilt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing " << path << ": build the 'assets' target first";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GameSettingsTest, TheShippedListHoldsThePackedSettingsAsRewardedScenes) {
    GameSettings packed;
    // If parsing left slot 1 untouched, this mark would turn up in joined() and the comparison
    // with the list would fail.
    packed.ids[0] = "unread";
    std::string why;
    ASSERT_TRUE(
        gamesettings::parse(readBuilt(std::string(GE_RES_STAGE_DIR) + "/settings.csv"), &packed, &why))
        << why;
    // The shipped settings carry no community key or secret.
    EXPECT_TRUE(packed.communityKey.empty());
    EXPECT_TRUE(packed.communitySecret.empty());
    const std::string list = readBuilt(std::string(GE_BINARY_DIR) + "/bin/res/lvpromo.plist");
    ge2d::Value root;
    ASSERT_TRUE(ge2d::plist::parse(list.data(), list.size(), &root, &why)) << why;
    ASSERT_EQ(root.getType(), ge2d::Value::Type::MAP);
    const ge2d::ValueMap& map = root.asValueMap();
    // Checked with ASSERT first, because at() throws on a missing key.
    ASSERT_TRUE(map.count("IncentivizedAdScenes"));
    EXPECT_EQ(map.at("IncentivizedAdScenes").asString(), packed.joined());
    // The other lists would give the same placements a second, different kind.
    for (const char* other : {"CPAdScenes", "VideoADScenes", "InterstitialAdScenes"})
        EXPECT_FALSE(map.count(other));
    EXPECT_EQ(map.at("appid").asString(), "kolva");
}

}  // namespace
}  // namespace kolva
