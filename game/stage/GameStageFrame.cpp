// GameStage: the per-frame step, breaks and waves, arrivals at the end cell, the end of a
// run, the blinking path marks, a relive and the restore from a snapshot.

#include <algorithm>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "game/stage/Bullet.h"
#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/stage/Monster.h"
#include "game/stage/PlayEffects.h"
#include "game/rules/PlayFrame.h"
#include "game/display/SoundManager.h"
#include "game/stage/Tower.h"
#include "game/rules/Walking.h"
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
}  // namespace

const WaveConfig* GameStage::GetWave(int number) const {
    return WaveOf(m_waves, number);
}

const WaveConfig* GameStage::GetCurrentWave() const {
    return GetWave(GameData::GetInstance()->GetRunState().waveIndex);
}

void GameStage::DropFinishedBullets() {
    // The test also takes nodes off the stage. That works because remove_if asks exactly once for
    // each bullet.
    m_bullets.erase(std::remove_if(m_bullets.begin(), m_bullets.end(),
                                   [](Bullet* b) {
                                       if (!b->IsDone()) return false;
                                       // The trail is taken off separately from the bullet, and
                                       // first, while the bullet can still be asked for it.
                                       if (b->GetTrail()) b->GetTrail()->removeFromParent();
                                       b->removeFromParent();
                                       return true;
                                   }),
                    m_bullets.end());
}

// Bullets and towers point straight at their monsters, so this has to come before DropDoneMonsters
// takes the done ones off the stage. Afterwards the IsDone question here might reach a monster
// that is gone.
void GameStage::ForgetDoneTargets() {
    for (Bullet* b : m_bullets) {
        if (b->GetTarget() && b->GetTarget()->IsDone()) b->ForgetTarget();
    }
    for (const auto& entry : m_towers) {
        if (entry.second->GetTarget() && entry.second->GetTarget()->IsDone()) entry.second->ForgetTarget();
    }
}

void GameStage::DropDoneMonsters() {
    m_monsters.erase(std::remove_if(m_monsters.begin(), m_monsters.end(),
                                    [](Monster* m) {
                                        if (!m->IsDone()) return false;
                                        // The bars need a removal of their own before the
                                        // monster's node goes.
                                        m->RemoveBars();
                                        m->removeFromParent();
                                        return true;
                                    }),
                     m_monsters.end());
}

int GameStage::LivesLeft() const {
    return GameData::GetInstance()->GetRunState().lives;
}

void GameStage::MoveMonsters(float dt) {
    for (Monster* m : m_monsters) m->Move(dt);
}

void GameStage::MoveBullets(float dt) {
    for (Bullet* b : m_bullets) b->Move(dt);
}

void GameStage::SortMonsters() {
    // All distances are brought up to date before the sort, so that it compares values of the same
    // moment.
    for (Monster* m : m_monsters) m->UpdateRemaining();
    SortByRemainingWay(m_monsters, [](const Monster* m) { return m->GetRemaining(); });
}

void GameStage::UpdateTowers(float dt) {
    // Towers may fire: FireBullet appends to the bullet list, which is not walked here.
    for (const auto& entry : m_towers) entry.second->Update(dt);
}

void GameStage::UpdateStage(float dt) {
    GE_ASSERT(m_built, "UpdateStage on a stage without its map");
    if (!m_built) return;
    // A false answer ends the frame at once: no blinking, no win check and no long press after a
    // run is over.
    if (!StepPlayFrame(*this, dt)) {
        if (m_playScreen) m_playScreen->DoGameOver();
        return;
    }
    BlinkPathTags(dt);
    CheckWin();
    UpdateLongPress(dt);
}

void GameStage::UpdateLongPress(float dt) {
    // A cell of -1 means that no press is being timed. OnTouchBegan sets the cell and zeroes the
    // timer; lifting the finger or leaving the cell clears it.
    if (m_longPressCell < 0) return;
    m_longPressTimer += dt;
    if (m_longPressTimer <= kLongPressSeconds) return;
    const int cell = m_longPressCell;
    // Cleared before the panel opens, so one long press opens it once however long the finger
    // stays down.
    m_longPressCell = -1;
    // The tower is looked up again because it may have gone while the finger was held.
    if (Tower* tower = GetTowerAt(cell)) OnTouchedTower(tower);
}

