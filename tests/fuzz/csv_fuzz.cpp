// Fuzz target for the game's data files. The same bytes stand for every file GameData reads
// at start-up and for a stage ("cfg.csv", "tower.csv", "upgrade.csv", the language table,
// "wave1.csv", "map1.csv"), so each seed is a valid file of one kind and garbage to the
// others. What was read is then used the way the game uses it.

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/GameData.h"
#include "game/data/GameTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ge2d::files::OwnFiles run;  // each input a run of its own
    GameData* game = GameData::CreateInstance(run);
    GameDataServices services;
    services.readFile = [&text](const std::string&) { return text; };
    services.readSave = [](const std::string&, size_t, std::string* bytes) {  // no save files
        bytes->clear();
        return ge2d::files::FileRead{ge2d::files::ReadEnd::Missing, ENOENT};
    };
    services.writablePath = [] { return std::string("/nonexistent/"); };
    services.messageBox = [](const std::string&, const std::string&, const std::string&, const std::string&,
                             const std::function<void(int)>&) {};
    services.dayOfMonth = [] { return 17; };
    services.now = [] { return 1700000000; };
    game->SetServices(services);
    game->LoadAll();

    volatile int64_t sink = game->dailyMapId + game->levelCount;
    for (int kind = -1; kind <= 4; ++kind) {
        for (int level = -1; level <= 10; ++level) {
            if (const TowerConfig* t = game->GetTowerConfig(kind, level))
                sink = sink + t->attack + t->range + t->bulletSpeed + t->splashRadius;
        }
        for (int step = 0; step <= 21; ++step) {
            if (const UpgradeConfig* u = game->GetUpgradeConfig(kind, step)) sink = sink + u->price;
        }
    }
    game->CanAffordUpgrade();
    for (const std::string& key : gameTextKeys(game->levelCount, game->dailyMapCount))
        sink = sink + static_cast<int64_t>(game->GetText(key).size());
    sink = sink + static_cast<int64_t>(game->GetTextWithNumber("n_wave", 7).size());

    std::vector<WaveConfig> waves;
    if (game->LoadWaves(1, waves)) {
        for (const WaveConfig& w : waves) sink = sink + w.maxHp + w.count + w.monsterType;
    }
    std::vector<int> cells, presets, tags, rewards;
    int breakSeconds = 0, start = 0, end = 0;
    game->ResetRun();
    if (game->LoadMap(1, cells, presets, tags, rewards, breakSeconds, start, end)) {
        // The map's numbers go into the run state: the run's rules must cope with them.
        game->NextWave();
        game->LoseLife();
        game->AddRunCoins(INT32_MAX);
        for (int kind = 1; kind <= 3; ++kind) {
            game->UseStock(kind);
            for (size_t cell = 0; cell < rewards.size(); ++cell)
                game->AddStock(kind, bonusRewardFor(rewards[cell]), static_cast<int>(cell));
        }
        MapData map;
        std::vector<std::string> problems;
        if (parseMap(splitCsv(text, ','), map)) checkMapDesign(map, problems);
    }
    GameData::DestroyInstance();
    return 0;
}
