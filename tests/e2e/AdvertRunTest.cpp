// The game's rewarded adverts through the program, served by the ad SDK offline on its
// shipped list, so every advert is the demo network's card (5 s on the virtual clock, then
// its close button at (652, 1212)):
//  - the shell: the ticket offer of the level list and the coin offer of the upgrade screen,
//    each rewarded into the saved profile;
//  - a lost daily run: the relive offer played through the card goes on with 10 lives; with
//    the demo network refusing the show the run is settled, once.
// A lost daily run is a saved run of today's daily map (today's map changes with the day, so
// a first short run saves it) with one life left and a monster standing on the end cell: it
// is lost in the first frame after the pause menu lets it go on, whatever the map.

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "e2e/ProgramRun.h"
#include "game/data/ProfileLayout.h"
#include "game/data/RunSnapshot.h"

namespace ge2d::test::e2e {
namespace {

constexpr auto colourNear = &colourNearIn<360>;

constexpr int kProfileSize = 259;
constexpr int kCellPoints = 78;  // the stage's cells
constexpr int kColumns = 9;

void writeInt(std::string& bytes, size_t offset, int32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = char((uint32_t(value) >> (8 * i)) & 0xff);
}

std::string intBytes(int32_t value) {
    std::string out(4, '\0');
    writeInt(out, 0, value);
    return out;
}

// The demo card over the whole screen: its dark ground, its countdown panel, its close disc.
void expectCard(const std::string& png) {
    EXPECT_TRUE(colourNear(png, 40, 1240, 20, 24, 38)) << "no card's ground";
    EXPECT_TRUE(colourNear(png, 200, 640, 246, 178, 42)) << "no countdown panel";
    EXPECT_TRUE(colourNear(png, 652, 93, 27, 129, 201)) << "no close button";
}

// The card's outcome as the SDK's host heard it, from the card going up on.
std::vector<std::string> heardAfterShow(const std::string& output) {
    std::vector<std::string> heard;
    bool shown = false;
    for (const std::string& line : linesStartingWith(output, "ADS: ")) {
        if (shown) heard.push_back(line);
        shown = shown || line == "ADS: shown unityads";
    }
    return heard;
}

const std::vector<std::string> kWatched = {
    "ADS: demo advert watched to the end", "ADS: completed unityads", "ADS: reward unityads",
    "ADS: demo advert closed after the countdown", "ADS: closed unityads"};

using AdvertShopRun = ProgramRun;

TEST_F(AdvertShopRun, TheTicketAndCoinOffersRewardIntoTheSavedProfile) {
    const std::string home = dir + "home";
    ASSERT_EQ(system(("mkdir -p " + shellQuoted(home + "/data")).c_str()), 0);
    // Levels 1 to 3 passed, 4 open, no ticket of five (the period just began), 100 coins.
    std::string profile(kProfileSize, '\0');
    for (int level = 1; level <= 4; ++level)
        profile[size_t(profile::kLevelStateBase + level)] = level < 4 ? 4 : 1;
    profile[profile::kTickets] = 0;
    profile[profile::kTicketCap] = 5;
    writeInt(profile, profile::kTicketTime, int32_t(std::time(nullptr)));
    writeInt(profile, profile::kCoins, 100);
    std::ofstream(home + "/data/kolva.data", std::ios::binary) << profile;

    // Past the logo: "levels", level 4 without a ticket opens the ticket offer; its video
    // button, the card watched and closed; the offer and the list closed; the upgrade screen,
    // its add-coins button opens the coin offer; its video button, the card watched and closed.
    const std::string script =
        "wait 300\ntap 360 580\nwait 40\ntap 120 654\nwait 30\n"
        "screenshot " +
        dir +
        "tickets.png\n"
        "tap 360 900\nwait 60\n"
        "screenshot " +
        dir +
        "ticket-card.png\n"
        "wait 260\ntap 652 1212\nwait 20\n"
        "screenshot " +
        dir +
        "tickets-after.png\n"
        "tap 55 1055\nwait 20\ntap 45 1213\nwait 30\ntap 470 190\nwait 40\n"
        "tap 485 1212\nwait 30\n"
        "screenshot " +
        dir +
        "coins.png\n"
        "tap 360 842\nwait 60\n"
        "screenshot " +
        dir +
        "coin-card.png\n"
        "wait 260\ntap 652 1212\nwait 20\n"
        "screenshot " +
        dir + "coins-after.png\n";
    const RunResult run =
        runProgram(kHalfSize + kSkipUnread + "--game --script " + shellQuoted(writeScript(script)), home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "ADS: WQSDK init success").size(), 1u) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "ADS: shown unityads").size(), 2u) << run.output;
    std::vector<std::string> twice = kWatched;
    twice.push_back("ADS: demo advert shown for slot \"video\"");
    twice.push_back("ADS: shown unityads");
    twice.insert(twice.end(), kWatched.begin(), kWatched.end());
    EXPECT_EQ(heardAfterShow(run.output), twice) << run.output;

    const std::string saved = readFile(home + "/data/kolva.data");
    ASSERT_EQ(saved.size(), size_t(kProfileSize)) << "no profile after the run";
    EXPECT_EQ(saved[profile::kTickets], 2);
    EXPECT_EQ(savedInt(saved, profile::kCoins), 100 + 666);

    // The ticket offer's pink video button over the list and its ticket bar empty; the card;
    // the offer back once the card went, and two fifths of the bar pink. The same for coins.
    EXPECT_TRUE(colourNear(dir + "tickets.png", 460, 398, 217, 74, 140));
    EXPECT_TRUE(colourNear(dir + "tickets.png", 230, 67, 156, 152, 161)) << "the ticket bar is not empty";
    expectCard(dir + "ticket-card.png");
    EXPECT_TRUE(colourNear(dir + "tickets-after.png", 460, 398, 217, 74, 140)) << "the offer is not back";
    // The bar's pink (181, 47, 108) under the offer's cream dimmer.
    EXPECT_TRUE(colourNear(dir + "tickets-after.png", 230, 67, 217, 156, 178))
        << "no ticket gained on the bar";
    EXPECT_TRUE(colourNear(dir + "coins.png", 300, 448, 217, 74, 140));
    expectCard(dir + "coin-card.png");
    EXPECT_TRUE(colourNear(dir + "coins-after.png", 300, 448, 217, 74, 140)) << "the offer is not back";
}

