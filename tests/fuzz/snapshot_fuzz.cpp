// Fuzz target for the run snapshot "kolva4.data": the bytes are the file, probed and
// restored as at start-up into a stage that keeps what it is given; the restored run then
// goes on under the rules that count with its values (lives, waves, coins, stocks).

#include <cerrno>
#include <cstdint>
#include <string>

#include "game/data/GameData.h"
#include "game/data/RunSnapshot.h"

namespace {

class KeepingStage : public RunSnapshotStage {
public:
    bool CanSaveRun() const override { return false; }
    void CollectRun(RunSnapshot&) const override {}
    void RestoreRun(const RunSnapshot& in) override {
        volatile int64_t sink = in.countdown + in.spawned;
        bool cells[gamedefaults::kCells] = {};
        cells[in.startCell] = cells[in.endCell] = true;  // indexes as the stage does
        for (const SnapshotMonster& m : in.monsters) sink = sink + m.hp + m.type;
        for (const SnapshotTower& t : in.towers) cells[t.cell] = true;
        (void)sink;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ge2d::files::OwnFiles run;  // each input a run of its own
    GameData* game = GameData::CreateInstance(run);
    GameDataServices services;
    services.readFile = [](const std::string& name) {
        return name == "cfg.csv" ? std::string("30,7\n") : std::string();
    };
    // The bytes are the snapshot as its bounded read gives it: no more than the bound asked.
    services.readSave = [&bytes](const std::string& path, size_t most, std::string* out) {
        out->clear();
        if (path != "/nonexistent/kolva4.data")
            return ge2d::files::FileRead{ge2d::files::ReadEnd::Missing, ENOENT};
        *out = bytes.substr(0, most);
        return ge2d::files::FileRead{
            bytes.size() > most ? ge2d::files::ReadEnd::Longer : ge2d::files::ReadEnd::Whole, 0};
    };
    services.writablePath = [] { return std::string("/nonexistent/"); };
    services.dayOfMonth = [] { return 3; };  // today's daily map is 10002
    services.now = [] { return 1700000000; };
    game->SetServices(services);
    game->LoadAll();
    KeepingStage stage;
    game->SetCurrentStage(nullptr, &stage);
    if (game->HasRunSnapshot() && game->LoadRunSnapshot()) {
        PassStage_s& run = game->GetRunState();
        for (int i = 0; i < 3; ++i) {
            game->NextWave();
            game->LoseLife();
            game->AddRunCoins(INT32_MAX);
        }
        for (int kind = 1; kind <= 3; ++kind) {
            volatile bool limited = game->IsStockLimited(kind) && game->HasStock(kind);
            (void)limited;
            game->UseStock(kind);
            game->AddStock(kind, gamedefaults::kMaxStock, 40);
        }
        if (game->CanRelive()) game->Relive();
        volatile int taken = game->IsCellBonusTaken(40) + run.bonusTaken[99];
        (void)taken;
        game->SaveLevelResult();
    }
    game->SetCurrentStage(nullptr, nullptr);
    GameData::DestroyInstance();
    return 0;
}
