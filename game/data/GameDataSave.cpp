// GameData: the profile "kolva.data" and the run snapshot "kolva4.data".

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"
#include "game/data/GameData.h"
#include "game/data/ProfileCheck.h"
#include "game/data/ProfileLayout.h"
#include "game/data/UnreadFiles.h"

using namespace gamedefaults;

namespace {

using ge2d::files::FileRead;
using ge2d::files::ReadEnd;
// What follows when a save cannot be kept aside or written: told once a run, whoever tells it
// first (the start's check of the folder included).
using ge2d::files::kSavesNotKept;
// What follows a save the player's permissions (or a failing disk) keep this run from reading:
// it is no damaged file, so it stays as it is, and nothing of the run is saved over it.
constexpr const char* kProfileUnread = "play starts from a new profile, which is not saved";
constexpr const char* kSnapshotUnread = "the saved run is not resumed, and no run is saved";

// Whether nothing at all stands at a path: not even a link to nothing, which a save would
// replace as it replaces a file.
bool NothingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0;
}

// A read that found no save: nothing at the path, or a link to nothing, which is no save of
// the player's and no damaged one either (a save refuses to write through it, and says so).
bool NoSaveRead(const FileRead& read, const std::string& path) {
    if (read.end == ReadEnd::Missing) return true;
    return read.end != ReadEnd::Whole && read.end != ReadEnd::Longer && NothingAt(path);
}

// What is wrong with a save that stands at its path but was not read whole (`most` bytes at
// most), or nothing when it was. Our writes go through a temporary file, so an empty save is a
// damaged one; only a run's snapshot is judged longer than its bound, which is the largest run.
std::string UnreadSaveFault(const FileRead& read, size_t most, const std::string& bytes) {
    switch (read.end) {
        case ReadEnd::Whole:
            return bytes.empty() ? "empty" : "";
        case ReadEnd::Longer:
            return "longer than the " + std::to_string(most) + " bytes of the largest run";
        case ReadEnd::NotRegular:
            return "not a regular file";
        case ReadEnd::Missing:  // a link to nothing
        case ReadEnd::Failed:
            break;
    }
    return std::string("cannot be read (") + std::strerror(read.error) + ")";
}

// What the player is told of a profile longer than this version's: a newer version's, whose
// first bytes are played and whose whole is kept.
std::string LongerProfileText(const std::string& path) {
    const std::string layout = std::to_string(kProfileSize);
    struct stat st {};
    const std::string holds = ::stat(path.c_str(), &st) == 0
                                  ? "holds " + std::to_string(st.st_size) + " bytes, more than the " + layout
                                  : "holds more than the " + layout + " bytes";
    return holds + " of this version's profile (a newer version's?); its first " + layout + " are played";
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

}  // namespace

void GameData::ResetProfile() {
    std::memset(m_profile, 0, sizeof(m_profile));
    m_profile[profile::kLevelStateBase + 1] = 1;
    m_profile[profile::kTickets] = kStartTickets;
    m_profile[profile::kTicketCap] = kStartTicketCap;
}

void GameData::LoadProfile() {
    // Read again while keeping it aside finds another file at its name than the one read
    // (another run kept it and saved anew): this run plays what is there now.
    for (int read = 0; read < ge2d::files::kMostReadsOfChangedFile; ++read) {
        if (!ReadProfile()) return;
        m_profilePath = ge2d::files::ownFileAt(m_profileName);
    }
    ge2d::logMessage("GAMEDATA: profile \"%s\" kept changing while it was read; it stays as it is",
                     m_profilePath.c_str());
    m_profileHeld = true;
}

