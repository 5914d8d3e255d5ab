/*
 * Turns the command line into a LaunchOptions by way of a table of options, and answers the
 * questions a start raises next: whether an output file can be written, where the resources lie,
 * and what the help and no-display texts say. parseLaunchOptions looks each word up in kOptions,
 * then in the host program's rows, fetches the value with takeValue and hands it to the row's
 * `apply`. Rules that join several options are checked once all words are read, so the order of
 * the options does not matter to them. Errors come back as text for the caller; nothing here
 * prints or exits.
 */
#include "platform/LaunchOptions.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/files/FileWrite.h"
#include "core/util/Utils.h"

namespace ge2d::platform {

namespace {

// Both limits fit an int, so the casts that follow the range checks lose nothing, and parseWhole
// can still return limit + 1 in a long.
constexpr int kMaxSide = 16384;
constexpr int kMaxFrames = 10000000;

// True means that the text is a whole number of zero or more, not that it is in range: with limit
// 16384, "20000" gives 16385, and the caller must compare with the limit itself. Text after the
// number, a negative number, and one too large for a long give false and leave `out` alone.
bool parseWhole(const std::string& text, long limit, long* out) {
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || v < 0) return false;
    *out = v > limit ? limit + 1 : v;  // over the limit: the caller names it
    return true;
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined counts as none.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty path means the current folder; adding just the slash would turn it into the root of the
// file system.
std::string withSlash(std::string path) {
    if (path.empty()) return "./";
    if (path.back() != '/') path += '/';
    return path;
}

// Stops at one character, so "/" stays the root instead of becoming an empty path.
std::string stripSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// One option of the table: its names, whether it takes a value, and what it does with it
// (false with the reason for a bad value).
struct Option {
    const char* name;
    // May be null, which findOption tests before comparing, since a std::string must not be
    // compared with a null pointer.
    const char* alias;
    const char* valueName;  // null: a flag
    // A plain function pointer, so the lambdas in kOptions can capture nothing and reach the
    // options only through `o`.
    bool (*apply)(LaunchOptions* o, const std::string& value, std::string* why);
};

// Zero is accepted here; parseLaunchOptions refuses it only beside --screenshot. A field that
// keeps its default of -1 means the option was not given.
bool setFrames(LaunchOptions* o, const std::string& v, std::string* why) {
    long n = 0;
    if (!parseWhole(v, kMaxFrames, &n) || n > kMaxFrames) {
        *why = "needs a whole number from 0 to " + std::to_string(kMaxFrames) + ", got " + quotedEscaped(v);
        return false;
    }
    o->frames = static_cast<int>(n);
    return true;
}

// Splits at the first 'x': "720x1280" gives 720 and 1280, while "720x12x80" fails because "12x80"
// is not a whole number. Width and height are stored only after both have passed, so a refused
// value changes neither.
bool setSize(LaunchOptions* o, const std::string& v, std::string* why) {
    const size_t x = v.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !parseWhole(v.substr(0, x), kMaxSide, &w) ||
        !parseWhole(v.substr(x + 1), kMaxSide, &h) || w == 0 || h == 0) {
        *why = "needs WIDTHxHEIGHT in whole pixels (such as 720x1280), got " + quotedEscaped(v);
        return false;
    }
    // parseWhole lets a number over the limit through as limit + 1, so "20000x100" gets here with
    // w = 16385 and is told the limit rather than the format.
    if (w > kMaxSide || h > kMaxSide) {
        *why = quotedEscaped(v) + " is over the limit of " + std::to_string(kMaxSide) + " on a side";
        return false;
    }
    o->width = static_cast<int>(w);
    o->height = static_cast<int>(h);
    return true;
}

bool setSeed(LaunchOptions* o, const std::string& v, std::string* why) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    // strtoull accepts a leading minus sign and negates in unsigned arithmetic: with 64 bits
    // "-18446744073709551615" would read as 1. Allowing digits only keeps out signs and leading
    // blanks.
    const bool digitsOnly = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
    if (!digitsOnly || *end != '\0' || errno == ERANGE || n > UINT_MAX) {
        *why = "needs a whole number from 0 to " + std::to_string(UINT_MAX) + ", got " + quotedEscaped(v);
        return false;
    }
    o->seed = static_cast<unsigned int>(n);
    // Recorded apart from the number, because 0 is a valid seed and also the field's default.
    o->seedGiven = true;
    return true;
}

