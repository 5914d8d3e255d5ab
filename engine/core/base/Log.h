#pragma once
// The engine's printf-style log: one line to standard output per call, then to the
// registered sink (the director's console) and to an optional forwarder. Safe from any thread.

#include <cstdarg>
#include <string>

namespace ge2d {

// Writes the formatted text and a newline; text beyond kLogLineLimit characters is cut.
// A format that cannot be rendered (an encoding error) writes a fixed fallback line. The line
// stays one line whatever the arguments hold: a control byte (a newline, an escape), a byte
// that is not part of UTF-8 and a C1 control character are written as \xNN.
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

// What the user must know goes to standard error, one line each, headed by the program's name:
// "kolva: cannot write ...". Every layer says it through tellUser, so a run heads every line
// one way, whatever name the program was started under.

// The name that heads the lines; the program sets it once as it starts, before any thread.
// Unset, the process's own short name heads them.
void setProgramName(const std::string& name);
// "<name>: ".
std::string programHead();
// Writes the head, the text and a newline in one write. The text quotes outside text with
// quotedEscaped (core/util/Utils.h); any byte outside printable ASCII left in it is still
// written as \xNN, so the line can neither break nor reach the terminal raw.
void tellUser(const std::string& text);

// Tells the player, on standard error and once a run for each consequence, that a write of
// theirs failed: "<program>: cannot write "<path>" (<why>): <consequence>" ("saves will not
// be kept"). Later failures with the same consequence are only logged by their writers. Safe
// on any thread.
void tellNotKept(const std::string& path, const std::string& why, const char* consequence);
// The same with why in strerror's words.
void tellNotKept(const std::string& path, int error, const char* consequence);
// Marks a consequence as told by a line of the caller's own (a folder found unwritable at the
// start); true the first time.
bool markTold(const char* consequence);
// Forgets what was told (tests).
void resetTold();

}  // namespace ge2d