bool GameData::ReadProfile() {
    ResetProfile();
    m_profileHeld = m_profileShared;
    if (m_profilePath.empty() || m_profileShared) return false;
    // The layout's size: the read asks one byte more, which tells a longer file.
    std::string data;
    const FileRead read = m_services.readSave(m_profilePath, sizeof(m_profile), &data);
    if (NoSaveRead(read, m_profilePath)) {
        ge2d::logMessage(
            "GAMEDATA: no profile saved yet (coins, tickets, levels, upgrades); a new one starts in \"%s\"",
            m_profilePath.c_str());
        return false;
    }
    if (read.end == ReadEnd::Failed) {
        TellUnreadable(m_profilePath, "GAMEDATA", UnreadSaveFault(read, sizeof(m_profile), data),
                       kProfileUnread);
        m_profileHeld = true;
        return false;
    }
    // Only the file read is kept aside; the player's name of it keeps its record.
    const ge2d::files::KeptFile file{m_profilePath, read.file, m_profileName};
    if (read.end != ReadEnd::Longer) {
        const std::string fault = UnreadSaveFault(read, sizeof(m_profile), data);
        if (!fault.empty()) {
            // A damaged profile goes aside before the next save replaces it; the player is told.
            // The player's link to it goes too: the new one is saved at its own name.
            const ge2d::files::Aside aside = ge2d::files::setAsideDamaged(
                file, "GAMEDATA", fault + "; play starts from a new profile", kSavesNotKept);
            m_profileHeld = aside == ge2d::files::Aside::NotKept;
            // Kept aside, it left its target: the new one is saved at the name itself.
            m_profilePath = ge2d::files::ownFileAt(m_profileName);
            return aside == ge2d::files::Aside::Changed;
        }
    }
    // An older, shorter profile replaces only its own length; the start values stay behind it.
    const size_t length = std::min(data.size(), sizeof(m_profile));
    if (length < sizeof(m_profile)) {
        ge2d::logMessage("GAMEDATA: profile \"%s\" holds %zu of %zu bytes; the rest keeps its start values",
                         m_profilePath.c_str(), data.size(), sizeof(m_profile));
    }
    std::memcpy(m_profile, data.data(), length);
    const ProfileMend mend = MendProfile(m_profile, length);
    // A newer version's profile is kept whole before a save writes this version's bytes over
    // it; kept now, a kill at any moment later loses none of it. One with values out of reach
    // as well is kept once, by its mend, and told in one line.
    const bool longer = read.end == ReadEnd::Longer;
    if (longer && mend.fields == 0) {
        switch (ge2d::files::keepCopy(file, "GAMEDATA", LongerProfileText(m_profilePath), kSavesNotKept)) {
            case ge2d::files::Aside::Changed:
                return true;
            case ge2d::files::Aside::NotKept:
                m_profileHeld = true;
                break;
            default:
                break;
        }
    }
    if (mend.fields == 0) return false;
    if (mend.noise) ResetProfile();
    const std::string what =
        (longer ? LongerProfileText(m_profilePath) + "; " : std::string()) + MendText(mend);
    // The mend replaces the player's bytes only once they are kept, and is saved at once, so
    // that it outlives a run that saves nothing.
    switch (
        ge2d::files::mendDamaged(file, "GAMEDATA", what, m_profile, sizeof(m_profile), 0600, kSavesNotKept)) {
        case ge2d::files::Mend::Done:
            break;
        case ge2d::files::Mend::KeptAside:
            // Before the texts are loaded: a failure is only logged here, the next save tells it.
            ge2d::logMessage("GAMEDATA: the mended profile was not saved; the next save writes it");
            break;
        case ge2d::files::Mend::Held:
            m_profileHeld = true;
            break;
        case ge2d::files::Mend::Changed:
            return true;
    }
    return false;
}

