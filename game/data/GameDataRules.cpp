// GameData: progress rules. Index: run state, stocks and bonus cells, listeners, coins,
// tickets, level results, scores, upgrades, flags.

#include <algorithm>
#include <cstdint>

#include "game/data/GameData.h"
#include "game/rules/Placement.h"
#include "game/data/ProfileLayout.h"
#include "game/rules/Waves.h"

using namespace gamedefaults;

namespace {

// Counters add without leaving their range, whatever a save file held.
int32_t saturatingAdd(int32_t value, int64_t delta, int64_t low = INT32_MIN, int64_t high = INT32_MAX) {
    // The sum is made in 64 bits and clamped before narrowing, so 2147483647 plus 1 stays
    // 2147483647 instead of overflowing.
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) + delta, low, high));
}

}  // namespace

// --- Run state ---

void GameData::ResetRun() {
    m_run = PassStage_s{};
    // The callback goes with the old run, so one for the next run has to be set after this call.
    m_runCallback = nullptr;
}

void GameData::NotifyRun() {
    // The callback gets the live run state, not a copy, so each caller changes its field first and
    // notifies last.
    if (m_runCallback) m_runCallback(&m_run);
}

void GameData::NextWave() {
    SetWaveIndex(NextWaveIndex(m_run.waveIndex));
}

void GameData::SetWaveIndex(int index) {
    m_run.waveIndex = index;
    NotifyRun();
}

// Lives stop at 0: monsters arriving together must not count below it.
void GameData::LoseLife() {
    m_run.lives = LivesAfterArrival(m_run.lives);
    NotifyRun();
}

void GameData::AddRunCoins(int count) {
    m_run.runCoins = saturatingAdd(m_run.runCoins, count);
    NotifyRun();
}

// Lives are set, not added to. The limit is not tested here, so CanRelive has to be asked first,
// and the run callback is not called.
void GameData::Relive() {
    m_run.lives = kReliveLives;
    m_run.relives = saturatingAdd(m_run.relives, 1);
}

bool GameData::CanRelive() const {
    return m_run.relives < kMaxRelives;
}

// Kinds outside 1 to 3 give null, which the callers turn into a stock of 0, not limited, none in
// hand, or no change.
int32_t* GameData::StockOf(int kind) {
    switch (kind) {
        case 1:
            return &m_run.stockKind1;
        case 2:
            return &m_run.stockKind2;
        case 3:
            return &m_run.stockKind3;
        default:
            return nullptr;
    }
}

const int32_t* GameData::StockOf(int kind) const {
    return const_cast<GameData*>(this)->StockOf(kind);
}

int GameData::GetStock(int kind) const {
    const int32_t* s = StockOf(kind);
    return s ? *s : 0;
}

bool GameData::IsStockLimited(int kind) const {
    const int32_t* s = StockOf(kind);
    // The leading :: picks the free rule function; without it the member of the same name would
    // hide it.
    return s && ::IsStockLimited(*s);
}

bool GameData::HasStock(int kind) const {
    const int32_t* s = StockOf(kind);
    return s && ::HasStock(*s);
}

void GameData::UseStock(int kind) {
    int32_t* s = StockOf(kind);
    if (!s) return;
    int stock = *s;
    ::UseStock(stock);
    *s = stock;
}

void GameData::AddStock(int kind, int count, int cell) {
    // The two parts are independent: an unknown kind still marks the cell, and a cell out of range
    // still adds the stock.
    if (int32_t* s = StockOf(kind)) *s = saturatingAdd(*s, count, -1, kMaxStock);
    if (cell >= 0 && cell < kBonusCells) m_run.bonusTaken[cell] = 2;
}

bool GameData::IsCellBonusTaken(int cell) const {
    // A cell outside the table counts as taken, so no bonus can be claimed for it.
    if (cell < 0 || cell >= kBonusCells) return true;
    return m_run.bonusTaken[cell] != 0;
}

// --- Listeners ---

void GameData::AddListener(ListenerTable& table, ge2d::Node* owner, Listener cb) {
    // One entry per owner: a second callback for the same owner is dropped and the first stays, so
    // replacing one means removing it first.
    for (const auto& entry : table) {
        if (entry.first == owner) return;
    }
    table.emplace_back(owner, std::move(cb));
}

void GameData::RemoveListener(ListenerTable& table, ge2d::Node* owner) {
    table.erase(
        std::remove_if(table.begin(), table.end(), [owner](const auto& e) { return e.first == owner; }),
        table.end());
}

void GameData::Notify(const ListenerTable& table) {
    for (const auto& entry : table) {
        // Calling an empty std::function throws, so entries without a callback are passed over.
        if (entry.second) entry.second();
    }
}

