// Index: little-endian fields, encode, decode with its range checks.

#include "game/data/RunSnapshot.h"

#include "game/rules/GameDefaults.h"

using namespace gamedefaults;

// Packs a saved run into a flat run of bytes and reads it back, with each integer stored as four
// little-endian bytes. The order is header, run state, monster count, monsters, tower count,
// towers, so the place of the tower count depends on the number of monsters. Encoding and decoding
// mirror each other field by field and share runSnapshotSize, so a change to one side needs the
// same change on the other. Decoding settles the lengths first, then the header and run state,
// then the records, and fills the caller's snapshot only when all of it has passed.
int32_t readLE32(const uint8_t* p) {
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

// Going through the unsigned type gives negative values a defined byte pattern: -1 becomes four
// bytes of 255, and 258 becomes 2, 1, 0, 0. Single-byte writes also work at unaligned offsets and
// on any host byte order.
void writeLE32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

namespace {

void writeRun(uint8_t* p, const PassStage_s& r) {
    // This order is the stored format and must match the pointer list in readRun. The stocks run
    // from kind 3 down to kind 1.
    const int32_t ints[10] = {r.waveIndex,     r.lives,         r.runCoins,   r.relives,    r.thresholds[0],
                              r.thresholds[1], r.thresholds[2], r.stockKind3, r.stockKind2, r.stockKind1};
    for (int i = 0; i < 10; ++i) writeLE32(p + 4 * i, ints[i]);
    // The ten integers fill bytes 0 to 39, so the bonus flags start at 40, one byte each.
    for (int i = 0; i < kBonusCells; ++i) p[40 + i] = r.bonusTaken[i];
}

void readRun(const uint8_t* p, PassStage_s& r) {
    // Pointers in the order writeRun uses let one loop fill the fields. The values are taken as
    // stored; checkHead and checkRun judge the numbers afterwards.
    int32_t* ints[10] = {&r.waveIndex,     &r.lives,         &r.runCoins,   &r.relives,    &r.thresholds[0],
                         &r.thresholds[1], &r.thresholds[2], &r.stockKind3, &r.stockKind2, &r.stockKind1};
    for (int i = 0; i < 10; ++i) *ints[i] = readLE32(p + 4 * i);
    for (int i = 0; i < kBonusCells; ++i) r.bonusTaken[i] = p[40 + i];
}

}  // namespace

// The fixed part has to cover both counts as well as the header and run state, because an empty
// run still stores two zeros for them.
size_t runSnapshotSize(size_t monsters, size_t towers) {
    return snapshot::kFixedSize + snapshot::kMonsterSize * monsters + snapshot::kTowerSize * towers;
}

std::vector<uint8_t> encodeRunSnapshot(const RunSnapshot& s) {
    // Sized once for the whole snapshot and zero-filled, so any byte that no field covers is
    // written as 0. The writes below rely on this size and do no bounds checks of their own.
    std::vector<uint8_t> out(runSnapshotSize(s.monsters.size(), s.towers.size()), 0);
    uint8_t* p = out.data();
    const int32_t head[5] = {s.mapId, s.countdown, s.spawned, s.startCell, s.endCell};
    for (int i = 0; i < 5; ++i) writeLE32(p + 4 * i, head[i]);
    writeRun(p + snapshot::kRunOffset, s.run);
    writeLE32(p + snapshot::kMonsterCountOffset, static_cast<int32_t>(s.monsters.size()));
    // From here `p` walks through the records, so the tower count lands right behind the last
    // monster, or at this offset when there are none.
    p += snapshot::kMonstersOffset;
    for (const SnapshotMonster& m : s.monsters) {
        const int32_t v[4] = {m.hp, m.type, m.x, m.y};
        for (int i = 0; i < 4; ++i) writeLE32(p + 4 * i, v[i]);
        p += snapshot::kMonsterSize;
    }
    writeLE32(p, static_cast<int32_t>(s.towers.size()));
    p += 4;
    for (const SnapshotTower& t : s.towers) {
        const int32_t v[3] = {t.kind, t.level, t.cell};
        for (int i = 0; i < 3; ++i) writeLE32(p + 4 * i, v[i]);
        p += snapshot::kTowerSize;
    }
    return out;
}

// Reads the id without decoding the rest, so four bytes are enough. The id is not checked against
// the known maps, and `mapId` is left alone on false.
bool peekSnapshotMapId(const uint8_t* data, size_t size, int32_t& mapId) {
    if (!data || size < 4) return false;
    mapId = readLE32(data);
    return true;
}

namespace {

bool fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

// Both ends are included.
bool inRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// Two separate ranges, levels and daily maps. With 7 daily maps the last accepted id is
// kDailyMapBase + 6; with 0 the upper end falls below the lower and no daily id passes.
bool validMapId(int32_t id, int dailyMapCount) {
    return inRange(id, 1, kMaxLevels) || inRange(id, kDailyMapBase, kDailyMapBase + dailyMapCount - 1);
}

// The run state's numbers, within what a run can reach: the rules count on from them.
bool checkRun(const PassStage_s& r, std::string* why) {
    // Unlike a map file, which must grant at least 1 life, a saved run may stand at 0.
    if (!inRange(r.lives, 0, kMaxLives)) return fail(why, "lives out of range");
    if (!inRange(r.runCoins, 0, kMaxRunCoins)) return fail(why, "run coins out of range");
    if (!inRange(r.relives, 0, kMaxRelives)) return fail(why, "relives out of range");
    for (int32_t t : r.thresholds) {
        if (!inRange(t, 0, kMaxLives)) return fail(why, "star threshold out of range");
    }
    // As in a map file, -1 stands for a kind without a limit.
    for (int32_t stock : {r.stockKind1, r.stockKind2, r.stockKind3}) {
        if (!inRange(stock, -1, kMaxStock)) return fail(why, "stock out of range");
    }
    return true;
}

// The header and run state: ids and cells index grids; the wave number indexes the waves
// (monsters sent need a wave begun). A countdown of 0 before the first wave is the first
// break skipped in the frame the run was saved: the next frame begins the first wave.
bool checkHead(const RunSnapshot& s, int dailyMapCount, std::string* why) {
    if (!validMapId(s.mapId, dailyMapCount)) return fail(why, "unknown map id");
    // Must hold before readTowers, which uses both cells as array indices.
    if (!inRange(s.startCell, 0, kCells - 1) || !inRange(s.endCell, 0, kCells - 1) ||
        s.startCell == s.endCell) {
        return fail(why, "start or end cell out of range");
    }
    // With the countdown and wave both at 0, 0 monsters sent passes and 3 fails; 3 sent with wave
    // 1 begun passes.
    if (!inRange(s.spawned, 0, kMaxSpawned) || !inRange(s.run.waveIndex, 0, kMaxWaveIndex) ||
        !inRange(s.countdown, 0, kMaxBreakSeconds) ||
        (s.countdown < 1 && s.run.waveIndex < 1 && s.spawned > 0)) {
        return fail(why, "wave out of range");
    }
    return checkRun(s.run, why);
}

// Takes the read position by reference and leaves it behind the last monster, where the tower
// count stands. The caller must have checked the count against the length. A failure leaves `out`
// partly filled, which is why decoding works on a local snapshot.
bool readMonsters(const uint8_t*& p, int32_t count, RunSnapshot& out, std::string* why) {
    out.monsters.resize(static_cast<size_t>(count));
    for (SnapshotMonster& m : out.monsters) {
        m = SnapshotMonster{readLE32(p), readLE32(p + 4), readLE32(p + 8), readLE32(p + 12)};
        if (!inRange(m.type, 0, kMonsterTypes - 1)) return fail(why, "monster type out of range");
        p += snapshot::kMonsterSize;
    }
    return true;
}

bool readTowers(const uint8_t* p, int32_t count, RunSnapshot& out, std::string* why) {
    out.towers.resize(static_cast<size_t>(count));
    bool taken[kCells] = {};
    // Marking the start and end as taken beforehand lets the one test below refuse both a doubled
    // cell and a tower on either of them.
    taken[out.startCell] = taken[out.endCell] = true;
    for (SnapshotTower& t : out.towers) {
        t = SnapshotTower{readLE32(p), readLE32(p + 4), readLE32(p + 8)};
        if (!inRange(t.kind, 1, kTowerKinds)) return fail(why, "tower kind out of range");
        if (!inRange(t.level, 1, kTowerLevels)) return fail(why, "tower level out of range");
        // Has to come before the lookup in `taken`, which this cell number indexes.
        if (!inRange(t.cell, 0, kCells - 1)) return fail(why, "tower cell out of range");
        if (taken[t.cell]) return fail(why, "two towers on one cell, or one on the start or end");
        taken[t.cell] = true;
        p += snapshot::kTowerSize;
    }
    return true;
}

}  // namespace

bool decodeRunSnapshot(const uint8_t* data, size_t size, int dailyMapCount, RunSnapshot& out,
                       std::string* why) {
    // Once this holds, the header, run state and monster count can be read without further length
    // checks.
    if (!data || size < snapshot::kFixedSize) return fail(why, "shorter than its fixed part");
    const int32_t monsters = readLE32(data + snapshot::kMonsterCountOffset);
    // Bounding the count before it is multiplied and used as an offset keeps a negative or huge
    // number from turning into a wild position or allocation.
    if (!inRange(monsters, 0, kMaxSnapshotMonsters)) return fail(why, "monster count out of range");
    const size_t towerCountAt =
        snapshot::kMonstersOffset + snapshot::kMonsterSize * static_cast<size_t>(monsters);
    // The tower count moves with the monsters, so its four bytes need a check of their own before
    // they are read.
    if (size < towerCountAt + 4) return fail(why, "shorter than its monster count");
    const int32_t towers = readLE32(data + towerCountAt);
    if (!inRange(towers, 0, kCells)) return fail(why, "tower count out of range");
    // An exact match, so surplus bytes at the end are refused as well as missing ones. After this
    // the record readers can step through the data without testing the length.
    if (size != runSnapshotSize(static_cast<size_t>(monsters), static_cast<size_t>(towers))) {
        return fail(why, "length does not match its counts");
    }
    RunSnapshot s;
    s.mapId = readLE32(data);
    s.countdown = readLE32(data + 4);
    s.spawned = readLE32(data + 8);
    s.startCell = readLE32(data + 12);
    s.endCell = readLE32(data + 16);
    readRun(data + snapshot::kRunOffset, s.run);
    if (!checkHead(s, dailyMapCount, why)) return false;
    const uint8_t* p = data + snapshot::kMonstersOffset;
    if (!readMonsters(p, monsters, s, why)) return false;
    // readMonsters left `p` at the tower count, which was read above, so the records start four
    // bytes on.
    if (!readTowers(p + 4, towers, s, why)) return false;
    out = std::move(s);
    return true;
}
