// SDL2 is loaded by name when a window, its events or a URL first need it: a library that
// is missing, or is not SDL2, is refused with its reason; once loaded, what SDL says of a
// failure reaches the user's line.

#include "platform/SdlLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/Log.h"
#include "director/Application.h"
#include "platform/LaunchOptions.h"
#include "platform/PlatformHost.h"
#include "platform/WindowStartWords.h"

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

// A death test's child: the host run with nothing to draw, the process ended with its status
// (no leak check: SDL keeps what it loaded).
[[noreturn]] void runHostAndExit() {
    LaunchOptions options;
    ge2d::setProgramName("kolva");
    NoApp app;
    const int status = PlatformHost(options).run(app);
    std::fflush(stderr);
    _exit(status);
}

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
            runHostAndExit();
        },
        ::testing::ExitedWithCode(1),
        "kolva: cannot open a window on display \"" + display +
            "\" \\([^)]+\\); run with --headless to draw without one");
}

// What SDL says of a failed start names only the driver; the cause is what the libraries under
// it said, which reached the log alone (Wayland's) or the terminal unheaded (the X server's
// refusal, which libxcb writes itself).
TEST(SdlLibrary, TheWindowSystemsOwnWordsFollowSdls) {
    const struct {
        const char* sdl;
        const char* said;
        const char* told;
    } cases[] = {
        {"wayland not available", "error: XDG_RUNTIME_DIR is invalid or not set in the environment.\n",
         "wayland not available: XDG_RUNTIME_DIR is invalid or not set in the environment"},
        {"x11 not available", "Authorization required, but no authorization protocol specified\n\n",
         "x11 not available: Authorization required, but no authorization protocol specified"},
        {"wayland not available", "error: one\r\n\nerror: two.\n", "wayland not available: one; two"},
        {"x11 not available", "", "x11 not available"},
        {"x11 not available", "\n\n", "x11 not available"},
    };
    for (const auto& c : cases) EXPECT_EQ(withWindowSystemWords(c.sdl, c.said), c.told) << c.said;
}

// What a library writes on standard error while it is caught comes back as text and never
// reaches the terminal; a line of the program's own (another thread's) goes on to it.
TEST(SdlLibrary, StandardErrorIsCaughtWhileAWindowStarts) {
    ge2d::setProgramName("kolva");
    ::testing::internal::CaptureStderr();
    StandardErrorCatch caught;
    const std::string raw = "Authorization required, but no authorization protocol specified\n";
    ASSERT_EQ(::write(STDERR_FILENO, raw.data(), raw.size()), ssize_t(raw.size()));
    tellUser("sound is off");
    const std::string said = caught.release();
    std::fputs("after\n", stderr);
    EXPECT_EQ(said, raw);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kolva: sound is off\nafter\n");
}

// A Wayland display named where none can be reached: the player's line says why, in the
// client library's words, where it said "wayland not available" alone.
TEST(SdlLibrary, AWaylandWindowThatCannotOpenSaysWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("WAYLAND_DISPLAY", "nowhere", 1);
            unsetenv("XDG_RUNTIME_DIR");
            unsetenv("DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            runHostAndExit();
        },
        ::testing::ExitedWithCode(1),
        "kolva: cannot open a window on Wayland display \"nowhere\" \\(wayland not available: "
        "XDG_RUNTIME_DIR "
        "is invalid or not set in the environment\\); run with --headless to draw without one");
}

}  // namespace
}  // namespace ge2d::platform
