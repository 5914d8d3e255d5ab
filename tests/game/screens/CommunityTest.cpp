// The community stand-in and its rewards: what start-up and the logo ask of it, the rewards
// paid within their bounds and once per id (also after a restart), and hostile lists.

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/base/Log.h"
#include "game/data/GameDataFixture.h"
#include "game/data/ProfileLayout.h"
#include "game/display/zuDisplay.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuCommunity.h"
#include "game/screens/zuGameCenter.h"

namespace {

using gamedata_test::LogCapture;

class CommunityTest : public gamedata_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        data->LoadAll();
        zuCommunity::DestroyInstance();
        zuGameCenter::Create(runFiles());
        zuAgent::Init();  // registers the rewards callback
    }
    void TearDown() override {
        zuAgent::End();
        ResetPlayLayer();
        GameDataTest::TearDown();
    }
    // Profile saves show as the profile on disk matching the one in memory.
    bool saved() const {
        return readDisk(data->GetProfilePath()) ==
               std::string(reinterpret_cast<const char*>(data->GetProfileBlock()),
                           gamedefaults::kProfileSize);
    }
    void deliver(const std::vector<CommunityReward>& rewards) {
        zuCommunity::GetInstance()->DeliverRewards(rewards);
    }
    std::string paidFile() const { return folder + community::kPaidFile; }
};

TEST_F(CommunityTest, StartUpPreloadsTheLogoShowsAndNothingElseIsAvailable) {
    zuCommunity* community = zuCommunity::GetInstance();
    LogCapture log;
    community->Start("AbCdE12345", "0123456789abcdef0123456789abcdef01234567");
    zuAgent::SetCommunityNotificationEnabled(false);
    zuAgent::SetCommunityNotificationEnabled(true);
    zuAgent::ReportGameStart();
    EXPECT_EQ(community->GetJournal(),
              (std::vector<std::string>{"request gamestart", "start", "notifications off", "notifications on",
                                        "show gamestart"}));
    EXPECT_FALSE(community->IsAvailable());
    EXPECT_FALSE(community->IsNotificationLoaded("gamestart"));
    EXPECT_EQ(log.count("AbCdE12345"), 0) << "the key reached the log";
    EXPECT_EQ(log.count("0123456789abcdef"), 0) << "the secret reached the log";
    EXPECT_EQ(log.count("COMMUNITY: start"), 1);
}

TEST_F(CommunityTest, NamedRewardsArePaidWithinTheCapAndSavedOnce) {
    // Three tickets below the cap: two come back, the cap holds the rest.
    data->AddTickets(10);
    data->SetCurrentMapId(4);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(data->UseTicket());
    const int tickets = data->GetTickets();
    ASSERT_EQ(tickets, data->GetTicketCap() - 3);
    const int coins = data->GetCoins();
    data->AddCoins(1);  // unsaved until the rewards save
    ASSERT_FALSE(saved());
    deliver({{"r1", "coin", 300}, {"r2", "stamina", 2}, {"r3", "gem", 5}});
    EXPECT_EQ(data->GetCoins(), coins + 1 + 300);
    EXPECT_EQ(data->GetTickets(), tickets + 2);
    deliver({{"r4", "stamina", 10}});
    EXPECT_EQ(data->GetTickets(), data->GetTicketCap());
    EXPECT_TRUE(saved());
    EXPECT_EQ(readDisk(paidFile()), "r1\nr2\nr4\n") << "the ignored item is not remembered";
}

// The paid ids are the game's, kept beside the saves, even when the profile is the player's
// link to a file in another folder.
TEST_F(CommunityTest, PaidIdsStayBesideTheSavesWhenTheProfileIsALinkElsewhere) {
    data->SaveProfile();
    const std::string synced = folder + "synced/";
    ASSERT_EQ(::mkdir(synced.c_str(), 0700), 0);
    ASSERT_EQ(::rename(data->GetProfilePath().c_str(), (synced + "kolva.data").c_str()), 0);
    ASSERT_EQ(::symlink("synced/kolva.data", (folder + "kolva.data").c_str()), 0);
    data->LoadAll();
    ASSERT_EQ(data->GetProfilePath(), synced + "kolva.data");
    deliver({{"r1", "coin", 300}});
    EXPECT_TRUE(saved());
    EXPECT_EQ(readDisk(paidFile()), "r1\n");
    struct stat st {};
    EXPECT_NE(::lstat((synced + community::kPaidFile).c_str(), &st), 0) << "beside the profile's target";
}

