#include "game/rules/Waves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A countdown this close to zero has run out: a whole number of 1/60 s steps subtracted in
// float lands a hair above zero, and must not add a frame to every interval.
constexpr float kTimeEpsilon = 1e-4f;
}  // namespace

const WaveConfig* WaveOf(const std::vector<WaveConfig>& waves, int number) {
    if (waves.empty()) return nullptr;
    const int i = std::min(std::max(number, 1), static_cast<int>(waves.size())) - 1;
    return &waves[static_cast<size_t>(i)];
}

namespace {

void beginBreak(WaveClock& c, const WaveProgress& progress, SpawnerAnswer& out) {
    c.running = false;
    c.breakCountdown = static_cast<float>(c.breakSeconds);
    if (c.extraBreakSeconds > 0) {
        c.breakCountdown += static_cast<float>(c.extraBreakSeconds);
        c.extraBreakSeconds = 0;
    }
    out.waveEnds = true;
    out.lastWaveTip = progress.levelMap && progress.waveIndex == progress.waveCount - 1;
}

}  // namespace

int NextWaveIndex(int index) {
    return index < std::numeric_limits<int>::max() ? index + 1 : index;
}

SpawnerAnswer StepSpawner(WaveClock& c, float dt, WaveProgress& progress,
                          const std::vector<WaveConfig>& waves) {
    SpawnerAnswer out;
    if (!c.started) return out;
    if (!c.running) {
        if (progress.levelMap && progress.waveIndex >= progress.waveCount) return out;
        c.breakCountdown -= dt;
        out.breakLabel = BreakLabelSeconds(c.breakCountdown);
        if (c.breakCountdown > kTimeEpsilon) return out;
        // A wave runs with the countdown at or below zero: the snapshot stores it rounded up
        // and the restore takes a countdown below one for a running wave.
        c.breakCountdown = std::min(c.breakCountdown, 0.0f);
        c.running = true;
        c.spawned = 0;
        c.spawnCountdown = 0;
        progress.waveIndex = NextWaveIndex(progress.waveIndex);
        out.waveBegins = true;
        return out;
    }
    c.spawnCountdown -= dt;
    if (c.spawnCountdown > kTimeEpsilon) return out;
    const WaveConfig* wave = WaveOf(waves, progress.waveIndex);
    if (!wave) return out;
    c.spawnCountdown = wave->spawnInterval;
    ++c.spawned;
    // A wave of no monsters (count 0 or less) still ends, after its one spawn.
    if (c.spawned >= wave->count) beginBreak(c, progress, out);
    out.spawn = true;
    return out;
}

int BreakLabelSeconds(float countdown) {
    return std::max(0, static_cast<int>(std::ceil(countdown)));
}

void ReliveBreak(WaveClock& c) {
    if (c.running)
        c.extraBreakSeconds = kReliveBreakSeconds;
    else
        c.breakCountdown += kReliveBreakSeconds;
}

int SkipBreak(WaveClock& c) {
    const int coins = static_cast<int>(std::ceil(c.breakCountdown)) * 10;
    c.breakCountdown = 0;
    return coins;
}

int SavedCountdown(const WaveClock& c) {
    return static_cast<int>(std::ceil(c.breakCountdown));
}

void RestoreClock(WaveClock& c, int countdown, int spawned, const WaveConfig* current) {
    c.breakCountdown = static_cast<float>(countdown);
    c.spawned = spawned;
    if (countdown < 1 && current && spawned < current->count) c.running = true;
    c.started = true;
}

bool RunLost(int lives) {
    return lives < 1;
}

bool RunWon(int lives, int firstStarLives) {
    return !RunLost(lives) && lives >= firstStarLives;
}

int LivesAfterArrival(int lives) {
    return lives > 0 ? lives - 1 : lives;
}

bool LevelCleared(const WaveClock& c, const WaveProgress& progress, int monstersListed) {
    return progress.levelMap && !c.running && progress.waveIndex >= progress.waveCount && monstersListed == 0;
}
