#pragma once
// Breaks, waves and the end of a run: the spawner as one step over a small clock, the break a
// relive lengthens and its return, skipping a break for coins, the snapshot's side of the
// clock, and the win and lose tests. Plain functions: the stage keeps the clock in its own
// members and draws what the step answers (arrow, break label, banner); the data set's
// balance model runs the same step.
//
// Index: the records, the spawner's step, relive and skip, snapshot, the end of a run.

#include <vector>

#include "game/rules/GameTypes.h"

// The spawner's state (the stage's members of the same names).
struct WaveClock {
    float spawnCountdown = 0;   // seconds to the next monster of a running wave
    float breakCountdown = 0;   // seconds to the next wave, during a break
    int breakSeconds = 0;       // the map's break
    int extraBreakSeconds = 0;  // a relive's, added to the next break only
    int spawned = 0;            // monsters sent of the current wave
    bool running = false;       // a wave is being sent (else a break)
    bool started = false;       // the first tower stands: nothing runs before
};

// Where the run stands, from its run state and data.
struct WaveProgress {
    int waveIndex = 0;     // waves begun; the current record is WaveOf(index)
    int waveCount = 0;     // records of the map
    bool levelMap = true;  // a level ends after its last wave; a daily map repeats its last
};

// The record of wave `number` (from 1): the last one at or beyond their count, null for none.
const WaveConfig* WaveOf(const std::vector<WaveConfig>& waves, int number);

// --- the spawner --------------------------------------------------------------------------
struct SpawnerAnswer {
    int breakLabel = -1;       // a break ticked: the seconds its label shows now (else -1)
    bool waveBegins = false;   // the progress's wave index moved on; arrow shown, label hidden
    bool spawn = false;        // one monster of the current wave comes at the start cell
    bool waveEnds = false;     // that monster was the wave's last: the break begins
    bool lastWaveTip = false;  // the wave before a level's last one has ended
};
// One frame of `dt` seconds. Nothing before the start nor, on a level, after its last wave.
// A break counts down and, run out, begins a wave (the progress's wave index moves on, by
// NextWaveIndex) whose first monster comes the next frame; a wave sends its count one spawn
// interval apart (the rest of a frame dropped), and its last monster begins the next break:
// the map's break plus a relive's extra seconds, which then return to 0.
SpawnerAnswer StepSpawner(WaveClock& clock, float dt, WaveProgress& progress,
                          const std::vector<WaveConfig>& waves);
// The wave index once a wave begins: one more, held at the largest int (an endless daily
// run never wraps).
int NextWaveIndex(int index);
// The whole seconds a break label shows: ceil(countdown), never below 0.
int BreakLabelSeconds(float countdown);

// --- relive and skip ----------------------------------------------------------------------
constexpr int kReliveBreakSeconds = 30;
// A relive during a wave lengthens the break after it; during a break, this one at once.
void ReliveBreak(WaveClock& clock);
// Ends a break now for its whole seconds left: the run coins it pays (tenths of a coin).
int SkipBreak(WaveClock& clock);

// --- the snapshot -------------------------------------------------------------------------
// The countdown a snapshot keeps: whole seconds, rounded up.
int SavedCountdown(const WaveClock& clock);
// Back from a snapshot: a countdown below 1 was a running wave while it had monsters left to
// send (`current`, the record of the restored wave index, null before the first wave);
// otherwise a break. The run has started.
void RestoreClock(WaveClock& clock, int countdown, int spawned, const WaveConfig* current);

// --- the end of a run ---------------------------------------------------------------------
// Lost when no life is left.
bool RunLost(int lives);
// A run over is won with a life left and at least the lives of its first star: the result
// the player is shown and the run's log line both say so.
bool RunWon(int lives, int firstStarLives);
// The lives left after a monster reaches the end: one fewer while any is left.
int LivesAfterArrival(int lives);
// A level is won (or lost on stars) once every wave is sent and no monster is left listed.
bool LevelCleared(const WaveClock& clock, const WaveProgress& progress, int monstersListed);
