// soundgen: makes the game's sounds from a text description (assets/sounds/sounds.txt).
// Every sound is synthesised with sox and encoded with lame, both run directly (never
// through a shell), into the work folder: the source wave of each sound stays there beside
// its mp3, so tests can compare the two. Each file a program writes there is opened by the
// tool and handed to it as its descriptor 3 (WorkFile), so nothing is written through a link:
// a name the tool makes new, or a regular file of that one name an earlier run left; a
// symbolic or hard link, a pipe or anything else at a name, or at a sound's folder, fails the
// run naming it. Once every sound is made, the mp3 files are written into the output folder
// together (made then if missing), all or none: a failed run leaves nothing there. A failure
// is one line on standard error: a file that could not be written is named with the cause
// (strerror's words, found by writing there once more, as the programs' own words do not say
// it), a step of a sound with its line of the description. What sox and lame say on standard
// error is never passed on: a word from either fails its step, told in that line.
//
//   soundgen --description FILE --work DIR --out DIR
//   soundgen -h | --help
//
// Description format, one statement a line; '#' starts a comment:
//   sound NAME [norm DB]          begins a sound (NAME, a plain file name, ends in ".mp3"); its
//                                 peak is normalised to DB dBFS, from -60 to 0 (default -3)
//   layer ARGS... [| EFFECTS...]  one sox synth layer: ARGS are the synth effect's arguments
//                                 (length, type, frequency...; the length first, in seconds
//                                 from 0.001 to 600), EFFECTS more sox effects; no step may
//                                 write more than the longest sound takes (kMostStepBytes)
//   voice BEAT TYPE NOTE:BEATS... [| EFFECTS...]
//                                 a line of notes, one after the other, BEAT seconds a beat
//                                 (from 0.04 to 10), BEATS from 0.25 to 64, the whole voice at
//                                 most 600 seconds; NOTE is a sox note or frequency ("C4",
//                                 "440") or "-" for a rest; each note fades in and out inside
//                                 its own length, so notes join without clicks
// A sound's layers and voices are mixed; the voices of one sound must be equally long (a
// loop of music then repeats in time). No word of a layer or voice may be a sox effect that
// reads or writes a file by name, nor restart (kRefusedEffects). Errors name the line and stop
// the tool; a description without a sound (empty, or comments only), or naming a sound twice,
// fails it too.
//
// Every step stays within full scale: the synth runs at the output rate (no resampling),
// each layer and note is made with headroom before its effects, and the mix is scaled so
// its sum cannot clip. A sample clipped on the way stays distorted whatever the level is
// brought back to afterwards, so any clipping sox reports fails the tool, naming the sound.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Said.h"
#include "ToolCommand.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/util/Utils.h"

extern char** environ;

