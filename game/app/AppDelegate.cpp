/*
 * Brings the game up on the engine's director and carries it through launch, background and
 * foreground. Launch readies the view, the agent, the packed resources, settings, adverts and
 * screen routes in that order, then runs the logo scene, which is handed LoadResources and
 * ShowFirstScreen as callbacks. Going to the background stores three clock readings in
 * UserDefault; CheckClockChange compares them with fresh ones after loading and on each later
 * return, and may restart the ticket period. A depth counter pairs background and foreground
 * calls, so nested ones do not save, stop or start the game twice.
 */
#include "game/app/AppDelegate.h"

#include "audio/SimpleAudioEngine.h"
#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "core/files/UserDefault.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "game/app/adverts/AdHost.h"
#include "game/app/adverts/AdvertChoice.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/display/SoundManager.h"
#include "game/display/zuDisplay.h"
#include "game/screens/GameCenterPanel.h"
#include "game/screens/HowPlay.h"
#include "game/screens/LevelLayer.h"
#include "game/screens/MainScene.h"
#include "game/screens/OfferLayers.h"
#include "game/screens/SettingLayer.h"
#include "game/screens/ScreenRoutes.h"
#include "game/data/GameSettings.h"
#include "game/screens/zuCommunity.h"
#include "game/screens/ShellClock.h"
#include "game/screens/UpgradeLayer.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuGameCenter.h"
#include "game/screens/zuGame.h"
#include "game/screens/zuLogo.h"
#include "scene/Scene.h"
#include "scene/SpriteFrameCache.h"

namespace kolva {

using namespace ge2d;

const char* languageSheetFor(int languageCode);  // ArtboardScene.cpp

namespace {
// Shared by applicationDidEnterBackground, which writes the readings, and CheckClockChange, which
// reads them back. Renaming a key cuts installed games off from the readings they have already
// stored.
constexpr const char* kUptimeKey = "uptime";
constexpr const char* kTimeKey = "time";
constexpr const char* kBootTimeKey = "boottime";
}  // namespace

// Adverts were started with the game as their delegate, so they stop before the game's singletons
// are destroyed.
AppDelegate::~AppDelegate() {
    stopAdverts();
    zuDisplay::DestroyInstance();
    GameData::DestroyInstance();
    SoundManager::DestroyInstance();
    zuAgent::End();
    GEAudio::SimpleAudioEngine::end();
}

void AppDelegate::initGLContextAttrs() {
    GLView::setGLContextAttrs(GLContextAttrs{8, 8, 8, 8, 24, 8});
}

// The height is fixed and the width follows the frame's proportions: a frame twice as wide as it
// is high gives a width of 2 * kDesignHeight. A frame without height gives width 0 instead of a
// division by zero.
Size AppDelegate::DesignSize(const Size& frame) {
    if (frame.height <= 0) return Size(0, kDesignHeight);
    return Size(frame.width / (frame.height / kDesignHeight), kDesignHeight);
}

// Fills only the routes that are still empty, so one set beforehand is kept and a repeated call
// replaces none.
void AppDelegate::InstallRoutes() {
    ScreenRoutes& routes = ScreenRoutes::Get();
    if (!routes.openMainMenu) {
        routes.openMainMenu = [](bool showLevelList) {
            // When the menu cannot be made, the current scene simply stays.
            if (MainScene* menu = MainScene::create(showLevelList))
                Director::getInstance()->replaceScene(menu->GetScene());
        };
    }
    if (!routes.startCurrentMap) routes.startCurrentMap = LevelLayer::StartCurrentMap;
    if (!routes.makeUpgradeScreen)
        routes.makeUpgradeScreen = [] { return static_cast<Node*>(UpgradeLayer::create()); };
    if (!routes.makeSettings) routes.makeSettings = [] { return static_cast<Node*>(SettingLayer::create()); };
    if (!routes.makeTicketShop)
        routes.makeTicketShop = [] { return static_cast<Node*>(TicketBuyLayer::create()); };
    if (!routes.makeCoinShop) routes.makeCoinShop = [] { return static_cast<Node*>(CoinBuyLayer::create()); };
    if (!routes.makeLevelList) routes.makeLevelList = [] { return static_cast<Node*>(LevelLayer::create()); };
    // The game centre's views are panels over whatever screen asked for them.
    zuGameCenter::SetViewHook([](const GameCenterView& view) {
        // The running scene is looked up when a view is requested, not when the hook is installed,
        // so the panel lands on the screen showing at that moment.
        GameCenterPanel::Present(Director::getInstance()->getRunningScene(), view);
    });
    if (!routes.makeHelp) {
        routes.makeHelp = [](const std::function<void()>& onClose) -> Node* {
            HowPlayAll* help = HowPlayAll::create();
            if (help) help->closeCallback = onClose;
            return help;
        };
    }
}

bool AppDelegate::applicationDidFinishLaunching() {
    Director* director = Director::getInstance();
    GLView* glView = director->getOpenGLView();
    if (!glView) {
        logMessage("APP: no GL view to run in");
        return false;
    }
    director->setAnimationInterval(1.0f / 60);
    director->setProjection(Director::Projection::_2D);
    const Size design = DesignSize(glView->getFrameSize());
    // The design size has the frame's own proportions, so NO_BORDER has nothing to crop.
    glView->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::NO_BORDER);
    zuAgent::Init();
    // Until the logo has played.
    zuAgent::SetCommunityNotificationEnabled(false);
    MountResources();
    // The community key lives in the packed settings, so the service starts once the pack is in.
    InstallSettings(static_cast<int>(getCurrentLanguage()));
    // The SDK with the game as its reward and ad delegate (or the launch's scripted adverts).
    startAdverts(_adverts);
    InstallRoutes();
    // Lets applicationWillEnterForeground check the clock; before this point it skips that step.
    _launched = true;

