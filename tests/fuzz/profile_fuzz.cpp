// Fuzz target for the profile "kolva.data": the bytes are the file, loaded as at start-up.
// What was loaded must hold only values play can reach (checked field by field here, apart
// from the game's own mend); a damaged file, or one longer than the layout, must be kept aside
// whole and the profile on disk be what was loaded (or the longer file, when its first bytes
// needed no mend). Then every rule that reads or changes a profile value runs on it.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "game/data/GameData.h"
#include "game/data/GameTables.h"
#include "game/data/ProfileCheck.h"
#include "game/data/ProfileLayout.h"
#include "game/data/RunSnapshot.h"

namespace {

// What no play can leave in a profile block read from `size` bytes, or null. Behind a shorter
// (older) file the start values stand: a won level's next one there stays locked, and a tier
// read without its steps is held to its range only.
const char* unreachable(const uint8_t* p, size_t size) {
    const auto byte = [p](int offset) { return static_cast<int>(static_cast<int8_t>(p[offset])); };
    const auto read = [size](int offset) { return static_cast<size_t>(offset) < size; };
    int open = 0;
    for (int level = 1; level <= 200; ++level) {
        const int state = byte(profile::kLevelStateBase + level);
        if (state < 0 || state > 4) return "a level state out of range";
        if (level == 1 && state == 0) return "level 1 locked";
        if (level > 1 && read(profile::kLevelStateBase + level) && state == 0 &&
            byte(profile::kLevelStateBase + level - 1) > 1)
            return "a won level's next one locked";
        if (open == level - 1 && state != 0) open = level;
    }
    if (byte(profile::kTicketCap) != 5) return "a ticket cap other than 5";
    if (byte(profile::kTickets) < 0 || byte(profile::kTickets) > 5) return "tickets out of range";
    for (int offset :
         {profile::kBestScore, profile::kUnratedDailyRuns, profile::kTicketTime, profile::kCoins}) {
        if (readLE32(p + offset) < 0) return "a negative count or time";
    }
    if (byte(profile::kSoundOff) != 0 && byte(profile::kSoundOff) != 1) return "a sound switch out of range";
    if (p[profile::kRated] != 0 && p[profile::kRated] != profile::kRatedMark)
        return "a rating mark out of range";
    const int tip = byte(profile::kUnlockTip);
    if (tip < 0 || tip > 2 || (tip != 0 && open < 8)) return "an unlock tip out of reach";
    for (int kind = 1; kind <= 3; ++kind) {
        const int tier = byte(profile::kTowerTierBase + kind), step = byte(profile::kUpgradeStepBase + kind);
        if (tier < 0 || tier > 2 || step < 0 || step > 20) return "a tier or step out of range";
        if (read(profile::kUpgradeStepBase + kind) && tier != step / 10)
            return "a tier its steps do not give";
    }
    if (p[profile::kTip1Count] > 5 || p[profile::kTip2Count] > 5) return "a tip counter above its quota";
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string folder = fuzz::scratchFolder();
    const std::string path = folder + "kolva.data";
    std::remove((path + ".bad").c_str());
    fuzz::writeFile(path, data, size);
    int32_t now = 1700000000;
    ge2d::files::OwnFiles run;  // each input a run of its own
    GameData* game = GameData::CreateInstance(run);
    GameDataServices services;
    services.readFile = [](const std::string& name) {
        if (name == "upgrade.csv") return std::string("h\n1,1,5,2,100\n2,3,1,1,2147483647\n3,20,1,1,-5\n");
        return std::string();
    };
    services.writablePath = [folder] { return folder; };
    services.now = [&now] { return now; };
    services.dayOfMonth = [] { return 5; };
    services.messageBox = [](const std::string&, const std::string&, const std::string&, const std::string&,
                             const std::function<void(int)>&) {};
    game->SetServices(services);
    game->LoadAll();

    const std::string loaded(reinterpret_cast<const char*>(game->GetProfileBlock()), 259);
    if (const char* what = unreachable(game->GetProfileBlock(), size)) fuzz::broken(what);
    // What the load kept passes its own check untouched.
    uint8_t again[259];
    std::memcpy(again, game->GetProfileBlock(), sizeof again);
    if (MendProfile(again, size).fields != 0) fuzz::broken("a mended profile is out of reach again");
    if (size > 0) {
        const std::string aside = fuzz::readFile(path + ".bad");
        const std::string now = fuzz::readFile(path);
        const bool keptAside = !aside.empty();
        // A longer file is a newer version's: kept whole before anything is written over it.
        const bool longer = size > sizeof again;
        if (longer && !keptAside) fuzz::broken("a longer profile was not kept");
        if (keptAside && aside != bytes) fuzz::broken("the damaged profile was not kept aside whole");
        if (keptAside && now != loaded && !(longer && now == bytes))
            fuzz::broken("the mended profile was not saved");
        if (!keptAside && now != bytes) fuzz::broken("a sound profile was changed by a load");
    }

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
    std::remove(path.c_str());
    return 0;
}
