// GameStage: the per-frame step, breaks and waves, arrivals at the end cell, the end of a
// run, the blinking path marks, a relive and the restore from a snapshot.

#include <algorithm>
#include <cmath>

#include "core/base/Log.h"
#include "game/play/Bullet.h"
#include "game/play/GameData.h"
#include "game/play/GameStage.h"
#include "game/play/Monster.h"
#include "game/play/PlayEffects.h"
#include "game/play/SoundManager.h"
#include "game/play/Tower.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "scene/streak/MotionStreak.h"
#include "text/Label.h"

using namespace ge2d;

namespace {
// Seconds between lighting one path mark and the next.
constexpr float kBlinkStep = 0.15f;
// Seconds of break that a relive adds.
constexpr int kReliveBreak = 30;
// A countdown this close to zero has run out: a whole number of 1/60 s steps subtracted in
// float lands a hair above zero, and must not add a frame to every interval.
constexpr float kTimeEpsilon = 1e-4f;
}  // namespace

// Numbers count from 1 and are clamped: with 10 waves, 0 gives the first and 12 gives the tenth.
// Null comes back just when no waves are loaded. The pointer leads into m_waves, so it is valid
// only until that vector changes.
const WaveConfig* GameStage::GetWave(int number) const {
    if (m_waves.empty()) return nullptr;
    const int i = std::min(std::max(number, 1), static_cast<int>(m_waves.size())) - 1;
    return &m_waves[i];
}

const WaveConfig* GameStage::GetCurrentWave() const {
    return GetWave(GameData::GetInstance()->GetRunState().waveIndex);
}

// Removes what finished in the last frame, in an order that matters: done bullets go first, then
// the remaining bullets and the towers forget done monsters, and the monsters themselves go last.
// Removing a node may drop its last reference, so a target pointer kept past that point could
// dangle.
void GameStage::PurgeFinished() {
    m_bullets.erase(std::remove_if(m_bullets.begin(), m_bullets.end(),
                                   [this](Bullet* b) {
                                       if (!b->IsDone()) return false;
                                       // The trail hangs on the stage, so removing the bullet
                                       // would leave it behind.
                                       if (b->GetTrail()) b->GetTrail()->removeFromParent();
                                       b->removeFromParent();
                                       return true;
                                   }),
                    m_bullets.end());
    for (Bullet* b : m_bullets) {
        if (b->GetTarget() && b->GetTarget()->IsDone()) b->ForgetTarget();
    }
    for (const auto& entry : m_towers) {
        if (entry.second->GetTarget() && entry.second->GetTarget()->IsDone()) entry.second->ForgetTarget();
    }
    m_monsters.erase(std::remove_if(m_monsters.begin(), m_monsters.end(),
                                    [](Monster* m) {
                                        if (!m->IsDone()) return false;
                                        // The health bars are children of the stage too and don't
                                        // leave with the monster.
                                        m->RemoveBars();
                                        m->removeFromParent();
                                        return true;
                                    }),
                     m_monsters.end());
}

// One frame of the run. Things that finish during the frame stay in their lists, marked done,
// until the purge at the start of the next one, so the loops below can walk the lists while
// monsters die or arrive.
void GameStage::UpdateStage(float dt) {
    if (!m_built) return;
    PurgeFinished();
    // With no lives left the field stands still: nothing spawns, moves or fires until the lives
    // are raised again.
    if (GameData::GetInstance()->GetRunState().lives < 1) {
        if (m_playScreen) m_playScreen->DoGameOver();
        return;
    }
    UpdateSpawner(dt);
    for (Monster* m : m_monsters) m->Move(dt);
    // Bullets move after the monsters, so they aim at this frame's positions.
    for (Bullet* b : m_bullets) b->Move(dt);
    for (Monster* m : m_monsters) m->UpdateRemaining();
    // Puts the monster nearest the end first, before the towers pick targets. The stable sort
    // keeps monsters at equal distance in their previous order instead of letting them swap places
    // between frames.
    std::stable_sort(m_monsters.begin(), m_monsters.end(), [](const Monster* a, const Monster* b) {
        return a->GetRemaining() < b->GetRemaining();
    });
    // Towers may fire: FireBullet appends to the bullet list, which is not walked here.
    for (const auto& entry : m_towers) entry.second->Update(dt);
    BlinkPathTags(dt);
    CheckWin();
    UpdateLongPress(dt);
}

void GameStage::UpdateLongPress(float dt) {
    // A negative cell means that no press is being timed.
    if (m_longPressCell < 0) return;
    m_longPressTimer += dt;
    if (m_longPressTimer <= kLongPressSeconds) return;
    const int cell = m_longPressCell;
    // Cleared before the tower is told, so one press fires once however long it is held. The tower
    // is looked up at this moment, since the cell may have changed during the press.
    m_longPressCell = -1;
    if (Tower* tower = GetTowerAt(cell)) OnTouchedTower(tower);
}