namespace {

constexpr const char* kRate = "44100";
constexpr double kRateHz = 44100;
constexpr double kNoteFadeIn = 0.005;
constexpr double kNoteFadeOut = 0.04;
// Below full scale for what follows a synth: filters ring over a full-scale wave, a
// resonant low-pass by up to about 4 dB. The final norm sets the level.
constexpr const char* kSynthHeadroomDb = "-8";

struct Part {
    bool voice = false;
    std::vector<std::string> synth;                     // layer: synth arguments
    double beat = 0.0;                                  // voice
    std::string type;                                   // voice: sox waveform
    std::vector<std::pair<std::string, double>> notes;  // voice: note and beats
    std::vector<std::string> effects;
    int line = 0;
};

struct Sound {
    std::string name;
    double norm = -3.0;
    std::vector<Part> parts;
    int line = 0;
};

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// A number of the description and the range it must lie in: sox takes far more (a norm of
// -1e30 had it write a wave without end), but no sound of a game needs it.
struct Range {
    double low, high;
    const char* what;
};
constexpr Range kNorm = {-60, 0, "a level from -60 to 0 dBFS"};
// The shortest note, a quarter of the shortest beat, lasts 0.01 s: its fade in and its fade
// out, which sox refuses to overlap.
constexpr Range kBeat = {0.04, 10, "seconds from 0.04 to 10"};
constexpr Range kBeats = {0.25, 64, "beats from 0.25 to 64"};
// The game's music, its longest sound, is a loop of 32 seconds.
constexpr double kMostSoundSeconds = 600;
constexpr Range kLength = {0.001, kMostSoundSeconds, "seconds from 0.001 to 600"};
// What one step may write: the longest sound, mono at 44.1 kHz, in sox's own 32-bit samples,
// which it keeps in a temporary file for an effect that reads a sound twice (the mix's norm,
// reverse): twice its 16-bit wave. A second more for the notes of a voice, each rounded to
// whole samples: 60,000 notes at most, half a sample each. Some 101 MiB. An effect that
// lengthens a sound (pad, repeat) is sox's own to read, so this bound, not a check of its
// numbers, keeps one from writing without end.
constexpr rlim_t kMostStepBytes = rlim_t((kMostSoundSeconds + 1) * kRateHz) * 4;

// sox's effects a description may not name, and why. Those that read or write a file by name
// (a noise profile, filter coefficients, a plug-in, a picture, newfile's next output beside
// this one), wherever it names: a description makes sounds in the tool's folders from itself
// alone. restart runs the chains again over an input without end, and one that writes nothing
// then runs for ever, past any bound on what it writes. sox takes an effect's name in any case.
struct RefusedEffect {
    const char* name;
    const char* why;
};
constexpr const char* kByName = "reads or writes a file by name";
constexpr RefusedEffect kRefusedEffects[] = {
    {"fir", kByName},         {"firfit", kByName},
    {"ladspa", kByName},      {"newfile", kByName},
    {"noiseprof", kByName},   {"noisered", kByName},
    {"spectrogram", kByName}, {"restart", "runs its chain again without end"},
};

// A number in the range: nan and inf, which strtod reads, lie in none.
bool parseNumber(const std::string& text, const Range& range, double* out) {
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && *out >= range.low && *out <= range.high;
}

std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Splits "a b | c d" into the words before and after the bar.
void splitEffects(const std::vector<std::string>& all, size_t from, std::vector<std::string>* before,
                  std::vector<std::string>* after) {
    bool bar = false;
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i] == "|" && !bar) {
            bar = true;
            continue;
        }
        (bar ? after : before)->push_back(all[i]);
    }
}

constexpr const char* kUsage =
    "usage: soundgen --description FILE --work DIR --out DIR\n"
    "       soundgen -h | --help\n"
    "Makes every sound of the description with sox and lame in the work folder, then writes\n"
    "their mp3 files into the output folder, all or none. A link, or anything but a regular file\n"
    "of one name, where it writes in the work folder fails the run, as does a sox effect that reads\n"
    "or writes a file by name (fir, firfit, ladspa, newfile, noiseprof, noisered, spectrogram), or\n"
    "restart, which runs without end.\n"
    "Status 1: a failed run; 2: a usage error.\n";

const toolcommand::Tool& tool() {
    static const toolcommand::Tool kTool("soundgen", kUsage);
    return kTool;
}

bool fail(const std::string& file, int line, const std::string& why) {
    tool().fail(toolcommand::fileLine(file, line) + ": " + why);
    return false;
}

// The words of a part that sox takes as arguments of their own.
std::vector<std::string> soxWords(const Part& part) {
    std::vector<std::string> out = part.voice ? std::vector<std::string>{part.type} : part.synth;
    for (const auto& note : part.notes) out.push_back(note.first);
    out.insert(out.end(), part.effects.begin(), part.effects.end());
    return out;
}

// False after the line that names a word of the part that is one of kRefusedEffects.
bool noRefusedEffect(const Part& part, const std::string& file) {
    for (const std::string& word : soxWords(part)) {
        for (const RefusedEffect& effect : kRefusedEffects) {
            if (::strcasecmp(word.c_str(), effect.name) == 0)
                return fail(file, part.line,
                            ge2d::quotedEscaped(word) + " is a sox effect that " + effect.why);
        }
    }
    return true;
}

