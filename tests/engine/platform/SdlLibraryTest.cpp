// SDL2 is loaded by name when a window, its events or a URL first need it: a library that
// is missing, or is not SDL2, is refused with its reason; once loaded, what SDL says of a
// failure reaches the user's line.

#include "platform/SdlLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// A display number no server listens on.
std::string deadXDisplay() {
    int number = 90;
    while (number < 99 && ::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0)
        ++number;
    return ":" + std::to_string(number);
}

// A window that cannot open names each display it tried and says that nothing answers there
// (SDL says only "x11 not available", which reads as X11 support missing), or why in the
// window system's own words (Wayland's client library, without XDG_RUNTIME_DIR, said why in a
// line of its own).
TEST(SdlLibrary, AWindowThatCannotOpenNamesEachDisplayItTried) {
    const std::string x = deadXDisplay();
    // A runtime folder no compositor listens in (Debian's name for a folder that never exists).
    const std::string runtime = "/nonexistent";
    const struct {
        const char* what;
        std::string display, wayland, runtimeDir;  // empty: unset
        std::string told;
    } cases[] = {
        {"only DISPLAY", x, "", runtime, "nothing answers at X display \"" + x + "\""},
        {"only WAYLAND_DISPLAY", "", "wayland-9", runtime,
         "nothing answers at Wayland display \"wayland-9\""},
        {"both", x, "wayland-9", runtime,
         "nothing answers at Wayland display \"wayland-9\" nor at X display \"" + x + "\""},
        {"no runtime folder", x, "nowhere", "",
         "Wayland display \"nowhere\" cannot be used \\(XDG_RUNTIME_DIR is invalid or not set in the "
         "environment\\) and nothing answers at X display \"" +
             x + "\""},
    };
    // In a process of its own: SDL's video, once started by another test on its offscreen
    // driver, would open this window too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto set = [](const char* name, const std::string& value) {
            if (value.empty())
                unsetenv(name);
            else
                setenv(name, value.c_str(), 1);
        };
        EXPECT_EXIT(
            {
                set("DISPLAY", c.display);
                set("WAYLAND_DISPLAY", c.wayland);
                set("XDG_RUNTIME_DIR", c.runtimeDir);
                unsetenv("SDL_VIDEODRIVER");
                runHostAndExit();
            },
            ::testing::ExitedWithCode(1),
            "^kolva: cannot open a window: " + c.told + "; run with --headless to draw without one\n$");
    }
}

// Each display tried gets its own words, in the order tried: nothing answering there, or the
// cause SDL or the window system's libraries gave (escaped: it is outside text); a driver the
// user chose keeps SDL's words.
TEST(SdlLibrary, WhyNoWindowOpenedIsToldForEachDisplay) {
    using Kind = WindowSystemTry::Kind;
    const WindowSystemTry xDead{Kind::X11, ":99", "x11 not available", ""};
    const WindowSystemTry waylandDead{Kind::WAYLAND, "wayland-9", "wayland not available", ""};
    const WindowSystemTry waylandUnfound{
        Kind::WAYLAND, "nowhere", "wayland not available",
        "error: XDG_RUNTIME_DIR is invalid or not set in the environment.\n"};
    const WindowSystemTry xRefusing{Kind::X11, ":5", "x11 not available",
                                    "Authorization required, but no authorization protocol specified\n"};
    const struct {
        std::vector<WindowSystemTry> tried;
        const char* told;
    } cases[] = {
        {{xDead}, "nothing answers at X display \":99\""},
        {{waylandDead}, "nothing answers at Wayland display \"wayland-9\""},
        {{waylandDead, xDead}, "nothing answers at Wayland display \"wayland-9\" nor at X display \":99\""},
        {{waylandUnfound, xDead},
         "Wayland display \"nowhere\" cannot be used (XDG_RUNTIME_DIR is invalid or not set in the "
         "environment) and nothing answers at X display \":99\""},
        {{waylandDead, xRefusing},
         "nothing answers at Wayland display \"wayland-9\" and X display \":5\" cannot be used "
         "(Authorization required, but no authorization protocol specified)"},
        // SDL reached the server and failed after: its words are the cause.
        {{{Kind::X11, ":0", "Couldn't find matching GLX visual", ""}},
         "X display \":0\" cannot be used (Couldn't find matching GLX visual)"},
        {{{Kind::X11, ":9\n\x1b", "x11 not available", "bad\x1b[31m\n"}},
         "X display \":9\\x0a\\x1b\" cannot be used (bad\\x1b[31m)"},
        {{{Kind::CHOSEN, "kmsdrm", "kmsdrm not available", ""}},
         "the video driver SDL_VIDEODRIVER names (\"kmsdrm\") cannot start (kmsdrm not available)"},
    };
    for (const auto& c : cases) EXPECT_EQ(unopenedWindowWords(c.tried), c.told);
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

}  // namespace
}  // namespace ge2d::platform
