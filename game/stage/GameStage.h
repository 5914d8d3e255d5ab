#pragma once
// GameStage: the play field of one run. It holds the 9 x 9 grid of the current map, the
// monsters, towers and bullets, the start and end marks, the path marks, the bonus tags and
// the tower menu below the grid; it turns touches into builds, merges and the long press,
// and its per-frame step runs the waves, the walking, the shooting and the end of the run.
//
// The in-play screen makes one stage per run, places it, builds its map, links it, starts
// the run (StartRun) and calls UpdateStage every frame while the run is not paused. The
// screens above reach the stage through the links of StageLinks.h (every one may stay null).
//
// The rules it plays by are plain functions; the stage calls them and draws their answers:
// Placement.h (where a tower may stand), Walking.h (walking and slows), Combat.h (aiming,
// bullets, blasts), Waves.h (breaks, waves, relive, the end of a run), PlayFrame.h (the
// order of a frame).
//
// Sources: GameStage.cpp (making, the map, tiles, the menu, marks and labels, the snapshot
// side, the state hash), GameStageTouch.cpp (touches, picking a kind, the drag preview, the
// merge group and the tower panel a touch lets go of, skipping a break), GameStageBuild.cpp
// (building and its refusals, re-pathing, path marks, the menu's slide, the guide),
// GameStageFrame.cpp (the per-frame step and its pieces, the spawner, arrivals, the end of a
// run, the path marks' blink, the long press's timer, relive, restore), GameStageMerge.cpp
// (merging, the tower panel, removal, pre-placed towers, bonus cells, stock and level
// labels, firing and the splash ring).

#include <cstdint>
#include <map>
#include <vector>

#include "game/rules/GameTypes.h"
#include "game/rules/Grid.h"
#include "game/rules/PathFinder.h"
#include "game/rules/Placement.h"
#include "game/data/RunSnapshot.h"
#include "game/stage/StageLinks.h"
#include "game/rules/Waves.h"
#include "scene/Node.h"

namespace ge2d {
class Event;
class Label;
class Sprite;
class Touch;
}  // namespace ge2d

class Bullet;
class Monster;
class Tower;

class GameStage : public ge2d::Node, public RunSnapshotStage {
public:
    static constexpr int kColumns = gamedefaults::kColumns;
    static constexpr int kRows = gamedefaults::kRows;
    static constexpr int kCellSize = gamedefaults::kCellSize;
    static constexpr float kLongPressSeconds = 0.6f;

    static GameStage* create();
    ~GameStage() override;
    bool init() override;
    void onExit() override;

    // --- links to the screens above (each may stay null) ---
    void SetPlayScreen(StagePlayScreen* screen) { m_playScreen = screen; }
    StagePlayScreen* GetPlayScreen() const { return m_playScreen; }
    void SetHud(StageHud* hud) { m_hud = hud; }
    StageHud* GetHud() const { return m_hud; }
    void SetGuideMaker(StageGuideMaker maker) { m_guideMaker = std::move(maker); }
    StageGuide* GetGuide() const { return m_guide; }
    void SetTowerPanelMaker(TowerPanelMaker maker) { m_panelMaker = std::move(maker); }
    ge2d::Node* GetTowerPanel() const { return m_towerPanel; }

    // --- map, tiles, menu ---
    // False (logged, the stage left empty and never started) when the map or its waves
    // cannot be loaded.
    bool BuildMap(int mapId);
    // How a run begins on the built map: afresh, or resumed from its snapshot.
    enum class RunStart { Fresh, Resumed };
    // The start of a run on the map BuildMap built, one for every host of a stage (the
    // in-play screen, the stage scene, the tests, the benchmarks), which link the stage in
    // between. A fresh run gets the map's pre-placed towers; a resumed one, its snapshot
    // restored, sets its monsters on their way and shows its labels and bonus marks. Both
    // then show the way's marks and the stock of each kind.
    void StartRun(RunStart start);
    void DrawTiles(ge2d::Node* target, bool block);
    int GetCellCode(int column, int row) const;
    // The cell index of a stage point, or -1 when it lies outside the grid (CellOfPoint).
    static int CellAt(const ge2d::Vec2& point);

