#pragma once
// zuGame: the screen a run is played on. It owns its scene, the background, the rising
// decorations, the stage and the HUD; it starts the run (fresh, or resumed paused from the
// snapshot), steps the stage every frame unless paused, ends and settles the run (once per
// run), carries out a relive, lays the screen out for an advert banner and renders the
// share image of the map.

#include <vector>

#include "game/stage/StageLinks.h"
#include "scene/Node.h"

namespace ge2d {
class RenderTexture;
class Scene;
class Sprite;
}  // namespace ge2d

class GameStage;
class Hud;

class zuGame : public ge2d::Node, public StagePlayScreen {
public:
    static zuGame* create();
    ~zuGame() override;
    bool init() override;
    void onExit() override;
    void update(float dt) override;

    // Who holds the run still. Each owner holds and releases on its own, so one (the pause
    // menu, say) cannot let go of the run while another (the guide) still holds it.
    enum PauseOwner { kPauseMenu, kPauseHelp, kPauseGuide, kPauseGameOver, kPauseOwners };
    bool IsPaused() const override;
    void HoldPause(PauseOwner owner);
    // Lets go of one hold of the owner; nothing when it holds none.
    void ReleasePause(PauseOwner owner);
    int GetPauseHolds(PauseOwner owner) const { return m_pauseHolds[owner]; }
    void DoGameOver() override;
    void FinishRun();
    void Relive();
    void SetAdBanner(int mode, bool animate);
    // The map with its towers, title and background, 720 x 1020; null after the first call.
    ge2d::RenderTexture* RenderShareImage();
    void UpdateFloaters(float dt);

    ge2d::Scene* GetScene() const { return m_scene; }
    GameStage* GetStage() const { return m_stage; }
    Hud* GetHud() const { return m_hud; }
    bool IsSettled() const { return m_settled; }
    bool IsResumed() const { return m_resumed; }
    struct Floater {
        ge2d::Sprite* sprite;
        float vx, vy;
    };
    const std::vector<Floater>& GetFloaters() const { return m_floaters; }

private:
    zuGame() = default;
    void WireHud();

    ge2d::Scene* m_scene = nullptr;
    GameStage* m_stage = nullptr;
    Hud* m_hud = nullptr;
    int m_pauseHolds[kPauseOwners] = {};
    uint8_t m_bannerMode = 0;
    int32_t m_bannerSet = 0;
    std::vector<Floater> m_floaters;
    float m_floaterCountdown = 0;
    bool m_shareImageMade = false;
    bool m_gameOverPending = false;  // the 1.2 s before the result or the relive offer
    bool m_settled = false;          // FinishRun has run: the run is over for good
    bool m_resumed = false;
    ge2d::Node* m_shareBoard = nullptr;  // retained: drawn by the frame after it is queued
};
