#pragma once
// Hud: the overlay of the in-play screen. The top panel (pause, help, the wave or run-coin
// label), the daily best score, the tower-info panel, the pause menu, the touch cover of a
// stopped game, the back key, and the panels around a run: the start banners, the last-wave
// banner, the video offer, the relive offer and the three result panels. Offers of rewarded
// adverts go through zuAgent by slot: 1 build level 5, 2 relive, 4 level coins, 5 daily
// coins. Positions are relative to the window's centre (the HUD sits there).
//
// Sources: Hud.cpp (top panel, labels, info panel, pause menu, cover, back key, leaving),
// HudPanels.cpp (banners, offers, relive and result panels).

#include <functional>

#include "game/stage/StageLinks.h"
#include "scene/Node.h"

namespace ge2d {
class ClippingNode;
class Event;
class EventListenerTouchOneByOne;
class Label;
class LayerColor;
class Sprite;
class Touch;
}  // namespace ge2d

class zuButton;

class Hud : public ge2d::Node, public StageHud {
public:
    using Callback = std::function<void()>;

    static Hud* create();
    ~Hud() override;
    bool init() override;
    void onExit() override;

    // --- top panel, labels, info panel ---
    void UpdateWaveLabel();
    void ShowTopPanel();
    void ShowTowerInfo(Tower* tower) override;
    void HideTowerInfo() override;
    void ShowTowerStockBonus(const ge2d::Vec2& from, const ge2d::Vec2& to, int kind, int level,
                             int count) override;

    // --- pause menu, cover, banner, back key ---
    void InitPauseMenu();
    void ShowPauseMenu(bool bannerShown);
    void OnResume();
    void SetCoverTouch(bool on);
    void OnAdBannerChange(bool bannerShown);
    void OnKeyPressed(int key, ge2d::Event* event);

    // --- banners, offers and panels ---
    void ShowReadyGo();
    void ShowEndlessReady();
    bool OnEndlessTouch(ge2d::Touch* touch, ge2d::Event* event);
    void ShowLastWaveTip() override;
    void ShowVideoAdBtn();
    void RemoveVideoAdButton() override;
    void ShowRelive();
    void InitReliveNode();
    void RemoveReliveNode();
    void ShowGameResult();
    void InitGameResultNode();
    void InitLevelModelSuccess();
    void InitLevelModelFaile();
    void ShowRewardCoins(int count);
    // The replay buttons: a ticket for the current map, or the ticket shop without one.
    void Restart();
    // "next_level.png": the next level for a ticket, or today's daily map after the last one.
    void NextMap();

    // Filled by the in-play screen.
    Callback pauseCallback, resumeCallback, reliveCallback, giveUpCallback, helpCallback, startCallback;

    // --- state, for the screen and tests ---
    ge2d::Node* GetTopContainer() const { return m_top; }
    ge2d::Label* GetMainLabel() const { return m_mainLabel; }
    ge2d::Label* GetWaveLabel() const { return m_waveLabel; }
    ge2d::Label* GetBestLabel() const { return m_bestLabel; }
    ge2d::Sprite* GetInfoPanel() const { return m_infoPanel; }
    ge2d::Label* GetInfoLabel(int which) const;  // 0 level, 1 attack, 2 range, 3 description
    ge2d::Node* GetPausePanel() const { return m_pausePanel; }
    ge2d::Node* GetReliveNode() const { return m_reliveNode; }
    ge2d::Node* GetCoverNode() const { return m_coverNode; }
    zuButton* GetVideoAdButton() const { return m_videoButton; }
    ge2d::Node* GetResultPanel() const { return m_resultPanel; }
    ge2d::Label* GetRewardCoinLabel() const { return m_rewardCoinLabel; }
    zuButton* GetCoinOfferButton() const { return m_coinOfferButton; }
    ge2d::Sprite* GetUpgradeTip() const { return m_upgradeTip; }
    bool IsPauseShown() const { return m_pauseShown; }
    bool IsWaitingForStart() const { return m_waitingForStart; }
    bool IsDailyOfferUp() const { return m_dailyOfferUp; }
    bool IsLevelOfferUp() const { return m_levelOfferUp; }
    bool IsVideoOfferUp() const { return m_videoOfferUp; }
    bool IsResultShown() const { return m_resultShown; }

private:
    Hud() = default;
    bool IsLevelMap() const;
    float Cx() const;
    float Cy() const;
    void PopIn(ge2d::Node* panel);
    ge2d::Sprite* NewPulsingTag(const ge2d::Vec2& at);
    ge2d::Sprite* NewShine(const std::string& pattern);
    void ShowTicketShop();
    void AddUpgradeScreen();
    void WatchUpgradeTip(bool startShown);

    ge2d::Label* m_waveLabel = nullptr;
    ge2d::Label* m_mainLabel = nullptr;
    int m_lastRunCoins = 0;
    ge2d::Sprite* m_bestTag = nullptr;
    ge2d::Label* m_bestLabel = nullptr;
    ge2d::Sprite* m_infoPanel = nullptr;
    ge2d::Label* m_infoLevel = nullptr;
    ge2d::Label* m_infoAttack = nullptr;
    ge2d::Label* m_infoRange = nullptr;
    ge2d::Label* m_infoText = nullptr;
    ge2d::Sprite* m_infoTower = nullptr;
    ge2d::LayerColor* m_pauseCover = nullptr;
    ge2d::EventListenerTouchOneByOne* m_pauseCoverListener = nullptr;
    ge2d::Sprite* m_pausingTag = nullptr;
    ge2d::Node* m_pausePanel = nullptr;
    ge2d::Node* m_top = nullptr;
    ge2d::Node* m_reliveNode = nullptr;
    ge2d::Node* m_coverNode = nullptr;
    ge2d::Node* m_endlessTop = nullptr;
    ge2d::Node* m_endlessBottom = nullptr;
    ge2d::Label* m_endlessLabel = nullptr;
    ge2d::Sprite* m_upgradeTip = nullptr;
    zuButton* m_videoButton = nullptr;
    ge2d::Node* m_resultPanel = nullptr;
    ge2d::Label* m_rewardCoinLabel = nullptr;
    zuButton* m_coinOfferButton = nullptr;
    bool m_pauseShown = false;
    bool m_waitingForStart = false;
    bool m_dailyOfferUp = false;
    bool m_levelOfferUp = false;
    bool m_videoOfferUp = false;
    bool m_resultShown = false;
    bool m_runStateHooked = false;
};