TEST_F(CommunityTest, HostileListsPayNothingBeyondTheirBoundsAndNeverTwice) {
    LogCapture log;
    const int coins = data->GetCoins();
    deliver({{"a", "coin", -5},
             {"b", "coin", 0},
             {"c", "coin", 10001},
             {"d", "coin", INT_MAX},
             {"e", "stamina", 11},
             {"f", "stamina", INT_MIN},
             {"g", "", 5},
             {"", "coin", 5},
             {"bad id\n", "coin", 5},
             {std::string(65, 'x'), "coin", 5},
             {"h", "coin", 10000},
             {"h", "coin", 10000}});
    EXPECT_EQ(data->GetCoins(), coins + 10000) << "only the first \"h\"";
    EXPECT_EQ(log.count("AGENT: community reward refused"), 11);
    EXPECT_EQ(log.count("bad id\n"), 0) << "outside bytes reach the log as they are";

    // Paid ids are refused again, also after a restart (the list lives on disk).
    GameData::DestroyInstance();
    data = GameData::CreateInstance(newRun());
    data->SetServices(services());
    data->LoadAll();
    const int after = data->GetCoins();
    ASSERT_EQ(after, coins + 10000);
    deliver({{"h", "coin", 10000}, {"i", "coin", 7}});
    EXPECT_EQ(data->GetCoins(), after + 7);
}

TEST_F(CommunityTest, CoinsSaturateInsteadOfOverflowing) {
    while (INT_MAX - data->GetCoins() > 10000)
        data->AddCoins(std::min(INT_MAX - data->GetCoins() - 5000, 1 << 30));
    ASSERT_GT(data->GetCoins(), INT_MAX - 10000);
    deliver({{"near-max", "coin", 10000}});
    EXPECT_EQ(data->GetCoins(), INT_MAX);
}

TEST_F(CommunityTest, RewardsWhoseIdsCannotBeRememberedAreNotPaid) {
    std::filesystem::create_directory(paidFile());  // a folder where the list belongs
    const int coins = data->GetCoins();
    LogCapture log;
    deliver({{"x1", "coin", 50}});
    EXPECT_EQ(data->GetCoins(), coins);
    EXPECT_EQ(log.count("AGENT: community rewards not paid"), 1);
}

// Paid ids that cannot be read whole (a named pipe, a list longer than any the game writes)
// are left as they are: a new list would forget what was paid. Nothing is paid, and the player
// is told once.
TEST_F(CommunityTest, PaidIdsThatCannotBeReadWholeAreLeftAndNothingIsPaid) {
    const std::string longer(community::kMaxPaidIds * (community::kMaxIdLength + 1) + 1, 'x');
    const struct {
        const char* what;
        std::function<void()> make;
        const char* state;
    } cases[] = {
        {"a named pipe", [this] { ASSERT_EQ(::mkfifo(paidFile().c_str(), 0600), 0); },
         "is not a regular file"},
        {"longer than any list", [&] { std::ofstream(paidFile(), std::ios::binary) << longer; },
         "is longer than the 266240 bytes read of it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ge2d::resetTold();
        std::filesystem::remove(paidFile());
        ASSERT_NO_FATAL_FAILURE(c.make());
        const int coins = data->GetCoins();
        ::testing::internal::CaptureStderr();
        deliver({{"x1", "coin", 50}});
        deliver({{"x2", "coin", 50}});
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(data->GetCoins(), coins);
        EXPECT_EQ(told, ge2d::programHead() + "\"" + paidFile() + "\" " + c.state +
                            "; it is left as it is: community rewards will not be paid\n")
            << "told once, for two lists";
        EXPECT_TRUE(std::filesystem::is_fifo(paidFile()) || readDisk(paidFile()) == longer)
            << "not left as it was";
        EXPECT_FALSE(std::filesystem::exists(paidFile() + ".bad"));
    }
}

TEST(CommunityPaidIds, TheListKeepsValidIdsAndOnlyTheNewest) {
    EXPECT_EQ(community::ParsePaidIds("a\r\nb c\n\nd\n" + std::string(65, 'x') + "\ne"),
              (std::vector<std::string>{"a", "d", "e"}));
    std::vector<std::string> many;
    for (size_t i = 0; i < community::kMaxPaidIds; ++i) many.push_back("id" + std::to_string(i));
    const std::vector<std::string> kept =
        community::ParsePaidIds(community::FormatPaidIds(many, {{"new", "coin", 1}}));
    ASSERT_EQ(kept.size(), community::kMaxPaidIds);
    EXPECT_EQ(kept.front(), "id1");
    EXPECT_EQ(kept.back(), "new");
}

}  // namespace