bool parseVoice(const std::vector<std::string>& w, const std::string& file, int line, Part* part) {
    std::vector<std::string> rest;
    splitEffects(w, 1, &rest, &part->effects);
    if (rest.size() < 3) return fail(file, line, "voice needs BEAT TYPE and at least one NOTE:BEATS");
    if (!parseNumber(rest[0], kBeat, &part->beat))
        return fail(file, line, "bad beat " + ge2d::quotedEscaped(rest[0]) + " (" + kBeat.what + ")");
    part->voice = true;
    part->type = rest[1];
    double beats = 0;
    for (size_t i = 2; i < rest.size(); ++i) {
        size_t colon = rest[i].find(':');
        double noteBeats = 0;
        if (colon == std::string::npos || !parseNumber(rest[i].substr(colon + 1), kBeats, &noteBeats)) {
            return fail(file, line,
                        "bad note " + ge2d::quotedEscaped(rest[i]) + " (NOTE:BEATS, " + kBeats.what + ")");
        }
        part->notes.emplace_back(rest[i].substr(0, colon), noteBeats);
        beats += noteBeats;
    }
    if (beats * part->beat > kMostSoundSeconds)
        return fail(file, line,
                    "this voice lasts " + fmt(beats * part->beat) + " s, longer than " +
                        fmt(kMostSoundSeconds) + " s");
    return true;
}

// A description: far smaller than this.
constexpr size_t kMostDescriptionBytes = 16 << 20;

bool parseDescription(const std::string& file, std::vector<Sound>* sounds) {
    std::string text, why;
    if (!toolcommand::readFile(file, kMostDescriptionBytes, &text, &why))
        return tool().cannotRead(file, why), false;
    std::istringstream in(text);
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        std::vector<std::string> w = words(raw.substr(0, raw.find('#')));
        if (w.empty()) continue;
        if (w[0] == "sound") {
            Sound s;
            s.line = line;
            if (w.size() != 2 && !(w.size() == 4 && w[2] == "norm"))
                return fail(file, line, "sound NAME [norm DB]");
            s.name = w[1];
            std::string why;
            // Its work files and its mp3 stay inside their folders; a longer one is no file's name.
            if (s.name.size() > NAME_MAX) why = "it is longer than " + std::to_string(NAME_MAX) + " bytes";
            if (!why.empty() || !toolcommand::isPlainFileName(s.name, &why))
                return fail(file, line, ge2d::quotedEscaped(s.name) + " is no plain file name (" + why + ")");
            if (s.name.size() < 5 || s.name.compare(s.name.size() - 4, 4, ".mp3") != 0) {
                return fail(file, line, "a sound's name is a plain file name ending in .mp3");
            }
            if (w.size() == 4 && !parseNumber(w[3], kNorm, &s.norm))
                return fail(file, line, "bad norm " + ge2d::quotedEscaped(w[3]) + " (" + kNorm.what + ")");
            // One file a name: the later sound would replace the earlier in the work folder
            // and in the output.
            for (const Sound& earlier : *sounds) {
                if (earlier.name == s.name)
                    return fail(file, line,
                                s.name + " is given on line " + std::to_string(earlier.line) + " too");
            }
            sounds->push_back(s);
            continue;
        }
        if (sounds->empty()) return fail(file, line, ge2d::quotedEscaped(w[0]) + " before the first sound");
        Part part;
        part.line = line;
        if (w[0] == "layer") {
            splitEffects(w, 1, &part.synth, &part.effects);
            if (part.synth.empty()) return fail(file, line, "layer needs synth arguments");
            // A length of 0, or none, has sox's synth run as long as its input: without end.
            double length = 0;
            if (!parseNumber(part.synth[0], kLength, &length))
                return fail(file, line,
                            "bad length " + ge2d::quotedEscaped(part.synth[0]) + " (" + kLength.what + ")");
        } else if (w[0] == "voice") {
            if (!parseVoice(w, file, line, &part)) return false;
        } else {
            return fail(file, line, "unknown statement " + ge2d::quotedEscaped(w[0]));
        }
        if (!noRefusedEffect(part, file)) return false;
        sounds->back().parts.push_back(part);
    }
    for (const Sound& s : *sounds) {
        if (s.parts.empty()) return fail(file, s.line, s.name + " has no layer or voice");
    }
    // A description cut short, or one of comments only, is not a build without sounds.
    if (sounds->empty()) return tool().fail(ge2d::quotedEscaped(file) + " holds no sound"), false;
    return true;
}