void GameData::AddCoinListener(ge2d::Node* owner, Listener cb) {
    AddListener(m_coinListeners, owner, std::move(cb));
}
void GameData::RemoveCoinListener(ge2d::Node* owner) {
    RemoveListener(m_coinListeners, owner);
}
void GameData::AddTicketListener(ge2d::Node* owner, Listener cb) {
    AddListener(m_ticketListeners, owner, std::move(cb));
}
void GameData::RemoveTicketListener(ge2d::Node* owner) {
    RemoveListener(m_ticketListeners, owner);
}

// --- Coins ---

int GameData::GetCoins() const {
    return ProfileInt(profile::kCoins);
}

void GameData::AddCoins(int count) {
    // Zero and negative counts change nothing and wake no listener. The new balance stays in
    // memory until SaveProfile is called.
    if (count <= 0) return;
    SetProfileInt(profile::kCoins, saturatingAdd(GetCoins(), count));
    Notify(m_coinListeners);
}

void GameData::SpendCoins(int count) {
    // The count is widened before it is negated, since the lowest int has no positive counterpart.
    // The balance is not tested here.
    SetProfileInt(profile::kCoins, saturatingAdd(GetCoins(), -static_cast<int64_t>(count)));
    Notify(m_coinListeners);
}

// --- Tickets ---

int GameData::GetTickets() const {
    return ProfileByte(profile::kTickets);
}
int GameData::GetTicketCap() const {
    return ProfileByte(profile::kTicketCap);
}
int32_t GameData::GetTicketTime() const {
    return ProfileInt(profile::kTicketTime);
}
bool GameData::IsTicketFull() const {
    return GetTickets() == GetTicketCap();
}

void GameData::AddTickets(int count) {
    if (count <= 0) return;
    // The count is cut to the grant limit before the addition, which keeps the sum small; the cap
    // then bounds the total.
    const int tickets = std::min(GetTicketCap(), GetTickets() + std::min(count, kMaxTicketsPerGrant));
    SetProfileByte(profile::kTickets, tickets);
    Notify(m_ticketListeners);
}

bool GameData::UseTicket() {
    // These maps cost no ticket: the call succeeds with the count and the timer untouched.
    if (m_mapId <= kFreeMapsUpTo || m_mapId >= kDailyMapBase) return true;
    const int tickets = GetTickets();
    if (tickets <= 0) return false;
    SetProfileByte(profile::kTickets, tickets - 1);
    // `tickets` is the count before this one was spent. Leaving a full count starts a new period
    // now; below the cap a period is already running and keeps its start. With a cap of 5, going
    // from 5 to 4 stamps the time, going from 4 to 3 does not.
    if (tickets == GetTicketCap()) {
        SetProfileInt(profile::kTicketTime, m_services.now());
        SaveProfile();
    }
    Notify(m_ticketListeners);
    SaveProfile();
    return true;
}

// Returns the seconds gone in the current period, not those left, and 0 when the tickets are full.
int GameData::UpdateTicketTimer() {
    if (IsTicketFull()) return 0;
    const int64_t now = m_services.now();
    const int64_t d = now - GetTicketTime();
    // The clock was set back behind the stored start. The period begins again from now, or the
    // player would wait out the difference as well.
    if (d < 0) {
        SetTicketTime(static_cast<int32_t>(now));
        return 0;
    }
    if (d < kTicketPeriodSeconds) return static_cast<int>(d);
    const int64_t periods = d / kTicketPeriodSeconds;
    AddTickets(static_cast<int>(std::min<int64_t>(periods, kMaxTicketsPerGrant)));
    SaveProfile();
    const int rest = static_cast<int>(d % kTicketPeriodSeconds);
    // The start moves to where the unfinished period began, so its seconds are not lost: after two
    // periods and 30 seconds, two tickets are asked for and the start becomes 30 seconds ago.
    // Periods above the grant limit are dropped, as the start passes them too.
    SetTicketTime(static_cast<int32_t>(now - rest));
    return rest;
}

void GameData::SetTicketTime(int32_t seconds) {
    SetProfileInt(profile::kTicketTime, seconds);
    SaveProfile();
}

// --- Levels and scores ---

namespace {

// 4 three stars, 3 two, 2 one, 0 none.
int resultFor(const PassStage_s& run) {
    // Tested from the highest threshold down, so the best match wins: with thresholds 1, 5 and 10,
    // 7 lives fail the 10, pass the 5 and give 3.
    if (run.lives >= run.thresholds[2]) return 4;
    if (run.lives >= run.thresholds[1]) return 3;
    if (run.lives >= run.thresholds[0]) return 2;
    return 0;
}

}  // namespace