// The wave rules work on a plain copy of the timing fields. Whoever changes the copy must hand it
// back through SetClock, or the step is lost; a new field has to be added in both methods.
WaveClock GameStage::Clock() const {
    WaveClock c;
    c.spawnCountdown = m_spawnCountdown;
    c.breakCountdown = m_breakCountdown;
    c.breakSeconds = m_breakSeconds;
    c.extraBreakSeconds = m_extraBreakSeconds;
    c.spawned = m_spawnedInWave;
    c.running = m_waveRunning;
    c.started = m_started;
    return c;
}

void GameStage::SetClock(const WaveClock& c) {
    m_spawnCountdown = c.spawnCountdown;
    m_breakCountdown = c.breakCountdown;
    m_breakSeconds = c.breakSeconds;
    m_extraBreakSeconds = c.extraBreakSeconds;
    m_spawnedInWave = c.spawned;
    m_waveRunning = c.running;
    m_started = c.started;
}

WaveProgress GameStage::Progress() const {
    GameData* data = GameData::GetInstance();
    // The wave index is a copy as well. UpdateSpawner writes it back through SetWaveIndex when a
    // wave begins.
    return {data->GetRunState().waveIndex, data->GetWaveCount(), IsLevelMap()};
}

void GameStage::UpdateSpawner(float dt) {
    WaveClock clock = Clock();
    WaveProgress progress = Progress();
    const SpawnerAnswer answer = StepSpawner(clock, dt, progress, m_waves);
    // Stored before anything below acts on the answer, so SpawnMonster and the guide it calls meet
    // the new clock.
    SetClock(clock);
    // A negative number means that the text stays as it is.
    if (answer.breakLabel >= 0) m_breakLabel->setString(std::to_string(answer.breakLabel));
    if (answer.waveBegins) {
        // Arrow and countdown share the start cell, so they swap: the arrow during a wave, the
        // number during a break.
        m_arrow->setVisible(true);
        m_breakLabel->setVisible(false);
        // This must precede SpawnMonster below, which reads the index back from the run state to
        // choose the wave and set up the monster.
        GameData::GetInstance()->SetWaveIndex(progress.waveIndex);
    }
    if (answer.waveEnds) {
        m_arrow->setVisible(false);
        m_breakLabel->setVisible(true);
        if (answer.lastWaveTip && m_hud) m_hud->ShowLastWaveTip();
    }
    if (answer.spawn) SpawnMonster();
}

void GameStage::SpawnMonster() {
    const WaveConfig* wave = GetCurrentWave();
    Monster* monster = Monster::create();
    monster->Init(wave->monsterType, GameData::GetInstance()->GetRunState().waveIndex, this);
    m_monsters.push_back(monster);
    PathList corners;
    m_pathFinder->FindPath(m_startColumn, m_startRow, m_endColumn, m_endRow, corners);
    monster->StartWalk(GetStartCell(), GetEndCell(), corners);
    addChildWithZOrder(monster, 0);
    // The second corner tells the first direction: in the start's own row the arrow keeps 0
    // degrees, otherwise it turns to 90. With start row 4, a corner in row 4 gives 0 and one in
    // row 7 gives 90. With fewer than two corners it stays as it was.
    if (corners.size() >= 2)
        m_arrow->setRotation(static_cast<int>(corners[1].y) == m_startRow ? 0.0f : 90.0f);
    if (m_guide) m_guide->OnWaveStart();
}

void GameStage::BlinkPathTags(float dt) {
    m_blinkCountdown -= dt;
    if (m_blinkCountdown > 0 || m_pathMarks.empty()) return;
    // Set anew rather than added to, so a long frame lights one mark and not several at once.
    m_blinkCountdown = kBlinkStep;
    int index = m_blinkIndex;
    // Spare pooled marks are hidden and sit at the end of the list, so the first hidden one means
    // the way is finished and the light returns to the start.
    if (index >= static_cast<int>(m_pathMarks.size()) || !m_pathMarks[index]->isVisible()) index = 0;
    m_blinkIndex = index + 1;
    Sprite* mark = m_pathMarks[index];
    mark->stopAllActions();
    // The fade grows with the way: 20 marks fade for 2 seconds each, while a round takes at least
    // 20 * 0.15 = 3 seconds. Each mark is therefore dark again before its next turn.
    mark->runAction(Sequence::create(
        FadeIn::create(0), FadeOut::create(static_cast<float>(m_shownPath.size()) * 0.1f), nullptr));
}

void GameStage::CheckWin() {
    if (!m_built || !LevelCleared(Clock(), Progress(), static_cast<int>(m_monsters.size()))) return;
    // A cleared level and a lost run leave through the same call.
    if (m_playScreen) m_playScreen->DoGameOver();
}

