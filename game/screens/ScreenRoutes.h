#pragma once
// The ways out of a run into the other screens (main menu, map starter, level list, ticket
// and coin shops, upgrade screen, settings, help). The game's start-up fills in every one
// that is unset (AppDelegate::InstallRoutes); tests put their own. A way still unset logs
// "SCREENS: no route to ..." and opens nothing, but for the map starter, which then puts a
// new in-play screen in place of the scene.

#include <functional>

namespace ge2d {
class Node;
}

struct ScreenRoutes {
    // Replaces the scene with the main menu; the flag opens the level list on top of it.
    std::function<void(bool showLevelList)> openMainMenu;
    // Starts the current map (the map starter); unset: a new in-play screen replaces the scene.
    std::function<void()> startCurrentMap;
    // The level list the main menu opens over itself; null for none.
    std::function<ge2d::Node*()> makeLevelList;
    // Autoreleased panels the HUD adds over itself; null for none.
    std::function<ge2d::Node*()> makeTicketShop;
    std::function<ge2d::Node*()> makeCoinShop;
    std::function<ge2d::Node*()> makeUpgradeScreen;
    std::function<ge2d::Node*()> makeSettings;
    // The all-pages help; `onClose` runs when the player closes it.
    std::function<ge2d::Node*(const std::function<void()>& onClose)> makeHelp;

    static ScreenRoutes& Get();

    void OpenMainMenu(bool showLevelList) const;
    void StartCurrentMap() const;
    ge2d::Node* MakeLevelList() const;
    ge2d::Node* MakeTicketShop() const;
    ge2d::Node* MakeCoinShop() const;
    ge2d::Node* MakeUpgradeScreen() const;
    ge2d::Node* MakeSettings() const;
    ge2d::Node* MakeHelp(const std::function<void()>& onClose) const;
};
