// Tickets on a fake clock, coins and listeners, level results and stars, the endless
// unlock, upgrades and their prices, stocks and bonus cells, relives.

#include <gtest/gtest.h>

#include <cstdint>

#include "GameDataFixture.h"

namespace {

using gamedata_test::GameDataTest;

// Starts every test from a loaded profile and a reset run. The tests rely on what that gives: five
// tickets, no coins, only the first level open, 20 lives and unlimited stocks (-1).
class ProgressRules : public GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        data->LoadAll();
        data->ResetRun();
    }
    // Uses map 4 because maps 1 to 3 take no ticket, and leaves it as the current map. A failed
    // ASSERT ends only this helper, so the calling test still runs on.
    void spendTickets(int n) {
        data->SetCurrentMapId(4);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(data->UseTicket());
    }
    // Reads the count from byte 213 of the profile on disk, so it shows that a change was saved
    // and not just held in memory.
    int savedTickets() { return static_cast<signed char>(readDisk(data->GetProfilePath())[213]); }
};

TEST_F(ProgressRules, SpentTicketComesBackAfterItsPeriod) {
    int calls = 0;
    // The pointer serves only as the listener's key. No node lives at address 1, so it must never
    // be dereferenced.
    data->AddTicketListener(reinterpret_cast<ge2d::Node*>(1), [&calls] { ++calls; });
    spendTickets(1);
    EXPECT_EQ(data->GetTickets(), 4);
    EXPECT_EQ(data->GetTicketTime(), now);  // the period starts with the first ticket spent
    EXPECT_EQ(savedTickets(), 4);
    EXPECT_EQ(calls, 1);
    // A period is 600 seconds: 1250 = 2 * 600 + 50, and the 50 left over is what UpdateTicketTimer
    // returns.
    now += 1250;
    EXPECT_EQ(data->UpdateTicketTimer(), 50);  // two periods due, the cap keeps one
    EXPECT_EQ(data->GetTickets(), 5);
    EXPECT_TRUE(data->IsTicketFull());
    EXPECT_EQ(savedTickets(), 5);
    EXPECT_EQ(data->UpdateTicketTimer(), 0);  // full: nothing runs
}

// UpdateTicketTimer moves the grant time on by whole periods and returns the rest: 725 seconds
// give one ticket and leave 125, with the grant time 125 seconds ago. On reaching the cap, or when
// the clock has gone back, the grant time becomes now and 0 is returned; a clock moved back gives
// no ticket.
TEST_F(ProgressRules, TicketTimerTable) {
    const struct {
        const char* name;
        int tickets;
        int elapsed;  // seconds since the last grant
        int returned;
        int ticketsAfter;
        int grantAgo;  // seconds before now of the grant time afterwards
    } cases[] = {
        {"within the period", 2, 599, 599, 2, 599},
        {"exactly one period", 2, 600, 0, 3, 0},
        {"one period and some", 2, 725, 125, 3, 125},
        {"three hours away from zero", 0, 3 * 3600, 0, 5, 0},  // 18 due, 10 at most, the cap 5
        {"clock moved back an hour", 2, -3600, 0, 2, 0},
    };
    for (const auto& c : cases) {
        data->LoadProfile();
        data->SetCurrentMapId(4);
        while (data->GetTickets() > c.tickets) data->UseTicket();
        // Must come after the spending, because the first ticket spent from a full count sets the
        // grant time to now.
        data->SetTicketTime(now - c.elapsed);
        EXPECT_EQ(data->UpdateTicketTimer(), c.returned) << c.name;
        EXPECT_EQ(data->GetTickets(), c.ticketsAfter) << c.name;
        EXPECT_EQ(data->GetTicketTime(), now - c.grantAgo) << c.name;
    }
}