// A descriptor of the tool's own, closed at its end.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : _fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(-1); }
    int get() const { return _fd; }
    void reset(int fd) {
        if (_fd >= 0) ::close(_fd);
        _fd = fd;
    }

private:
    int _fd;
};

// What a program writes is its descriptor 3, which it opens by this name: the file the tool
// opened, whatever is at the file's name by then.
constexpr int kChildOutput = 3;
constexpr const char* kChildOutputName = "/dev/fd/3";

// A file of the work folder that a program writes, named from a folder the tool holds open.
// A free name is made new (O_EXCL: a link that comes meanwhile is never followed); a name an
// earlier run left is looked at before anything opens it for writing (O_PATH: a pipe would
// block, a device act), and the file looked at is opened through that look, never through its
// name again: only a regular file of that one name is taken, so no check stands apart from
// the write.
class WorkFile {
public:
    WorkFile(int folder, std::string name, std::string path)
        : _folder(folder), _name(std::move(name)), _path(std::move(path)) {}
    // False with why not in *why: strerror's words, or what is at the name ("it is a symbolic
    // link").
    bool open(std::string* why);
    int fd() const { return _fd.get(); }
    // How a line names it.
    const std::string& path() const { return _path; }
    // Removes it while its name still holds it: a failed step leaves no cut file.
    void remove() const;

private:
    int _folder;
    std::string _name, _path;
    Descriptor _fd;
};

