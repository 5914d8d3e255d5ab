#include "platform/LaunchOptions.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace ge2d::platform {

namespace {

bool parsePositive(const std::string& text, int limit, int* out) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < 0 || v > limit) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parseSeed(const std::string& text, unsigned int* out) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digitsOnly || *end != '\0' || errno == ERANGE || v > UINT_MAX) return false;
    *out = static_cast<unsigned int>(v);
    return true;
}

bool parseSize(const std::string& text, int* w, int* h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    constexpr int kMaxSide = 16384;
    return parsePositive(text.substr(0, x), kMaxSide, w) && parsePositive(text.substr(x + 1), kMaxSide, h) &&
           *w > 0 && *h > 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withSlash(std::string path) {
    if (path.empty()) return "./";
    if (path.back() != '/') path += '/';
    return path;
}

std::string stripSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions* o, std::string* error) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    o->headless = !(display && *display) && !(wayland && *wayland);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--headless") {
            o->headless = true;
        } else if (arg == "--help" || arg == "-h") {
            o->help = true;
        } else if (arg == "--res") {
            if (!value(&o->resourceRoot)) return false;
        } else if (arg == "--script") {
            if (!value(&o->scriptPath)) return false;
        } else if (arg == "--screenshot") {
            if (!value(&o->screenshot)) return false;
        } else if (arg == "--frames") {
            if (!value(&v)) return false;
            if (!parsePositive(v, 10000000, &o->frames)) {
                *error = "--frames needs a whole number, got \"" + v + "\"";
                return false;
            }
        } else if (arg == "--seed") {
            if (!value(&v)) return false;
            if (!parseSeed(v, &o->seed)) {
                *error = "--seed needs a whole number from 0 to " + std::to_string(UINT_MAX) + ", got \"" +
                         v + "\"";
                return false;
            }
            o->seedGiven = true;
        } else if (arg == "--size") {
            if (!value(&v)) return false;
            if (!parseSize(v, &o->width, &o->height)) {
                *error = "--size needs WIDTHxHEIGHT, got \"" + v + "\"";
                return false;
            }
        } else {
            o->extra.push_back(arg);
        }
    }
    return true;
}

std::string resolveResourceRoot(const std::string& option, const std::string& executableFolder) {
    if (!option.empty()) {
        std::string dir = stripSlashes(option);
        if (isDirectory(dir + "/res")) return withSlash(dir);
        size_t slash = dir.find_last_of('/');
        std::string base = slash == std::string::npos ? dir : dir.substr(slash + 1);
        if (base == "res") return slash == std::string::npos ? "./" : withSlash(dir.substr(0, slash + 1));
        return withSlash(dir);
    }
    std::string exe = withSlash(executableFolder);
    if (isDirectory(exe + "res")) return exe;
    if (isDirectory(exe + "../res")) return exe + "../";
    return exe;
}

std::string launchUsage(const std::string& program, const std::string& hostOptions) {
    return "Usage: " + program +
           " [options]\n"
           "\n"
           "Runs in a window when DISPLAY or WAYLAND_DISPLAY is set, headless otherwise.\n"
           "\n"
           "  --headless            run without a window, on a virtual clock of 1/60 s a frame\n"
           "  --res DIR             the folder that holds res/ (or res/ itself); default: next to\n"
           "                        the executable, or one folder up\n"
           "  --script FILE         headless: play an input script (format below); the run ends\n"
           "                        with the script\n"
           "  --frames N            headless without a script: frames to draw (default 10)\n"
           "  --screenshot FILE     headless without a script: where the last frame goes\n"
           "                        (default kolva-screenshot.png); its path is printed\n"
           "  --size WxH            headless surface in pixels (720x1280) or window in points\n"
           "                        (405x720)\n"
           "  --seed N              seed of the random starts of particles (headless default 1)\n" +
           hostOptions +
           "  --help                this text\n"
           "\n"
           "Environment: KOLVA_LANGUAGE (a locale such as zh_TW or zh-Hant) overrides LC_ALL,\n"
           "LC_MESSAGES and LANG for the game's language; KOLVA_HOME moves saves and preferences.\n"
           "\n"
           "Input script: one command a line; '#' starts a comment. Points are design points,\n"
           "origin bottom left. Commands run at the start of a frame; all up to the next wait\n"
           "run in the same frame.\n"
           "  wait N                 let N frames pass\n"
           "  down X Y | move X Y | up X Y | cancel     one finger\n"
           "  tap X Y                down and up in one frame\n"
           "  drag X1 Y1 X2 Y2 [N]   down, N moves one a frame (default 10), up\n"
           "  key back               the back key, pressed and released\n"
           "  background | foreground\n"
           "  accel X Y Z            an accelerometer sample\n"
           "  text WORDS             typed text, when a text field is open\n"
           "  screenshot FILE        the last drawn frame as PNG\n"
           "  interrupt begin|end    an audio interruption (as when the window loses focus)\n"
           "  quit                   background, then end (also at the script's end)\n";
}

}  // namespace ge2d::platform
