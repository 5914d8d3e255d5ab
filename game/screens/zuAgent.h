#pragma once
// zuAgent: where a run reaches the platform's services. Rewarded adverts go through an
// advert service (the ad SDK in the program, a scripted double in tests and headless runs),
// and their rewards come back here to act on the current play screen, its stage and HUD.
// The leaderboard, challenge and score calls go to the game centre; share and rating only
// log until their screens exist. Tests may catch any of them through SetGlue.

#include <functional>
#include <string>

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

// The platform calls of a run that have no screen of their own yet. Unset members log.
struct AgentGlue {
    std::function<void(int score)> reportScore;
    std::function<void()> showLeaderboard;
    std::function<void(int score)> showChallenge;
    std::function<void()> share;
    std::function<void()> showRatePrompt;
};

// The clocks of the ticket timer's guard; unset members read the system's.
struct AgentClocks {
    std::function<int()> uptime;    // seconds since boot
    std::function<int()> bootTime;  // seconds since the epoch at boot, -1 when unknown
    std::function<int()> wall;      // seconds since the epoch
};

class zuAgent {
public:
    // Start-up: the game centre's sign-in. End: the game centre goes.
    static void Init();
    static void End();
    static void SetClocks(const AgentClocks& clocks);
    static int GetSystemUptime();
    static int GetBootTime();
    static int GetWallSeconds();

    // The play screen rewards and sharing act on; null when no run is on screen.
    static void SetCurrentGame(zuGame* game);
    static zuGame* GetCurrentGame();

    // The advert service; null: no advert can ever show.
    static void SetAdService(AdService* service);
    static AdService* GetAdService();
    static void SetGlue(const AgentGlue& glue);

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
    static void ShareEx();
    static void ShowRatePrompt();
};
