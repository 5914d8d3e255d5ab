#include "platform/InputScript.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/util/Utils.h"

namespace ge2d::platform {

namespace {

// Bounds that keep a typo from asking for a day of drawing or a point at infinity: a wait
// of an hour at 60 frames a second is longer than any level, a touch lies within the
// largest surface the program draws (16384 points a side) and an accelerometer within the
// +-16 g of a phone's sensor.
constexpr long kMaxWaitFrames = 216000;
constexpr double kMaxCoordinate = 16384.0;
constexpr double kMaxAcceleration = 16.0;
constexpr int kDefaultDragFrames = 10;
// A drag expands to two steps a frame: a minute of finger at 60 frames a second is more
// than any gesture, and keeps a 20-byte line from costing megabytes.
constexpr long kMaxDragFrames = 3600;
// What one script may expand to (a drag is two steps a frame) and read: a run of play is
// far shorter, and a few bytes must not ask for gigabytes.
constexpr size_t kMaxSteps = 1000000;
constexpr long long kMaxScriptBytes = 16 << 20;

using Kind = InputAction::Kind;

// A refused word is quoted up to this many bytes: a word of megabytes would otherwise fill
// the error line with itself.
constexpr size_t kMaxQuotedBytes = 40;
// A file named by a screenshot or layout line: no longer than a path the system can open.
constexpr size_t kMaxPathBytes = 4096;

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// A word of the script as an error quotes it: escaped, and cut to its first bytes when
// longer, with its length after the quote.
std::string quoted(const std::string& word) {
    if (word.size() <= kMaxQuotedBytes) return quotedEscaped(word);
    return quotedEscaped(word.substr(0, kMaxQuotedBytes)) + "... (" + std::to_string(word.size()) + " bytes)";
}

// The limit as the error shows it ("16384", "16").
std::string limitText(double limit) {
    return std::to_string(static_cast<long>(limit));
}

// A number within +-limit; `what` names it in the error ("coordinate", "acceleration").
bool parseNumber(const std::string& word, double limit, const char* what, float* out, std::string* why) {
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > limit) {
        *why = std::string("bad ") + what + " " + quoted(word) + " (a number from -" + limitText(limit) +
               " to " + limitText(limit) + ")";
        return false;
    }
    *out = static_cast<float>(v);
    return true;
}

bool parseCoordinate(const std::string& word, float* out, std::string* why) {
    return parseNumber(word, kMaxCoordinate, "coordinate", out, why);
}

// Tabs and spaces separate words, and a line may end in CR (a script saved on Windows);
// any other control byte (a NUL, an escape sequence) has no place in a script. False with
// the byte, escaped, in `why`.
bool checkBytes(const std::string& line, std::string* why) {
    const size_t end = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            *why = "control byte " + escapeUnprintable(std::string(1, line[i])) +
                   " in the line (only spaces and tabs separate words)";
            return false;
        }
    }
    return true;
}