void GameStage::OnMonsterArrived() {
    GameData* data = GameData::GetInstance();
    // Monsters arriving together after the last life: the run is already lost, once.
    if (m_lifeLost) return;
    data->LoseLife();
    const int lives = data->GetRunState().lives;
    // At zero the text is emptied rather than showing a 0.
    m_livesLabel->setString(lives >= 1 ? std::to_string(lives) : std::string());
    if (lives >= 1) {
        SoundManager::GetInstance()->PlayEffect(effect::LifeLost);
        // The steps are relative and add up to zero, so the mark ends where it began after 8 *
        // 0.04 = 0.32 seconds.
        auto shake = [](float dx) { return MoveBy::create(0.04f, Vec2(dx, 0)); };
        m_endMark->runAction(Sequence::create(shake(10), shake(-10), shake(10), shake(-10), shake(10),
                                              shake(-10), shake(5), shake(-5), nullptr));
        return;
    }
    m_lifeLost = true;
    SoundManager::GetInstance()->PlayEffect(effect::RunLost);
    m_endMark->setVisible(false);
    // Children are paused before the burst is added, so the burst alone keeps playing over the
    // frozen stage.
    for (Node* child : getChildren()) child->pause();
    if (zuParticleSplinter* burst = zuParticleSplinter::create(m_endMark->getSpriteFrame(), 5, 5)) {
        burst->setPosition(m_endMark->getPosition());
        addChild(burst);
    }
}

void GameStage::Relive() {
    // Undoes the freeze from OnMonsterArrived. Clearing m_lifeLost further down matters just as
    // much: while it is set, arrivals cost nothing.
    for (Node* child : getChildren()) child->resume();
    for (Monster* m : m_monsters) m->Kill();
    m_lifeLost = false;
    m_endMark->setVisible(true);
    // The number comes from the run state, so the new lives must be granted before this call.
    m_livesLabel->setString(std::to_string(GameData::GetInstance()->GetRunState().lives));
    WaveClock clock = Clock();
    ReliveBreak(clock);
    SetClock(clock);
}

// Moves the marks and the four coordinates only. It runs no search, so monsters' paths and path
// marks need their own update if the cells really change.
void GameStage::SetStartEnd(int startCell, int endCell) {
    // If kColumns were 10, cell 23 would be column 3 in row 2.
    m_startColumn = startCell % kColumns, m_startRow = startCell / kColumns;
    m_endColumn = endCell % kColumns, m_endRow = endCell / kColumns;
    const Vec2 start(CellCentre(m_startColumn), CellCentre(m_startRow));
    const Vec2 end(CellCentre(m_endColumn), CellCentre(m_endRow));
    m_startMark->setPosition(start);
    m_breakLabel->setPosition(start);
    m_arrow->setPosition(start);
    m_endMark->setPosition(end);
    m_livesLabel->setPosition(end);
}

void GameStage::RestoreBreak(int countdown, int spawned, int startCell, int endCell) {
    GameData* data = GameData::GetInstance();
    WaveClock clock = Clock();
    // An index below 1 means that no wave has begun, so there is none to hand over. The run state
    // has to be restored before this call for the same reason.
    RestoreClock(clock, countdown, spawned, data->GetRunState().waveIndex >= 1 ? GetCurrentWave() : nullptr);
    SetClock(clock);
    if (m_waveRunning) {
        m_breakLabel->setVisible(false);
        m_arrow->setVisible(true);
    }
    SetStartEnd(startCell, endCell);
    // Bonuses taken before the snapshot lose their tags here. erase returns the next entry, so the
    // iterator moves on by hand only when nothing was removed.
    for (auto it = m_bonusTagMarks.begin(); it != m_bonusTagMarks.end();) {
        if (data->IsCellBonusTaken(it->first)) {
            it->second->removeFromParent();
            it = m_bonusTagMarks.erase(it);
        } else {
            ++it;
        }
    }
}

void GameStage::RestoreMonster(int hp, int type, int x, int y) {
    Monster* monster = Monster::create();
    // Init uses the wave index from the run state, so that must be restored first.
    monster->Init(type, GameData::GetInstance()->GetRunState().waveIndex, this);
    // Comes after Init so that the saved value is the one that stands.
    monster->SetHp(hp);
    // Unlike SpawnMonster, this gives the monster no path. RepathMonsters can supply one from the
    // cell where it stands.
    monster->setPosition(RestoredPosition(x, y, GetEndCell()));
    addChildWithZOrder(monster, 0);
    m_monsters.push_back(monster);
}
