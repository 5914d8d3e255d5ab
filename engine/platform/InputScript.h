#pragma once
// Input scripts drive a run (headless, or in a window beside its events), so a run of play
// replays frame for frame.
//
// Format: one command a line; blank lines and text after '#' are ignored; words are
// separated by spaces or tabs. Coordinates are design points with the origin at the bottom
// left, as the scene's nodes see them. Commands run at the start of a frame, before it is
// drawn; every command up to the next "wait" runs in the same frame.
//
//   wait N                  let N frames pass before the next command (0 to 216000: an
//                           hour at 60 frames a second)
//   down X Y                a finger touches down (one finger at a time); X and Y from
//                           -16384 to 16384, as every point of the commands below
//   move X Y                the finger moves
//   up X Y                  the finger lifts
//   cancel                  the platform cancels the finger
//   tap X Y                 down and up in the same frame
//   drag X1 Y1 X2 Y2 [N]    down at 1; then one move a frame, N frames (1 to 3600,
//                           default 10), in equal steps to 2; up at 2 in the frame of the
//                           last move
//   key back                the back key is pressed and released
//   key return              the return key, for the text input
//   background              the application enters the background
//   foreground              the application comes back to the foreground
//   accel X Y Z             one accelerometer sample in g, each from -16 to 16 (delivered
//                           while the engine listens)
//   text WORDS...           typed text (the rest of the line) for the engine's text input
//   screenshot FILE         the last drawn frame, as a PNG file
//   layout BASE             a test aid: the frame as BASE.png, the same frame without its
//                           labels as BASE.bare.png and its visible nodes as BASE.txt
//                           (platform/LayoutDump.h)
//   interrupt begin|end     an audio interruption begins or ends (as focus loss does)
//   quit                    background, then the run ends (also done at the script's end)
//
// Parsing stops at the first bad line with "line N: reason" (bytes outside printable ASCII
// shown as \xNN; a word quoted by its first 40 bytes and its length when longer, so a word
// of megabytes makes a short error): a number out of its range, or a control byte anywhere
// in a line (only spaces and tabs separate words; a CR may end a line), a screenshot or
// layout file named by more than 4096 bytes (no path the system opens is longer), among them. A
// script may expand to at most a million steps (a drag is two a frame) and be at most 16
// MiB long. The whole script is checked before any of it is made into steps, so a refused
// script costs only its reading. A script read from a file is refused, too, when a file a
// screenshot or layout line names could not be written (files::mayCreateAt: a link, a folder,
// a pipe, a device at the name, or no folder for it), before anything of it is played.

#include <string>
#include <vector>

#include "platform/InputAction.h"

namespace ge2d::platform {

struct ScriptStep {
    int line = 0;
    // A wait of this many frames, or (when 0) the action.
    int waitFrames = 0;
    InputAction action;
};

class InputScript {
public:
    // The identifier the script's finger gets.
    static constexpr intptr_t kScriptTouchId = 1;

    // Parses text; on failure returns false, leaves `steps` empty (holding no memory) and
    // sets error.
    bool parse(const std::string& text, std::string* error);
    // Reads and parses a file; errors name the file (a folder or other non-file is refused).
    // An empty file, as one of comments only, is a script of no steps.
    // `badContent` (may be null) tells a file read and refused for what it holds (a bad line:
    // a usage error) from one that could not be read (longer than a script may be, a pipe) or
    // names a file that cannot be written ("line 3: cannot write "x.png" (it is a named pipe)").
    bool load(const std::string& path, std::string* error, bool* badContent = nullptr);

    const std::vector<ScriptStep>& getSteps() const { return _steps; }

private:
    // False with "line N: cannot write ..." for the first file of a screenshot or layout step
    // that files::mayCreateAt refuses.
    bool checkOutputNames(std::string* error) const;
    // One pass over the lines: checking and counting only, or making the steps too.
    bool readLines(const std::string& text, bool make, std::string* error);
    bool parseLine(const std::vector<std::string>& words, const std::string& rest, int line,
                   std::string* why);
    bool parseTouch(const std::vector<std::string>& words, InputAction::Kind kind, int line,
                    std::string* why);
    bool parseDrag(const std::vector<std::string>& words, int line, std::string* why);
    void addStep(const ScriptStep& step);
    void addAction(const InputAction& action, int line);
    void addTouch(InputAction::Kind kind, float x, float y, int line);
    void addWait(int frames, int line);

    std::vector<ScriptStep> _steps;
    size_t _stepCount = 0;  // steps of the lines read so far
    bool _making = false;
    bool _touchDown = false;
};

// Plays a script one frame at a time.
class InputScriptPlayer {
public:
    explicit InputScriptPlayer(std::vector<ScriptStep> steps) : _steps(std::move(steps)) {}

    // Called once a frame: appends the actions due now. After the last step a QUIT follows
    // once, unless the script quit itself.
    void tick(std::vector<InputAction>* out);
    bool isFinished() const { return _finished; }
    // Whether the next tick hands out an action (the QUIT at the end included): the frame
    // drawn before it is the one a screenshot reads and the one a touch lands on.
    bool actsNextTick() const;

private:
    std::vector<ScriptStep> _steps;
    size_t _next = 0;
    int _waiting = 0;
    bool _finished = false;
};

}  // namespace ge2d::platform
