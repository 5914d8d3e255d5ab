#pragma once
// The engine's printf-style log: one line to standard output per call.

#include <cstdarg>

namespace ge2d {

void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logMessageV(const char* format, va_list args);

// The hook that forwards each logged line (the director's console installs it).
// Null by default, so logging never creates the director.
using LogForwarder = void (*)(const char* line);
void setLogForwarder(LogForwarder forwarder);

}  // namespace ge2d