TEST_F(ProgressRules, FreeMapsNeedNoTicket) {
    spendTickets(5);
    EXPECT_EQ(data->GetTickets(), 0);
    EXPECT_FALSE(data->UseTicket());
    EXPECT_EQ(data->GetTickets(), 0);
    // With no tickets left, UseTicket still succeeds on these maps and takes nothing.
    for (int map : {1, 2, 3, 10000, 10004}) {
        data->SetCurrentMapId(map);
        EXPECT_TRUE(data->UseTicket()) << map;
    }
    EXPECT_EQ(data->GetTickets(), 0);
}

TEST_F(ProgressRules, AddTicketsKeepsTheCapAndTheLimitPerCall) {
    spendTickets(5);
    // Zero and negative amounts are ignored, so AddTickets cannot be used to take tickets away.
    data->AddTickets(0);
    data->AddTickets(-4);
    EXPECT_EQ(data->GetTickets(), 0);
    data->AddTickets(2);
    EXPECT_EQ(data->GetTickets(), 2);
    data->AddTickets(100);
    EXPECT_EQ(data->GetTickets(), 5);
}

TEST_F(ProgressRules, LevelResultsByThresholds) {
    const struct {
        int lives;
        int state;  // 4 three stars .. 2 one star, 0 none
    } cases[] = {{20, 4}, {18, 4}, {17, 3}, {12, 3}, {11, 2}, {5, 2}, {4, 0}, {1, 0}};
    // State is looked up by index, one less than the map id: map 6 fills index 5 and opens index
    // 6. With thresholds 5, 12 and 18, 17 lives miss the last one and give state 3. Four lives
    // miss even the first, so the level earns no star, yet the next one opens.
    for (const auto& c : cases) {
        // Drops the stars of the previous case. As a result never lowers a level, 17 lives would
        // otherwise still read as the 4 that 18 lives earned.
        data->LoadProfile();
        data->SetCurrentMapId(6);
        data->ResetRun();
        data->GetRunState() = PassStage_s{};
        data->GetRunState().thresholds[0] = 5;
        data->GetRunState().thresholds[1] = 12;
        data->GetRunState().thresholds[2] = 18;
        data->GetRunState().lives = c.lives;
        data->GetRunState().runCoins = 1234;
        const int coins = data->GetCoins();
        data->SaveLevelResult();
        EXPECT_EQ(data->GetLevelState(5), c.state) << c.lives;
        EXPECT_EQ(data->GetLevelState(6), 1) << c.lives;  // the next level opens with lives left
        // A tenth of the run's coins is paid out, rounded down: 1234 gives 123.
        EXPECT_EQ(data->GetCoins(), coins + 123) << c.lives;
    }
}

// Zero and negative lives are treated alike: no star, no next level and no payout, though a tenth
// of 500 would have been 50 coins.
TEST_F(ProgressRules, NoLivesLeftIsALoss) {
    for (int lives : {0, -2}) {
        data->SetCurrentMapId(6);
        data->GetRunState().thresholds[0] = 5;
        data->GetRunState().lives = lives;
        data->GetRunState().runCoins = 500;
        data->SaveLevelResult();
        EXPECT_EQ(data->GetLevelState(5), 0) << lives;
        EXPECT_EQ(data->GetLevelState(6), 0) << lives;
        EXPECT_EQ(data->GetCoins(), 0) << lives;
    }
}

TEST_F(ProgressRules, AResultNeverLowersALevel) {
    data->SetCurrentMapId(1);
    data->GetRunState().thresholds[0] = 1;
    data->GetRunState().thresholds[1] = 2;
    data->GetRunState().thresholds[2] = 3;
    data->GetRunState().lives = 3;
    data->SaveLevelResult();
    // One life meets only the first threshold, which alone would give state 2, but the 4 already
    // earned stays.
    data->GetRunState().lives = 1;
    data->SaveLevelResult();
    EXPECT_EQ(data->GetLevelState(0), 4);
}