    zuLogo* logo = zuLogo::create();
    if (!logo) {
        logMessage("APP: the logo screen cannot be made");
        return false;
    }
    logo->Init(LoadResources, ShowFirstScreen);
    director->runWithScene(logo->GetScene());
    return true;
}

void AppDelegate::InstallSettings(int languageCode) {
    GameSettings settings;
    loadGameSettings(&settings);
    zuAgent::SetSettings(settings);
    GameData::GetInstance()->SetShowRatePrompt(zuAgent::ShowRatePrompt);
    // Only the Simplified language starts the community service; for others its key and secret go
    // unused here.
    if (GameLanguageOf(languageCode) == GameLanguage::Simplified)
        zuCommunity::GetInstance()->Start(settings.communityKey, settings.communitySecret);
}

void AppDelegate::MountResources() {
    // The one rule of every host (the platform host applies it at launch): "res/" searched,
    // the pack in it loaded; a second call changes nothing.
    FileUtils::getInstance()->mountResources();
}

void AppDelegate::LoadResources() {
    const int language = ApplicationLanguageCode();
    zuDisplay::GetInstance()->SetLanguageCode(language);
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("common.plist");
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(languageSheetFor(language));
    GameData::GetInstance()->LoadAll();
    SoundManager::GetInstance()->PreloadEffects();
    // The profile just loaded holds the ticket period the guard may restart.
    CheckClockChange();
}

// A saved run takes precedence over the main menu. If its game screen cannot be made, control
// falls through to the menu, so the player still gets a screen.
void AppDelegate::ShowFirstScreen() {
    zuAgent::SetCommunityNotificationEnabled(true);
    if (GameData::GetInstance()->HasRunSnapshot()) {
        if (zuGame* game = zuGame::create()) {
            logMessage("APP: resuming the saved run of map %d from \"%s\"",
                       GameData::GetInstance()->GetCurrentMapId(),
                       GameData::GetInstance()->GetSnapshotPath().c_str());
            Director::getInstance()->replaceScene(game->GetScene());
            return;
        }
        logMessage("APP: the saved run of map %d cannot start", GameData::GetInstance()->GetCurrentMapId());
    }
    ScreenRoutes::Get().OpenMainMenu(false);
}

void AppDelegate::CheckClockChange() {
    UserDefault* prefs = UserDefault::getInstance();
    const ClockReading stored{prefs->getIntegerForKey(kUptimeKey), prefs->getIntegerForKey(kTimeKey),
                              prefs->getIntegerForKey(kBootTimeKey)};
    const ClockReading now{zuAgent::GetSystemUptime(), zuAgent::GetWallSeconds(), zuAgent::GetBootTime()};
    if (!ClockMovedForward(stored, now)) return;
    // Unsigned subtraction wraps where a signed one could overflow. Stored 1000 and now 4600 log
    // 3600.
    logMessage("APP: the clock moved %d s ahead in the background; the ticket period restarts",
               static_cast<int>(static_cast<uint32_t>(now.wall) - static_cast<uint32_t>(stored.wall)));
    GameData::GetInstance()->SetTicketTime(now.wall);
}

void AppDelegate::applicationDidEnterBackground() {
    UserDefault* prefs = UserDefault::getInstance();
    prefs->setIntegerForKey(kUptimeKey, zuAgent::GetSystemUptime());
    prefs->setIntegerForKey(kTimeKey, zuAgent::GetWallSeconds());
    prefs->setIntegerForKey(kBootTimeKey, zuAgent::GetBootTime());
    // Written out at once, since the process may be killed while in the background.
    prefs->flush();
    AdHost::enterBackground();
    // Nested entries only refresh the keys: the first one has saved and stopped.
    if (_backgroundDepth++ != 0) return;
    logMessage("APP: background");
    GameData::GetInstance()->SaveRunSnapshot();
    Director::getInstance()->stopAnimation();
    if (GEAudio::SimpleAudioEngine::hasInstance())
        GEAudio::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
}

void AppDelegate::applicationWillEnterForeground() {
    if (_launched) CheckClockChange();
    AdHost::enterForeground();
    // Comes after the clock check, so an open level list refreshes with the ticket time already
    // restarted.
    if (LevelLayer* list = LevelLayer::GetCurrent()) list->RefreshTickets();
    // A foreground call with no background before it stops here. Otherwise the depth would drop to
    // -1, and the next background entry would see a nonzero depth and skip saving the run.
    if (_backgroundDepth == 0) return;
    // Two background entries raise the depth to 2; the first return lowers it to 1 and leaves, the
    // second reaches 0 and restarts animation and music.
    if (--_backgroundDepth != 0) return;
    logMessage("APP: foreground");
    Director::getInstance()->startAnimation();
    if (GEAudio::SimpleAudioEngine::hasInstance())
        GEAudio::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
}

}  // namespace kolva