// The folder must exist when the option is read. The path is stored as given; resolveResourceRoot
// later settles whether it holds res/ or is the res folder itself.
bool setResources(LaunchOptions* o, const std::string& v, std::string* why) {
    if (v.empty() || !isDirectory(v)) {
        *why = "names no folder " + quotedEscaped(v);
        return false;
    }
    o->resourceRoot = v;
    return true;
}

// An empty value, as "--script=" gives, is refused because an empty field means that the option
// was not given.
bool setText(std::string* field, const std::string& v, std::string* why) {
    if (v.empty()) {
        *why = "needs a value";
        return false;
    }
    *field = v;
    return true;
}

// A row here is all parseLaunchOptions needs to accept an option, but the help text is written by
// hand in launchUsage and needs its own line. When an option is repeated, each `apply` runs in
// turn and the last value stays.
const Option kOptions[] = {
    {"--headless", nullptr, nullptr,
     [](LaunchOptions* o, const std::string&, std::string*) {
         // Asked for: headless by choice, whatever the display, so nothing to tell.
         o->headless = true;
         // Clears what parseLaunchOptions worked out from the environment before it read the first
         // word.
         o->noDisplay = false;
         return true;
     }},
    {"--help", "-h", nullptr,
     [](LaunchOptions* o, const std::string&, std::string*) {
         o->help = true;
         return true;
     }},
    {"--res", nullptr, "DIR", setResources},
    {"--script", nullptr, "FILE",
     [](LaunchOptions* o, const std::string& v, std::string* why) {
         return setText(&o->scriptPath, v, why);
     }},
    {"--screenshot", nullptr, "FILE",
     [](LaunchOptions* o, const std::string& v, std::string* why) {
         return setText(&o->screenshot, v, why);
     }},
    {"--frames", nullptr, "N", setFrames},
    {"--size", nullptr, "WxH", setSize},
    {"--seed", nullptr, "N", setSeed},
    // Test options: for the test suite's runs, not for play.
    {"--test-skip-unread-frames", nullptr, nullptr,
     [](LaunchOptions* o, const std::string&, std::string*) {
         o->skipUnreadFrames = true;
         return true;
     }},
};

const Option* findOption(const std::string& name) {
    for (const Option& option : kOptions) {
        if (name == option.name || (option.alias && name == option.alias)) return &option;
    }
    return nullptr;
}

}  // namespace

