#pragma once
// The program's command line, as the platform layer reads it. Options the platform does not
// know are kept in `extra` for the host program.

#include <functional>
#include <string>
#include <vector>

namespace ge2d::platform {

struct LaunchOptions {
    bool headless = false;
    // Headless because neither DISPLAY nor WAYLAND_DISPLAY is set, and --headless was not
    // given: only then does a run say it found no display.
    bool noDisplay = false;
    bool help = false;
    // The folder that holds "res/"; empty: found next to the executable.
    std::string resourceRoot;
    // Input script, played headless or in a window (beside its events); the run ends with it,
    // so `frames` and `screenshot` beside it are a usage error. Empty: draw `frames` frames
    // and write `screenshot` when given; in a window, `frames` (when given) ends the run
    // after that many frames, after the screenshot.
    std::string scriptPath;
    int frames = -1;
    std::string screenshot;
    // Headless surface in pixels, or window in points; 0: the defaults.
    int width = 0;
    int height = 0;
    // Seed of the C library's rand(), which particle spawns draw from. Headless runs always
    // seed it (kDefaultHeadlessSeed unless --seed gives one), so a replay spawns the same
    // particles; a window run seeds it only when --seed is given.
    bool seedGiven = false;
    unsigned int seed = 0;
    // A test option for headless runs: the frames no screenshot reads and no input lands on are
    // stepped (clock, updates, scene changes) without being drawn. Draws the frame before each
    // action of the script (a screenshot, a touch, a key) and the last one.
    bool skipUnreadFrames = false;
    std::vector<std::string> extra;
};

// A row the host program adds to the option table: read by the same rules as the platform's
// own rows. `apply` takes the value ("" for a flag) and answers false with the reason, which
// follows the option's name in the error ("--play " + why).
struct HostOption {
    const char* name;
    const char* valueName;  // null: a flag, which takes no value
    // What a missing value lacks, after "needs " (empty: "a value (VALUE)").
    std::string missing;
    // The option's --help lines, each ending in a newline.
    std::string help;
    std::function<bool(const std::string& value, std::string* why)> apply;
};

// Reads argv. Every option takes its value as "--opt value" or "--opt=value". Window mode
// when DISPLAY or WAYLAND_DISPLAY is set, headless otherwise or with --headless. False with
// an error text that names the option and what is wrong with its value, or the options that
// do not go together (a usage error); a value or an unknown option it quotes is escaped as
// escapeUnprintable does (core/util/Utils.h), so the text is one printable line.
// Without host rows, options it does not know go to `extra` as they came ("--name=value"
// stays one word); with them, an option of neither table is a usage error.
bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions* options, std::string* error,
                        const std::vector<HostOption>* hostOptions = nullptr);

// Whether a file a run writes (at its end, or as it goes) may be written at `path`, checked
// before the run: a regular file or nothing at the name, in a folder that is there
// (files::mayCreateAt) and takes a block of bytes (files::isWritableFolder: a read-only or full
// file system is refused). False with the line that says why, headed by the option
// ("--screenshot: cannot write "x.png" (it is a named pipe)", "... (Read-only file system)").
// A failed run, not a usage error: the name is fine, what is at it (or its folder) is not.
bool checkOutputFile(const char* option, const std::string& path, std::string* error);
// checkOutputFile for the file the options name for writing (--screenshot).
bool checkOutputNames(const LaunchOptions& options, std::string* error);

// The --help lines of the host rows, in their order.
std::string hostUsage(const std::vector<HostOption>& hostOptions);

// The one line a run without a display prints on standard error (after "NAME: " of the
// program's name); `asked` when the run was given its frames or a screenshot.
std::string noDisplayLine(int frames, bool asked);

// The --help text: the options (with the host program's own lines, each ending in a
// newline) and the input-script format.
std::string launchUsage(const std::string& program, const std::string& hostOptions = "");

// The resource root for an option value (see LaunchOptions::resourceRoot): a folder holding
// "res/", or a "res" folder itself (its parent is the root). Empty: the executable's folder
// when it holds "res/", else its parent when that does (a build tree), else the executable's
// folder. Always ends in "/".
std::string resolveResourceRoot(const std::string& option, const std::string& executableFolder);

}  // namespace ge2d::platform
