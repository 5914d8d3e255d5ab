#pragma once
// The run snapshot "kolva4.data": an interrupted run, written when the game goes to the
// background and read back at the next start. Little-endian, 168 + 16 * M + 12 * T bytes
// for M monsters and T towers. The file is outside input: decoding checks every count,
// cell, kind, level and type before anything indexes with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/rules/GameDefaults.h"
#include "game/rules/GameTypes.h"

struct SnapshotMonster {
    int32_t hp = 0;
    int32_t type = 0;  // 0..8
    int32_t x = 0;     // position in the stage, whole points
    int32_t y = 0;
};

struct SnapshotTower {
    int32_t kind = 0;   // 1..3
    int32_t level = 0;  // 1..9
    int32_t cell = 0;   // 0..80
};

struct RunSnapshot {
    int32_t mapId = 0;
    int32_t countdown = 0;  // break countdown, whole seconds rounded up
    int32_t spawned = 0;    // monsters spawned in the current wave
    int32_t startCell = 0;
    int32_t endCell = 0;
    PassStage_s run;
    std::vector<SnapshotMonster> monsters;
    std::vector<SnapshotTower> towers;
};

// What saving and restoring a run needs of the stage in play; the stage implements it.
class RunSnapshotStage {
public:
    virtual ~RunSnapshotStage() = default;
    // False before the first tower was built or while a tutorial guide runs the stage.
    virtual bool CanSaveRun() const = 0;
    // Fills countdown, spawned count, start and end cells, the living monsters and towers.
    virtual void CollectRun(RunSnapshot& out) const = 0;
    // Restores break, start and end, monsters and towers (the run state is already back).
    virtual void RestoreRun(const RunSnapshot& in) = 0;
};

namespace snapshot {
constexpr size_t kHeaderSize = 20;
constexpr size_t kRunOffset = 20;
constexpr size_t kMonsterCountOffset = 160;
constexpr size_t kMonstersOffset = 164;
constexpr size_t kMonsterSize = 16;
constexpr size_t kTowerSize = 12;
constexpr size_t kFixedSize = 168;
// The largest snapshot decodeRunSnapshot takes, and so the most of the file that is read: the
// most monsters a snapshot holds, and a tower on every cell but the start and the end.
constexpr size_t kMostBytes =
    kFixedSize + kMonsterSize * gamedefaults::kMaxSnapshotMonsters + kTowerSize * (gamedefaults::kCells - 2);
}  // namespace snapshot

size_t runSnapshotSize(size_t monsters, size_t towers);
std::vector<uint8_t> encodeRunSnapshot(const RunSnapshot& s);
// The map id of the first four bytes; false for fewer than four bytes.
bool peekSnapshotMapId(const uint8_t* data, size_t size, int32_t& mapId);
// Fills `out` from a whole file; false (with the reason) when the length does not match
// its counts or any map id, cell, kind, level, type, wave number, countdown, count, lives,
// coins, relives, threshold or stock is out of range (GameDefaults.h). Map ids are levels
// 1..200 and daily maps 10000..10000 + dailyMapCount - 1.
bool decodeRunSnapshot(const uint8_t* data, size_t size, int dailyMapCount, RunSnapshot& out,
                       std::string* why = nullptr);

// Little-endian 32-bit fields of both save files (the profile's are unaligned).
int32_t readLE32(const uint8_t* p);
void writeLE32(uint8_t* p, int32_t v);