namespace {

// The value of the option at argv[*i] (moving past a separate value word); false with the
// error when a flag got one or a value is missing.
bool takeValue(int argc, const char* const* argv, int* i, const std::string& name, size_t equals,
               const char* valueName, const std::string& missing, std::string* value, std::string* error) {
    // `equals` is a position within this word, so the word has to be taken before `*i` moves on to
    // a separate value.
    const std::string arg = argv[*i];
    if (!valueName) {
        // Any '=' is refused after a flag, even with nothing behind it, as in "--headless=".
        if (equals != std::string::npos) {
            *error = name + " takes no value";
            return false;
        }
        return true;
    }
    // "--res=" counts as having a value, an empty one, and does not fall back on the next word.
    // Whether an empty value will do is for the option's `apply` to say.
    if (equals != std::string::npos) {
        *value = arg.substr(equals + 1);
    } else if (*i + 1 < argc) {
        *value = argv[++*i];
    } else {
        *error = name + " needs " + (missing.empty() ? "a value (" + std::string(valueName) + ")" : missing);
        return false;
    }
    return true;
}

// Null rows mean that the host program gave no table, and then no name is found.
const HostOption* findHostOption(const std::vector<HostOption>* rows, const std::string& name) {
    if (!rows) return nullptr;
    for (const HostOption& row : *rows) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

}  // namespace

// On failure `o` keeps whatever the words before the bad one set, so it is of use only after true.
// Words are read from argv[1] on, and --help does not stop the reading: a later bad option still
// fails.
bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions* o, std::string* error,
                        const std::vector<HostOption>* hostOptions) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display. This comes before the loop so that
    // --headless can override both fields.
    o->noDisplay = !(display && *display) && !(wayland && *wayland);
    o->headless = o->noDisplay;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only a word that starts with "--" is split, at its first '=': "--size=720x1280" has
        // `equals` 6 and the name "--size", and a value may itself contain '='. A word such as
        // "level=2" stays whole.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = equals == std::string::npos ? arg : arg.substr(0, equals);
        const Option* option = findOption(name);
        // The platform's own options come first, so a host row with the same name as one of them
        // is not reached.
        const HostOption* hostOption = option ? nullptr : findHostOption(hostOptions, name);
        if (!option && !hostOption) {
            // The pointer decides, not the number of rows: an empty host table still makes an
            // unknown option an error.
            if (hostOptions) {
                *error = "unknown option " + quotedEscaped(arg);
                return false;
            }
            // Just this one word is kept. The word after it goes through the loop on its own, so
            // "--level 3" leaves two entries, and a known option placed there is still carried
            // out.
            o->extra.push_back(arg);
            continue;
        }
        std::string value, why;
        const char* valueName = option ? option->valueName : hostOption->valueName;
        // May move `i` on to a separate value word, which the loop then does not read again as an
        // option.
        if (!takeValue(argc, argv, &i, name, equals, valueName, hostOption ? hostOption->missing : "", &value,
                       error)) {
            return false;
        }
        // A flag's `apply` runs too, with an empty value.
        const bool applied = option ? option->apply(o, value, &why) : hostOption->apply(value, &why);
        if (!applied) {
            *error = name + " " + why;
            return false;
        }
    }
    // A script's end ends the run and its own lines take the screenshots: beside it both
    // options would be dropped without a word.
    if (!o->scriptPath.empty() && (o->frames >= 0 || !o->screenshot.empty())) {
        *error = std::string(o->frames >= 0 ? "--frames" : "--screenshot") +
                 " does nothing beside --script (the script's end ends the run; a \"screenshot FILE\" "
                 "line takes a screenshot)";
        return false;
    }
    // `frames` is -1 when --frames was not given, so --screenshot alone passes.
    if (o->frames == 0 && !o->screenshot.empty()) {
        *error = "--frames 0 draws no frame for --screenshot to take; give 1 or more";
        return false;
    }
    // `headless` is also true when no display was found, so the option passes there without
    // --headless.
    if (o->skipUnreadFrames && !o->headless) {
        *error = "--test-skip-unread-frames is a test option for headless runs (give --headless)";
        return false;
    }
    return true;
}

// The name is judged first; the folder is probed only when the name will do. `why` then holds the
// reason of whichever test failed, and goes in brackets at the end of the error.
bool checkOutputFile(const char* option, const std::string& path, std::string* error) {
    std::string why;
    // The folder is there (mayCreateAt), so the probe makes none: it finds a read-only or
    // full file system before the run rather than after it.
    if (files::mayCreateAt(path, &why) && files::isWritableFolder(files::folderOf(path), &why)) return true;
    *error = std::string(option) + ": cannot write " + quotedEscaped(path) + " (" + why + ")";
    return false;
}

// With no screenshot asked for there is nothing to probe, and the answer is true.
bool checkOutputNames(const LaunchOptions& options, std::string* error) {
    return options.screenshot.empty() || checkOutputFile("--screenshot", options.screenshot, error);
}

std::string hostUsage(const std::vector<HostOption>& hostOptions) {
    std::string text;
    for (const HostOption& row : hostOptions) text += row.help;
    return text;
}

std::string noDisplayLine(int frames, bool asked) {
    std::string line = "no display found: running headless, " + std::to_string(frames) +
                       (frames == 1 ? " frame" : " frames");
    // The hint is for someone who asked for nothing; whoever gave the options knows them.
    if (!asked) line += "; use --frames/--screenshot/--script";
    return line;
}

