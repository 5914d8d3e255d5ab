#pragma once
// zuAgent: where the screens reach the platform's services, through the screens' record
// (ShellServices) and the game's (GameDataServices, for the wall clock and the message box).
// Rewarded adverts go through its advert service (the ad SDK in the program, a scripted
// double in tests and headless runs), and their rewards come back here to act on the run on
// screen (RunOnScreen): the play screen, its stage and HUD.
// The leaderboard, challenge and score calls go to the game centre; sharing writes the
// screenshot and shows our stand-in share sheet (a panel with the picture and its place, a
// log line and a journal); the rating prompt is a two-button message box; web pages open
// through the application; the community service is our stand-in (zuCommunity). The
// placement ids, the web addresses and the device idiom come from the game's settings
// (SetSettings; defaults until then).

#include <functional>
#include <string>
#include <vector>

#include "game/data/GameSettings.h"
#include "game/screens/zuCommunity.h"

class zuGame;

// What the game needs of an advert network, by placement id.
class AdService {
public:
    virtual ~AdService() = default;
    virtual bool CouldShowAd(const std::string& placement) = 0;
    // Starts the advert; its outcome arrives later, on the engine thread, as
    // zuAgent::OnAdAwardSuccess or zuAgent::OnAdAwardFailed.
    virtual void ShowAd(const std::string& placement) = 0;
    // The offer of this placement is on screen.
    virtual void ShowAdScene(const std::string& placement) = 0;
    // The player closed the offer without taking it.
    virtual void ReportAdRejected(const std::string& placement) = 0;
};

// One showing of our stand-in share sheet: the image file and how the sheet was presented,
// "popover at (360, 0, 0, 0)" on a tablet or "modal" on a phone.
struct ShareRecord {
    std::string path;
    std::string presentation;
};

// Receives the rating prompt's answer: the "praise_ok" button (1) opens the review page and
// marks the game rated; any other leaves it unrated, so the prompt can come again.
class UIAlertViewDelegateImpl {
public:
    void alertView(int buttonIndex);
};

class zuAgent {
public:
    // Start-up: the game centre's sign-in, the "gamestart" notification's preload and the
    // community rewards. End: the game centre and the community stand-in go.
    static void Init();
    static void End();
    static void SetSettings(const kolva::GameSettings& settings);
    static const kolva::GameSettings& GetSettings();
    // The ticket guard's clocks: the machine's through ShellServices, the wall clock the one
    // the ticket timer runs on (GameData's).
    static int GetSystemUptime();
    static int GetBootTime();
    static int GetWallSeconds();

    // The play screen rewards and sharing act on; null when no run is on screen. It is kept
    // in RunOnScreen, beside the advert slot waiting for its outcome.
    static void SetCurrentGame(zuGame* game);
    static zuGame* GetCurrentGame();

    static void OnLevelStart(int mapId);
    static void OnLevelFailed(int mapId);
    static void OnLevelFinished(int mapId);
    // The back key on the main menu: nothing to do on this platform.
    static void OnMainMenuBack();

    // The placement id of an advert slot (1 to 6), "" for any other.
    static std::string GetAdSceneId(int slot);
    static bool CanShowVideoAd(int slot);
    // Starts the slot's advert and remembers the slot for its outcome; without an advert
    // ready, the "ad_not_ready" message box and false.
    static bool ShowVideoAd(int slot);
    static void ShowAdScene(int slot);
    static void ReportAdRejected(int slot);
    static void OnAdAwardSuccess();
    static void OnAdAwardFailed();

    static void ReportScore(int score);
    static void ShowLeaderboard();
    static void ShowChallenge(int score);

    // Shares the current play screen's map image (rendered once a screen, then written as
    // "best_share_image.png"), or the one written before when none is being written.
    static void ShareEx();
    // Shows the share sheet for an image file; an image that does not load shows nothing.
    static void ShareImageFile(const std::string& path);
    static bool IsShareInProgress();
    static const std::vector<ShareRecord>& GetShareJournal();
    static void ClearShareJournal();

    // The two-button rating prompt, through the game's message box; the program hands it to
    // GameData as its rating prompt.
    static void ShowRatePrompt();
    static void OpenReviewPage();
    // Language 1: the community window; any other: the maker's fan page.
    static void OpenCommunity();
    static void ShowCommunity();
    static void ReportGameStartOnce();
    static void ReportGameStart();
    static void SetCommunityNotificationEnabled(bool enabled);
    // Pays checked rewards once each (see community::CheckRewards), remembering the paid ids
    // beside the profile before paying, then saves the profile.
    static void OnCommunityReward(const std::vector<CommunityReward>& rewards);
};
