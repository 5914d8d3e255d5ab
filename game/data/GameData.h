#pragma once
// GameData: the game's data singleton. It holds the records of the data files, the
// language table, the 259-byte profile, the run state of the run in progress, the current
// map and the coin and ticket listeners; it loads the map and wave files for the stage,
// saves and restores the profile and the run snapshot, and applies the progress rules
// (tickets, coins, level results, upgrades, stocks and bonus cells).
//
// Index: services, lifetime, loading and text, save files, run state, coins and tickets,
// levels and scores, upgrades and flags, members.
//
// What it needs of the platform (files, writable folder, language, message box, clock,
// rating prompt, music switch) goes through GameDataServices, so tests can give fakes. The
// screens above reach the same clock and message box through GameData, so the ticket timer,
// the clock-change guard and the game centre's day all read one clock, and a test that fakes
// time sets it here once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/files/FileRead.h"
#include "core/files/OwnFiles.h"
#include "game/rules/GameDefaults.h"
#include "game/data/GameTables.h"
#include "game/rules/GameTypes.h"
#include "game/data/RunSnapshot.h"

namespace ge2d {
class Node;
}
class GameStage;

struct GameDataServices {
    // Shows `message` and returns at once. With both buttons empty it is the plain "OK" box;
    // otherwise `answer` (may be null) gets the index of the button picked: 0 for button0.
    using MessageBox =
        std::function<void(const std::string& message, const std::string& title, const std::string& button0,
                           const std::string& button1, const std::function<void(int button)>& answer)>;

    // A whole data file by resource name; empty when missing.
    std::function<std::string(const std::string& name)> readFile;
    // A save by its path: at most `most` bytes of it into *bytes, and how the read ended
    // (files::readFileBounded: it never waits, and reads regular files only).
    std::function<ge2d::files::FileRead(const std::string& path, size_t most, std::string* bytes)> readSave;
    // Folder for the save files, ending in '/'.
    std::function<std::string()> writablePath;
    // Device language code: 1 simplified Chinese, 19 traditional Chinese, others English.
    std::function<int()> languageCode;
    MessageBox messageBox;
    std::function<int32_t()> now;  // epoch seconds: the one wall clock of the game
    // The day (1..31) that picks the daily map; unset, the local day of `now`.
    std::function<int()> dayOfMonth;
    // Asks the player to rate the game; the default does nothing (the screens hand in theirs).
    std::function<void()> showRatePrompt;
    // Hands the sound switch on to the music; the default hands it to the music switch below.
    std::function<void(bool on)> setMusicOn;

    // The engine's own services (files through FileUtils, the platform's message box...).
    static GameDataServices Defaults();
    // The music switch of the defaults: the sound manager (game/display) installs its own
    // when it is made; without one the sound switch changes the profile's flag alone.
    static void SetDefaultMusicSwitch(std::function<void(bool on)> onOff);
};

// The names earlier versions wrote the saves, the game centre's journal and the share images
// through in the saves' folder `folder` ("kolva.data.temp"): the run's own files are made with
// them, so that whichever owner clears the folder first removes what a kill left of those.
ge2d::files::EarlierNames EarlierSaveNames(const std::string& folder);

// Removes what writes that a crash or a kill cut short left in the saves' folder `folder`
// (ending in '/'): the temporary files of every file the game writes there (the earlier names
// among them, as `ownFiles` was made with), nothing else. The program calls it at start,
// before anything writes there (game/app/StartChecks.h).
void RemoveUnfinishedSaves(const std::string& folder, ge2d::files::OwnFiles& ownFiles);

class GameData {
public:
    using Listener = std::function<void()>;
    using RunStateCallback = std::function<void(PassStage_s*)>;

    // Makes the game data over the run's own files, which the saves are among (they outlive
    // it), in place of any there was. The program makes it at its start.
    static GameData* CreateInstance(ge2d::files::OwnFiles& ownFiles);
    // The game data; asking before it is made is a programmer error (asserts).
    static GameData* GetInstance();
    static void DestroyInstance();