// Alternates between two states: a break that counts down to the next wave, and a running wave
// that sends a monster each time the spawn countdown runs out. Nothing happens until m_started is
// set.
void GameStage::UpdateSpawner(float dt) {
    if (!m_started) return;
    GameData* data = GameData::GetInstance();
    if (!m_waveRunning) {
        // On a level map no break follows the last wave; other maps go on past the wave count.
        if (IsLevelMap() && data->GetRunState().waveIndex >= data->GetWaveCount()) return;
        m_breakCountdown -= dt;
        // Rounded up and held at 0 or more: 2.3 seconds left shows 3.
        m_breakLabel->setString(std::to_string(std::max(0, static_cast<int>(std::ceil(m_breakCountdown)))));
        if (m_breakCountdown > kTimeEpsilon) return;
        // A wave runs with the countdown at or below zero: the snapshot stores it rounded up
        // and the restore takes a countdown below one for a running wave.
        m_breakCountdown = std::min(m_breakCountdown, 0.0f);
        m_arrow->setVisible(true);
        m_breakLabel->setVisible(false);
        m_waveRunning = true;
        m_spawnedInWave = 0;
        // Zero makes the first monster appear on the next frame, without waiting for a spawn
        // interval.
        m_spawnCountdown = 0;
        data->NextWave();
        return;
    }
    m_spawnCountdown -= dt;
    if (m_spawnCountdown > kTimeEpsilon) return;
    const WaveConfig* wave = GetCurrentWave();
    // Starts again from the full interval, so time past zero isn't carried into the next one.
    m_spawnCountdown = wave->spawnInterval;
    ++m_spawnedInWave;
    // A wave of no monsters (count 0 or less) still ends, after its one spawn.
    if (m_spawnedInWave >= wave->count) EndWave();
    SpawnMonster();
}

// Starts the break as soon as the last monster is sent, while earlier ones may still be walking.
void GameStage::EndWave() {
    GameData* data = GameData::GetInstance();
    m_arrow->setVisible(false);
    m_breakLabel->setVisible(true);
    m_waveRunning = false;
    m_breakCountdown = static_cast<float>(m_breakSeconds);
    // Time saved by a relive during the wave is spent once: a break of 10 with 30 extra lasts 40
    // seconds, the next one 10 again.
    if (m_extraBreakSeconds > 0) {
        m_breakCountdown += static_cast<float>(m_extraBreakSeconds);
        m_extraBreakSeconds = 0;
    }
    // With 10 waves this holds when wave 9 ends, so the tip shows during the break before wave 10.
    if (IsLevelMap() && data->GetRunState().waveIndex == data->GetWaveCount() - 1 && m_hud)
        m_hud->ShowLastWaveTip();
}

void GameStage::SpawnMonster() {
    const WaveConfig* wave = GetCurrentWave();
    Monster* monster = Monster::create();
    monster->Init(wave->monsterType, GameData::GetInstance()->GetRunState().waveIndex, this);
    // The position must be set before SetPath, which compares it with the first corner to decide
    // whether that corner is already behind the monster.
    monster->setPosition(Vec2(GetCellCenterX(m_startColumn), GetCellCenterY(m_startRow)));
    m_monsters.push_back(monster);
    PathList corners;
    m_pathFinder->FindPath(m_startColumn, m_startRow, m_endColumn, m_endRow, corners);
    monster->SetPath(corners);
    addChildWithZOrder(monster, 0);
    // Corners are cells, x the column and y the row. A first leg along the start row turns the
    // arrow to 0, one along the column to 90.
    if (corners.size() >= 2)
        m_arrow->setRotation(static_cast<int>(corners[1].y) == m_startRow ? 0.0f : 90.0f);
    if (m_guide) m_guide->OnWaveStart();
}

void GameStage::BlinkPathTags(float dt) {
    m_blinkCountdown -= dt;
    if (m_blinkCountdown > 0 || m_pathMarks.empty()) return;
    m_blinkCountdown = kBlinkStep;
    int index = m_blinkIndex;
    // Marks beyond the shown path are hidden, so a hidden mark ends the round as the end of the
    // list does. A faded mark still counts as visible, since fading changes its opacity alone.
    if (index >= static_cast<int>(m_pathMarks.size()) || !m_pathMarks[index]->isVisible()) index = 0;
    m_blinkIndex = index + 1;
    Sprite* mark = m_pathMarks[index];
    mark->stopAllActions();
    // The zero-length fade in restores full opacity at once. The fade out takes 0.1 s per entry of
    // the shown path, so 12 entries glow for 1.2 s and a longer path has a longer tail.
    mark->runAction(Sequence::create(
        FadeIn::create(0), FadeOut::create(static_cast<float>(m_shownPath.size()) * 0.1f), nullptr));
}

// The list empties in the purge, so the run counts as ended one frame after the last monster dies
// or arrives.
bool GameStage::ReadyForEnd() const {
    GameData* data = GameData::GetInstance();
    return !m_waveRunning && data->GetRunState().waveIndex >= data->GetWaveCount() && m_monsters.empty();
}

void GameStage::CheckWin() {
    if (!m_built || !IsLevelMap() || !ReadyForEnd()) return;
    if (m_playScreen) m_playScreen->DoGameOver();
}

