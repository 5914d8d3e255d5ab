// GameData: lifetime, platform services, start-up load, map and wave loaders, text lookup.
// Save files are in GameDataSave.cpp, progress rules in GameDataRules.cpp.

#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "platform/Device.h"
#include "platform/Language.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/FileUtils.h"

using namespace gamedefaults;

namespace {
// The one instance, owned here: CreateInstance makes it and DestroyInstance deletes it.
GameData* s_instance = nullptr;

std::function<void(bool)>& defaultMusicSwitch() {
    // A static inside the function is built on first use, so the switch can be set from other
    // files' start-up code regardless of initialisation order.
    static std::function<void(bool)> onOff;
    return onOff;
}
}  // namespace

void GameDataServices::SetDefaultMusicSwitch(std::function<void(bool on)> onOff) {
    defaultMusicSwitch() = std::move(onOff);
}

// Fills in the services except dayOfMonth, which stays empty; LoadConfig then works out the day
// from now.
GameDataServices GameDataServices::Defaults() {
    GameDataServices s;
    s.readFile = [](const std::string& name) {
        const ge2d::ByteBuffer data = ge2d::FileUtils::getInstance()->getDataFromFile(name);
        // A file that cannot be read gives the same empty string as an empty file. The loaders
        // here rely on that and treat both as missing.
        if (data.isNull()) return std::string();
        return std::string(reinterpret_cast<const char*>(data.getBytes()),
                           static_cast<size_t>(data.getSize()));
    };
    s.readSave = [](const std::string& path, size_t most, std::string* bytes) {
        std::vector<unsigned char> read;
        const ge2d::files::FileRead end = ge2d::files::readFileBounded(path, most, &read);
        // The caller's bytes are replaced whatever the outcome, so the returned status has to be
        // checked before they are used.
        bytes->assign(read.begin(), read.end());
        return end;
    };
    s.writablePath = [] { return ge2d::FileUtils::getInstance()->getWritablePath(); };
    // The device language as the application object reports it: from the locale.
    s.languageCode = [] {
        return static_cast<int>(ge2d::platform::languageTypeForLocale(ge2d::platform::preferredLocale()));
    };
    // The platform's message box: the in-engine panel in a window, a log line headless.
    s.messageBox = [](const std::string& message, const std::string& title, const std::string& button0,
                      const std::string& button1, const std::function<void(int)>& answer) {
        // With both button texts empty the plain box is shown and the answer callback is not
        // passed on.
        if (button0.empty() && button1.empty())
            ge2d::messageBox(message.c_str(), title.c_str());
        else
            ge2d::messageBox(message.c_str(), title.c_str(), button0, button1, answer);
    };
    s.now = [] { return getCurrentSeconds(); };
    // A function that does nothing, not an empty one: calling an empty std::function throws.
    s.showRatePrompt = [] {};
    s.setMusicOn = [](bool on) {
        // The switch is looked up at the moment of the call, so one set after these services were
        // made still takes effect. Until then the call does nothing.
        if (defaultMusicSwitch()) defaultMusicSwitch()(on);
    };
    return s;
}

GameData::GameData(ge2d::files::OwnFiles& ownFiles)
    : m_services(GameDataServices::Defaults()), m_ownFiles(ownFiles) {
    ResetProfile();
}

GameData* GameData::CreateInstance(ge2d::files::OwnFiles& ownFiles) {
    // The old instance goes first, so pointers from an earlier GetInstance are dangling after this
    // call.
    DestroyInstance();
    s_instance = new GameData(ownFiles);
    return s_instance;
}

GameData* GameData::GetInstance() {
    GE_ASSERT(s_instance,
              "GameData::GetInstance before CreateInstance: the program makes the game data "
              "with the run's own files first");
    return s_instance;
}

void GameData::DestroyInstance() {
    delete s_instance;
    // Cleared so that a second DestroyInstance deletes null, which does nothing, and GetInstance's
    // assertion can notice the missing instance.
    s_instance = nullptr;
}

void GameData::ShowMessageBox(const std::string& message, const std::string& title) const {
    // The empty button texts are what makes the default service choose its plain box without an
    // answer.
    m_services.messageBox(message, title, std::string(), std::string(), nullptr);
}

void GameData::ShowMessageBox(const std::string& message, const std::string& title,
                              const std::string& button0, const std::string& button1,
                              const std::function<void(int)>& answer) const {
    m_services.messageBox(message, title, button0, button1, answer);
}

void GameData::SetShowRatePrompt(const std::function<void()>& prompt) {
    // An empty prompt puts the default back, so the stored function can be called without a check.
    m_services.showRatePrompt = prompt ? prompt : GameDataServices::Defaults().showRatePrompt;
}

