#pragma once
// Why a window could not open, in the words of the libraries under SDL beside SDL's own. SDL
// says only which driver failed ("wayland not available", "x11 not available"); the cause is
// what the window system's libraries said meanwhile: Wayland's client library through its log
// handler ("error: XDG_RUNTIME_DIR is invalid or not set in the environment."), libxcb straight
// on standard error (the server's refusal: "Authorization required, but no authorization
// protocol specified"). Those words reach the player's one line instead of the log alone, or
// the terminal unheaded.

#include <string>

namespace ge2d::platform {

// SDL's error with what the libraries said (one a line; empty lines dropped, a leading
// "error: " and a closing full stop taken off, the rest joined by "; ") after a colon:
// "wayland not available: XDG_RUNTIME_DIR is invalid or not set in the environment". SDL's
// error alone when they said nothing.
std::string withWindowSystemWords(const std::string& sdlError, const std::string& said);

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

// The words of the last window start that failed (withWindowSystemWords), for the player's
// line; empty when none failed. Set by the window's start, read by the host.
std::string windowStartFailure();
void setWindowStartFailure(const std::string& why);

}  // namespace ge2d::platform
