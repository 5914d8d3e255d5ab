#pragma once
// The game's application object: the director set up for the game (1/60 s frames, design
// height 1280 with the frame's aspect ratio), the game centre signed in, the resource pack
// mounted, then the logo, which loads the game (and guards the ticket clock on the loaded
// profile), and the first screen. Background entries nest: the first saves the run and stops
// the frames and the music, the matching return starts them again.
//
// The start-up's steps are static, so `kolva --play MAP` (PlayStart.cpp) runs the same ones
// at once: MountResources, InstallSettings, LoadResources, InstallRoutes.

#include "ads/core/WQRuntime.h"
#include "core/math/Geometry.h"
#include "director/Application.h"

namespace kolva {

class AppDelegate : public ge2d::Application {
public:
    explicit AppDelegate(WQEnvironment adverts = {}) : _adverts(std::move(adverts)) {}
    ~AppDelegate() override;

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // Moving the wall clock forward in the background, or while the game was closed, gains
    // no tickets: the ticket period restarts at now instead. Runs on the loaded profile.
    static void CheckClockChange();

    // Every screen is laid out for this height; the width follows the frame.
    static constexpr float kDesignHeight = 1280.0f;
    // The design size for a frame: height 1280, the width of the frame's aspect ratio (0 for
    // a frame without height). The whole game and the single-scene runs both use it.
    static ge2d::Size DesignSize(const ge2d::Size& frame);
    // The resource folder and the pack in it.
    static void MountResources();
    // The logo's load callback: the sheets, the game's data and the sound effects; then the
    // clock guard, once the profile it guards is loaded.
    static void LoadResources();
    // Fills the ways between the screens that are still unset.
    static void InstallRoutes();
    // The game's settings from the pack to the platform glue, and the game data's way to the
    // rating prompt. Language 1 also starts the community service with the settings' key.
    static void InstallSettings(int languageCode);
    // The logo's leave callback: a saved run resumed, otherwise the main menu.
    static void ShowFirstScreen();

    int GetBackgroundDepth() const { return _backgroundDepth; }
    bool IsLaunched() const { return _launched; }

private:
    WQEnvironment _adverts;
    int _backgroundDepth = 0;
    bool _launched = false;
};

}  // namespace kolva
