#pragma once
// Level1Guide: the scripted lesson of the first maps (1, 2, 3, 5, 6 and 8). It shows an
// instruction text, a blinking hint line, a tapping finger and an arrow on the stage, lets
// through only the taps, tower kinds and merges its current step asks for, and can hold the
// run still (through the in-play screen's guide hold) until the player has read a text.
//
// The stage makes it through its guide maker, owns it, calls its hooks and deletes it when
// it leaves. Its script only moves forward; once "done" the lesson is over, while the
// spawn-count steps (maps 1, 3, 5) and the touch filter keep working.

#include <string>

#include "core/math/Vec2.h"
#include "game/stage/StageLinks.h"

namespace ge2d {
class Action;
class Label;
class Node;
class Sprite;
}  // namespace ge2d

class GameStage;

class Level1Guide : public StageGuide {
public:
    // The script of a map: 0..5 for maps 1, 2, 3, 5, 6, 8; -1 for a map without a guide.
    static int TypeOfMap(int mapId);
    // The stage's guide maker: a new guide for a guided map, null for any other.
    static StageGuide* Make(ge2d::Node* towerMenu, GameStage* stage, int mapId);

    // The stage hands every guide its tower menu; this one needs none of it.
    Level1Guide(ge2d::Node* towerMenu, GameStage* stage, int mapId);
    ~Level1Guide() override;

    void Start() override;
    bool IsTowerTypeAllowed(int kind) override;
    void OnSelectTowerType(int kind) override;
    bool CanTouchCell(ge2d::Touch* touch, int cell) override;
    void OnTowerBuilt(int kind, int level) override;
    bool AllowsStageStart() override;
    bool CanSelectMergeCell(int cell) override;
    bool CanMergeCell(int cell) override;
    void OnTouchedTower() override;
    void OnTowerRemoved(int cell) override;
    void OnWaveStart() override;

    // A finger that taps in place, once every 1.5 + delay seconds; the caller places it.
    static ge2d::Sprite* NewFinger(float delay);
    // The tapping finger's name: it lies over what it points at, on purpose.
    static constexpr const char* kFingerName = "guide_finger";
    // The arrow's name: it points beside a text, never into it.
    static constexpr const char* kArrowName = "guide_arrow";

    // --- state, for the screens' tests ---
    int GetType() const { return m_type; }
    int GetStep() const { return m_step; }
    bool IsDone() const { return m_done; }
    bool IsReady() const { return m_ready; }
    bool IsHoldingRun() const { return m_holding; }
    int GetSpawnCount() const { return m_spawnCount; }
    // The language key of the text shown last ("" before the first).
    const std::string& GetTextKey() const { return m_textKey; }
    const std::string& GetHintKey() const { return m_hintKey; }
    ge2d::Label* GetTextLabel() const { return m_textLabel; }
    ge2d::Label* GetHintLabel() const { return m_hintLabel; }
    ge2d::Sprite* GetFinger() const { return m_finger; }
    ge2d::Sprite* GetArrow() const { return m_arrow; }

private:
    void ShowText(const std::string& key, int size = 40, float spacing = 22);
    void ShowHint(const std::string& key, int size = 30);
    // The text's or hint's height as the script asks for it, off the board when it would
    // lie on it.
    void PlaceText(float y);
    void PlaceHint(float y);
    void MoveFingerToCell(int cell);
    void ShowArrow(const ge2d::Vec2& at, float rotation);
    void FadeText();
    void HideHint();
    void HideFinger();
    void HideArrow();
    void Delay();
    void PauseRun();
    void ResumeRun();
    void GoTo(int step);
    bool FirstLessonTouch(int cell);
    bool RemovalLessonTouch(int cell);
    void OnSecondMonster();

    GameStage* m_stage = nullptr;
    int m_mapId = 0;
    int m_type = -1;
    bool m_done = false;
    int m_step = 0;
    ge2d::Label* m_hintLabel = nullptr;
    ge2d::Label* m_textLabel = nullptr;
    int m_spawnCount = 0;
    ge2d::Sprite* m_arrow = nullptr;
    bool m_ready = false;
    ge2d::Sprite* m_finger = nullptr;
    int m_removedCell = 0;

    bool m_begun = false;    // Start has run (a later banner slide must not start it again)
    bool m_holding = false;  // the guide's own hold on the run is taken
    int m_textSize = 40;
    std::string m_textKey, m_hintKey;
    ge2d::Action* m_delay = nullptr;  // retained; the stage runs it
};