TEST_F(ProgressRules, EndlessUnlockTipIsDueOnce) {
    // Saving a result does not use up the run's lives, so setting them once serves every map in
    // this test.
    data->GetRunState().lives = 10;
    for (int map = 1; map <= 6; ++map) {
        data->SetCurrentMapId(map);
        data->SaveLevelResult();
    }
    EXPECT_EQ(data->GetOpenLevelCount(), 7);
    EXPECT_FALSE(data->IsEndlessUnlocked());
    EXPECT_FALSE(data->IsUnlockTipDue());
    data->SetCurrentMapId(7);
    data->SaveLevelResult();  // opens level 8
    EXPECT_TRUE(data->IsEndlessUnlocked());
    EXPECT_TRUE(data->IsUnlockTipDue());
    data->ClearUnlockTip();
    EXPECT_FALSE(data->IsUnlockTipDue());
    // Byte 8 of the profile holds 2 once the tip has been cleared. Later results, such as the one
    // on map 8 below, must not make it due again.
    EXPECT_EQ(data->GetProfileBlock()[8], 2);
    data->SetCurrentMapId(8);
    data->SaveLevelResult();
    EXPECT_FALSE(data->IsUnlockTipDue());
}

TEST_F(ProgressRules, RatePromptAfterThreeStarsOnMapNineUntilRated) {
    data->GetRunState().lives = 20;
    data->SetCurrentMapId(8);
    // The same lives on map 8 raise no prompt, so the one counted below comes from map 9.
    data->SaveLevelResult();
    EXPECT_EQ(ratePrompts, 0);
    data->SetCurrentMapId(9);
    data->SaveLevelResult();
    EXPECT_EQ(ratePrompts, 1);
    data->SetRated();
    EXPECT_FALSE(data->IsUnrated());
    data->SaveLevelResult();
    EXPECT_EQ(ratePrompts, 1);
}

TEST_F(ProgressRules, OpenLevelCountStopsAtTheFirstLockedLevel) {
    EXPECT_EQ(data->GetOpenLevelCount(), 1);
    data->GetRunState().lives = 1;
    // Winning map n opens level n + 1, but map 200 is the last in the table, so its win has
    // nothing to open and the count stays at 200.
    for (int map = 1; map <= 200; ++map) {
        data->SetCurrentMapId(map);
        data->SaveLevelResult();
    }
    EXPECT_EQ(data->GetOpenLevelCount(), 200);
    EXPECT_EQ(data->GetLevelState(200), 0);  // outside the table
    EXPECT_EQ(data->GetLevelState(-1), 0);
}