bool parseFrames(const std::string& word, long least, long most, int* out, std::string* why) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || v < least || v > most) {
        *why = "bad frame count " + quoted(word) + " (a whole number from " + std::to_string(least) + " to " +
               std::to_string(most) + ")";
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

bool expectArgs(const std::vector<std::string>& words, size_t count, std::string* why) {
    if (words.size() == count + 1) return true;
    *why = escapeUnprintable(words[0]) + " takes " + std::to_string(count) + " argument" +
           (count == 1 ? "" : "s") + ", got " + std::to_string(words.size() - 1);
    return false;
}

std::string stripComment(const std::string& line) {
    size_t hash = line.find('#');
    std::string s = hash == std::string::npos ? line : line.substr(0, hash);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

// The text after the command word, for "text".
std::string restAfterCommand(const std::string& line) {
    size_t start = line.find_first_not_of(" \t");
    size_t gap = line.find_first_of(" \t", start);
    if (gap == std::string::npos) return std::string();
    size_t rest = line.find_first_not_of(" \t", gap);
    if (rest == std::string::npos) return std::string();
    size_t last = line.find_last_not_of(" \t");
    return line.substr(rest, last - rest + 1);
}

InputAction action(Kind kind) {
    InputAction a;
    a.kind = kind;
    return a;
}

// The files a screenshot or layout action writes (PlatformHost): FILE; BASE.txt, BASE.png
// and BASE.bare.png.
std::vector<std::string> writtenFiles(const InputAction& action) {
    if (action.kind == Kind::SCREENSHOT) return {action.text};
    return {action.text + ".txt", action.text + ".png", action.text + ".bare.png"};
}

}  // namespace

bool InputScript::load(const std::string& path, std::string* error, bool* badContent) {
    _steps.clear();
    if (badContent) *badContent = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *error = "cannot read " + quotedEscaped(path) + " (" + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = quotedEscaped(path) + " is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                 ", not a script";
        return false;
    }
    // Too long to be read, as a pipe or a folder cannot be: a failed run, not a usage error.
    const std::string tooLong =
        quotedEscaped(path) + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
    if (st.st_size > kMaxScriptBytes) {
        *error = tooLong;
        return false;
    }
    // Read as it was looked at: a file put in its place meanwhile is held to the same rules.
    std::vector<unsigned char> bytes;
    const files::FileRead read = files::readFileBounded(path, static_cast<size_t>(kMaxScriptBytes), &bytes);
    if (read.end == files::ReadEnd::Longer) {
        *error = tooLong;
        return false;
    }
    if (read.end != files::ReadEnd::Whole) {
        *error = "cannot read " + quotedEscaped(path) + " (it " +
                 files::describeRead(read, static_cast<size_t>(kMaxScriptBytes)) + ")";
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    if (!parse(text, error)) {
        *error = quotedEscaped(path) + " " + *error;
        if (badContent) *badContent = true;
        return false;
    }
    if (!checkOutputNames(error)) {
        *error = quotedEscaped(path) + " " + *error;
        std::vector<ScriptStep>().swap(_steps);
        return false;
    }
    return true;
}

bool InputScript::checkOutputNames(std::string* error) const {
    for (const ScriptStep& step : _steps) {
        const Kind kind = step.action.kind;
        if (step.waitFrames > 0 || (kind != Kind::SCREENSHOT && kind != Kind::LAYOUT)) continue;
        for (const std::string& name : writtenFiles(step.action)) {
            std::string why;
            if (files::mayCreateAt(name, &why)) continue;
            *error = "line " + std::to_string(step.line) + ": cannot write " + quotedEscaped(name) + " (" +
                     why + ")";
            return false;
        }
    }
    return true;
}

bool InputScript::parse(const std::string& text, std::string* error) {
    // The whole script is checked, counting its steps, before any step is made: a script
    // refused at its last line costs no more than reading it.
    std::vector<ScriptStep>().swap(_steps);
    if (!readLines(text, false, error)) return false;
    _steps.reserve(_stepCount);
    if (readLines(text, true, error)) return true;
    std::vector<ScriptStep>().swap(_steps);
    return false;
}

bool InputScript::readLines(const std::string& text, bool make, std::string* error) {
    _making = make;
    _stepCount = 0;
    _touchDown = false;
    std::istringstream in(text);
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        std::string why;
        if (!checkBytes(raw, &why)) {
            *error = "line " + std::to_string(line) + ": " + why;
            return false;
        }
        std::string body = stripComment(raw);
        std::vector<std::string> words = splitWords(body);
        if (words.empty()) continue;
        if (!parseLine(words, restAfterCommand(body), line, &why)) {
            *error = "line " + std::to_string(line) + ": " + why;
            return false;
        }
        if (_stepCount > kMaxSteps) {
            *error = "line " + std::to_string(line) + ": the script grows beyond " +
                     std::to_string(kMaxSteps) + " steps";
            return false;
        }
    }
    return true;
}

void InputScript::addStep(const ScriptStep& step) {
    ++_stepCount;
    if (_making) _steps.push_back(step);
}