bool WorkFile::open(std::string* why) {
    _fd.reset(::openat(_folder, _name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd() >= 0) return true;
    if (errno != EEXIST) return *why = std::strerror(errno), false;
    const Descriptor at(::openat(_folder, _name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (at.get() < 0 || ::fstat(at.get(), &st) != 0) return *why = std::strerror(errno), false;
    if (!S_ISREG(st.st_mode)) {
        if (ge2d::files::mayWriteAt(_path, why)) *why = "it is not a regular file";
        return false;
    }
    if (st.st_nlink != 1) return *why = "it is a hard link, a file of other names too", false;
    _fd.reset(::open(("/proc/self/fd/" + std::to_string(at.get())).c_str(), O_WRONLY | O_CLOEXEC));
    return fd() >= 0 || (*why = std::strerror(errno), false);
}

void WorkFile::remove() const {
    struct stat mine {};
    struct stat there {};
    if (::fstat(fd(), &mine) == 0 && ::fstatat(_folder, _name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
        ::unlinkat(_folder, _name.c_str(), 0);
}

// Why bytes cannot be written to a file a program was to write: strerror's words of a block
// written at its end once more, or empty when it takes them.
std::string writeRefusal(const WorkFile& file) {
    const std::vector<char> block(ge2d::files::kWritableProbeBytes, '\0');
    const bool written =
        ::lseek(file.fd(), 0, SEEK_END) >= 0 && ge2d::files::writeAll(file.fd(), block.data(), block.size());
    return written ? std::string() : std::strerror(errno);
}

// What a program said of its failure: sox's first "FAIL" line, else the last line it said.
std::string causeLine(const std::string& text) {
    // rfind's npos + 1 is 0: a line at the start.
    const size_t fail = text.find(" FAIL ");
    if (fail != std::string::npos) {
        const size_t from = text.rfind('\n', fail) + 1;
        return text.substr(from, text.find('\n', fail) - from);
    }
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return std::string();
    const size_t from = text.rfind('\n', end) + 1;
    return text.substr(from, end + 1 - from);
}

// How a program's run ended: `written` false when it could not write its output (then *why
// holds strerror's words), *why the cause otherwise.
struct Outcome {
    bool ok = false;
    bool written = true;
    std::string why;
};

// Runs a program with these arguments, which writes `output` as kChildOutputName, and waits:
// ok when it exits with 0 and says nothing on standard error; the output of a run that is not
// ok is removed (cut or empty). Every sox and lame run of the game's sounds says
// nothing when it succeeds, so anything said fails the step: sox warns of a clipped sample and
// exits with 0 even after a write that failed ("sox FAIL sox: ... error writing output file").
// What it said is never passed on raw; a failure gives back its cause, said by no one yet.
Outcome runWriting(const std::vector<std::string>& args, const WorkFile& output) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Outcome outcome;
    const int said = toolcommand::openSaid();
    if (said < 0) {
        outcome.why = std::string("cannot keep what ") + args[0] + " says (" + std::strerror(errno) + ")";
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, said, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.fd(), kChildOutput);
    pid_t pid = 0;
    // The program inherits the bound on what it writes; this tool's own writes come later.
    struct rlimit was {};
    const bool bounded = ::getrlimit(RLIMIT_FSIZE, &was) == 0;
    if (bounded) {
        struct rlimit step = was;
        step.rlim_cur = std::min(was.rlim_cur, kMostStepBytes);
        ::setrlimit(RLIMIT_FSIZE, &step);
    }
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    if (bounded) ::setrlimit(RLIMIT_FSIZE, &was);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(said);
        // Only a program not found is one to install: an argument list too long is not.
        outcome.why = "cannot run " + args[0] + " (" + std::strerror(spawned) +
                      (spawned == ENOENT ? "; scripts/setup installs it)" : ")");
        return outcome;
    }
    int status = 0;
    const bool waited = waitpid(pid, &status, 0) == pid;
    const bool exited = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::string err = toolcommand::readSaid(said);
    ::close(said);
    if (exited && err.empty()) {
        outcome.ok = true;
        return outcome;
    }
    const bool clipped = err.find("clipped") != std::string::npos;
    const bool failed = err.find(" FAIL ") != std::string::npos;
    // A full or read-only folder: the program's own words ("Error writing mp3 output") do not
    // say so, a write of ours does.
    outcome.why = writeRefusal(output);
    if (!outcome.why.empty()) {
        outcome.written = false;
    } else if (exited && clipped && !failed) {
        outcome.why = "clipped samples: lower the level before the effect that clips";
    } else if (waited && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
        outcome.why = args[0] + " wrote past " + std::to_string(kMostStepBytes) +
                      " bytes, more than a sound of " + fmt(kMostSoundSeconds) + " s takes";
    } else {
        outcome.why = args[0] + ": " + ge2d::escapeUnprintable(causeLine(err));
    }
    return outcome;
}

Outcome run(const std::vector<std::string>& args, const WorkFile& output) {
    Outcome outcome = runWriting(args, output);
    if (!outcome.ok) output.remove();
    return outcome;
}

// Opens the file a step writes (*output names it) and runs the step: a name the tool cannot use
// there fails the step as a write.
Outcome runInto(const std::vector<std::string>& args, WorkFile* file, std::string* output) {
    *output = file->path();
    Outcome outcome;
    if (!file->open(&outcome.why)) {
        outcome.written = false;
        return outcome;
    }
    return run(args, *file);
}

// A step of a sound that failed: one line, the file it could not write, or the step and its
// line in the description with the cause.
bool stepFailed(const Outcome& outcome, const std::string& output, const std::string& file, int line,
                const std::string& step) {
    if (!outcome.written) return tool().cannotWrite(output, outcome.why), false;
    return fail(file, line, step + " (" + outcome.why + ")");
}

std::vector<std::string> soxOut() {
    // -R: the noise generators repeat, so every build makes the same sounds.
    // -D: no dither, so silence stays exactly zero.
    // The null input at the output's rate: otherwise it runs at 48 kHz and a resampler,
    // which overshoots on a full-scale wave, joins the chain.
    return {"sox", "-R",  "-D", "-r", kRate, "-n",  // the input
            "-r",  kRate, "-c", "1",  "-b",  "16", "-t", "wav", kChildOutputName};
}

Outcome renderLayer(const Part& part, WorkFile* file, std::string* output) {
    std::vector<std::string> args = soxOut();
    args.push_back("synth");
    args.insert(args.end(), part.synth.begin(), part.synth.end());
    args.insert(args.end(), {"gain", kSynthHeadroomDb});
    args.insert(args.end(), part.effects.begin(), part.effects.end());
    return runInto(args, file, output);
}

// Its notes go into `folder` (`dir` by path), each named `prefix` and its number. `output`
// receives the file of the step that ran last.
Outcome renderVoice(const Part& part, int folder, const std::string& dir, const std::string& prefix,
                    WorkFile* file, double* seconds, std::string* output) {
    std::vector<std::string> concat = {"sox", "-R", "-D"};
    *seconds = 0;
    for (size_t i = 0; i < part.notes.size(); ++i) {
        const double length = part.notes[i].second * part.beat;
        *seconds += length;
        const std::string name = prefix + "note" + std::to_string(i) + ".wav";
        std::vector<std::string> args = soxOut();
        if (part.notes[i].first == "-") {
            args.insert(args.end(), {"trim", "0", fmt(length)});
        } else {
            args.insert(args.end(), {"synth", fmt(length), part.type, part.notes[i].first, "gain",
                                     kSynthHeadroomDb, "fade", "q", fmt(kNoteFadeIn), fmt(length),
                                     fmt(std::min(kNoteFadeOut, length / 2))});
        }
        WorkFile note(folder, name, dir + name);
        const Outcome made = runInto(args, &note, output);
        if (!made.ok) return made;
        concat.push_back(note.path());
    }
    concat.insert(concat.end(), {"-t", "wav", kChildOutputName});
    concat.insert(concat.end(), part.effects.begin(), part.effects.end());
    return runInto(concat, file, output);
}

// Makes a folder and each missing one on its way unless it is there; false after the line that
// says why not.
bool madeFolder(const std::string& path) {
    std::string error;
    return toolcommand::makeOutputFolder(path, &error) || (tool().fail(error), false);
}

// The folder of a sound's steps in the work folder (`path`), made unless there, and held open
// in *folder: its files are made in it, whatever comes to its name meanwhile. A symbolic link
// or anything but a folder at its name is refused. False after the line that says why.
bool soundFolder(int work, const std::string& name, const std::string& path, Descriptor* folder) {
    if (::mkdirat(work, name.c_str(), 0777) == 0 || errno == EEXIST)
        folder->reset(::openat(work, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder->get() >= 0) return true;
    const int error = errno;
    struct stat st {};
    const bool link = ::fstatat(work, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    tool().fail("cannot make " + ge2d::quotedEscaped(path) + " (" +
                (link ? "it is a symbolic link" : std::strerror(error)) + ")");
    return false;
}

// Makes a sound's mp3 in the work folder (`work`, held open as `workFolder`): *mp3 receives its
// path.
bool makeSound(const Sound& s, int workFolder, const std::string& work, const std::string& file,
               std::string* mp3) {
    const std::string stem = s.name.substr(0, s.name.size() - 4);
    const std::string dir = work + stem + "/";
    Descriptor folder;
    if (!soundFolder(workFolder, stem, dir, &folder)) return false;
    std::vector<std::string> partPaths;
    double voiceSeconds = -1;
    for (size_t i = 0; i < s.parts.size(); ++i) {
        const Part& part = s.parts[i];
        const std::string name = "part" + std::to_string(i) + ".wav";
        WorkFile partFile(folder.get(), name, dir + name);
        std::string output;
        if (part.voice) {
            double seconds = 0;
            const Outcome made = renderVoice(part, folder.get(), dir, "voice" + std::to_string(i) + "-",
                                             &partFile, &seconds, &output);
            if (!made.ok)
                return stepFailed(made, output, file, part.line, "cannot make this voice of " + s.name);
            if (voiceSeconds >= 0 && std::abs(seconds - voiceSeconds) > 1e-6) {
                return fail(
                    file, part.line,
                    "this voice lasts " + fmt(seconds) + " s, the one before " + fmt(voiceSeconds) + " s");
            }
            voiceSeconds = seconds;
        } else {
            const Outcome made = renderLayer(part, &partFile, &output);
            if (!made.ok)
                return stepFailed(made, output, file, part.line, "cannot make this layer of " + s.name);
        }
        partPaths.push_back(partFile.path());
    }
    WorkFile wave(workFolder, stem + ".wav", work + stem + ".wav");
    std::vector<std::string> mix = {"sox", "-R", "-D"};
    if (partPaths.size() > 1) mix.push_back("-m");
    for (const std::string& p : partPaths) {
        // Scaled so the sum cannot clip; the final norm sets the level.
        if (partPaths.size() > 1)
            mix.insert(mix.end(), {"-v", fmt(1.0 / static_cast<double>(partPaths.size()))});
        mix.push_back(p);
    }
    mix.insert(mix.end(), {"-b", "16", "-t", "wav", kChildOutputName, "norm", fmt(s.norm)});
    std::string output;
    const Outcome mixed = runInto(mix, &wave, &output);
    if (!mixed.ok) return stepFailed(mixed, output, file, s.line, "cannot mix " + s.name);
    // Constant bit rate; lame's info tag carries the encoder delay and padding, so the
    // decoder gives back exactly the wave's samples.
    WorkFile encoded(workFolder, s.name, work + s.name);
    *mp3 = encoded.path();
    const Outcome made = runInto({"lame", "--quiet", "-q", "2", "-b", "128", wave.path(), kChildOutputName},
                                 &encoded, &output);
    return made.ok || stepFailed(made, output, file, s.line, "cannot encode " + s.name);
}

}  // namespace

int main(int argc, char** argv) {
    const toolcommand::Tool& soundgen = tool();
    toolcommand::Parsed args;
    const int parsed = soundgen.parse(
        argc, argv, 1, {{"--description", "FILE"}, {"--work", "DIR"}, {"--out", "DIR"}}, {}, &args);
    if (parsed != toolcommand::kGoOn) return parsed;
    for (const char* option : {"--description", "--work", "--out"})
        if (!args.has(option)) return soundgen.usageError(std::string(option) + " is missing");
    const std::string description = args.get("--description");
    std::string work = args.get("--work"), out = args.get("--out");
    if (work.back() != '/') work += '/';
    if (out.back() != '/') out += '/';
    std::vector<Sound> sounds;
    if (!parseDescription(description, &sounds) || !madeFolder(work)) return toolcommand::kFailed;
    // Held open: a sound's folder and files are named from it.
    const Descriptor workFolder(::open(work.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (workFolder.get() < 0) return soundgen.cannotWrite(work, std::strerror(errno));
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const Sound& s : sounds) {
        std::string mp3, bytes, why;
        if (!makeSound(s, workFolder.get(), work, description, &mp3)) return toolcommand::kFailed;
        if (!toolcommand::readFile(mp3, ge2d::files::kMostLooseFileBytes, &bytes, &why))
            return soundgen.cannotRead(mp3, why);
        outputs.emplace_back(out + s.name, std::move(bytes));
    }
    if (!toolcommand::writeOutputs(soundgen, outputs)) return toolcommand::kFailed;
    soundgen.say(std::to_string(sounds.size()) + " sounds in " + ge2d::quotedEscaped(out));
    return toolcommand::kDone;
}
