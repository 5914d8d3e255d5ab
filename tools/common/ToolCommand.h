#pragma once
// The command line of every build tool, read one way: "--opt VALUE" or "--opt=VALUE", flags
// alone, the words the tool names in their order, -h or --help answered with the usage on
// standard output (status 0); a usage error is one line on standard error that names the word
// at fault (status 2), a failed run one line that names the file and its cause (status 1).
// Every line is headed "<tool>: " and quotes outside text as the engine does elsewhere
// (quotedEscaped); what follows the head is at most kMostLineBytes (boundedLine).

#include <map>
#include <string>
#include <vector>

namespace toolcommand {

// What a value names, for the check the parser makes of it.
enum class Kind {
    Any,
    // A file the tool writes, or the start of the names of those it writes ("DIR/NAME" makes
    // NAME.png): its last part must be a file name. An empty one ("out/") wrote "out/.png",
    // and "." or ".." names a folder.
    Output,
};

// An option the tool takes: its name ("--size"), what its value is ("PX"), or nullptr for a
// flag that takes none, and what the value names.
struct Option {
    const char* name;
    const char* value;
    Kind kind = Kind::Any;
};

// A word the tool takes ("INPUT_DIR") and what it names.
struct Word {
    Word(const char* name, Kind kind = Kind::Any) : name(name), kind(kind) {}
    const char* name;
    Kind kind;
};

// What a command line held.
struct Parsed {
    std::map<std::string, std::string> values;  // option -> its value ("" for a flag)
    std::vector<std::string> words;             // the words that are no option, in order
    bool has(const std::string& option) const { return values.count(option) != 0; }
    std::string get(const std::string& option, const std::string& fallback = "") const;
};

// The exit statuses.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// What parse answers when the tool goes on with its work.
constexpr int kGoOn = -1;

// The most bytes a line says after its head: room for two long paths and a cause, where a word
// of an input, quoted whole, could make a line of megabytes.
constexpr size_t kMostLineBytes = 1024;

// What a line says of `message`: every byte outside printable ASCII as \xNN (as the engine's
// tellUser writes it), and one longer than kMostLineBytes cut in its middle at a mark,
// "[... N bytes cut ...]", keeping its start (the file, its line) and its end (the cause).
std::string boundedLine(const std::string& message);

class Tool {
public:
    // Sets the name that heads every line it says (the engine's tellUser).
    Tool(const char* name, const char* usage);

    // Reads argv[first...], whose words are those `words` names ("INPUT_DIR"), each once, in
    // order: answers kGoOn, or the status to end with once --help is answered (kDone) or a
    // usage error said (kUsage): an unknown option, one given twice, an option without its
    // value (or with an empty one), a flag given a value (--help=1 too), a word missing, one
    // too many or an empty one, an output (Kind::Output) without a file name.
    int parse(int argc, const char* const* argv, int first, const std::vector<Option>& options,
              const std::vector<Word>& words, Parsed* out) const;
    // Reads the command of a tool of several (argv[1]): kGoOn with its index in `names` in
    // *which, or the status to end with: --help answered, or a usage error said (no command,
    // an unknown one, an option in its place).
    int command(int argc, const char* const* argv, const std::vector<const char*>& names,
                size_t* which) const;

    // Every line below is said through boundedLine.
    // "<tool>: <message>; <tool> --help lists the options", kUsage.
    int usageError(const std::string& message) const;
    // "<tool>: <message>", kFailed.
    int fail(const std::string& message) const;
    // "<tool>: cannot write "<path>" (<why>)", kFailed.
    int cannotWrite(const std::string& path, const std::string& why) const;
    // "<tool>: cannot read "<path>" (<why>)", kFailed.
    int cannotRead(const std::string& path, const std::string& why) const;
    // "<tool>: <message>" on standard output: what a run that succeeded made.
    void say(const std::string& message) const;
    // The tool's name in capitals, as its log lines are headed ("GAMEDATA").
    std::string module() const;

    // A whole number of `option` from low to high; false after the usage error that names the
    // option and the value (*status = kUsage).
    bool wholeNumber(const Parsed& parsed, const char* option, long low, long high, long* out,
                     int* status) const;
    // WIDTHxHEIGHT of `option`, each side from 1 to `most`; false after the usage error.
    bool size(const Parsed& parsed, const char* option, int most, int* width, int* height, int* status) const;

private:
    const char* _name;
    const char* _usage;
};

// Reads a whole file of at most `most` bytes: an input, so an empty one is refused too. False
// with strerror's words (or "it is empty", "it is larger than N bytes", "it is a folder", "it
// is not a regular file") in *why.
bool readFile(const std::string& path, size_t most, std::string* out, std::string* why);

// Where a line of an input is, as a failed run's line names it: "\"<file>\" line <n>".
std::string fileLine(const std::string& file, int line);

// Whether a name an input gives is a plain file name, one that stays in the folder it is written
// into: not empty, no "/", no leading "." ("." and ".." name folders; a hidden file is no
// build's output), no NUL byte, UTF-8 throughout. False with why not in *why ("it holds a
// \"/\"").
bool isPlainFileName(const std::string& name, std::string* why);

// Makes a folder outputs go into, and each missing one on its way, as the build makes its own;
// false with the line's words, "cannot make "<folder>" (<why>)", in *error.
bool makeOutputFolder(const std::string& folder, std::string* error);

// Makes the folder the file `path` goes into where missing (makeOutputFolder).
bool makeFolderOf(const std::string& path, std::string* error);

// Removes what a killed run of a tool (a cancelled build) left in the folders the files of
// `paths` go into: the program's own temporaries, of this user, of one link and held by no live
// writer (files::removeDeadTemporaries, as the game clears a folder it shares), one line on
// standard output headed `module` when it removed any. Anything else there stays.
void removeKilledRunsTemporaries(const char* module, const std::vector<std::string>& paths);

// Writes the files of one run all or none (files::writeFilesTogether), into their folders made
// first where missing (makeFolderOf) and cleared of a killed run's temporaries
// (removeKilledRunsTemporaries, headed by the tool's name in capitals); false after one line
// naming the file or folder that failed and why.
bool writeOutputs(const Tool& tool, const std::vector<std::pair<std::string, std::string>>& outputs);

}  // namespace toolcommand
