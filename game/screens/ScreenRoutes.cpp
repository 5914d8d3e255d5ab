/*
 * Sends requests to open another screen through replaceable callbacks kept in one shared object.
 * Each method tests its callback first, because calling an empty std::function throws. The methods
 * that make a node return it to the caller, who adds it to the scene and has to cope with null.
 */
#include "game/screens/ScreenRoutes.h"

#include "core/base/Log.h"
#include "director/Director.h"
#include "game/screens/zuGame.h"

using namespace ge2d;

// Built on the first call and the same object ever after, so a callback assigned through this
// reference is seen by later callers.
ScreenRoutes& ScreenRoutes::Get() {
    static ScreenRoutes routes;
    return routes;
}

void ScreenRoutes::OpenMainMenu(bool showLevelList) const {
    if (openMainMenu) {
        openMainMenu(showLevelList);
        return;
    }
    logMessage("SCREENS: no route to the main menu (level list %s)", showLevelList ? "on" : "off");
}

void ScreenRoutes::StartCurrentMap() const {
    if (startCurrentMap) {
        startCurrentMap();
        return;
    }
    // If create() gives null, the running scene stays.
    if (zuGame* game = zuGame::create()) Director::getInstance()->replaceScene(game->GetScene());
}

Node* ScreenRoutes::MakeLevelList() const {
    if (makeLevelList) return makeLevelList();
    logMessage("SCREENS: no route to the level list");
    return nullptr;
}

Node* ScreenRoutes::MakeTicketShop() const {
    if (makeTicketShop) return makeTicketShop();
    logMessage("SCREENS: no route to the ticket shop");
    return nullptr;
}

Node* ScreenRoutes::MakeCoinShop() const {
    if (makeCoinShop) return makeCoinShop();
    logMessage("SCREENS: no route to the coin shop");
    return nullptr;
}

Node* ScreenRoutes::MakeUpgradeScreen() const {
    if (makeUpgradeScreen) return makeUpgradeScreen();
    logMessage("SCREENS: no route to the upgrade screen");
    return nullptr;
}

Node* ScreenRoutes::MakeSettings() const {
    if (makeSettings) return makeSettings();
    logMessage("SCREENS: no route to the settings panel");
    return nullptr;
}

// Without a route `onClose` is dropped uncalled, so a caller must not wait for it after a null
// result.
Node* ScreenRoutes::MakeHelp(const std::function<void()>& onClose) const {
    if (makeHelp) return makeHelp(onClose);
    logMessage("SCREENS: no route to the help pages");
    return nullptr;
}