    // Replaces the platform services; unset members keep their defaults.
    void SetServices(const GameDataServices& services);
    // The services' message box: the game's one way to tell the player of a problem (the
    // plain "OK" box) or to ask a two-way question (see GameDataServices::MessageBox).
    void ShowMessageBox(const std::string& message, const std::string& title) const;
    void ShowMessageBox(const std::string& message, const std::string& title, const std::string& button0,
                        const std::string& button1, const std::function<void(int button)>& answer) const;
    // Only the rating prompt's service; the game's shell hands it in from above.
    void SetShowRatePrompt(const std::function<void()>& prompt);
    // The services' rating prompt: every rule that asks for a rating asks through it.
    void ShowRatePrompt() const { m_services.showRatePrompt(); }

    // --- Loading and text ---
    // Save paths, profile, "cfg.csv", towers, upgrades and the language table. Unfinished
    // temporaries of the saves are no business of a load: RemoveUnfinishedSaves.
    void LoadAll();
    // Replaces `waves` with the records of "wave<mapId>.csv"; false (with the message box,
    // `waves` untouched) when the file is missing or holds no wave.
    bool LoadWaves(int mapId, std::vector<WaveConfig>& waves);
    // Fills the four layers and the out values from "map<mapId>.csv" and writes lives,
    // thresholds and stocks into the run state; false (with the message box, nothing
    // changed) when the file is missing, malformed, or the tower table is incomplete.
    bool LoadMap(int mapId, std::vector<int>& cellCodes, std::vector<int>& presetTowers,
                 std::vector<int>& bonusTags, std::vector<int>& bonusRewards, int& breakSeconds,
                 int& startCell, int& endCell);
    const TowerConfig* GetTowerConfig(int type, int level) const;
    const UpgradeConfig* GetUpgradeConfig(int kind, int step) const;
    std::string GetText(const std::string& key) const;
    // The text of `key` with `value` in place of its one "%d" (see formatTextInt).
    std::string GetTextWithNumber(const std::string& key, int value) const;
    // The name of a map: the text of "map<mapId>".
    std::string GetMapName(int mapId) const;

    // --- Save files ---
    // The profile over the start values, read no further than its 259 bytes (and one more,
    // which tells a longer file). A damaged one is kept aside as "<name>.bad" (or the next
    // free numbered name) and said once on standard error: one empty, unreadable or not a
    // regular file (a pipe, a device, a folder) leaves the start values; one holding values
    // no play reaches (MendProfile) keeps every field in reach, the others set back (or,
    // mostly out of reach, is no profile: the start values), and the mend replaces it at once
    // (files::mendDamaged). A shorter file is an older one, read over the start values without
    // a word; a longer one a newer version's: its first 259 bytes are played and a copy of the
    // whole is kept, and said, before a save writes over it. A file no copy of which can be
    // kept stays, and no save of this run writes over it (SaveProfile answers false and tells
    // it). A save that fails is said once a run on standard error besides the message box.
    void LoadProfile();
    // One read of the profile; true when it must be read again (it changed as it was kept).
    bool ReadProfile();
    bool SaveProfile();
    // Writes the run of the current stage, or removes the snapshot when there is none to save.
    // A saved run this run has not read (the start's probe has yet to meet it: a trip to the
    // background while the logo fades, a bare stage's run) is neither replaced nor removed.
    void SaveRunSnapshot();
    // Start-up probe: true (and the current map id set) when a saved run can be resumed;
    // a daily run of another day is removed, a damaged file (empty, unreadable, not a regular
    // file, longer than the largest run, or refused by decodeRunSnapshot) kept aside as
    // "<name>.bad" and said once on standard error.
    bool HasRunSnapshot();
    // Restores the saved run of the current map into the current stage (a damaged one is
    // kept aside as above, one of another map removed).
    bool LoadRunSnapshot();
    // Removes the saved run this run read or last wrote (the player's link to it first), only
    // while its name still holds that file: anything else there (another copy's saved run, one
    // the probe has not met yet) stays, said once in the log.
    void RemoveRunSnapshot();
    // What a save of the run holds now: the stage's part, the map and the run state; false
    // when there is no run to save.
    bool CollectRunSnapshot(RunSnapshot& s) const;
    const uint8_t* GetProfileBlock() const { return m_profile; }
    // Where each save was last read or written: its name, or the regular file a link of the
    // player's there led to (files::ownFileAt); each write follows the name again.
    const std::string& GetProfilePath() const { return m_profilePath; }
    const std::string& GetSnapshotPath() const { return m_snapshotPath; }
    // The folder of the saves, as LoadAll found it (empty before).
    const std::string& GetSaveFolder() const { return m_saveFolder; }

