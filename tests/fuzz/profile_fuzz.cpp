// Fuzz target for the profile "kolva.data": the bytes are the file, loaded as at start-up,
// then every rule that reads or changes a profile value runs on what was loaded. Saves go to
// a folder that does not exist, so they fail fast (and that path is fuzzed too).

#include <cstdint>
#include <string>

#include "game/play/GameData.h"
#include "game/play/GameTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    int32_t now = 1700000000;
    GameData* game = GameData::GetInstance();
    GameDataServices services;
    services.readFile = [&bytes](const std::string& name) {
        if (name == "/nonexistent/kolva.data") return bytes;
        if (name == "upgrade.csv") return std::string("h\n1,1,5,2,100\n2,3,1,1,2147483647\n3,20,1,1,-5\n");
        return std::string();
    };
    services.writablePath = [] { return std::string("/nonexistent/"); };
    services.now = [&now] { return now; };
    services.dayOfMonth = [] { return 5; };
    game->SetServices(services);
    game->LoadAll();

    volatile int64_t sink = static_cast<int64_t>(game->GetCoins()) + game->GetBestScore() +
                            game->GetTickets() + game->GetTicketCap();
    for (int i = -1; i <= 200; ++i) sink = sink + game->GetLevelState(i);
    sink = sink + game->GetOpenLevelCount() + game->IsEndlessUnlocked() + game->IsUnlockTipDue();
    for (int kind = 1; kind <= 3; ++kind) {
        const int step = game->GetUpgradeStep(kind);
        const int tier = game->GetTowerTier(kind);
        // What the screens index with: the next upgrade record and the tower of the tier.
        sink = sink + (game->GetUpgradeConfig(kind, step + 1) != nullptr) +
               (game->GetTowerConfig(kind, tier + 1) != nullptr);
    }
    game->CanAffordUpgrade();

    // Tickets across the clock, including a clock that went back.
    for (int32_t step : {0, 599, 600, 6000, -100000, 2000000000}) {
        now = static_cast<int32_t>(static_cast<int64_t>(1700000000) + step);
        sink = sink + game->UpdateTicketTimer();
    }
    for (int mapId : {2, 4, 150, 10001}) {
        game->SetCurrentMapId(mapId);
        sink = sink + game->UseTicket();
    }
    game->AddTickets(3);
    game->AddCoins(INT32_MAX);
    game->SpendCoins(INT32_MIN);
    game->SpendCoins(INT32_MAX);
    game->SetBestScore(INT32_MAX);
    game->CountUnratedDailyRun();
    sink = sink + game->GetUnratedDailyRuns();
    game->TakeUpgradeTip1();
    game->TakeUpgradeTip2();
    game->ClearUnlockTip();
    for (int mapId : {1, 199, 200, 201}) {
        game->SetCurrentMapId(mapId);
        game->ResetRun();
        game->GetRunState().runCoins = INT32_MAX;
        game->SaveLevelResult();
    }
    sink = sink + game->IsSoundOn() + game->IsUnrated();
    GameData::DestroyInstance();
    return 0;
}