void GameData::SetServices(const GameDataServices& services) {
    // Empty entries are replaced by their defaults, so callers need no null checks. LoadAll reads
    // its folder and files through these functions, so replacements for them have to be set before
    // it.
    const GameDataServices d = GameDataServices::Defaults();
    m_services.readFile = services.readFile ? services.readFile : d.readFile;
    m_services.readSave = services.readSave ? services.readSave : d.readSave;
    m_services.writablePath = services.writablePath ? services.writablePath : d.writablePath;
    m_services.languageCode = services.languageCode ? services.languageCode : d.languageCode;
    m_services.messageBox = services.messageBox ? services.messageBox : d.messageBox;
    m_services.now = services.now ? services.now : d.now;
    // The one entry copied as it is, even when empty: LoadConfig tests it before calling it.
    m_services.dayOfMonth = services.dayOfMonth;
    m_services.showRatePrompt = services.showRatePrompt ? services.showRatePrompt : d.showRatePrompt;
    m_services.setMusicOn = services.setMusicOn ? services.setMusicOn : d.setMusicOn;
}

ge2d::files::EarlierNames EarlierSaveNames(const std::string& folder) {
    // Earlier versions wrote the saves and the game centre's journal through "<name>.temp" and
    // the share images through "<name>.tmp": what a kill left of those is taken by the same
    // rules as a temporary of today's.
    return {folder,
            {std::string(kProfileName) + ".temp", std::string(kSnapshotName) + ".temp",
             std::string(kGameCenterJournal) + ".temp", std::string(kBestShareImage) + ".tmp",
             std::string(kStageShareImage) + ".tmp"}};
}

void RemoveUnfinishedSaves(const std::string& folder, ge2d::files::OwnFiles& ownFiles) {
    ownFiles.clearFolder(folder, "GAMEDATA", ge2d::files::FolderOf::program);
}

void GameData::LoadAll() {
    // File names are appended to this folder with no separator added, so the service has to return
    // it with a trailing slash.
    const std::string folder = m_services.writablePath();
    m_saveFolder = folder;
    // A save that is the player's link to a file elsewhere is read and written there, all run;
    // one that leads to a file another of the player's files is, is left alone (told).
    m_profileName = folder + kProfileName;
    const ge2d::files::OwnFile profile =
        m_ownFiles.claim(m_profileName, "GAMEDATA", ge2d::files::kSavesNotKept);
    // The name in the save folder and the place actually read and written are kept apart; they can
    // differ when the save is a link.
    m_profilePath = profile.at;
    m_profileShared = profile.shared;
    m_snapshotName = folder + kSnapshotName;
    // The run snapshot is only claimed here, not read. What was known of an earlier snapshot file
    // is reset below, so a repeated LoadAll does not carry it over.
    const ge2d::files::OwnFile run = m_ownFiles.claim(m_snapshotName, "GAMEDATA", ge2d::files::kSavesNotKept);
    m_snapshotPath = run.at;
    m_snapshotHeld = run.shared;
    m_snapshotKnown = false;
    m_snapshotFile = {};
    m_snapshotLeft = {};
    m_bestShareImage = kBestShareImage;
    m_stageShareImage = kStageShareImage;
    // The order matters at least for the profile, whose path has to be claimed first. The tower
    // table has to be loaded before LoadMap is called, as that refuses an incomplete one.
    LoadProfile();
    LoadConfig();
    LoadTables();
    LoadLanguage();
}

// Level count and daily maps; a missing or bad "cfg.csv" keeps the start values.
void GameData::LoadConfig() {
    // Parsed into locals so that a bad file leaves levelCount as it was; only the daily map count
    // falls back to a fixed 1.
    int levels = 0, daily = 0;
    if (parseCfg(splitCsv(m_services.readFile("cfg.csv"), ','), levels, daily)) {
        levelCount = levels;
        dailyMapCount = daily;
    } else {
        ge2d::logMessage("GAMEDATA: \"cfg.csv\" missing or out of range; %d levels, one daily map",
                         levelCount);
        dailyMapCount = 1;
    }
    // A dayOfMonth service takes precedence; otherwise the day comes from now in local time, so
    // the daily map changes at local midnight.
    const int day = m_services.dayOfMonth ? m_services.dayOfMonth() : getDayOfMonth(m_services.now());
    dailyMapId = dailyMapIdFor(dailyMapCount, day);
}

void GameData::LoadTables() {
    // Cleared first so that a reload does not mix old rows with new. Pointers handed out by
    // GetTowerConfig and GetUpgradeConfig end here.
    m_towers.clear();
    m_upgrades.clear();
    const int towersOutside = parseTowerTable(splitCsv(m_services.readFile("tower.csv"), ','), m_towers);
    const int upgradesOutside =
        parseUpgradeTable(splitCsv(m_services.readFile("upgrade.csv"), ','), m_upgrades);
    if (towersOutside > 0)
        ge2d::logMessage("GAMEDATA: \"tower.csv\": %d rows with a type or level out of range left out",
                         towersOutside);
    if (upgradesOutside > 0)
        ge2d::logMessage("GAMEDATA: \"upgrade.csv\": %d rows with a kind or step out of range left out",
                         upgradesOutside);
    // A missing or partial tower file does not stop the start-up, but this flag makes LoadMap
    // refuse every map. Gaps in the upgrade table are not tested here and show up as null from
    // GetUpgradeConfig.
    m_towersComplete = isTowerTableComplete(m_towers);
    if (!m_towersComplete) ge2d::logMessage("GAMEDATA: \"tower.csv\" lacks some of the 27 towers");
}

