// GameData: the profile "kolva.data" and the run snapshot "kolva4.data".

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/base/Log.h"
#include "core/files/FileIO.h"
#include "game/data/GameData.h"
#include "game/data/ProfileCheck.h"
#include "game/data/ProfileLayout.h"

using namespace gamedefaults;

namespace {

// What is wrong with a save that is there but gave no bytes, or null when it is not there.
// Our writes go through a temporary file, so an empty save is a damaged one.
const char* UnreadSaveFault(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return nullptr;
    return S_ISREG(st.st_mode) && st.st_size == 0 ? "empty" : "cannot be read";
}

// What the player is told of a mended profile: how many fields were set back, the first named.
std::string MendText(const ProfileMend& mend) {
    if (mend.noise)
        return std::to_string(mend.fields) + " of its " + std::to_string(mend.judged) +
               " values out of reach: no profile; play starts from a new one";
    if (mend.fields == 1) return "out of reach: " + mend.first + "; it is set back, the rest kept";
    return std::to_string(mend.fields) + " values out of reach, the first: " + mend.first +
           "; they are set back, the rest kept";
}

// What follows when a damaged save cannot be kept aside: it stays, and nothing replaces it.
constexpr const char* kSavesHeld = "saves will not be kept";

}  // namespace

void GameData::ResetProfile() {
    std::memset(m_profile, 0, sizeof(m_profile));
    m_profile[profile::kLevelStateBase + 1] = 1;
    m_profile[profile::kTickets] = kStartTickets;
    m_profile[profile::kTicketCap] = kStartTicketCap;
}

void GameData::LoadProfile() {
    ResetProfile();
    m_profileHeld = false;
    if (m_profilePath.empty()) return;
    const std::string data = m_services.readFile(m_profilePath);
    if (data.empty()) {
        // A damaged profile goes aside before the next save replaces it; the player is told.
        if (const char* fault = UnreadSaveFault(m_profilePath)) {
            m_profileHeld = !ge2d::files::setAsideDamaged(
                m_profilePath, "GAMEDATA", std::string(fault) + "; play starts from a new profile",
                kSavesHeld);
            return;
        }
        struct stat st {};
        if (::stat(m_profilePath.c_str(), &st) != 0 && errno == ENOENT)
            ge2d::logMessage(
                "GAMEDATA: no profile saved yet (coins, tickets, levels, upgrades); a new one "
                "starts in \"%s\"",
                m_profilePath.c_str());
        return;
    }
    // An older, shorter profile replaces only its own length; the start values stay behind
    // it. Bytes beyond the block are ignored.
    const size_t length = std::min(data.size(), sizeof(m_profile));
    if (length < sizeof(m_profile)) {
        ge2d::logMessage("GAMEDATA: profile \"%s\" holds %zu of %zu bytes; the rest keeps its start values",
                         m_profilePath.c_str(), data.size(), sizeof(m_profile));
    }
    std::memcpy(m_profile, data.data(), length);
    const ProfileMend mend = MendProfile(m_profile, length);
    if (mend.fields == 0) return;
    if (mend.noise) ResetProfile();
    // The mend replaces the player's bytes only once they are kept, and is saved at once, so
    // that it outlives a run that saves nothing.
    switch (ge2d::files::mendDamaged(m_profilePath, "GAMEDATA", MendText(mend), m_profile, sizeof(m_profile),
                                     0600, kSavesHeld)) {
        case ge2d::files::Mend::Done:
            break;
        case ge2d::files::Mend::KeptAside:
            // Before the texts are loaded: a failure is only logged here, the next save tells it.
            ge2d::logMessage("GAMEDATA: the mended profile was not saved; the next save writes it");
            break;
        case ge2d::files::Mend::Held:
            m_profileHeld = true;
            break;
    }
}

bool GameData::SaveProfile() {
    if (m_profilePath.empty()) return false;
    // A damaged profile that could not be kept aside stays the player's.
    const bool saved = !m_profileHeld && writeFileAtomic(m_profilePath, m_profile, sizeof(m_profile));
    if (!saved) ReportSaveFailure("profile");
    return saved;
}

// Every failed save is logged; the player is told once a run of the program, so that play
// can go on without a panel at each step.
void GameData::ReportSaveFailure(const char* what) {
    ge2d::logMessage("GAMEDATA: the %s was not saved", what);
    if (m_saveFailureTold) return;
    m_saveFailureTold = true;
    ShowMessageBox(GetText("save_failed"), "");
}

int32_t GameData::ProfileInt(int offset) const {
    return readLE32(m_profile + offset);
}

void GameData::SetProfileInt(int offset, int32_t value) {
    writeLE32(m_profile + offset, value);
}

void GameData::SaveRunSnapshot() {
    if (!m_snapshotStage || !m_snapshotStage->CanSaveRun()) {
        RemoveRunSnapshot();
        return;
    }
    RunSnapshot s;
    m_snapshotStage->CollectRun(s);
    s.mapId = m_mapId;
    s.run = m_run;
    const std::vector<uint8_t> bytes = encodeRunSnapshot(s);
    if (m_snapshotHeld || !writeFileAtomic(m_snapshotPath, bytes.data(), bytes.size()))
        ReportSaveFailure("run snapshot");
}

bool GameData::ReadRunSnapshot(RunSnapshot& s) {
    if (m_snapshotPath.empty()) return false;
    const std::string data = m_services.readFile(m_snapshotPath);
    std::string why;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    if (!data.empty() && decodeRunSnapshot(bytes, data.size(), dailyMapCount, s, &why)) return true;
    // A damaged run is the player's still: kept aside, never resumed nor deleted.
    const char* fault = data.empty() ? UnreadSaveFault(m_snapshotPath) : why.c_str();
    if (fault &&
        !ge2d::files::setAsideDamaged(m_snapshotPath, "GAMEDATA",
                                      std::string(fault) + "; the saved run is not resumed", kSavesHeld))
        m_snapshotHeld = true;
    return false;
}

bool GameData::HasRunSnapshot() {
    RunSnapshot s;
    if (!ReadRunSnapshot(s)) return false;
    if (s.mapId < kDailyMapBase || s.mapId == dailyMapId) {
        m_mapId = s.mapId;
        return true;
    }
    ge2d::logMessage("GAMEDATA: the saved run of daily map %d is not today's (%d); removed", s.mapId,
                     dailyMapId);
    RemoveRunSnapshot();
    return false;
}

bool GameData::LoadRunSnapshot() {
    RunSnapshot s;
    if (!m_snapshotStage || !ReadRunSnapshot(s)) return false;
    if (s.mapId != m_mapId) {
        ge2d::logMessage("GAMEDATA: run snapshot \"%s\" removed (another map)", m_snapshotPath.c_str());
        RemoveRunSnapshot();
        return false;
    }
    m_run = s.run;
    m_snapshotStage->RestoreRun(s);
    return true;
}

void GameData::RemoveRunSnapshot() {
    if (!m_snapshotPath.empty() && !m_snapshotHeld) std::remove(m_snapshotPath.c_str());
}