    // --- Run state ---
    void ResetRun();
    PassStage_s& GetRunState() { return m_run; }
    void SetRunStateCallback(RunStateCallback cb) { m_runCallback = std::move(cb); }
    // A wave began: the index moves on (NextWaveIndex), or is set to where the spawner put it.
    void NextWave();
    void SetWaveIndex(int index);
    void LoseLife();
    void AddRunCoins(int count);
    void Relive();
    bool CanRelive() const;
    bool IsStockLimited(int kind) const;
    bool HasStock(int kind) const;
    void UseStock(int kind);
    void AddStock(int kind, int count, int cell);
    bool IsCellBonusTaken(int cell) const;
    int GetStock(int kind) const;

    // --- Coins and tickets ---
    int GetCoins() const;
    void AddCoins(int count);
    void SpendCoins(int count);
    void AddCoinListener(ge2d::Node* owner, Listener cb);
    void RemoveCoinListener(ge2d::Node* owner);
    int GetTickets() const;
    int GetTicketCap() const;
    void AddTickets(int count);
    bool UseTicket();
    bool IsTicketFull() const;
    int UpdateTicketTimer();
    void SetTicketTime(int32_t seconds);
    int32_t GetTicketTime() const;
    // The wall clock the ticket period runs on, epoch seconds.
    int32_t Now() const { return m_services.now(); }
    void AddTicketListener(ge2d::Node* owner, Listener cb);
    void RemoveTicketListener(ge2d::Node* owner);

    // --- Levels and scores ---
    void SaveLevelResult();
    int GetLevelState(int index) const;
    int GetOpenLevelCount() const;
    bool IsEndlessUnlocked() const;
    bool IsUnlockTipDue() const;
    void ClearUnlockTip();
    int GetBestScore() const;
    void SetBestScore(int score);
    void CountUnratedDailyRun();
    int GetUnratedDailyRuns() const;

    // --- Upgrades and flags ---
    int GetUpgradeStep(int kind) const;
    void SetUpgradeStep(int kind, int value);
    int GetTowerTier(int kind) const;
    void SetTowerTier(int kind, int value);
    bool CanAffordUpgrade() const;
    bool TakeUpgradeTip1();
    bool TakeUpgradeTip2();
    bool IsSoundOn() const;
    void SetSoundOn(bool on);
    bool IsUnrated() const;
    void SetRated();

    // --- Current map, stage and screen ---
    int GetCurrentMapId() const { return m_mapId; }
    void SetCurrentMapId(int id) { m_mapId = id; }
    bool IsDailyMap() const { return m_mapId >= gamedefaults::kDailyMapBase; }
    int GetWaveCount() const { return m_waveCount; }
    void SetWaveCount(int count) { m_waveCount = count; }
    // The stage of the run in progress and its snapshot side (the same object); null to clear.
    void SetCurrentStage(GameStage* stage, RunSnapshotStage* snapshot) {
        m_stage = stage;
        m_snapshotStage = snapshot;
    }
    GameStage* GetCurrentStage() const { return m_stage; }
    const std::string& GetBestShareImageName() const { return m_bestShareImage; }
    const std::string& GetStageShareImageName() const { return m_stageShareImage; }
    bool IsTowerTableComplete() const { return m_towersComplete; }

