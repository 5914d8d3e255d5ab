// The profile's reachable values and their mend. Index: fields, levels, the mend.

#include "game/play/ProfileCheck.h"

#include "game/play/GameDefaults.h"
#include "game/play/ProfileLayout.h"
#include "game/play/RunSnapshot.h"

using namespace gamedefaults;

namespace {

// One field's mend: what is judged, the count and the first one named.
class Mender {
public:
    Mender(uint8_t* block, size_t judged) : _block(block), _judged(judged) {}

    bool judged(int offset) const { return static_cast<size_t>(offset) < _judged; }
    int byteAt(int offset) const { return static_cast<int8_t>(_block[offset]); }
    int32_t intAt(int offset) const { return readLE32(_block + offset); }

    // A signed byte held to low..high.
    void byteIn(int offset, int low, int high, int start, const std::string& name) {
        const int value = byteAt(offset);
        if (judged(offset) && (value < low || value > high))
            setByte(offset, start, name + " " + std::to_string(value));
    }
    // A 32-bit count or time that play never takes below 0.
    void intNotNegative(int offset, const std::string& name) {
        const int32_t value = intAt(offset);
        if (!judged(offset) || value >= 0) return;
        writeLE32(_block + offset, 0);
        note(name + " " + std::to_string(value));
    }
    void setByte(int offset, int value, const std::string& what) {
        _block[offset] = static_cast<uint8_t>(value);
        note(what);
    }
    ProfileMend result() const { return _mend; }

private:
    void note(const std::string& what) {
        if (_mend.fields++ == 0) _mend.first = what;
    }

    uint8_t* _block;
    size_t _judged;
    ProfileMend _mend;
};

constexpr int kLocked = 0, kOpen = 1, kThreeStars = 4;
constexpr int kTipShown = 2;

// Levels open one after another from level 1, and a won level opens the next: the states are
// a run of open or won levels, the last of them open unless it is the last level, then
// locked ones.
void mendLevels(Mender& m) {
    int before = kThreeStars;  // level 1 is open whatever came "before" it
    for (int level = 1; level <= kMaxLevels; ++level) {
        const int offset = profile::kLevelStateBase + level;
        if (!m.judged(offset)) return;
        const int state = m.byteAt(offset);
        const std::string name = "level " + std::to_string(level);
        const int fallback = before > kOpen ? kOpen : kLocked;
        if (state < kLocked || state > kThreeStars)
            m.setByte(offset, fallback, name + " state " + std::to_string(state));
        else if (state != kLocked && before == kLocked)
            m.setByte(offset, kLocked, name + " open after a locked level");
        else if (state == kLocked && before > kOpen)
            m.setByte(offset, kOpen, level == 1 ? name + " locked" : name + " locked after a won level");
        before = m.byteAt(offset);
    }
}

int openLevels(const Mender& m) {
    int open = 0;
    while (open < kMaxLevels && m.byteAt(profile::kLevelStateBase + 1 + open) != kLocked) ++open;
    return open;
}

}  // namespace

ProfileMend MendProfile(uint8_t* block, size_t judged) {
    Mender m(block, judged);
    mendLevels(m);
    m.intNotNegative(profile::kBestScore, "best daily score");
    m.byteIn(profile::kSoundOff, 0, 1, 0, "sound switch");
    const int rated = block[profile::kRated];
    if (m.judged(profile::kRated) && rated != 0 && rated != profile::kRatedMark)
        m.setByte(profile::kRated, 0, "rating mark " + std::to_string(rated));
    // The tip falls due as the eighth level opens, not before.
    const int tipHigh = openLevels(m) >= kEndlessUnlockLevels ? kTipShown : 0;
    m.byteIn(profile::kUnlockTip, 0, tipHigh, 0, "unlock tip");
    m.intNotNegative(profile::kUnratedDailyRuns, "unrated daily runs");
    m.byteIn(profile::kTicketCap, kStartTicketCap, kStartTicketCap, kStartTicketCap, "ticket cap");
    m.byteIn(profile::kTickets, 0, m.byteAt(profile::kTicketCap), kStartTickets, "tickets");
    m.intNotNegative(profile::kTicketTime, "ticket time");
    m.intNotNegative(profile::kCoins, "coins");
    for (int kind = 1; kind <= kTowerKinds; ++kind) {
        const std::string of = " of kind " + std::to_string(kind) + ":";
        m.byteIn(profile::kTowerTierBase + kind, 0, kUpgradeSteps / kStepsPerTier, 0, "tower tier" + of);
        m.byteIn(profile::kUpgradeStepBase + kind, 0, kUpgradeSteps, 0, "upgrade step" + of);
    }
    for (int counter : {profile::kTip1Count, profile::kTip2Count}) {
        const int shown = block[counter];
        if (m.judged(counter) && shown > kUpgradeTipQuota)
            m.setByte(counter, 0, "upgrade tip count " + std::to_string(shown));
    }
    return m.result();
}