    // --- touches and building ---
    bool OnTouchBegan(ge2d::Touch* touch, ge2d::Event* event);
    void OnTouchMoved(ge2d::Touch* touch, ge2d::Event* event);
    void OnTouchEnded(ge2d::Touch* touch, ge2d::Event* event);
    void OnTouchCancelled(ge2d::Touch* touch, ge2d::Event* event);
    void PickTowerKind(ge2d::Touch* touch);
    void UpdateDragPreview(const ge2d::Vec2& point);
    // The placement rule's answer for a tower of `kind` on the cell, the way included; the
    // build and the drag preview's highlight both ask it.
    PlaceAnswer CheckPlacement(int column, int row, int kind);
    bool BuildTower(int column, int row, int kind, int level, bool& noWay);
    void ShowRefusalMark(int column, int row, bool noWay);
    void SkipBreak();
    void OnAdBannerChange(bool shown, bool animate);
    void StartGuide(int mapId);
    void RepathMonsters();
    void UpdatePathTags();

    // --- the per-frame step, waves and restore ---
    void UpdateStage(float dt);
    void UpdateSpawner(float dt);
    void BlinkPathTags(float dt);
    void CheckWin();
    void OnMonsterArrived();
    void Relive();
    void RestoreBreak(int countdown, int spawned, int startCell, int endCell);
    void SetStartEnd(int startCell, int endCell);
    void RestoreMonster(int hp, int type, int x, int y);
    void RefreshLabels();
    const WaveConfig* GetCurrentWave() const;
    const WaveConfig* GetWave(int number) const;

    // --- towers, bullets and effects ---
    void FireBullet(Tower* tower, Monster* monster);
    void ShowSplashRing(const ge2d::Vec2& point, float radius);

    // --- merging, bonus cells, removal ---
    bool SelectMergeGroup(int column, int row);
    void FloodMergeGroup(int column, int row, int kind, int level, std::vector<int>& visited);
    bool MergeAt(int cell);
    void MoveGroupInto(const ge2d::Vec2& point, const std::vector<Tower*>& group);
    void OnTouchedTower(Tower* tower);
    void OnTowerDestroyed(Tower* tower);
    void PlacePresetTowers();
    void PlacePresetTower(int kind, int level, int cell);
    void CheckBonusCell(Tower* tower, int cell);
    void UpdateBonusTags();
    void UpdateStockLabels();
    void ResetBuiltKindLevel();
    void SetAllBuildLevels(int level);

    // --- the run snapshot ---
    bool CanSaveRun() const override;
    void CollectRun(RunSnapshot& out) const override;
    void RestoreRun(const RunSnapshot& in) override;

    // --- state, for the screens, tests and the replay check ---
    const std::vector<Monster*>& GetMonsters() const { return m_monsters; }
    const std::map<int, Tower*>& GetTowers() const { return m_towers; }
    Tower* GetTowerAt(int cell) const;
    const std::vector<Bullet*>& GetBullets() const { return m_bullets; }
    PathFinder* GetPathFinder() const { return m_pathFinder; }
    int GetStartCell() const { return m_startColumn + m_startRow * kColumns; }
    int GetEndCell() const { return m_endColumn + m_endRow * kColumns; }
    float GetBreakCountdown() const { return m_breakCountdown; }
    int GetSpawnedInWave() const { return m_spawnedInWave; }
    bool IsWaveRunning() const { return m_waveRunning; }
    bool IsStarted() const { return m_started; }
    // Lets the waves run (or holds them back); the guide starts map 1's waves itself.
    void SetStarted(bool started) { m_started = started; }
    int GetSelectedKind() const { return m_selectedKind; }
    int GetBuildLevel(int kind) const;
    const std::vector<int>& GetMergeGroup() const { return m_mergeGroup; }
    ge2d::Node* GetTowerMenu() const { return m_towerMenu; }
    ge2d::Node* GetMenuPart(int kind) const;
    ge2d::Sprite* GetPressMark(int kind) const;
    ge2d::Label* GetStockLabel(int kind) const;
    ge2d::Label* GetLevelLabel(int kind) const;
    ge2d::Label* GetBreakLabel() const { return m_breakLabel; }
    ge2d::Label* GetLivesLabel() const { return m_livesLabel; }
    ge2d::Sprite* GetArrow() const { return m_arrow; }
    ge2d::Sprite* GetEndMark() const { return m_endMark; }
    ge2d::Node* GetDragPreview() const { return m_dragPreview; }
    ge2d::Sprite* GetCellHighlight() const { return m_highlight; }
    ge2d::Sprite* GetBonusTag(int cell) const;
    ge2d::Sprite* GetWrongLevelMark(int cell) const;
    // A digest of everything the run's outcome depends on: monsters (position, hit points,
    // slow, path), towers (cell, kind, level, target, timer), bullets, countdowns and the run
    // state. Two runs of one map, input and seed agree on it at every frame.
    uint64_t StateHash() const;

private:
    // The frame of play (PlayFrame.h) steps the stage through the pieces below.
    template <class Field>
    friend bool StepPlayFrame(Field& field, float dt);