void InputScript::addAction(const InputAction& a, int line) {
    ScriptStep step;
    step.line = line;
    step.action = a;
    addStep(step);
}

void InputScript::addTouch(Kind kind, float x, float y, int line) {
    InputAction a = action(kind);
    a.touchId = kScriptTouchId;
    a.x = x;
    a.y = y;
    a.inDesignUnits = true;
    addAction(a, line);
}

void InputScript::addWait(int frames, int line) {
    if (frames == 0) return;
    ScriptStep step;
    step.line = line;
    step.waitFrames = frames;
    addStep(step);
}

bool InputScript::parseTouch(const std::vector<std::string>& words, Kind kind, int line, std::string* why) {
    float x = 0, y = 0;
    if (!expectArgs(words, 2, why) || !parseCoordinate(words[1], &x, why) ||
        !parseCoordinate(words[2], &y, why)) {
        return false;
    }
    bool opens = kind == Kind::TOUCH_BEGIN;
    if (opens == _touchDown) {
        *why = escapeUnprintable(words[0]) +
               (opens ? " while a finger is already down" : " without a finger down");
        return false;
    }
    if (kind == Kind::TOUCH_BEGIN && words[0] == "tap") {
        addTouch(Kind::TOUCH_BEGIN, x, y, line);
        addTouch(Kind::TOUCH_END, x, y, line);
        return true;
    }
    addTouch(kind, x, y, line);
    if (kind == Kind::TOUCH_BEGIN) _touchDown = true;
    if (kind == Kind::TOUCH_END) _touchDown = false;
    return true;
}

bool InputScript::parseDrag(const std::vector<std::string>& words, int line, std::string* why) {
    if (words.size() != 5 && words.size() != 6) {
        *why = "drag takes 4 or 5 arguments, got " + std::to_string(words.size() - 1);
        return false;
    }
    float p[4];
    for (int i = 0; i < 4; ++i) {
        if (!parseCoordinate(words[i + 1], &p[i], why)) return false;
    }
    int frames = kDefaultDragFrames;
    if (words.size() == 6 && !parseFrames(words[5], 1, kMaxDragFrames, &frames, why)) return false;
    if (_touchDown) {
        *why = "drag while a finger is already down";
        return false;
    }
    // Checked before the steps are made: the expansion is what a short line can blow up.
    if (_stepCount + 2 * static_cast<size_t>(frames) + 2 > kMaxSteps) {
        *why = "a drag of " + std::to_string(frames) + " frames grows the script beyond " +
               std::to_string(kMaxSteps) + " steps";
        return false;
    }
    // The checking pass only counts: a script of long drags refused at its end costs no
    // more than its lines.
    if (!_making) {
        _stepCount += 2 * static_cast<size_t>(frames) + 2;
        return true;
    }
    addTouch(Kind::TOUCH_BEGIN, p[0], p[1], line);
    for (int i = 1; i <= frames; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(frames);
        addWait(1, line);
        addTouch(Kind::TOUCH_MOVE, p[0] + (p[2] - p[0]) * t, p[1] + (p[3] - p[1]) * t, line);
    }
    addTouch(Kind::TOUCH_END, p[2], p[3], line);
    return true;
}

