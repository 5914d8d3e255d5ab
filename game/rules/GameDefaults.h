#pragma once
// The game's fixed numbers in one place: grid, ids, tickets, runs and save files.

#include <cstddef>
#include <cstdint>

namespace gamedefaults {

// Play field.
constexpr int kColumns = 9;
constexpr int kRows = 9;
constexpr int kCells = kColumns * kRows;
constexpr int kCellSize = 78;

// Map ids: levels 1..kMaxLevels, daily maps from kDailyMapBase.
constexpr int kMaxLevels = 200;
constexpr int kDailyMapBase = 10000;
constexpr int kDefaultLevelCount = 5;
constexpr int kMaxDailyMaps = 1000;

// Towers and upgrades.
constexpr int kTowerKinds = 3;
constexpr int kTowerLevels = 9;
constexpr int kUpgradeSteps = 20;
constexpr int kStepsPerTier = 10;
constexpr int kMonsterTypes = 9;  // types 0..8

// Tickets.
constexpr int kTicketPeriodSeconds = 600;
constexpr int kStartTickets = 5;
constexpr int kStartTicketCap = 5;
constexpr int kMaxTicketsPerGrant = 10;
constexpr int kFreeMapsUpTo = 3;  // maps 1..3 cost no ticket

// Runs.
constexpr int kStartLives = 20;
constexpr int kReliveLives = 10;
constexpr int kMaxRelives = 2;
constexpr int kEndlessUnlockLevels = 8;
constexpr int kUpgradeTipQuota = 5;
constexpr int kBonusCells = 100;
constexpr int kRatePromptMap = 9;
constexpr int kRatePromptDailyRuns = 2;

// Bounds of the values read from data and save files: far above anything the shipped data
// or a run produces, low enough that the rules' arithmetic never leaves the int range.
constexpr int kMaxLives = 1000;
constexpr int kMaxBreakSeconds = 3600;
constexpr int kMaxStock = 1000;
constexpr int kMaxWaveIndex = 1000000;
constexpr int kMaxRunCoins = 1000000000;
constexpr int kMaxSpawned = 1000000;

// Save files.
constexpr int kProfileSize = 259;
constexpr const char* kProfileName = "kolva.data";
constexpr const char* kSnapshotName = "kolva4.data";
constexpr const char* kBestShareImage = "best_share_image.png";
constexpr const char* kStageShareImage = "stage_share_image.png";
// The local game centre's journal of scores, achievements and friends.
constexpr const char* kGameCenterJournal = "gamecenter.txt";
// The most of the journal that is read, and so the most it is let grow to: a journal past it
// is damaged (kept aside, and a new one starts); a record that would take it past is not
// written. A record is some thirty bytes: tens of thousands of scores fit.
constexpr size_t kMostJournalBytes = 1024 * 1024;
// The friends a challenge reads from it: the first this many, each name cut to this many
// bytes (more than a row of the challenge view shows).
constexpr int kMostFriends = 100;
constexpr int kMostFriendNameBytes = 128;
// A snapshot never holds more monsters than this; a larger count marks a damaged file.
constexpr int kMaxSnapshotMonsters = 4096;

// Sounds: effects 0 to 10 are the files "201.mp3" to "211.mp3"; the one music track.
constexpr int kEffectCount = 11;
constexpr int kFirstEffectFile = 201;
constexpr const char* kMusicFile = "101.mp3";

// Path search.
constexpr int kPathStepCost = 10;
constexpr int kPathMaxExpansions = 1000;

}  // namespace gamedefaults

// The rewarded advert slots, as the settings' placement list numbers them; a run's pending
// advert is one of them, or none.
namespace adslot {
enum Slot : int {
    None = 0,
    BuildLevel = 1,  // the video offer: every kind at the top build level for the run
    Relive = 2,
    CoinOffer = 3,   // coins from the upgrade screen and the coin shop
    LevelCoins = 4,  // a won level's bonus coins
    DailyCoins = 5,  // a tenth of a daily run's coins
    Tickets = 6,     // the ticket shop
};
constexpr int kCount = 6;
}  // namespace adslot
