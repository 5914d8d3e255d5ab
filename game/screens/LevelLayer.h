#pragma once
// LevelLayer: the level list over the main menu. Three columns of level buttons in a
// scrolling view (locked, open, or passed with one to three stars) under a top bar with
// back, settings and the ticket panel: tickets, a bar, the countdown to the next free
// ticket and the ticket offer. An open level spends a ticket and starts. It also holds the
// map starter every way into a run uses.

#include "scene/Node.h"

namespace ge2d {
class Label;
class Sprite;
namespace ui {
class LoadingBar;
class ScrollView;
}  // namespace ui
}  // namespace ge2d

class zuButton;

class LevelLayer : public ge2d::Node {
public:
    static LevelLayer* create();
    ~LevelLayer() override;
    bool init() override;
    void onExit() override;
    void update(float dt) override;

    void UpdateTicketPanel();
    void UpdateCountdownLabel();
    void RefreshTickets();
    // Starts GameData's current map; spending a ticket is the caller's business.
    static void StartCurrentMap();
    // The list on screen, or null.
    static LevelLayer* GetCurrent();

    ge2d::ui::ScrollView* GetScrollView() const { return m_scroll; }
    zuButton* GetLevelButton(int index) const;
    ge2d::Label* GetTicketLabel() const { return m_ticketLabel; }
    ge2d::Label* GetCountdownLabel() const { return m_countdownLabel; }
    ge2d::Sprite* GetClock() const { return m_clock; }
    ge2d::ui::LoadingBar* GetTicketBar() const { return m_ticketBar; }
    zuButton* GetBackButton() const { return m_back; }
    zuButton* GetSettingsButton() const { return m_settings; }
    zuButton* GetAddButton() const { return m_add; }
    float GetElapsedSeconds() const { return m_elapsed; }
    // The vertical percentage the list opened at; negative when it did not jump.
    float GetJumpPercent() const { return m_jumpPercent; }

private:
    LevelLayer() = default;
    void OnLevel(int index);
    void Close();
    void OpenTicketShop();

    int m_shown = 0;
    float m_elapsed = 0;
    float m_jumpPercent = -1;
    ge2d::ui::LoadingBar* m_ticketBar = nullptr;
    ge2d::Label* m_ticketLabel = nullptr;
    ge2d::Label* m_countdownLabel = nullptr;
    ge2d::Sprite* m_clock = nullptr;  // the countdown's plate
    ge2d::ui::ScrollView* m_scroll = nullptr;
    zuButton* m_back = nullptr;
    zuButton* m_settings = nullptr;
    zuButton* m_add = nullptr;
};
