// SDL2 is loaded by name when a window, its events or a URL first need it: a library that
// is missing, or is not SDL2, is refused with its reason; once loaded, what SDL says of a
// failure reaches the user's line.

#include "platform/SdlLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/base/Log.h"
#include "director/Application.h"
#include "platform/LaunchOptions.h"
#include "platform/PlatformHost.h"

namespace ge2d::platform {
namespace {

TEST(SdlLibrary, LoadsTheWholeTableOrNamesWhatIsMissing) {
    struct Case {
        const char* file;
        const char* reason;  // in the error; null: loads
    } cases[] = {
        {"libSDL2-absent.so.0", "cannot load libSDL2-absent.so.0 ("},
        {"libz.so.1", "cannot load libz.so.1 (it has no SDL_InitSubSystem)"},
        {kSdlLibraryFile, nullptr},
    };
    for (const Case& c : cases) {
        SdlLibrary table;
        std::string error;
        const bool loaded = loadSdlLibrary(c.file, &table, &error);
        EXPECT_EQ(loaded, c.reason == nullptr) << c.file << ": " << error;
        if (c.reason) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(table.InitSubSystem, nullptr) << "a refused library leaves the table empty";
        } else {
            EXPECT_NE(table.InitSubSystem, nullptr);
            EXPECT_NE(table.OpenURL, nullptr) << "the last entry too";
        }
    }
    ASSERT_NE(sdl(), nullptr) << sdlError();
    EXPECT_EQ(sdl(), sdl()) << "loaded once";
}

class NoApp : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// A window that cannot open says why in SDL's own words: "cannot open a window on display
// ":N" (x11 not available)". SDL's reason is all a user has to go on; with it lost, the line
// ends in "()".
TEST(SdlLibrary, AWindowThatCannotOpenGivesSdlsReason) {
    // A display number no server listens on.
    int number = 90;
    while (number < 99 && ::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0)
        ++number;
    const std::string display = ":" + std::to_string(number);
    // In a process of its own: SDL's video, once started by another test on its offscreen
    // driver, would open this window too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            LaunchOptions options;
            ge2d::setProgramName("kolva");
            NoApp app;
            const int status = PlatformHost(options).run(app);
            std::fflush(stderr);
            _exit(status);  // no leak check in the child: SDL keeps what it loaded
        },
        ::testing::ExitedWithCode(1),
        "kolva: cannot open a window on display \"" + display +
            "\" \\([^)]+\\); run with --headless to draw without one");
}

}  // namespace
}  // namespace ge2d::platform
