#pragma once
// The engine's printf-style log: one line to standard output per call, then to the
// director's console and to an optional forwarder. Safe from any thread.

#include <cstdarg>

namespace ge2d {

class Console;

// Writes the formatted text and a newline; text beyond kLogLineLimit characters is cut.
// A format that cannot be rendered (an encoding error) writes a fixed fallback line.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logMessageV(const char* format, va_list args);

constexpr unsigned kLogLineLimit = 16380;

// The hook that forwards each logged line (tests capture lines with it). Null by default.
using LogForwarder = void (*)(const char* line);
void setLogForwarder(LogForwarder forwarder);

// The console that receives every line. The director installs its own console when it is
// made and removes it when it goes, so logging never creates the director.
void setLogConsole(Console* console);

}  // namespace ge2d