// With an option the answer comes from its path, otherwise from the executable's folder. No error
// is given when res/ is nowhere to be found: the fallback is returned, and the lack shows only
// when a resource is opened.
std::string resolveResourceRoot(const std::string& option, const std::string& executableFolder) {
    if (!option.empty()) {
        std::string dir = stripSlashes(option);
        // Tested before the name, so a folder called "res" that itself holds a res/ is taken as
        // the root.
        if (isDirectory(dir + "/res")) return withSlash(dir);
        size_t slash = dir.find_last_of('/');
        std::string base = slash == std::string::npos ? dir : dir.substr(slash + 1);
        // "game/res/" loses its last slash and gives "game/", a bare "res" gives "./", and "/res"
        // gives "/", since the slash is kept in the substring.
        if (base == "res") return slash == std::string::npos ? "./" : withSlash(dir.substr(0, slash + 1));
        return withSlash(dir);
    }
    // An empty executable folder becomes "./", so the tests below look in the current folder.
    std::string exe = withSlash(executableFolder);
    if (isDirectory(exe + "res")) return exe;
    if (isDirectory(exe + "../res")) return exe + "../";
    return exe;
}

// The limits and defaults in this text are typed in, not taken from the constants, so a change to
// kMaxSide, the option table or the script's ranges has to be made here too. `hostOptions` is
// inserted as it is between --seed and --help, which is why its lines must bring their own
// newlines.
std::string launchUsage(const std::string& program, const std::string& hostOptions) {
    return "Usage: " + program +
           " [options]\n"
           "\n"
           "Runs in a window when DISPLAY or WAYLAND_DISPLAY is set, headless otherwise.\n"
           "\n"
           "  --headless            run without a window, on a virtual clock of 1/60 s a frame\n"
           "  --res DIR             the folder that holds res/ (or res/ itself); default: next to\n"
           "                        the executable, or one folder up\n"
           "  --script FILE         play an input script (format below), headless or in a window\n"
           "                        beside its events; the run ends with the script\n"
           "  --frames N            frames to draw, then end (headless default 10; a window runs\n"
           "                        until closed unless it is given); refused beside --script\n"
           "  --screenshot FILE     write the last frame there as PNG (only when given); its path\n"
           "                        is printed; refused beside --script (a script line takes one)\n"
           "  --size WxH            headless surface in pixels (720x1280) or window in points\n"
           "                        (405x720)\n"
           "  --seed N              seed of the random starts of particles (headless default 1)\n" +
           hostOptions +
           "  -h, --help            this text\n"
           "Test options (for the test suite, not for play):\n"
           "  --test-skip-unread-frames  headless: step the frames no screenshot reads and no\n"
           "                        input lands on without drawing them (the game runs the same)\n"
           "Every option takes its value as --opt VALUE or --opt=VALUE. Exit status: 0 done,\n"
           "1 a run that failed (no window, a missing or damaged resource pack, a script that\n"
           "cannot be read (a folder, a pipe, one past 16 MiB), a file it cannot write),\n"
           "2 usage (a script refused for one of its lines among them).\n"
           "\n"
           "Environment: KOLVA_LANGUAGE (a locale such as zh_TW or zh-Hant) overrides LC_ALL,\n"
           "LC_MESSAGES and LANG for the game's language; KOLVA_HOME=DIR moves the saves,\n"
           "preferences and cache under DIR (DIR/data, DIR/config, DIR/cache).\n"
           "\n"
           "Input script: one command a line; '#' starts a comment. Points are design points,\n"
           "origin bottom left, from -16384 to 16384. Commands run at the start of a frame; all\n"
           "up to the next wait run in the same frame. Spaces and tabs separate words: a line\n"
           "with any other control byte (a NUL among them) is refused.\n"
           "  wait N                 let N frames pass (0 to 216000, an hour at 60 a second)\n"
           "  down X Y | move X Y | up X Y | cancel     one finger\n"
           "  tap X Y                down and up in one frame\n"
           "  drag X1 Y1 X2 Y2 [N]   down, N moves one a frame (1 to 3600, default 10), up\n"
           "  key back               the back key, pressed and released\n"
           "  key return             the return key: ends a single-line field, a line break elsewhere\n"
           "  background | foreground\n"
           "  accel X Y Z            an accelerometer sample in g (each -16 to 16)\n"
           "  text WORDS             typed text, when a text field is open\n"
           "  screenshot FILE        the last drawn frame as PNG\n"
           "  layout BASE            for tests: BASE.png (the frame), BASE.bare.png (the frame\n"
           "                         without labels), BASE.txt (the visible nodes)\n"
           "  interrupt begin|end    an audio interruption (as when the window loses focus)\n"
           "  quit                   background, then end (also at the script's end)\n";
}

}  // namespace ge2d::platform