class AdvertReliveRun : public ProgramRun {
protected:
    // A saved run of today's daily map, one green tower in the bottom left corner, then
    // lost at once when it goes on: one life, a monster on the end cell.
    void saveLosingDailyRun() {
        home = dir + "home";
        const RunResult first = runProgram(kHalfSize + kSkipUnread + "--play daily --ads none --script " +
                                               shellQuoted(writeScript("wait 60\ntap 360 270\nwait 40\n"
                                                                       "drag 120 85 48 212 20\nwait 30\n")),
                                           home);
        ASSERT_EQ(first.status, 0) << first.output;
        std::string run = readFile(snapshotPath());
        ASSERT_GE(run.size(), snapshot::kFixedSize) << "the first run kept no run to resume:\n"
                                                    << first.output;
        ASSERT_GE(savedInt(run, 0), 10000) << "not a daily map's run";
        const int32_t endCell = savedInt(run, 16);
        writeInt(run, snapshot::kRunOffset + offsetof(PassStage_s, lives), 1);
        const int32_t monsters = savedInt(run, snapshot::kMonsterCountOffset);
        writeInt(run, snapshot::kMonsterCountOffset, monsters + 1);
        const std::string atEnd = intBytes(50) + intBytes(0) +
                                  intBytes((endCell % kColumns) * kCellPoints + kCellPoints / 2) +
                                  intBytes((endCell / kColumns) * kCellPoints + kCellPoints / 2);
        run.insert(snapshot::kMonstersOffset, atEnd);
        std::ofstream(snapshotPath(), std::ios::binary | std::ios::trunc) << run;
    }
    std::string snapshotPath() const { return home + "/data/kolva4.data"; }

    // Resumed in the pause menu; continued; the relive offer; its button.
    std::string toTheReliveOffer() const {
        return "wait 40\ntap 360 85\nwait 90\nscreenshot " + dir + "offer.png\ntap 360 500\n";
    }

    std::string home;
};