// Called from Monster::Move while UpdateStage walks the monster list, so nothing here may add to
// or remove from that list.
void GameStage::OnMonsterArrived() {
    GameData* data = GameData::GetInstance();
    // Monsters arriving together after the last life: the run is already lost, once.
    if (m_lifeLost) return;
    data->LoseLife();
    const int lives = data->GetRunState().lives;
    m_livesLabel->setString(lives >= 1 ? std::to_string(lives) : std::string());
    if (lives >= 1) {
        SoundManager::GetInstance()->PlayEffect(effect::LifeLost);
        auto shake = [](float dx) { return MoveBy::create(0.04f, Vec2(dx, 0)); };
        // The offsets add up to zero, which brings the mark back to where it began after eight
        // moves of 0.04 s.
        m_endMark->runAction(Sequence::create(shake(10), shake(-10), shake(10), shake(-10), shake(10),
                                              shake(-10), shake(5), shake(-5), nullptr));
        return;
    }
    m_lifeLost = true;
    SoundManager::GetInstance()->PlayEffect(effect::RunLost);
    m_endMark->setVisible(false);
    // Pausing comes before the burst is added, so the burst plays on while the rest of the stage
    // is frozen.
    for (Node* child : getChildren()) child->pause();
    if (zuParticleSplinter* burst = zuParticleSplinter::create(m_endMark->getSpriteFrame(), 5, 5)) {
        burst->setPosition(m_endMark->getPosition());
        addChild(burst);
    }
}

// Undoes the freeze of a lost run and clears the field. The lives must already be raised when this
// is called: the label shows them, and UpdateStage would stop again below 1.
void GameStage::Relive() {
    for (Node* child : getChildren()) child->resume();
    // Each living monster pays its coins and is marked done; the next purge takes it off the
    // stage.
    for (Monster* m : m_monsters) m->Kill();
    m_lifeLost = false;
    m_endMark->setVisible(true);
    m_livesLabel->setString(std::to_string(GameData::GetInstance()->GetRunState().lives));
    // During a wave the extra time waits for EndWave; during a break it counts at once, so 12
    // seconds left become 42.
    if (m_waveRunning)
        m_extraBreakSeconds = kReliveBreak;
    else
        m_breakCountdown += kReliveBreak;
}

void GameStage::SetStartEnd(int startCell, int endCell) {
    // A cell index is column + row * kColumns. Were kColumns 10, cell 23 would be column 3, row 2.
    m_startColumn = startCell % kColumns, m_startRow = startCell / kColumns;
    m_endColumn = endCell % kColumns, m_endRow = endCell / kColumns;
    const Vec2 start(GetCellCenterX(m_startColumn), GetCellCenterY(m_startRow));
    const Vec2 end(GetCellCenterX(m_endColumn), GetCellCenterY(m_endRow));
    m_startMark->setPosition(start);
    m_breakLabel->setPosition(start);
    m_arrow->setPosition(start);
    m_endMark->setPosition(end);
    m_livesLabel->setPosition(end);
}

// Takes up a saved run. The run state must be loaded first, because the wave index and the taken
// bonuses are read from it, and this must run before RestoreMonster, which needs the end cell set
// here.
void GameStage::RestoreBreak(int countdown, int spawned, int startCell, int endCell) {
    GameData* data = GameData::GetInstance();
    m_breakCountdown = static_cast<float>(countdown);
    m_spawnedInWave = spawned;
    // A countdown below 1 was a running wave, but only while it had monsters left to send;
    // otherwise it is a break that ends at the next frame.
    const WaveConfig* wave = data->GetRunState().waveIndex >= 1 ? GetCurrentWave() : nullptr;
    if (countdown < 1 && wave && spawned < wave->count) {
        m_waveRunning = true;
        m_breakLabel->setVisible(false);
        m_arrow->setVisible(true);
    }
    SetStartEnd(startCell, endCell);
    for (auto it = m_bonusTagMarks.begin(); it != m_bonusTagMarks.end();) {
        if (data->IsCellBonusTaken(it->first)) {
            it->second->removeFromParent();
            // Erasing invalidates the iterator, so the loop goes on from the one that erase
            // returns.
            it = m_bonusTagMarks.erase(it);
        } else {
            ++it;
        }
    }
    m_started = true;
}

// Init comes before SetHp because it fills the hit points and creates the bars SetHp adjusts. The
// monster has just the end cell as its waypoint until SetPath is called.
void GameStage::RestoreMonster(int hp, int type, int x, int y) {
    Monster* monster = Monster::create();
    monster->Init(type, GameData::GetInstance()->GetRunState().waveIndex, this);
    monster->SetHp(hp);
    const int endX = kCellSize * m_endColumn + kCellSize / 2, endY = kCellSize * m_endRow + kCellSize / 2;
    // Saved on the end cell's centre: one point short, so it still walks in and arrives.
    if (x == endX && y == endY) --y;
    monster->setPosition(Vec2(static_cast<float>(x), static_cast<float>(y)));
    addChildWithZOrder(monster, 0);
    m_monsters.push_back(monster);
}
