// The profile's reachable values and their mend. Index: fields, levels, tiers, the mend.

#include "game/data/ProfileCheck.h"

#include "game/rules/GameDefaults.h"
#include "game/data/ProfileLayout.h"
#include "game/data/RunSnapshot.h"

using namespace gamedefaults;

namespace {

// One field's mend: what is judged, the count and the first one named.
class Mender {
public:
    Mender(uint8_t* block, size_t judged) : _block(block), _judged(judged) {}

    bool judged(int offset) const { return static_cast<size_t>(offset) < _judged; }
    int byteAt(int offset) const { return static_cast<int8_t>(_block[offset]); }

    // Counts the field when it lies within what was read.
    bool judge(int offset) {
        if (!judged(offset)) return false;
        ++_mend.judged;
        return true;
    }
    // A signed byte held to low..high.
    void byteIn(int offset, int low, int high, int start, const std::string& name) {
        const int value = byteAt(offset);
        if (judge(offset) && (value < low || value > high))
            setByte(offset, start, name + " " + std::to_string(value));
    }
    // An unsigned byte held to 0..high.
    void unsignedByteTo(int offset, int high, const std::string& name) {
        const int value = _block[offset];
        if (judge(offset) && value > high) setByte(offset, 0, name + " " + std::to_string(value));
    }
    // A 32-bit count or time that play never takes below 0.
    void intNotNegative(int offset, const std::string& name) {
        const int32_t value = readLE32(_block + offset);
        if (!judge(offset) || value >= 0) return;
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

// Level 1 is open, and a won level opens the next; a level is open or won only so, but a
// run of a map asked for at start-up may win or open a level behind locked ones.
void mendLevels(Mender& m) {
    int before = kThreeStars;  // level 1 is open whatever came "before" it
    for (int level = 1; level <= kMaxLevels; ++level) {
        const int offset = profile::kLevelStateBase + level;
        const int state = m.byteAt(offset);
        if (!m.judge(offset)) return;
        const std::string name = "level " + std::to_string(level);
        const bool mustOpen = before > kOpen;
        if (state < kLocked || state > kThreeStars)
            m.setByte(offset, mustOpen ? kOpen : kLocked, name + " state " + std::to_string(state));
        else if (state == kLocked && mustOpen)
            m.setByte(offset, kOpen, level == 1 ? name + " locked" : name + " locked after a won level");
        before = m.byteAt(offset);
    }
}

// Levels 1 to n open: what unlocks the daily map.
int openLevels(const Mender& m) {
    int open = 0;
    while (open < kMaxLevels && m.byteAt(profile::kLevelStateBase + 1 + open) != kLocked) ++open;
    return open;
}

// Steps 0 to 20; a tier rises with each tenth step bought and in no other way.
void mendUpgrades(Mender& m) {
    for (int kind = 1; kind <= kTowerKinds; ++kind) {
        const std::string of = " of kind " + std::to_string(kind) + ":";
        const int stepAt = profile::kUpgradeStepBase + kind, tierAt = profile::kTowerTierBase + kind;
        m.byteIn(stepAt, 0, kUpgradeSteps, 0, "upgrade step" + of);
        const int tier = m.byteAt(tierAt), steps = m.byteAt(stepAt);
        if (!m.judge(tierAt)) continue;
        // Behind a shorter file the steps are not read: the tier is held to its range only.
        const bool stepsRead = m.judged(stepAt);
        const int low = stepsRead ? steps / kStepsPerTier : 0;
        const int high = stepsRead ? low : kUpgradeSteps / kStepsPerTier;
        if (tier < low || tier > high)
            m.setByte(tierAt, low,
                      "tower tier" + of + " " + std::to_string(tier) +
                          (stepsRead ? " with " + std::to_string(steps) + " upgrade steps" : ""));
    }
}

}  // namespace

ProfileMend MendProfile(uint8_t* block, size_t judged) {
    Mender m(block, judged);
    mendLevels(m);
    m.intNotNegative(profile::kBestScore, "best daily score");
    m.byteIn(profile::kSoundOff, 0, 1, 0, "sound switch");
    const int rated = block[profile::kRated];
    if (m.judge(profile::kRated) && rated != 0 && rated != profile::kRatedMark)
        m.setByte(profile::kRated, 0, "rating mark " + std::to_string(rated));
    // The tip falls due as the eighth level opens, not before.
    const int tipHigh = openLevels(m) >= kEndlessUnlockLevels ? kTipShown : 0;
    m.byteIn(profile::kUnlockTip, 0, tipHigh, 0, "unlock tip");
    m.intNotNegative(profile::kUnratedDailyRuns, "unrated daily runs");
    // The cap first: tickets are held to the cap as mended.
    m.byteIn(profile::kTicketCap, kStartTicketCap, kStartTicketCap, kStartTicketCap, "ticket cap");
    m.byteIn(profile::kTickets, 0, m.byteAt(profile::kTicketCap), kStartTickets, "tickets");
    m.intNotNegative(profile::kTicketTime, "ticket time");
    m.intNotNegative(profile::kCoins, "coins");
    mendUpgrades(m);
    m.unsignedByteTo(profile::kTip1Count, kUpgradeTipQuota, "upgrade tip count");
    m.unsignedByteTo(profile::kTip2Count, kUpgradeTipQuota, "upgrade tip count");
    ProfileMend mend = m.result();
    mend.noise = mend.fields * 2 > mend.judged;
    return mend;
}