TEST_F(AdvertReliveRun, TheReliveAdvertWatchedGoesOnWithTenLives) {
    saveLosingDailyRun();
    if (HasFatalFailure()) return;
    const std::string script = toTheReliveOffer() + "wait 60\nscreenshot " + dir + "card.png\nwait 260\n" +
                               "tap 652 1212\nwait 30\nscreenshot " + dir + "relived.png\n";
    const RunResult run = runProgram(
        kHalfSize + kSkipUnread + "--play daily --script " + shellQuoted(writeScript(script)), home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "PLAY: resuming the saved run of map 1").size(), 1u)
        << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "GAME: relive"), std::vector<std::string>{"GAME: relive 1"})
        << run.output;
    EXPECT_TRUE(linesStartingWith(run.output, "GAME: run over:").empty()) << run.output;
    std::vector<std::string> heard = kWatched;
    heard.insert(heard.begin() + 3, "GAME: relive 1");
    std::vector<std::string> seen;
    bool shown = false;
    for (const std::string& line : linesStartingWith(run.output, "")) {
        if (shown && (line.rfind("ADS: ", 0) == 0 || line.rfind("GAME: ", 0) == 0)) seen.push_back(line);
        shown = shown || line == "ADS: shown unityads";
    }
    EXPECT_EQ(seen, heard) << run.output;

    // The end of the script kept the run again: ten lives, one relive.
    const std::string kept = readFile(snapshotPath());
    ASSERT_GE(kept.size(), snapshot::kFixedSize) << "no run kept after the relive";
    EXPECT_EQ(savedInt(kept, snapshot::kRunOffset + offsetof(PassStage_s, lives)), 10);
    EXPECT_EQ(savedInt(kept, snapshot::kRunOffset + offsetof(PassStage_s, relives)), 1);

    // The relive panel (purple, its pink button), the card, then the stage without the panel.
    EXPECT_TRUE(colourNear(dir + "offer.png", 200, 600, 107, 91, 149));
    EXPECT_TRUE(colourNear(dir + "offer.png", 480, 790, 217, 74, 140));
    expectCard(dir + "card.png");
    // The panel's colours are gone; what lies under them is the day's map's choice (the daily
    // map changes with the date, and a tower's range may be shown there), so it is not read.
    EXPECT_FALSE(colourNear(dir + "relived.png", 200, 600, 107, 91, 149)) << "the panel is still there";
    EXPECT_FALSE(colourNear(dir + "relived.png", 480, 790, 217, 74, 140)) << "its button is still there";
    // The pause button lit again: the run is on, not under a cover.
    EXPECT_TRUE(colourNear(dir + "offer.png", 44, 44, 183, 176, 196));
    EXPECT_TRUE(colourNear(dir + "relived.png", 44, 44, 107, 91, 149));
}

TEST_F(AdvertReliveRun, AReliveShowTheNetworkRefusesSettlesTheRunOnce) {
    saveLosingDailyRun();
    if (HasFatalFailure()) return;
    const std::string script = toTheReliveOffer() + "wait 30\nscreenshot " + dir + "settled.png\nwait 60\n";
    const RunResult run = runProgram(kHalfSize + kSkipUnread + "--play daily --ads sdk-refuse --script " +
                                         shellQuoted(writeScript(script)),
                                     home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "ADS: demo network refused the show").size(), 1u) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "ADS: show failed unityads").size(), 1u) << run.output;
    EXPECT_TRUE(linesStartingWith(run.output, "ADS: shown").empty()) << run.output;
    EXPECT_TRUE(linesStartingWith(run.output, "GAME: relive").empty()) << run.output;
    const std::vector<std::string> ends = linesStartingWith(run.output, "GAME: run over:");
    ASSERT_EQ(ends.size(), 1u) << run.output;
    EXPECT_NE(ends[0].find(" 0 lives, "), std::string::npos) << ends[0];
    EXPECT_NE(ends[0].find(" 0 relives, lost;"), std::string::npos) << ends[0];
    std::ifstream kept(snapshotPath());
    EXPECT_FALSE(kept.good()) << "a settled run was kept";
    // The relive panel, then the daily result panel: its purple body and its pink coin offer.
    EXPECT_TRUE(colourNear(dir + "offer.png", 200, 600, 107, 91, 149));
    EXPECT_TRUE(colourNear(dir + "settled.png", 130, 450, 107, 91, 149));
    EXPECT_TRUE(colourNear(dir + "settled.png", 230, 680, 217, 74, 140));
}

}  // namespace
}  // namespace ge2d::test::e2e