    int levelCount = gamedefaults::kDefaultLevelCount;
    int dailyMapId = gamedefaults::kDailyMapBase;
    int dailyMapCount = 1;

private:
    explicit GameData(ge2d::files::OwnFiles& ownFiles);
    using ListenerTable = std::vector<std::pair<ge2d::Node*, Listener>>;

    void LoadConfig();
    void LoadTables();
    void LoadLanguage();
    // The saved run, decoded; false when there is none, or it is damaged (then kept aside).
    bool ReadRunSnapshot(RunSnapshot& s);
    // One read of the saved run; *again when it must be read again (it changed as it was kept).
    bool ReadRunSnapshotOnce(RunSnapshot& s, bool* again);
    // True (and logged) when a file this run has not read stands at `path`, where the run would
    // be saved.
    bool IsSnapshotUnread(const std::string& path) const;
    // Says once of each file at the snapshot's name that this run did not read or write that it
    // stays as it is.
    void LeaveSnapshot(const std::string& path, const ge2d::files::FileVersion& other);
    void ResetProfile();
    void ReportSaveFailure(const char* what);
    void NotifyRun();
    static void Notify(const ListenerTable& table);
    static void AddListener(ListenerTable& table, ge2d::Node* owner, Listener cb);
    static void RemoveListener(ListenerTable& table, ge2d::Node* owner);
    int32_t* StockOf(int kind);
    const int32_t* StockOf(int kind) const;
    int ProfileByte(int offset) const { return static_cast<int8_t>(m_profile[offset]); }
    void SetProfileByte(int offset, int value) { m_profile[offset] = static_cast<uint8_t>(value); }
    int32_t ProfileInt(int offset) const;
    void SetProfileInt(int offset, int32_t value);

    GameDataServices m_services;
    ge2d::files::OwnFiles& m_ownFiles;
    bool m_saveFailureTold = false;
    // A damaged save that could not be kept aside, or one this run could not read: nothing of
    // this run writes over it.
    bool m_profileHeld = false;
    bool m_snapshotHeld = false;
    // The profile's name leads to a file another of the player's files is: it is not read.
    bool m_profileShared = false;
    // What stands at the snapshot's name was read or written by this run, or nothing did.
    bool m_snapshotKnown = false;
    // The saved run this run read or last wrote, the one it may remove; unknown when none.
    ge2d::files::FileVersion m_snapshotFile;
    // Its bytes, while m_snapshotFile knows it: a run that has not changed since is not saved
    // again, so an idle copy of the game never writes back over another copy's newer run.
    std::vector<uint8_t> m_snapshotBytes;
    // Another's saved run this run left at the name, said once.
    ge2d::files::FileVersion m_snapshotLeft;
    TowerTable m_towers;
    UpgradeTable m_upgrades;
    bool m_towersComplete = false;
    PassStage_s m_run;
    RunStateCallback m_runCallback;
    TextTable m_texts;
    uint8_t m_profile[gamedefaults::kProfileSize] = {};
    std::string m_profileName;  // the name it is known by
    std::string m_profilePath;
    std::string m_saveFolder;
    GameStage* m_stage = nullptr;
    RunSnapshotStage* m_snapshotStage = nullptr;
    std::string m_snapshotPath;  // where the run was last read or written: a link's target
    std::string m_snapshotName;  // the name it is known by
    std::string m_bestShareImage;
    std::string m_stageShareImage;
    int m_mapId = 1;
    int m_waveCount = 1;
    ListenerTable m_coinListeners;
    ListenerTable m_ticketListeners;
};
