#pragma once
// Why a window could not open, in words a player reads. SDL says only which driver failed
// ("x11 not available", which reads as X11 support missing from the program); the start tries
// each display the environment names on its own, so the line names each one and what came of
// it: nothing answering there, or what the window system's libraries said meanwhile: Wayland's
// client library through its log handler ("error: XDG_RUNTIME_DIR is invalid or not set in the
// environment."), libxcb straight on standard error (the server's refusal: "Authorization
// required, but no authorization protocol specified"). Those words reach the player's one line
// instead of the log alone, or the terminal unheaded.

#include <string>
#include <vector>

namespace ge2d::platform {

// SDL's error with what the libraries said (one a line; empty lines dropped, a leading
// "error: " and a closing full stop taken off, the rest joined by "; ") after a colon:
// "wayland not available: XDG_RUNTIME_DIR is invalid or not set in the environment". SDL's
// error alone when they said nothing.
std::string withWindowSystemWords(const std::string& sdlError, const std::string& said);

// One window system a window start tried, and what came of it.
struct WindowSystemTry {
    enum class Kind {
        WAYLAND,  // the compositor WAYLAND_DISPLAY names
        X11,      // the X server DISPLAY names
        CHOSEN,   // the video driver SDL_VIDEODRIVER names (empty: SDL's own choice)
    };
    Kind kind = Kind::X11;
    std::string name;      // the variable's value
    std::string sdlError;  // SDL's error of the failed try
    std::string said;      // what the window system's libraries said meanwhile (raw lines)
};

// Why no window opened, in the player's words, for the line "cannot open a window: ...", one
// phrase for each display tried, in the order tried. A display SDL could not connect to
// ("x11 not available") while its libraries said nothing is one where nothing answers:
//   nothing answers at X display ":99"
//   nothing answers at Wayland display "wayland-9" nor at X display ":99"
// Where the libraries said why, or SDL said more than that, their words are the cause:
//   X display ":5" cannot be used (Authorization required, but no authorization protocol
//   specified)
// A driver the user chose keeps SDL's words whole:
//   the video driver SDL_VIDEODRIVER names ("kmsdrm") cannot start (kmsdrm not available)
// Names are quoted and the libraries' words escaped (quotedEscaped, escapeUnprintable), so the
// line stays one line.
std::string unopenedWindowWords(const std::vector<WindowSystemTry>& tried);

// Standard error caught for as long as it lives: fd 2 goes to a file in memory, so what a
// library writes there itself comes back as text instead of reaching the terminal. Where it
// cannot be caught (no memory file, no descriptor left), standard error stays as it is.
class StandardErrorCatch {
public:
    StandardErrorCatch();
    ~StandardErrorCatch() { release(); }
    StandardErrorCatch(const StandardErrorCatch&) = delete;
    StandardErrorCatch& operator=(const StandardErrorCatch&) = delete;
    // Puts standard error back and answers what was written to it meanwhile (its first
    // 4 KiB). Lines the program itself said (headed by its name: another thread's) are written
    // on to standard error as they came, and are not in the answer.
    std::string release();

private:
    int _file = -1;   // the memory file standing in for fd 2
    int _saved = -1;  // the real standard error
};

// The words of the last window start that failed (unopenedWindowWords), for the player's
// line; empty when none failed, or when the window system started and the window or its GL
// did not (SDL's error then says why). Set by the window's start, read by the host.
std::string windowStartFailure();
void setWindowStartFailure(const std::string& why);

}  // namespace ge2d::platform
