#include "platform/WindowStartWords.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <sstream>

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/util/Utils.h"

namespace ge2d::platform {

namespace {

// Far more than a library says of a failed start.
constexpr size_t kMostCaughtBytes = 4096;

std::mutex& failureMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& lastFailure() {
    static std::string failure;
    return failure;
}

// One line of a library's, as the player is told it.
std::string trimmed(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '.'))
        line.pop_back();
    const std::string error = "error: ";
    if (line.compare(0, error.size(), error) == 0) line.erase(0, error.size());
    return line;
}

// The libraries' lines as one: empty lines dropped, each trimmed, joined by "; ".
std::string joinedWords(const std::string& said) {
    std::string words;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (!line.empty()) words += (words.empty() ? "" : "; ") + line;
    }
    return words;
}

// SDL's error when it could not make the driver at all: for a display, that it could not
// connect to it.
bool notAvailable(const std::string& sdlError) {
    const std::string tail = " not available";
    return sdlError.size() > tail.size() &&
           sdlError.compare(sdlError.size() - tail.size(), tail.size(), tail) == 0;
}

std::string displayWords(const WindowSystemTry& t) {
    return (t.kind == WindowSystemTry::Kind::WAYLAND ? "Wayland display " : "X display ") +
           quotedEscaped(t.name);
}

// What came of one try: the cause in words, empty when nothing answered at its display.
std::string causeOf(const WindowSystemTry& t) {
    if (t.kind == WindowSystemTry::Kind::CHOSEN) return withWindowSystemWords(t.sdlError, t.said);
    const std::string words = joinedWords(t.said);
    if (notAvailable(t.sdlError)) return words;
    return words.empty() ? t.sdlError : t.sdlError + ": " + words;
}

// A try that failed for a cause of its own, in words.
std::string causedWords(const WindowSystemTry& t, const std::string& cause) {
    if (t.kind != WindowSystemTry::Kind::CHOSEN) return displayWords(t) + " cannot be used (" + cause + ")";
    if (t.name.empty()) return "no video driver can start (" + cause + ")";
    return "the video driver SDL_VIDEODRIVER names (" + quotedEscaped(t.name) + ") cannot start (" + cause +
           ")";
}

}  // namespace

std::string withWindowSystemWords(const std::string& sdlError, const std::string& said) {
    const std::string words = joinedWords(said);
    return words.empty() ? sdlError : sdlError + ": " + words;
}

std::string unopenedWindowWords(const std::vector<WindowSystemTry>& tried) {
    std::string words;
    bool lastAnsweredNothing = false;
    for (const WindowSystemTry& t : tried) {
        const std::string cause = escapeUnprintable(causeOf(t));
        const bool answeredNothing = cause.empty() && t.kind != WindowSystemTry::Kind::CHOSEN;
        if (answeredNothing) {
            words += lastAnsweredNothing ? " nor at "
                     : words.empty()     ? "nothing answers at "
                                         : " and nothing answers at ";
            words += displayWords(t);
        } else {
            words += (words.empty() ? "" : " and ") + causedWords(t, cause);
        }
        lastAnsweredNothing = answeredNothing;
    }
    return words;
}

StandardErrorCatch::StandardErrorCatch() {
    std::fflush(stderr);
    _file = ::memfd_create("kolva-standard-error", MFD_CLOEXEC);
    if (_file < 0) return;
    _saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (_saved < 0 || ::dup2(_file, STDERR_FILENO) < 0) {
        if (_saved >= 0) ::close(_saved);
        ::close(_file);
        _file = _saved = -1;
    }
}

std::string StandardErrorCatch::release() {
    if (_file < 0) return std::string();
    std::fflush(stderr);
    ::dup2(_saved, STDERR_FILENO);
    ::close(_saved);
    std::string caught(kMostCaughtBytes, '\0');
    const ssize_t got = files::readAt(_file, caught.data(), caught.size(), 0);
    caught.resize(got > 0 ? static_cast<size_t>(got) : 0);
    ::close(_file);
    _file = _saved = -1;
    // Another thread's line of the program's goes on to the terminal; the rest is the libraries'.
    const std::string head = programHead();
    std::string theirs;
    std::istringstream lines(caught);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, head.size(), head) == 0) {
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stderr);
        } else {
            theirs += line + '\n';
        }
    }
    std::fflush(stderr);
    return theirs;
}

std::string windowStartFailure() {
    std::lock_guard<std::mutex> lock(failureMutex());
    return lastFailure();
}

void setWindowStartFailure(const std::string& why) {
    std::lock_guard<std::mutex> lock(failureMutex());
    lastFailure() = why;
}

}  // namespace ge2d::platform