bool GameData::SaveProfile() {
    if (m_profilePath.empty()) return false;
    // A profile no copy of which could be kept stays the player's; that was told at load.
    if (m_profileHeld) {
        ReportSaveFailure("profile");
        return false;
    }
    // Where the player's name leads now: a link moved or removed since the read is followed.
    const ge2d::files::OwnFile place = m_ownFiles.placeToWrite(m_profileName, "GAMEDATA", kSavesNotKept);
    if (place.shared) {
        ReportSaveFailure("profile");
        return false;
    }
    m_profilePath = place.at;
    std::string why;
    if (!writeFileAtomic(m_profilePath, m_profile, sizeof(m_profile), &why)) {
        ge2d::tellNotKept(m_profilePath, why, kSavesNotKept);
        ReportSaveFailure("profile");
        return false;
    }
    return true;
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

bool GameData::CollectRunSnapshot(RunSnapshot& s) const {
    if (!m_snapshotStage || !m_snapshotStage->CanSaveRun()) return false;
    m_snapshotStage->CollectRun(s);
    s.mapId = m_mapId;
    s.run = m_run;
    return true;
}

void GameData::SaveRunSnapshot() {
    RunSnapshot s;
    if (!CollectRunSnapshot(s)) {
        RemoveRunSnapshot();
        return;
    }
    std::vector<uint8_t> bytes = encodeRunSnapshot(s);
    // Unchanged since this run read or wrote it: whatever is at the name now stays as it is.
    if (m_snapshotFile.known() && bytes == m_snapshotBytes) return;
    // Where the player's name leads now: a link moved or removed since the read is followed.
    // A damaged run no copy of which could be kept stays the player's, where it was found.
    const ge2d::files::OwnFile place =
        m_snapshotHeld ? ge2d::files::OwnFile{m_snapshotPath}
                       : m_ownFiles.placeToWrite(m_snapshotName, "GAMEDATA", kSavesNotKept);
    if (IsSnapshotUnread(place.at)) return;
    // Held: that was told at load.
    if (m_snapshotHeld || place.shared) {
        ReportSaveFailure("run snapshot");
    } else if (std::string why;
               writeFileAtomic(place.at, bytes.data(), bytes.size(), &why, &m_snapshotFile)) {
        // What this run may remove is the file it wrote, where it wrote it.
        m_snapshotPath = place.at;
        m_snapshotKnown = true;
        m_snapshotBytes = std::move(bytes);
    } else {
        ge2d::tellNotKept(place.at, why, kSavesNotKept);
        ReportSaveFailure("run snapshot");
    }
}

// A saved run the start's probe has not met yet is the player's: this run knows nothing of it.
bool GameData::IsSnapshotUnread(const std::string& path) const {
    struct stat st {};
    if (m_snapshotKnown || ::lstat(path.c_str(), &st) != 0) return false;
    ge2d::logMessage("GAMEDATA: \"%s\" has not been read by this run; it stays as it is", path.c_str());
    return true;
}

bool GameData::ReadRunSnapshot(RunSnapshot& s) {
    // Read again while keeping it aside finds another file at its name than the one read
    // (another run kept it and saved anew): this run resumes what is there now.
    for (int read = 0; read < ge2d::files::kMostReadsOfChangedFile; ++read) {
        bool again = false;
        const bool found = ReadRunSnapshotOnce(s, &again);
        if (!again) return found;
    }
    ge2d::logMessage("GAMEDATA: saved run \"%s\" kept changing while it was read; it stays as it is",
                     m_snapshotPath.c_str());
    m_snapshotHeld = true;
    return false;
}

bool GameData::ReadRunSnapshotOnce(RunSnapshot& s, bool* again) {
    // A run no copy of which could be kept, or that could not be read, is not read again: it
    // was told when found.
    if (m_snapshotPath.empty() || m_snapshotHeld) return false;
    // No more than the largest run the decoder takes: a longer file is no run of ours.
    std::string data;
    const FileRead read = m_services.readSave(m_snapshotPath, snapshot::kMostBytes, &data);
    m_snapshotKnown = true;
    m_snapshotFile = {};
    if (NoSaveRead(read, m_snapshotPath)) return false;
    std::string fault = UnreadSaveFault(read, snapshot::kMostBytes, data);
    if (read.end == ReadEnd::Failed) {
        TellUnreadable(m_snapshotPath, "GAMEDATA", fault, kSnapshotUnread);
        m_snapshotHeld = true;
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    if (fault.empty() && decodeRunSnapshot(bytes, data.size(), dailyMapCount, s, &fault)) {
        m_snapshotFile = read.version();
        m_snapshotBytes.assign(bytes, bytes + data.size());
        return true;
    }
    // A damaged run is the player's still: kept aside, never resumed nor deleted. It leaves its
    // target as a finished run does: the player's link to it first.
    const ge2d::files::Aside aside =
        ge2d::files::setAsideDamaged({m_snapshotPath, read.file, m_snapshotName}, "GAMEDATA",
                                     fault + "; the saved run is not resumed", kSavesNotKept);
    m_snapshotHeld = aside == ge2d::files::Aside::NotKept;
    *again = aside == ge2d::files::Aside::Changed;
    // Kept aside, it left its target: the next run is saved at the name itself.
    m_snapshotPath = ge2d::files::ownFileAt(m_snapshotName);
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
    if (m_snapshotPath.empty() || m_snapshotHeld) return;
    // Only the saved run this run read or last wrote goes: one that another copy of the game
    // saved at the name since, or one the start's probe has not met yet, is not this run's to
    // drop; nor is anything else there (a folder, a pipe).
    const ge2d::files::FileVersion at = ge2d::files::fileVersionAt(m_snapshotPath);
    if (!at.known()) return;
    if (at != m_snapshotFile) {
        LeaveSnapshot(m_snapshotPath, at);
        return;
    }
    // The player's link to it goes first, and is gone on the disk before the file: a link to
    // nothing would be no save. A stop between the two leaves only the finished run's file where
    // the link led. The next saved run is a file of its own at the name.
    const std::string target = m_snapshotPath;
    if (ge2d::files::linkLeadsTo(m_snapshotName, target)) {
        if (!ge2d::files::removePlayersLink(m_snapshotName)) {
            ge2d::logMessage("GAMEDATA: cannot remove \"%s\" (%s)", m_snapshotName.c_str(),
                             std::strerror(errno));
            return;
        }
        m_snapshotPath = m_snapshotName;
    }
    switch (ge2d::files::removeIfStill(target, m_snapshotFile)) {
        case ge2d::files::Removal::Failed:
            ge2d::logMessage("GAMEDATA: cannot remove \"%s\" (%s)", target.c_str(), std::strerror(errno));
            return;
        case ge2d::files::Removal::Other:
            LeaveSnapshot(target, ge2d::files::fileVersionAt(target));
            break;
        default:
            break;
    }
    m_snapshotFile = {};
}

// Says once of each saved run at the name that is not this run's that it stays.
void GameData::LeaveSnapshot(const std::string& path, const ge2d::files::FileVersion& other) {
    if (other == m_snapshotLeft) return;
    m_snapshotLeft = other;
    ge2d::logMessage("GAMEDATA: \"%s\" is not the saved run this run read or wrote; it stays as it is",
                     path.c_str());
}
