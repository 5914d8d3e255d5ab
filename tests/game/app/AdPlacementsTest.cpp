// The advert settings: what the reader takes and refuses, and that the settings packed for
// the game and the SDK's shipped list the build wrote name the same placements.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/PropertyList.h"
#include "game/app/adverts/AdPlacements.h"

namespace kolva {
namespace {

// The lines run 1, 2, 6, 4, 3, 5 and mix CRLF and LF endings, a comment, a blank line and spaces
// around both fields, so one parse covers each of these allowances.
const char* const kGood =
    "# comment\r\n"
    "\n"
    "1,Pq4RtmUe7WbNcXs2Lk9\r\n"
    "  2 , Zd6HwEy1ToGfKa8VnRc  \n"
    "6,Gt7LmXh3RdYe9SuBn1P\n"
    "4,Yf9CuTx4GrWm1DoHs6K\n"
    "3,Bk3NpQv5MsJd7XeLh2F\n"
    "5,Ej2KsNa8VcPb5ZtQw3M";  // no newline at the end

TEST(AdPlacementsTest, AGoodFileGivesEachSlotItsIdInAnyOrder) {
    AdPlacements p;
    std::string why;
    ASSERT_TRUE(adplacements::parse(kGood, &p, &why)) << why;
    EXPECT_EQ(p.idForSlot(2), "Zd6HwEy1ToGfKa8VnRc");
    EXPECT_EQ(p.idForSlot(6), "Gt7LmXh3RdYe9SuBn1P");
    // Slots 0 and 7 lie just outside the range 1 to 6 and must give an empty id, not an entry
    // beyond the array.
    EXPECT_EQ(p.idForSlot(0), "");
    EXPECT_EQ(p.idForSlot(7), "");
    // The joined list follows slot order, not file order: slot 6 stands third among the file's
    // entries but comes last here.
    EXPECT_EQ(p.joined(),
              "Pq4RtmUe7WbNcXs2Lk9,Zd6HwEy1ToGfKa8VnRc,Bk3NpQv5MsJd7XeLh2F,Yf9CuTx4GrWm1DoHs6K,"
              "Ej2KsNa8VcPb5ZtQw3M,Gt7LmXh3RdYe9SuBn1P");
}

TEST(AdPlacementsTest, ABadFileIsRefusedWithItsLineAndLeavesThePlacementsAlone) {
    const std::string rest =
        "2,Zd6HwEy1ToGfKa8VnRc\n3,Bk3NpQv5MsJd7XeLh2F\n4,Yf9CuTx4GrWm1DoHs6K\n5,Ej2KsNa8VcPb5ZtQw3M\n";
    // Messages are compared whole. The explicit length 23 (2 for "1,", 19 for the id, then NUL and
    // newline) keeps the NUL in the text, making the id 20 characters. The 70000 '#' would pass as
    // one comment line, so only the size limit can refuse them.
    struct Case {
        std::string text, why;
    } cases[] = {
        {"1,Pq4RtmUe7WbNcXs2Lk\n" + rest,
         "line 1: placement id \"Pq4RtmUe7WbNcXs2Lk\" is not 19 letters and digits"},
        {"1,Pq4RtmUe7WbNcXs2Lk9x\n",
         "line 1: placement id \"Pq4RtmUe7WbNcXs2Lk9x\" is not 19 letters and digits"},
        {"1,Pq4RtmUe7WbNc-s2Lk9\n",
         "line 1: placement id \"Pq4RtmUe7WbNc-s2Lk9\" is not 19 letters and digits"},
        {"7,Pq4RtmUe7WbNcXs2Lk9\n", "line 1: slot \"7\" is not 1 to 6"},
        {"01,Pq4RtmUe7WbNcXs2Lk9\n", "line 1: slot \"01\" is not 1 to 6"},
        {"1 Pq4RtmUe7WbNcXs2Lk9\n", "line 1: expected \"slot,placement id\""},
        {"1,Pq4RtmUe7WbNcXs2Lk9,x\n", "line 1: expected \"slot,placement id\""},
        {"# a\n1,Pq4RtmUe7WbNcXs2Lk9\n1,Zd6HwEy1ToGfKa8VnRc\n", "line 3: slot 1 appears twice"},
        {"1,Pq4RtmUe7WbNcXs2Lk9\n6,Pq4RtmUe7WbNcXs2Lk9\n",
         "line 2: placement id Pq4RtmUe7WbNcXs2Lk9 is given to two slots"},
        {"1,Pq4RtmUe7WbNcXs2Lk9\n" + rest, "slot 6 has no placement id"},
        {"", "slot 1 has no placement id"},
        {std::string("1,Pq4RtmUe7WbNcXs2Lk9\0\n", 23),
         std::string("line 1: placement id \"Pq4RtmUe7WbNcXs2Lk9") + '\0' +
             "\" is not 19 letters and digits"},
        {std::string(70000, '#'), "larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        AdPlacements p;
        // A marker in one entry and an empty neighbour show that a refused file writes nothing,
        // even when several good lines came before the fault.
        p.ids[0] = "kept";
        std::string why;
        EXPECT_FALSE(adplacements::parse(c.text, &p, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(p.ids[0], "kept");
        EXPECT_EQ(p.ids[1], "");
    }
}

std::string readBuilt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a missing file gives an
    // empty string and the caller's parse then fails as well.
    EXPECT_TRUE(in.good()) << "missing " << path << ": build the 'assets' target first";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(AdPlacementsTest, TheShippedListHoldsThePackedSettingsAsRewardedScenes) {
    AdPlacements packed;
    std::string why;
    ASSERT_TRUE(
        adplacements::parse(readBuilt(std::string(GE_RES_STAGE_DIR) + "/adplacements.csv"), &packed, &why))
        << why;
    const std::string list = readBuilt(std::string(GE_BINARY_DIR) + "/bin/res/lvpromo.plist");
    ge2d::Value root;
    ASSERT_TRUE(ge2d::plist::parse(list.data(), list.size(), &root, &why)) << why;
    ASSERT_EQ(root.getType(), ge2d::Value::Type::MAP);
    const ge2d::ValueMap& map = root.asValueMap();
    // This must stop the test when the key is absent, because at() below would throw.
    ASSERT_TRUE(map.count("IncentivizedAdScenes"));
    EXPECT_EQ(map.at("IncentivizedAdScenes").asString(), packed.joined());
    // The other lists would give the same placements a second, different kind.
    for (const char* other : {"CPAdScenes", "VideoADScenes", "InterstitialAdScenes"})
        EXPECT_FALSE(map.count(other));
    EXPECT_EQ(map.at("appid").asString(), "kolva");
}

}  // namespace
}  // namespace kolva
