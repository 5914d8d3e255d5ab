#pragma once
// The engine's printf-style log: one line to standard output per call, then to the
// registered sink (the director's console) and to an optional forwarder. Safe from any thread.

#include <cstdarg>

namespace ge2d {

// Writes the formatted text and a newline; text beyond kLogLineLimit characters is cut.
// A format that cannot be rendered (an encoding error) writes a fixed fallback line.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logMessageV(const char* format, va_list args);

constexpr unsigned kLogLineLimit = 16380;

// The hook that forwards each logged line (tests capture lines with it). Null by default.
using LogForwarder = void (*)(const char* line);
void setLogForwarder(LogForwarder forwarder);

// Receives every logged line, newline included.
class LogSink {
public:
    virtual void log(const char* line) = 0;

protected:
    ~LogSink() = default;
};

// The sink that receives every line, or null. The director installs its console when it is
// made and removes it when it goes, so logging never creates the director.
void setLogSink(LogSink* sink);

}  // namespace ge2d
