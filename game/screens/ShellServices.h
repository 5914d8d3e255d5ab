#pragma once
// ShellServices: the world outside the game as only the screens reach it, in one record: the
// machine's clocks the ticket guard compares with the wall clock (seconds since boot, the
// boot time), the random source of the screens' decorations, the advert service and the
// score report. The wall clock, the message box and the rating prompt are the game's own
// services (GameDataServices), shared with the rules of play: the screens reach them through
// GameData, so each has one fake in a test.
//
// The program installs it once at start-up (AppDelegate and the single-scene runs, the
// advert choice adding its service); a test installs its fakes in its fixture and calls
// ResetShellLayer() when done. Unset members keep their defaults: the system's clocks, the
// engine's shared generator (seeded by --seed, so replays are exact), no advert service and
// the game centre for scores.
//
// RunOnScreen, beside it, is not a service but state: the run the in-play screen shows and
// the advert slot waiting for its outcome, so a reward reaches the in-play screen.

#include <functional>

class AdService;
class zuGame;

struct ShellServices {
    std::function<int()> uptime;                 // seconds since boot, -1 unknown
    std::function<int()> bootTime;               // seconds since the epoch at boot, -1 unknown
    std::function<float()> uniform;              // a uniform number in [0, 1)
    AdService* ads = nullptr;                    // null: no advert can ever show
    std::function<void(int score)> reportScore;  // null: the game centre's leaderboard

    // The record in use (its defaults until something is installed).
    static ShellServices& Get();
    // Replaces the services with those of `services`, unset ones by their defaults.
    static void Install(const ShellServices& services);
    // The record with every service at its default.
    static ShellServices Defaults();
};

// The run on screen, for advert outcomes and sharing: set by the in-play screen
// (zuAgent::SetCurrentGame) and by an advert shown for a slot (zuAgent::ShowVideoAd).
struct RunOnScreen {
    zuGame* game = nullptr;  // null when no run is on screen
    int pendingAdSlot = 0;   // adslot::Slot, 0 for none

    static RunOnScreen& Get();
};

// Puts the screens' layer back as a fresh process has it: these services at their defaults
// with no run on screen, the routes between screens and the settings unset, the share
// journal empty, the game centre's stand-in gone with its journal path and view hook, the
// community's gone. For tests; the program never needs it.
void ResetShellLayer();