TEST_F(ProgressRules, CoinsAndListeners) {
    std::vector<int> calls;
    auto* a = reinterpret_cast<ge2d::Node*>(1);
    auto* b = reinterpret_cast<ge2d::Node*>(2);
    data->AddCoinListener(a, [&calls] { calls.push_back(1); });
    data->AddCoinListener(a, [&calls] { calls.push_back(99); });  // the first callback stays
    data->AddCoinListener(b, [&calls] { calls.push_back(2); });
    data->AddCoins(0);
    data->AddCoins(-5);
    EXPECT_TRUE(calls.empty());
    data->AddCoins(300);
    data->SpendCoins(120);
    EXPECT_EQ(data->GetCoins(), 180);
    // Each change calls the listeners in the order they were added: 1, 2 for the 300 coins gained
    // and 1, 2 for the 120 spent.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
    data->RemoveCoinListener(a);
    // Removing a key that was never added changes nothing, and the listener of b stays.
    data->RemoveCoinListener(reinterpret_cast<ge2d::Node*>(3));
    data->AddCoins(1);
    EXPECT_EQ(calls.back(), 2);
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(ProgressRules, UpgradeAffordabilityFollowsTheNextStepsPrice) {
    // Prices of the next steps: kind 1 step 1 = 100, kind 2 step 1 = 150, kind 3 step 1 = 80.
    EXPECT_FALSE(data->CanAffordUpgrade());
    data->AddCoins(79);
    EXPECT_FALSE(data->CanAffordUpgrade());
    data->AddCoins(1);
    EXPECT_TRUE(data->CanAffordUpgrade());  // kind 3 at 80
    data->SetUpgradeStep(3, 1);             // kind 3 step 2 has no record: never affordable
    EXPECT_FALSE(data->CanAffordUpgrade());
    data->AddCoins(20);
    EXPECT_TRUE(data->CanAffordUpgrade());  // kind 1 at 100
    // Step 20 leaves kinds 1 and 2 without a priced next step, so even 10100 coins buy nothing.
    data->SetUpgradeStep(1, 20);
    data->SetUpgradeStep(2, 20);
    data->AddCoins(10000);
    EXPECT_FALSE(data->CanAffordUpgrade());
    EXPECT_EQ(data->GetUpgradeStep(0), 0);
    data->SetUpgradeStep(4, 3);
    // Tiers are kept by kind: setting kind 2 leaves kind 4 at 0, and so does the upgrade step just
    // set for kind 4.
    data->SetTowerTier(2, 1);
    EXPECT_EQ(data->GetTowerTier(2), 1);
    EXPECT_EQ(data->GetTowerTier(4), 0);
}

TEST_F(ProgressRules, UpgradeTipsHaveAQuotaOfFive) {
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(data->TakeUpgradeTip1());
    EXPECT_FALSE(data->TakeUpgradeTip1());
    // The second tip has its own quota, untouched by the five taken from the first.
    EXPECT_TRUE(data->TakeUpgradeTip2());
}

TEST_F(ProgressRules, StocksAndBonusCells) {
    EXPECT_FALSE(data->IsStockLimited(1));
    EXPECT_TRUE(data->HasStock(1));
    // A stock of -1 means unlimited, so using it must not count down.
    data->UseStock(1);
    EXPECT_EQ(data->GetStock(1), -1);
    // From 0 upwards a stock is limited: this single item is used up, and HasStock then turns
    // false.
    data->GetRunState().stockKind2 = 1;
    EXPECT_TRUE(data->IsStockLimited(2));
    data->UseStock(2);
    EXPECT_FALSE(data->HasStock(2));
    data->AddStock(2, 5, 40);
    EXPECT_EQ(data->GetStock(2), 5);
    EXPECT_TRUE(data->IsCellBonusTaken(40));
    EXPECT_FALSE(data->IsCellBonusTaken(41));
    data->AddStock(2, 150, 120);  // outside the cells: stock only
    EXPECT_EQ(data->GetStock(2), 155);
    // Cells outside the field read as already taken, so no bonus is ever due for them.
    EXPECT_TRUE(data->IsCellBonusTaken(120));
    EXPECT_TRUE(data->IsCellBonusTaken(-1));
    // Stocks exist for kinds 1 to 3; the neighbours on either side are neither limited nor in
    // stock.
    for (int kind : {0, 4}) {
        EXPECT_FALSE(data->IsStockLimited(kind));
        EXPECT_FALSE(data->HasStock(kind));
    }
}

TEST_F(ProgressRules, RunStateChangesAndRelives) {
    std::vector<int> waves;
    data->SetRunStateCallback([&waves](PassStage_s* run) { waves.push_back(run->waveIndex); });
    data->NextWave();
    data->AddRunCoins(70);
    data->LoseLife();
    // The callback runs on each of the three changes, but only NextWave moves the wave index, so 1
    // is seen three times.
    EXPECT_EQ(waves, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(data->GetRunState().lives, 19);
    EXPECT_EQ(data->GetRunState().runCoins, 70);
    EXPECT_TRUE(data->CanRelive());
    data->Relive();
    data->Relive();
    // Relive sets the lives to 10 and does not add to them: 19 becomes 10, and the second call
    // leaves it there. After two relives none is left.
    EXPECT_EQ(data->GetRunState().lives, 10);
    EXPECT_FALSE(data->CanRelive());
    EXPECT_EQ(waves.size(), 3u);  // relives do not call back
    data->ResetRun();
    data->NextWave();
    EXPECT_EQ(waves.size(), 3u);  // the reset drops the callback
    EXPECT_EQ(data->GetRunState().stockKind3, -1);
}

TEST_F(ProgressRules, CountersSaturateInsteadOfOverflowing) {
    // A reference to the live run state, so the extreme values set below are the ones the methods
    // work on.
    PassStage_s& run = data->GetRunState();
    run.lives = INT32_MIN;
    data->LoseLife();
    EXPECT_EQ(run.lives, INT32_MIN);
    run.waveIndex = INT32_MAX;
    data->NextWave();
    EXPECT_EQ(run.waveIndex, INT32_MAX);
    run.runCoins = INT32_MAX;
    data->AddRunCoins(5);
    EXPECT_EQ(run.runCoins, INT32_MAX);
    run.stockKind1 = 999;
    // 999 + INT32_MAX would overflow an int, so the sum has to be limited before it is stored; a
    // stock stops at 1000. Cell -1 is outside the field and marks no bonus as taken.
    data->AddStock(1, INT32_MAX, -1);
    EXPECT_EQ(run.stockKind1, 1000);
    run.stockKind2 = 0;
    data->UseStock(2);  // an empty stock stays empty, never turns unlimited
    EXPECT_EQ(run.stockKind2, 0);

    // The profile's counters, as an edited profile may hold them.
    std::string profile(259, '\0');
    profile[13] = 1;
    profile[213] = profile[214] = 5;                                          // tickets of their cap
    // Four bytes with the lowest first, ff ff ff 7f, make 0x7fffffff, the largest int32_t. The
    // coins below are written the same way.
    for (int i = 0; i < 4; ++i) profile[9 + i] = i == 3 ? '\x7f' : '\xff';    // unrated daily runs INT_MAX
    for (int i = 0; i < 4; ++i) profile[223 + i] = i == 3 ? '\x7f' : '\xff';  // coins INT_MAX
    writeDisk(folder + "kolva.data", profile);
    // The counters are held in memory, so the edited file has no effect until it is loaded.
    data->LoadAll();
    data->CountUnratedDailyRun();
    EXPECT_EQ(data->GetUnratedDailyRuns(), INT32_MAX);
    data->AddCoins(10);
    EXPECT_EQ(data->GetCoins(), INT32_MAX);
    // Spending a negative amount adds coins, and INT32_MIN cannot be negated within an int. The
    // result has to stop at INT32_MAX.
    data->SpendCoins(INT32_MIN);
    EXPECT_EQ(data->GetCoins(), INT32_MAX);
    // The balance may go below zero: the first call brings it to 0, the second to -2147483647, and
    // the third would pass the lower end, so it stops at INT32_MIN.
    data->SpendCoins(INT32_MAX);
    data->SpendCoins(INT32_MAX);
    data->SpendCoins(INT32_MAX);
    EXPECT_EQ(data->GetCoins(), INT32_MIN);
}

TEST_F(ProgressRules, FlagsSaveAndSwitchTheMusic) {
    EXPECT_TRUE(data->IsSoundOn());
    data->SetSoundOn(false);
    EXPECT_FALSE(data->IsSoundOn());
    // The saved flag is inverted: byte 5 holds 1 when the sound is off.
    EXPECT_EQ(readDisk(data->GetProfilePath())[5], 1);
    data->SetSoundOn(true);
    EXPECT_EQ(music, (std::vector<bool>{false, true}));
    data->SetBestScore(50);
    // A lower score does not replace the best one.
    data->SetBestScore(20);
    EXPECT_EQ(data->GetBestScore(), 50);
    data->CountUnratedDailyRun();
    data->CountUnratedDailyRun();
    EXPECT_EQ(data->GetUnratedDailyRuns(), 2);
}

}  // namespace
