#pragma once
// ShellServices: the world outside the game as the screens reach it, in one record: the
// clocks of the ticket guard and the game centre, the random source of the screens'
// decorations, the message box of the rating prompt, the advert service and the score and
// rating glue. Beside them it carries the two facts an advert's outcome needs: the run on
// screen (the in-play screen, zuAgent::SetCurrentGame) and the advert slot waiting for its
// outcome (zuAgent::ShowVideoAd), so a reward reaches the in-play screen through here.
//
// The program installs it once at start-up (AppDelegate and the single-scene runs, the
// advert choice adding its service); a test installs its fakes in its fixture and calls
// ResetShellLayer() when done. Unset members keep their defaults: the system's clocks, the
// engine's shared generator (seeded by --seed, so replays are exact), the platform's message
// box, no advert service, the game centre for scores and the platform's rating prompt.

#include <cstdint>
#include <functional>
#include <string>

class AdService;
class zuGame;

struct ShellServices {
    using MessageBox =
        std::function<void(const std::string& message, const std::string& title, const std::string& button0,
                           const std::string& button1, const std::function<void(int button)>& answer)>;

    std::function<int()> uptime;     // seconds since boot, -1 unknown
    std::function<int()> bootTime;   // seconds since the epoch at boot, -1 unknown
    std::function<int64_t()> wall;   // seconds since the epoch
    std::function<float()> uniform;  // a uniform number in [0, 1)
    MessageBox messageBox;
    AdService* ads = nullptr;                    // null: no advert can ever show
    std::function<void(int score)> reportScore;  // null: the game centre's leaderboard
    std::function<void()> showRatePrompt;        // null: the platform's two-button prompt

    // --- the run on screen, for advert outcomes and sharing ---
    zuGame* game = nullptr;  // null when no run is on screen
    int pendingAdSlot = 0;   // adslot::Slot, 0 for none

    // The record in use (its defaults until something is installed).
    static ShellServices& Get();
    // Replaces the services with those of `services`, unset ones by their defaults; the run on
    // screen and the pending slot stay as they are.
    static void Install(const ShellServices& services);
    // The record with every service at its default, and no run.
    static ShellServices Defaults();
};

// Puts the screens' layer back as a fresh process has it: these services at their defaults
// with no run, the routes between screens and the settings unset, the share journal empty,
// the game centre's stand-in gone with its journal path and view hook, the community's gone.
// For tests; the program never needs it.
void ResetShellLayer();
