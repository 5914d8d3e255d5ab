#pragma once
// The records of the game's data files and the run state of the run in progress.

#include <cstdint>
#include <vector>

#include "game/rules/GameDefaults.h"

// One row of "tower.csv"; key type * 100 + level.
struct TowerConfig {
    int32_t type = 0;
    int32_t spare = 0;
    int32_t level = 0;
    int32_t attack = 0;
    float shotInterval = 0.0f;  // seconds
    int32_t range = 0;          // points, tower centre to monster edge
    float effectFactor = 0.0f;  // kind 3: splash share; others: slow handed to the monster
    int32_t bulletSpeed = 0;    // points per second
    int32_t splashRadius = 0;   // points, kind 3 only
};

// One row of "upgrade.csv"; key kind * 1000 + step. Bonuses are fractions.
struct UpgradeConfig {
    float attackBonus = 0.0f;
    float rangeBonus = 0.0f;
    int32_t price = 0;
};

// One row of "wave%d.csv".
struct WaveConfig {
    int32_t maxHp = 0;
    int32_t speed = 0;           // points per second
    int32_t size = 100;          // percent
    int32_t coins = 0;           // run coins per kill (tenths of a coin)
    int32_t count = 0;           // monsters in the wave
    float spawnInterval = 0.0f;  // seconds
    int32_t monsterType = 0;     // 0..8
};

// The run in progress: 140 bytes without padding, copied whole into the run snapshot.
struct PassStage_s {
    int32_t waveIndex = 0;
    int32_t lives = gamedefaults::kStartLives;
    int32_t runCoins = 0;
    int32_t relives = 0;
    int32_t thresholds[3] = {0, 0, 0};  // lives for one, two, three stars
    int32_t stockKind3 = -1;            // -1: unlimited
    int32_t stockKind2 = -1;
    int32_t stockKind1 = -1;
    uint8_t bonusTaken[gamedefaults::kBonusCells] = {};  // 0 not taken, 2 taken
};
static_assert(sizeof(PassStage_s) == 140, "the run state is stored byte for byte");

// The contents of one "map%d.csv".
struct MapData {
    std::vector<int> cellCodes;  // one per cell, index = column + row * 9
    std::vector<int> presetTowers;
    std::vector<int> bonusTags;
    std::vector<int> bonusRewards;
    int breakSeconds = 0;
    int lives = 0;
    int thresholds[3] = {0, 0, 0};
    int startCell = 0;
    int endCell = 1;
    int stockKind3 = -1;
    int stockKind2 = -1;
    int stockKind1 = -1;
};