// Lives of zero or below (several monsters arriving in one frame) are a lost run.
void GameData::SaveLevelResult() {
    if (m_run.lives <= 0 || m_mapId < 1 || m_mapId > kMaxLevels) return;
    const int r = resultFor(m_run);
    const int at = profile::kLevelStateBase + m_mapId;
    // A replay can only raise the stored result, never lower it.
    if (r > ProfileByte(at)) SetProfileByte(at, r);
    const int next = m_mapId + 1;
    // Only a level still at 0 is opened with 1, so a result already earned there is kept.
    if (next <= kMaxLevels && ProfileByte(profile::kLevelStateBase + next) == 0) {
        SetProfileByte(profile::kLevelStateBase + next, 1);
    }
    // Must follow the opening of the next level, which this count includes. The tip goes from 0 to
    // 1 once, and ClearUnlockTip ends it at 2.
    if (ProfileByte(profile::kUnlockTip) == 0 && GetOpenLevelCount() >= kEndlessUnlockLevels) {
        SetProfileByte(profile::kUnlockTip, 1);
    }
    // A tenth of the run's coins, rounded down: 57 give 5, and fewer than 10 give none. Nothing
    // here saves the profile, so the caller has to.
    AddCoins(static_cast<int>(m_run.runCoins * 0.1));
    if (r == 4 && m_mapId == kRatePromptMap && IsUnrated()) ShowRatePrompt();
}

int GameData::GetLevelState(int index) const {
    if (index < 0 || index >= kMaxLevels) return 0;
    // The index starts at 0 and map ids at 1, so index 0 reads the state of map 1.
    return ProfileByte(profile::kLevelStateBase + 1 + index);
}

// Counts the unbroken row of open levels from the first: states 4, 2, 1, 0, 3 give 3.
int GameData::GetOpenLevelCount() const {
    for (int i = 0; i < kMaxLevels; ++i) {
        if (GetLevelState(i) == 0) return i;
    }
    return kMaxLevels;
}

bool GameData::IsEndlessUnlocked() const {
    return GetOpenLevelCount() >= kEndlessUnlockLevels;
}

bool GameData::IsUnlockTipDue() const {
    return ProfileByte(profile::kUnlockTip) == 1;
}

void GameData::ClearUnlockTip() {
    // A tip not yet due stays at 0, so it can still come later.
    if (!IsUnlockTipDue()) return;
    SetProfileByte(profile::kUnlockTip, 2);
    SaveProfile();
}

int GameData::GetBestScore() const {
    return ProfileInt(profile::kBestScore);
}

void GameData::SetBestScore(int score) {
    SetProfileInt(profile::kBestScore, std::max(GetBestScore(), score));
}

void GameData::CountUnratedDailyRun() {
    SetProfileInt(profile::kUnratedDailyRuns, saturatingAdd(ProfileInt(profile::kUnratedDailyRuns), 1));
}

int GameData::GetUnratedDailyRuns() const {
    return ProfileInt(profile::kUnratedDailyRuns);
}

// --- Upgrades and flags ---

namespace {
// Kinds start at 1. The check keeps base plus kind from reaching a neighbouring field of the
// profile.
bool validKind(int kind) {
    return kind >= 1 && kind <= kTowerKinds;
}
}  // namespace

int GameData::GetUpgradeStep(int kind) const {
    return validKind(kind) ? ProfileByte(profile::kUpgradeStepBase + kind) : 0;
}

void GameData::SetUpgradeStep(int kind, int value) {
    if (validKind(kind)) SetProfileByte(profile::kUpgradeStepBase + kind, value);
}

int GameData::GetTowerTier(int kind) const {
    return validKind(kind) ? ProfileByte(profile::kTowerTierBase + kind) : 0;
}

void GameData::SetTowerTier(int kind, int value) {
    if (validKind(kind)) SetProfileByte(profile::kTowerTierBase + kind, value);
}

bool GameData::CanAffordUpgrade() const {
    for (int kind : {3, 1, 2}) {
        const int step = GetUpgradeStep(kind);
        if (step >= kUpgradeSteps) continue;
        // The price compared is that of the step after the current one: at step 2, the record of
        // step 3. A kind without that record is passed over.
        const UpgradeConfig* next = GetUpgradeConfig(kind, step + 1);
        if (next && GetCoins() >= next->price) return true;
    }
    return false;
}

namespace {

// Works on the profile byte itself and stops counting at the quota, so later calls cannot wrap it
// round to 0. The count is not saved here.
bool takeQuota(uint8_t& counter) {
    if (counter >= kUpgradeTipQuota) return false;
    ++counter;
    return true;
}

}  // namespace

bool GameData::TakeUpgradeTip1() {
    return takeQuota(m_profile[profile::kTip1Count]);
}
bool GameData::TakeUpgradeTip2() {
    return takeQuota(m_profile[profile::kTip2Count]);
}

bool GameData::IsSoundOn() const {
    return m_profile[profile::kSoundOff] == 0;
}

void GameData::SetSoundOn(bool on) {
    // The flag is stored inverted, so a zero byte means sound on.
    m_profile[profile::kSoundOff] = on ? 0 : 1;
    SaveProfile();
    m_services.setMusicOn(on);
}

bool GameData::IsUnrated() const {
    return m_profile[profile::kRated] != profile::kRatedMark;
}

void GameData::SetRated() {
    m_profile[profile::kRated] = profile::kRatedMark;
    SaveProfile();
}