    GameStage();
    bool IsPaused() const;
    bool IsLevelMap() const;
    int StockLabelIndex(int kind) const;
    void BuildMenu();
    void BuildStockTags();
    void BuildBonusTags();
    void BuildMarks();
    void SetCellWalkable(int cell, bool free);
    void FreeCell(int cell);
    void BlinkStockLabel(int kind);
    void ShowToast(const std::string& text, const ge2d::Vec2& at);
    void DropFinishedBullets();
    void ForgetDoneTargets();
    void DropDoneMonsters();
    int LivesLeft() const;
    void MoveMonsters(float dt);
    void MoveBullets(float dt);
    void SortMonsters();
    void UpdateTowers(float dt);
    // The spawner's members as the wave rules read them, and back; the run's place in its waves.
    WaveClock Clock() const;
    void SetClock(const WaveClock& clock);
    WaveProgress Progress() const;
    void SpawnMonster();
    void UpdateLongPress(float dt);
    void SetLevelLabel(int kind, int level);
    int& BuildLevelOf(int kind);
    int BaseLevelOf(int kind) const;
    void ForgetMergeGroup();
    void ClosePanel();

    int32_t m_cellWidth = kCellSize, m_cellHeight = kCellSize;
    int32_t m_columns = kColumns, m_rows = kRows;
    StagePlayScreen* m_playScreen = nullptr;
    StageHud* m_hud = nullptr;
    PathFinder* m_pathFinder = nullptr;
    ge2d::Node* m_dragPreview = nullptr;
    ge2d::Sprite* m_highlight = nullptr;
    ge2d::Sprite* m_startMark = nullptr;
    ge2d::Sprite* m_endMark = nullptr;
    ge2d::Node* m_towerMenu = nullptr;
    ge2d::Sprite* m_pressGreen = nullptr;
    ge2d::Sprite* m_pressRed = nullptr;
    ge2d::Sprite* m_pressBlue = nullptr;
    ge2d::Node* m_partRed = nullptr;
    ge2d::Node* m_partGreen = nullptr;
    ge2d::Node* m_partBlue = nullptr;
    ge2d::Label* m_levelGreen = nullptr;
    ge2d::Label* m_levelRed = nullptr;
    ge2d::Label* m_levelBlue = nullptr;
    // Kind 3, 2, 1, as the map file's stock fields run.
    ge2d::Label* m_stockLabels[3] = {nullptr, nullptr, nullptr};
    ge2d::Sprite* m_arrow = nullptr;
    ge2d::Label* m_breakLabel = nullptr;
    ge2d::Label* m_livesLabel = nullptr;
    std::vector<Monster*> m_monsters;  // children of the stage
    std::map<int, Tower*> m_towers;    // cell -> tower (children); stepped in cell order
    std::vector<Bullet*> m_bullets;    // children of the stage
    int32_t m_startColumn = 0, m_startRow = 0, m_endColumn = 0, m_endRow = 0;
    float m_spawnCountdown = 0;
    float m_breakCountdown = 0;
    int32_t m_breakSeconds = 0;
    int32_t m_extraBreakSeconds = 0;
    int32_t m_spawnedInWave = 0;
    bool m_waveRunning = false;
    ge2d::Vec2 m_touchDown;
    bool m_started = false;
    std::vector<int> m_loadedCodes;
    std::vector<int> m_cellCodes;
    std::vector<int> m_presetTowers, m_bonusTags, m_bonusRewards;
    std::map<int, ge2d::Sprite*> m_bonusTagMarks;
    std::map<int, ge2d::Sprite*> m_wrongLevelMarks;
    int32_t m_dragKind = 0, m_dragLevel = 1;
    std::vector<WaveConfig> m_waves;
    int32_t m_selectedKind = 0, m_selectedLevel = 1;
    int32_t m_buildGreen = 1, m_buildRed = 1, m_buildBlue = 1;
    int32_t m_baseGreen = 1, m_baseRed = 1, m_baseBlue = 1;
    PathList m_shownPath;
    std::vector<ge2d::Sprite*> m_pathMarks;  // retained
    float m_blinkCountdown = 0;
    int32_t m_blinkIndex = 0;
    StageGuide* m_guide = nullptr;
    float m_longPressTimer = 0;
    int32_t m_longPressCell = -1;
    std::vector<int> m_mergeGroup;
    ge2d::Node* m_towerPanel = nullptr;

    StageGuideMaker m_guideMaker;
    TowerPanelMaker m_panelMaker;
    int m_mapId = 0;
    bool m_built = false;
    bool m_lifeLost = false;  // the no-lives branch of an arrival ran
};