void GameData::LoadLanguage() {
    const int code = m_services.languageCode();
    const char* name = ByLanguage(code, "english.csv", "chinese.csv", "chinese_cnt.csv");
    m_texts.clear();
    // The text tables are split at '|', not at a comma, so the texts themselves can contain
    // commas.
    parseTextTable(splitCsv(m_services.readFile(name), '|'), m_texts);
    if (m_texts.empty()) ge2d::logMessage("GAMEDATA: language table \"%s\" missing or empty", name);
}

bool GameData::LoadWaves(int mapId, std::vector<WaveConfig>& waves) {
    const std::string name = "wave" + std::to_string(mapId) + ".csv";
    // Loaded into a local first, so the caller's waves are untouched when this returns false.
    std::vector<WaveConfig> loaded;
    parseWaves(splitCsv(m_services.readFile(name), ','), loaded);
    if (loaded.empty()) {
        ge2d::logMessage("GAMEDATA: \"%s\" missing or without waves", name.c_str());
        // The file name is the message and the error text is the title; LoadMap does the same.
        ShowMessageBox(name, "wave config not found");
        return false;
    }
    waves = std::move(loaded);
    return true;
}

bool GameData::LoadMap(int mapId, std::vector<int>& cellCodes, std::vector<int>& presetTowers,
                       std::vector<int>& bonusTags, std::vector<int>& bonusRewards, int& breakSeconds,
                       int& startCell, int& endCell) {
    const std::string name = "map" + std::to_string(mapId) + ".csv";
    const std::string text = m_services.readFile(name);
    MapData map;
    std::string why = "missing";
    // An empty text skips parseMap and leaves why at "missing"; otherwise parseMap gets the
    // pointer to give its own reason.
    const bool ok = !text.empty() && parseMap(splitCsv(text, ','), map, &why);
    if (!ok || !m_towersComplete) {
        // A map that parsed well can still be refused, so the reason is replaced to point the log
        // at the tower table.
        if (ok) why = "the tower table is incomplete";
        ge2d::logMessage("GAMEDATA: cannot load \"%s\" (%s)", name.c_str(), why.c_str());
        ShowMessageBox(name, "map config not found");
        return false;
    }
    // From here nothing can fail: the outputs and the run state are changed only once the map has
    // been accepted.
    cellCodes = std::move(map.cellCodes);
    presetTowers = std::move(map.presetTowers);
    bonusTags = std::move(map.bonusTags);
    bonusRewards = std::move(map.bonusRewards);
    breakSeconds = map.breakSeconds;
    startCell = map.startCell;
    endCell = map.endCell;
    // Besides filling the output parameters, loading a map sets the lives, thresholds and stock of
    // the current run. Calling it in the middle of a run would overwrite them.
    m_run.lives = map.lives;
    for (int i = 0; i < 3; ++i) m_run.thresholds[i] = map.thresholds[i];
    m_run.stockKind3 = map.stockKind3;
    m_run.stockKind2 = map.stockKind2;
    m_run.stockKind1 = map.stockKind1;
    return true;
}

const TowerConfig* GameData::GetTowerConfig(int type, int level) const {
    // The range is checked before the key is built, so a type or level outside it is not looked up
    // at all.
    if (!isTowerKey(type, level)) return nullptr;
    const auto it = m_towers.find(towerKey(type, level));
    // The pointer leads into the table itself, so it must not be kept across another LoadTables.
    return it == m_towers.end() ? nullptr : &it->second;
}

const UpgradeConfig* GameData::GetUpgradeConfig(int kind, int step) const {
    if (!isUpgradeKey(kind, step)) return nullptr;
    const auto it = m_upgrades.find(upgradeKey(kind, step));
    return it == m_upgrades.end() ? nullptr : &it->second;
}

std::string GameData::GetText(const std::string& key) const {
    const auto it = m_texts.find(key);
    // An unknown key gives an empty string and no log line, so a missing text shows up as a blank.
    return it == m_texts.end() ? std::string() : it->second;
}

std::string GameData::GetTextWithNumber(const std::string& key, int value) const {
    // For an unknown key the format is empty, so formatTextInt logs it and the result is the bare
    // number.
    return formatTextInt(GetText(key), value);
}

std::string GameData::GetMapName(int mapId) const {
    // Map 3 is looked up as "map3" in the language table; this is a text key, though the map's
    // file has the same stem.
    return GetText("map" + std::to_string(mapId));
}