bool InputScript::parseLine(const std::vector<std::string>& words, const std::string& rest, int line,
                            std::string* why) {
    const std::string& cmd = words[0];
    if (cmd == "wait") {
        int frames = 0;
        if (!expectArgs(words, 1, why) || !parseFrames(words[1], 0, kMaxWaitFrames, &frames, why))
            return false;
        addWait(frames, line);
        return true;
    }
    if (cmd == "down" || cmd == "tap") return parseTouch(words, Kind::TOUCH_BEGIN, line, why);
    if (cmd == "move") return parseTouch(words, Kind::TOUCH_MOVE, line, why);
    if (cmd == "up") return parseTouch(words, Kind::TOUCH_END, line, why);
    if (cmd == "drag") return parseDrag(words, line, why);
    if (cmd == "cancel") {
        if (!expectArgs(words, 0, why)) return false;
        if (!_touchDown) {
            *why = "cancel without a finger down";
            return false;
        }
        _touchDown = false;
        InputAction a = action(Kind::TOUCH_CANCEL);
        a.touchId = kScriptTouchId;
        addAction(a, line);
        return true;
    }
    if (cmd == "key") {
        if (!expectArgs(words, 1, why)) return false;
        if (words[1] == "return") {
            // As a window's return key: a line break for the text input.
            InputAction a = action(Kind::TEXT_INSERT);
            a.text = "\n";
            addAction(a, line);
            return true;
        }
        if (words[1] != "back") {
            *why = "unknown key " + quoted(words[1]) + " (only \"back\" or \"return\")";
            return false;
        }
        InputAction a = action(Kind::KEY_BACK);
        a.pressed = true;
        addAction(a, line);
        a.pressed = false;
        addAction(a, line);
        return true;
    }
    if (cmd == "accel") {
        InputAction a = action(Kind::ACCELERATION);
        if (!expectArgs(words, 3, why) ||
            !parseNumber(words[1], kMaxAcceleration, "acceleration", &a.x, why) ||
            !parseNumber(words[2], kMaxAcceleration, "acceleration", &a.y, why) ||
            !parseNumber(words[3], kMaxAcceleration, "acceleration", &a.z, why)) {
            return false;
        }
        addAction(a, line);
        return true;
    }
    if (cmd == "text") {
        if (rest.empty()) {
            *why = "text needs the text to type";
            return false;
        }
        InputAction a = action(Kind::TEXT_INSERT);
        a.text = rest;
        addAction(a, line);
        return true;
    }
    if (cmd == "interrupt") {
        if (!expectArgs(words, 1, why)) return false;
        if (words[1] != "begin" && words[1] != "end") {
            *why = "interrupt takes \"begin\" or \"end\", got " + quoted(words[1]);
            return false;
        }
        addAction(action(words[1] == "begin" ? Kind::INTERRUPT_BEGIN : Kind::INTERRUPT_END), line);
        return true;
    }
    if (cmd == "screenshot" || cmd == "layout") {
        if (!expectArgs(words, 1, why)) return false;
        if (words[1].size() > kMaxPathBytes) {
            *why = cmd + " file " + quoted(words[1]) + " is longer than " + std::to_string(kMaxPathBytes) +
                   " bytes";
            return false;
        }
        InputAction a = action(cmd == "screenshot" ? Kind::SCREENSHOT : Kind::LAYOUT);
        a.text = words[1];
        addAction(a, line);
        return true;
    }
    struct Simple {
        const char* name;
        Kind kind;
    };
    static const Simple kSimple[] = {
        {"background", Kind::ENTER_BACKGROUND}, {"foreground", Kind::ENTER_FOREGROUND}, {"quit", Kind::QUIT}};
    for (const auto& s : kSimple) {
        if (cmd != s.name) continue;
        if (!expectArgs(words, 0, why)) return false;
        addAction(action(s.kind), line);
        return true;
    }
    *why = "unknown command " + quoted(cmd);
    return false;
}

// --- player -----------------------------------------------------------------------------

bool InputScriptPlayer::actsNextTick() const {
    if (_finished || _waiting > 1) return false;
    // A wait ends at the next tick; what follows it is an action, another wait or the end.
    return _next >= _steps.size() || _steps[_next].waitFrames == 0;
}

void InputScriptPlayer::tick(std::vector<InputAction>* out) {
    if (_finished) return;
    if (_waiting > 0 && --_waiting > 0) return;
    while (_next < _steps.size()) {
        const ScriptStep& step = _steps[_next++];
        if (step.waitFrames > 0) {
            _waiting = step.waitFrames;
            return;
        }
        out->push_back(step.action);
        if (step.action.kind == Kind::QUIT) {
            _finished = true;
            return;
        }
    }
    out->push_back(action(Kind::QUIT));
    _finished = true;
}

}  // namespace ge2d::platform
