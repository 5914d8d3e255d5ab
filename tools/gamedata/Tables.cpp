// Tower, upgrade and wave tables of the data set.
//
// Towers: a level multiplies the damage by 2.7, a little less than the three towers a
// merge consumes, and adds reach. Green (2) shoots fast at one monster, blue (1) slows,
// red (3) is slow but splashes. Upgrades add up to 60% attack and 20% range in 20 steps.
// Waves: hit points grow with the level and with each wave; monster types differ in speed,
// toughness and size.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/data/DataUtils.h"
#include "tools/gamedata/DataSet.h"

namespace dataset {

namespace {

struct KindDesign {
    int kind;
    double attack;
    double interval, intervalStep;
    int range;
    double effect, effectStep;
    int bulletSpeed;
    int splash, splashStep;
};

const KindDesign kKinds[] = {
    {1, 7, 0.6, 0.01, 140, 0.25, 0.04, 500, 0, 0},
    {2, 10, 0.5, 0.02, 130, 0.0, 0.0, 620, 0, 0},
    {3, 18, 1.3, 0.03, 125, 0.5, 0.03, 450, 70, 6},
};

std::string fixed2(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

std::string towerCsv() {
    std::string out = "type,spare,level,attack,interval,range,effect,speed,splash\n";
    for (const KindDesign& k : kKinds) {
        for (int level = 1; level <= 9; ++level) {
            const int n = level - 1;
            const long attack = std::lround(k.attack * std::pow(2.7, n));
            out += std::to_string(k.kind) + ",0," + std::to_string(level) + "," + std::to_string(attack) +
                   "," + fixed2(k.interval - k.intervalStep * n) + "," + std::to_string(k.range + 8 * n) +
                   "," + fixed2(k.effect + k.effectStep * n) + "," + std::to_string(k.bulletSpeed + 20 * n) +
                   "," + std::to_string(k.splash ? k.splash + k.splashStep * n : 0) + "\n";
        }
    }
    return out;
}

std::string upgradeCsv() {
    const double priceScale[] = {1.1, 1.0, 1.2};  // kinds 1, 2, 3
    std::string out = "kind,step,attack,range,price\n";
    for (int kind = 1; kind <= 3; ++kind) {
        for (int step = 1; step <= 20; ++step) {
            const long price = std::lround(60 * priceScale[kind - 1] * std::pow(1.2, step - 1) / 10.0) * 10;
            out += std::to_string(kind) + "," + std::to_string(step) + "," + std::to_string(3 * step) + "," +
                   std::to_string(step) + "," + std::to_string(price) + "\n";
        }
    }
    return out;
}

TowerTable towerTable() {
    TowerTable t;
    parseTowerTable(splitCsv(towerCsv(), ','), t);
    return t;
}

UpgradeTable upgradeTable() {
    UpgradeTable t;
    parseUpgradeTable(splitCsv(upgradeCsv(), ','), t);
    return t;
}

namespace {

struct MonsterKind {
    double speed, hp;
    int size;
    double count;
};

// Types 0..8 by their sprites "m0_<type>.png".
const MonsterKind kMonsters[9] = {
    {1.0, 1.0, 90, 1.0}, {1.5, 0.6, 70, 1.0},  {0.7, 2.0, 115, 0.7},
    {1.0, 1.1, 95, 1.0}, {1.3, 0.4, 55, 2.0},  {0.8, 1.6, 105, 0.8},
    {1.8, 0.5, 65, 1.0}, {0.6, 2.6, 125, 0.6}, {0.55, 9.0, 150, 0.15},
};

// The type of wave w: a level cycles through the kinds it has met; the last wave of a level
// from 5 on brings a boss.
int monsterTypeFor(int id, int w, int waves) {
    if (id >= 5 && id < 10000 && w == waves - 1) return 8;
    const int known = std::min(8, 2 + id / 3);
    return (w + id) % known;
}

WaveConfig makeWave(int type, double hp, int count, int coins) {
    const MonsterKind& m = kMonsters[type];
    WaveConfig w;
    w.monsterType = type;
    w.maxHp = static_cast<int>(std::lround(hp * m.hp));
    w.speed = static_cast<int>(std::lround(50 * m.speed));
    w.size = m.size;
    w.count = std::max(1, static_cast<int>(std::lround(count * m.count)));
    w.coins = coins;
    w.spawnInterval = static_cast<float>(std::lround(1000.0 / m.speed)) * 0.001f;
    return w;
}

}  // namespace

std::vector<WaveConfig> wavesFor(int id) {
    std::vector<WaveConfig> waves;
    const bool daily = id >= 10000;
    const int level = daily ? 12 + (id - 10000) : id;
    const int count = daily ? kDailyWaves : std::min(4 + id / 3, 14) - (id <= 2 ? 1 : 0);
    const double base = 45 * std::pow(1.13, level - 1);
    for (int w = 0; w < count; ++w) {
        const double growth = daily ? std::pow(1.16, w) : 1 + 0.22 * w;
        const int type = monsterTypeFor(id, w, count);
        waves.push_back(makeWave(type, base * growth, 6 + w / 2 + level / 6, 8 + level / 2));
    }
    return waves;
}

std::string wavesCsv(const std::vector<WaveConfig>& waves) {
    std::string out = "wave,hp,speed,size,coins,count,interval_ms,type\n";
    int n = 1;
    for (const WaveConfig& w : waves) {
        out += std::to_string(n++) + "," + std::to_string(w.maxHp) + "," + std::to_string(w.speed) + "," +
               std::to_string(w.size) + "," + std::to_string(w.coins) + "," + std::to_string(w.count) + "," +
               std::to_string(std::lround(w.spawnInterval * 1000)) + "," + std::to_string(w.monsterType) +
               "\n";
    }
    return out;
}

}  // namespace dataset
