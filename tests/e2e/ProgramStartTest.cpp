// Runs the program as a new user would: option errors that name the real problem, the exit
// codes (2 usage, 1 a failed run), the line a run without a display prints, a display that
// is named but dead, and a real window on Xvfb.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/FileWrite.h"
#include "ProgramRun.h"
#include "support/ForeignEntries.h"
#include "game/rules/GameDefaults.h"
#include "game/data/ProfileLayout.h"

namespace {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

using ge2d::test::e2e::fileExists;
using ge2d::test::e2e::readFile;
using ge2d::test::e2e::savedInt;
constexpr auto quoted = &ge2d::test::e2e::shellQuoted;
// Runs the program in `cwd` with `env` (assignments or "-u NAME") and `args`; a run that
// takes more than four minutes, far past a run on a loaded machine, is killed and counts as
// a hang (status 124).
ProgramRun runProgram(const std::string& cwd, const std::string& env, const std::string& args) {
    const std::string program = std::string(GE_BINARY_DIR) + "/bin/kolva";
    const std::string out = cwd + "/.out", err = cwd + "/.err";
    const std::string command = "cd " + quoted(cwd) +
                                " && env -u DISPLAY -u WAYLAND_DISPLAY KOLVA_HOME=" + quoted(cwd + "/.home") +
                                " " + env + " timeout -k 5 240 " + quoted(program) + " " + args + " >" +
                                quoted(out) + " 2>" + quoted(err);
    ProgramRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

// Names in a folder, hidden ones (our own capture files, the saves) left out.
std::string visibleEntries(const std::string& dir) {
    std::string names;
    std::unique_ptr<FILE, int (*)(FILE*)> ls(popen(("ls " + quoted(dir)).c_str(), "r"), pclose);
    char buf[512];
    while (ls && std::fgets(buf, sizeof buf, ls.get())) names += buf;
    return names;
}

// A folder in the test's scratch folder (which scratchDir empties on every call).
std::string freshFolder(const std::string& name) {
    static std::string base;
    static const void* test = nullptr;
    const void* current = ::testing::UnitTest::GetInstance()->current_test_info();
    if (current != test) {
        base = ge2d::test::scratchDir();
        test = current;
    }
    const std::string dir = base + name;
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

struct OptionCase {
    OptionCase(std::string a, int s, std::string e, std::string text = "", size_t size = 0, char f = '#')
        : args(std::move(a)),
          status(s),
          err(std::move(e)),
          script(std::move(text)),
          scriptSize(size),
          fill(f) {}
    std::string args;
    int status;
    std::string err;     // must appear on standard error
    std::string script;  // written to script.txt before the run when not empty
    size_t scriptSize;   // when more: script.txt is filled up to this size with `fill`
    char fill;           // '#': a comment
    // Put at `takenName` before the run, and left as it was after it.
    std::optional<ge2d::test::Foreign> taken;
    std::string takenName;
};

// A case whose run finds `kind` at `name` (in its folder).
OptionCase takenBy(ge2d::test::Foreign kind, const std::string& name, OptionCase c) {
    c.taken = kind;
    c.takenName = name;
    return c;
}

// Each case is one program start; one entry each so they run side by side.
const OptionCase kOptionCases[] = {
    {"--scene nope", 2, "--scene names no scene \"nope\" (one of: host, probe"},
    {"--scene=nope", 2, "--scene names no scene \"nope\" (one of: host, probe"},
    {"--scene", 2, "--scene needs a value (one of: host, probe"},
    {"--bogus", 2, "unknown option \"--bogus\""},
    {"--size 99999x99999", 2, "--size \"99999x99999\" is over the limit of 16384 on a side"},
    {"--size=12by4", 2, "--size needs WIDTHxHEIGHT in whole pixels (such as 720x1280), got \"12by4\""},
    {"--frames 0 --screenshot x.png", 2, "--frames 0 draws no frame for --screenshot to take"},
    {"--frames=-3", 2, "--frames needs a whole number from 0 to 10000000, got \"-3\""},
    {"--frames", 2, "--frames needs a value (N)"},
    {"--headless=yes", 2, "--headless takes no value"},
    {"--res /nonexistent/kolva", 2, "--res names no folder \"/nonexistent/kolva\""},
    {"--res=", 2, "--res names no folder \"\""},
    {"--script .", 1, "kolva: --script: \".\" is a folder, not a script"},
    {"--script=missing.txt", 1, "kolva: --script: cannot read \"missing.txt\" (No such file or directory)"},
    // A script read and refused is a usage error, named by its line: a wait of ten million
    // frames was 46 hours of drawing, a NUL cut a number short.
    {"--script script.txt", 2,
     "kolva: --script: \"script.txt\" line 2: bad frame count \"10000000\" (a whole number from 0 to 216000)",
     "tap 1 1\nwait 10000000\n"},
    {"--script script.txt", 2,
     "kolva: --script: \"script.txt\" line 1: control byte \\x00 in the line (only spaces and tabs separate "
     "words)",
     std::string("wait 1\0x\n", 9)},
    // One too long to be read is a script that cannot be read, as a pipe or a folder is.
    {"--script script.txt", 1, "kolva: --script: \"script.txt\" is larger than 16 MiB", "#", (16 << 20) + 1},
    // A refused word is quoted by its first bytes: a line of one 10 MiB word came back whole.
    {"--script script.txt", 2,
     "kolva: --script: \"script.txt\" line 2: unknown command \"" + std::string(40, 'x') +
         "\"... (10485753 bytes)\n",
     "wait 1\n", 10 << 20, 'x'},
    // A script's end ends the run and its own lines take the screenshots: both options were
    // dropped without a word.
    {"--script script.txt --frames 5", 2, "kolva: --frames does nothing beside --script", "wait 1\n"},
    {"--screenshot=shot.png --script script.txt", 2, "kolva: --screenshot does nothing beside --script",
     "wait 1\n"},
    // Values the game cannot use: maps the data set does not have, modes that clash.
    {"--play 99", 2, "--play 99: no such map (levels 1 to "},
    {"--play=10999", 2, "--play 10999: no such map (levels 1 to "},
    {"--stage 99", 2, "--stage 99: no such map (levels 1 to "},
    {"--play 0", 2, "--play needs a map id or \"daily\", not \"0\""},
    {"--stage 4x", 2, "--stage needs a map id, not \"4x\""},
    {"--play", 2, "--play needs a map id or \"daily\""},
    {"--ads maybe", 2, "--ads is one of sdk, sdk-refuse, ready, none, fail, not \"maybe\""},
    {"--rate-answer 2", 2, "--rate-answer needs 0 (not now) or 1 (rate), not \"2\""},
    {"--play 4 --scene text", 2, "--game, --play, --stage and --scene each choose what runs; give one"},
    {"--game --stage 4", 2, "--game, --play, --stage and --scene each choose what runs; give one"},
    {"--audio-out=", 2, "--audio-out needs a file"},
    // A screenshot that cannot be written says why, before the run: one into a missing folder
    // was drawn the whole run first, then failed it.
    {"--frames 2 --screenshot /nonexistent/shots/x.png", 1,
     "kolva: --screenshot: cannot write \"/nonexistent/shots/x.png\" (No such file or directory)"},
    {"--frames 2 --screenshot script.txt/x.png", 1,
     "kolva: --screenshot: cannot write \"script.txt/x.png\" (Not a directory)", "wait 1\n"},
    {"--script script.txt", 1,
     "kolva: --script: \"script.txt\" line 2: cannot write \"no/shot.png\" (No such file or directory)",
     "wait 1\nscreenshot no/shot.png\n"},
    {"--script script.txt", 1,
     "kolva: --script: \"script.txt\" line 1: cannot write \"no/screen.txt\" (No such file or directory)",
     "layout no/screen\nwait 1\n"},
    // The run's home folder, which the run has made by then.
    {"--frames 2 --screenshot=.home", 1, "kolva: --screenshot: cannot write \".home\" (it is a folder)"},
    // Nothing but a regular file at a name the run writes, said before the run: a screenshot
    // was renamed over a pipe or a device at the end of the run (as root, /dev/null became a
    // regular file), a layout record waited on a pipe at its ".txt" for good.
    takenBy(ge2d::test::Foreign::Pipe, "shot.png",
            {"--frames 2 --screenshot shot.png", 1,
             "kolva: --screenshot: cannot write \"shot.png\" (it is a named pipe)"}),
    takenBy(ge2d::test::Foreign::LinkToPlayersFile, "shot.png",
            {"--frames 2 --screenshot shot.png", 1,
             "kolva: --screenshot: cannot write \"shot.png\" (it is a symbolic link)"}),
    takenBy(ge2d::test::Foreign::LinkToNull, "shot.png",
            {"--frames 2 --screenshot shot.png", 1,
             "kolva: --screenshot: cannot write \"shot.png\" (it is a symbolic link)"}),
    takenBy(ge2d::test::Foreign::Pipe, "shot.png",
            {"--script script.txt", 1,
             "kolva: --script: \"script.txt\" line 2: cannot write \"shot.png\" (it is a named pipe)",
             "wait 1\nscreenshot shot.png\n"}),
    takenBy(ge2d::test::Foreign::Pipe, "screen.txt",
            {"--script script.txt", 1,
             "kolva: --script: \"script.txt\" line 1: cannot write \"screen.txt\" (it is a named pipe)",
             "layout screen\nwait 1\n"}),
    takenBy(ge2d::test::Foreign::LinkToPlayersFile, "mix.wav",
            {"--scene sound --frames 1 --audio-out mix.wav", 1,
             "kolva: --audio-out: cannot write \"mix.wav\" (it is a symbolic link)"}),
    takenBy(ge2d::test::Foreign::Pipe, "mix.wav",
            {"--scene sound --frames 1 --audio-out mix.wav", 1,
             "kolva: --audio-out: cannot write \"mix.wav\" (it is a named pipe)"}),
    // A value or an option quoted from the command line is escaped: an escape sequence in it
    // reached the terminal, a newline split the line.
    {"--scene " + quoted("x\x1b[31m\ny"), 2, "--scene names no scene \"x\\x1b[31m\\x0ay\" (one of: host"},
    {"--frames=" + quoted("1\n2"), 2, "--frames needs a whole number from 0 to 10000000, got \"1\\x0a2\""},
    {quoted("--bo\x1b"
            "gus\n"),
     2, "unknown option \"--bo\\x1bgus\\x0a\""},
    {"--play " + quoted("\x07"
                        "4"),
     2, "--play needs a map id or \"daily\", not \"\\x074\""},
};

// The table, and a device node of the user's at the screenshot's name where this process may
// make one (as root): where it may not, the pipe and the links hold the rule.
std::vector<OptionCase> optionCases() {
    std::vector<OptionCase> cases(std::begin(kOptionCases), std::end(kOptionCases));
    const std::vector<ge2d::test::Foreign> kinds = ge2d::test::foreignKinds();
    if (std::find(kinds.begin(), kinds.end(), ge2d::test::Foreign::Device) != kinds.end()) {
        cases.push_back(takenBy(ge2d::test::Foreign::Device, "shot.png",
                                {"--frames 2 --screenshot shot.png", 1,
                                 "kolva: --screenshot: cannot write \"shot.png\" (it is a device)"}));
    }
    return cases;
}

class OptionErrors : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionErrors, NameTheRealProblem) {
    const OptionCase& c = GetParam();
    const std::string dir = freshFolder("options");
    SCOPED_TRACE(c.args);
    if (!c.script.empty()) {
        std::ofstream(dir + "/script.txt", std::ios::binary)
            << c.script
            << std::string(c.scriptSize > c.script.size() ? c.scriptSize - c.script.size() : 0, c.fill);
    }
    std::optional<ge2d::test::ForeignEntry> taken;
    if (c.taken) taken.emplace(*c.taken, dir + "/" + c.takenName);
    const ProgramRun run = runProgram(dir, "", "--headless " + c.args);
    if (taken) {
        EXPECT_EQ(taken->changed(), "");
    }
    if (c.scriptSize > 0) std::remove((dir + "/script.txt").c_str());  // megabytes no one reads again
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << "stderr: " << run.err.substr(0, 2000);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.rfind("kolva: ", 0), 0u)
        << "a line not headed by the program: " << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find(".temp"), std::string::npos) << "an internal name: " << run.err;
    EXPECT_EQ(run.out.find(c.err), std::string::npos) << "the error went to standard output too";
}

INSTANTIATE_TEST_SUITE_P(ProgramStart, OptionErrors, ::testing::ValuesIn(optionCases()),
                         [](const ::testing::TestParamInfo<OptionCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// Without a display and without --headless a run says once that it found none; a user who
// asked for --headless is told nothing. A screenshot only when asked for; an empty script
// plays nothing and ends.
TEST(ProgramStart, WithoutADisplayOneLineAndNothingWritten) {
    struct Case {
        const char* args;
        const char* err;
        const char* entries;  // what the working folder holds after
    } cases[] = {
        {"", "kolva: no display found: running headless, 10 frames; use --frames/--screenshot/--script\n",
         ""},
        {"--frames=3 --screenshot=shot.png", "kolva: no display found: running headless, 3 frames\n",
         "shot.png\n"},
        {"--frames 1", "kolva: no display found: running headless, 1 frame\n", ""},
        {"--headless", "", ""},
        {"--headless --frames 1 --screenshot=shot.png", "", "shot.png\n"},
        {"--script empty.txt", "", "empty.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = freshFolder("no-display-" + std::to_string(&c - cases));
        if (std::string(c.args).find("empty.txt") != std::string::npos) std::ofstream(dir + "/empty.txt");
        const ProgramRun run = runProgram(dir, "", c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(visibleEntries(dir), c.entries);
    }
}

// Without a mode the whole game runs (its logo first); the showcase scenes stay behind
// --scene.
TEST(ProgramStart, WithoutAModeTheWholeGameRuns) {
    struct Case {
        const char* args;
        bool game;  // the logo of the whole game, else the host scene's colour edge to edge
    };
    for (const Case& c : {Case{"", true}, Case{"--game", true}, Case{"--scene host", false}}) {
        SCOPED_TRACE(c.args);
        const std::string dir = freshFolder(c.game ? "game" : "host");
        const ProgramRun run =
            runProgram(dir, "", std::string("--headless --frames 60 --screenshot shot.png ") + c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("APP: no scene to run") == std::string::npos, true) << run.out;
        EXPECT_EQ(run.out.find("GAMECENTER: Authenticating local user") != std::string::npos, c.game)
            << run.out;
        const ge2d::test::DecodedImage image = ge2d::test::decodePng(dir + "/shot.png");
        ASSERT_TRUE(image.ok()) << "no screenshot: " << image.error;
        // The corner: white behind the logo, the host's cream otherwise.
        EXPECT_EQ(image.at(0, 0)[2], c.game ? 255 : 245);
        // Across the middle row the logo draws; the host scene is one colour.
        int drawn = 0;
        for (int x = image.width / 3; x <= image.width * 2 / 3; x += 8)
            drawn += image.at(x, image.height / 2)[0] < 200 || image.at(x, image.height / 2)[1] < 200;
        EXPECT_EQ(drawn > 2, c.game) << drawn << " dark points across the middle";
    }
}

// Starts a new user can meet: a save or preference folder the program cannot write in, a
// language the game has no texts for. Each says so once on standard error, and the game goes
// on (exit 0, the whole game ran); a usable one says nothing (the run asked for --headless).
struct StartCase {
    std::string env;
    std::vector<std::string> lines;  // the lines on standard error, each up to its end or in full
};

void expectSaidOnceAndPlayGoesOn(const std::string& dir, const std::vector<StartCase>& cases) {
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.env);
        const ProgramRun run = runProgram(dir, c.env, "--headless --frames 5");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("GAMECENTER: Authenticating local user"), std::string::npos)
            << "the game did not go on:\n"
            << run.out;
        std::vector<std::string> lines;
        std::istringstream err(run.err);
        for (std::string line; std::getline(err, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), c.lines.size()) << run.err;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << run.err;
    }
}

// The saves and the preferences (the advertising id among them) each said when their folder
// cannot be written: the preferences used to be lost without a word.
TEST(ProgramStart, AnUnusableSaveOrPreferenceFolderIsSaidOnceAndPlayGoesOn) {
    const std::string dir = freshFolder("bad-home");
    std::ofstream(dir + "/afile") << "a file where the saves' folder should be";
    for (const char* folder : {"/no-config", "/no-data"}) {
        ::mkdir((dir + folder).c_str(), 0755);
        std::ofstream(dir + folder + (folder == std::string("/no-config") ? "/config" : "/data"))
            << "a file where a folder should be";
    }
    const auto saves = [&dir](const std::string& home, const std::string& why) {
        return "kolva: saves will not be kept: \"" + dir + home + "/data/\" is not a writable folder (" + why;
    };
    const auto preferences = [&dir](const std::string& home, const std::string& why) {
        return "kolva: preferences (settings, the advertising id) will not be kept: \"" + dir + home +
               "/config/\" is not a writable folder (" + why;
    };
    expectSaidOnceAndPlayGoesOn(
        dir, {{"KOLVA_HOME=" + quoted(dir + "/afile"),
               {saves("/afile", "Not a directory)"), preferences("/afile", "Not a directory)")}},
              {"KOLVA_HOME=" + quoted(dir + "/afile/below"),
               {saves("/afile/below", "Not a directory)"), preferences("/afile/below", "Not a directory)")}},
              {"KOLVA_HOME=" + quoted(dir + "/no-config"), {preferences("/no-config", "Not a directory)")}},
              {"KOLVA_HOME=" + quoted(dir + "/no-data"), {saves("/no-data", "Not a directory)")}},
              // A folder even root may not write in.
              {"KOLVA_HOME=/sys/fs",
               {"kolva: saves will not be kept: \"/sys/fs/data/\" is not a writable folder (",
                "kolva: preferences (settings, the advertising id) will not be kept: \"/sys/fs/config/\" is "
                "not a writable folder ("}}});
}

// A home that cannot be made is said with the cause that stops it (a file system that takes
// no new folder there), not the missing folder the probe first met, and named resolved, as the
// folder it is: it used to say "No such file or directory" of ".../fs/../fs/new/home/data/".
TEST(ProgramStart, AHomeThatCannotBeMadeIsNamedResolvedWithItsCause) {
    const ProgramRun run = runProgram(freshFolder("unmade-home"), "KOLVA_HOME=/sys/fs/../fs/new/home",
                                      "--headless --frames 1 --ads none");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* folder : {"data", "config"}) {
        const std::string named =
            "\"/sys/fs/new/home/" + std::string(folder) + "/\" is not a writable folder (";
        const size_t at = run.err.find(named);
        ASSERT_NE(at, std::string::npos) << run.err;
        const std::string why = run.err.substr(at + named.size(), run.err.find(')', at) - at - named.size());
        // sysfs takes no new folder: EPERM, or EROFS where it is mounted read-only.
        EXPECT_TRUE(why == "Operation not permitted" || why == "Read-only file system") << run.err;
    }
}

// A recording that cannot be made (its folder missing, or a folder in its place) fails the run
// at its start, before anything plays; one whose writes fail (past a file-size limit, as a
// full disk would) at its end. Each is said once, naming the file asked for and why, and no
// recording nor unfinished temporary is left beside it. The folder's case used to
// play the whole run first.
TEST(ProgramStart, ARecordingThatCannotBeWrittenFailsTheRunAndIsSaid) {
    const std::string dir = freshFolder("audio-out");
    ::mkdir((dir + "/taken.wav").c_str(), 0755);
    std::ofstream(dir + "/taken.wav/kept") << "a file of the user's";
    struct Case {
        std::string file;
        std::string why;
        std::string limit;  // before the program: a limit on the size of the files it writes
        bool played;        // the run was played (the miss journal ends a run)
    } cases[] = {
        {"no/such/dir/mix.wav", "No such file or directory", "", false},
        {"taken.wav", "it is a folder", "", false},
        // 120 refreshes of the mix are some 350 KB; no file of the run may pass 256 KiB.
        {"limited.wav", "File too large", "prlimit --fsize=262144 --", true},
    };
    // Writes past the limit fail (EFBIG) instead of the signal ending the program, which
    // inherits the ignored signal: the run must get to say so.
    const auto fileSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = runProgram(
            dir, c.limit, "--headless --scene sound --ads none --frames 120 --audio-out " + c.file);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "kolva: --audio-out: cannot write \"" + c.file + "\" (" + c.why + ")\n");
        EXPECT_EQ(run.out.find("MISSES:") != std::string::npos, c.played) << run.out.substr(0, 2000);
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_FALSE(ge2d::files::isTemporaryName(entry.path().filename().c_str()))
                << "left: " << entry.path();
        if (c.played) {
            EXPECT_FALSE(fileExists(dir + "/" + c.file)) << "a broken recording under the name asked for";
        }
    }
    std::signal(SIGXFSZ, fileSizeSignal);
    EXPECT_EQ(readFile(dir + "/taken.wav/kept"), "a file of the user's");
}

// Paths and any other outside text on standard error are quoted escaped, so every line is one
// line of printable text headed "kolva: ": a folder named with an escape sequence and a
// newline sent the sequence to the terminal and split the line in two. 0x9b opens a control
// sequence on its own, and the bytes of UTF-8 are no printable ASCII either. Each run quotes
// the folder (or a display's name) on a line of another kind.
TEST(ProgramStart, OutsideTextNeverReachesTheTerminalRaw) {
    const std::string base = freshFolder("odd-names");
    const std::string odd = base +
                            "/home\x1b[31m\nred\x9b"
                            "2J\u00e9";
    const std::string shown = base + "/home\\x1b[31m\\x0ared\\x9b2J\\xc3\\xa9";
    ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
    std::ofstream(odd + "/afile") << "a file where the saves' folder should be";
    struct Case {
        std::string env;
        std::string args;
        int status;
        std::vector<std::string> says;  // each the start of a line, in any order
    };
    const Case cases[] = {
        {"KOLVA_HOME=" + quoted(odd + "/afile"),
         "--headless --frames 1",
         0,
         {"kolva: saves will not be kept: \"" + shown + "/afile/data/\" is not a writable folder",
          "kolva: preferences (settings, the advertising id) will not be kept: \"" + shown +
              "/afile/config/\" is not a writable folder"}},
        {"",
         "--headless --frames 1 --screenshot " + quoted(odd + "/no/shot.png"),
         1,
         {"kolva: --screenshot: cannot write \"" + shown + "/no/shot.png\" (No such file or directory)"}},
        {"",
         "--headless --scene sound --frames 1 --audio-out " + quoted(odd + "/no/mix.wav"),
         1,
         {"kolva: --audio-out: cannot write \"" + shown + "/no/mix.wav\" (No such file or directory)"}},
        {"",
         "--headless --scene sound --frames 1 --audio-out " + quoted(odd),
         1,
         {"kolva: --audio-out: cannot write \"" + shown + "\" (it is a folder)"}},
        {"",
         "--headless --script " + quoted(odd + "/missing.txt"),
         1,
         {"kolva: --script: cannot read \"" + shown + "/missing.txt\" (No such file or directory)"}},
        {"", "--headless --script " + quoted(odd), 1, {"kolva: --script: \"" + shown + "\" is a folder"}},
        {"",
         "--headless --res " + quoted(odd + "/missing"),
         2,
         {"kolva: --res names no folder \"" + shown + "/missing\""}},
        // Past a file-size limit, as on a full disk, the image library gave up with a line of
        // its own ("libpng error: Write Error") before the program's.
        {"prlimit --fsize=4096 --",
         "--headless --frames 1 --ads none --screenshot " + quoted(odd + "/shot.png"),
         1,
         {"kolva: screenshot: cannot write \"" + shown + "/shot.png\" (File too large)"}},
        {"DISPLAY=" + quoted(":97\x1b[2J\n"),
         "--frames 1",
         1,
         {"kolva: cannot open a window: nothing answers at X display \":97\\x1b[2J\\x0a\";"}},
    };
    // Writes past the limit fail instead of the signal ending the run (see above).
    const auto fileSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = runProgram(base, c.env, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Nothing but printable ASCII and the line ends.
        std::string raw;
        for (char b : run.err) {
            const unsigned char u = static_cast<unsigned char>(b);
            char hex[8];
            std::snprintf(hex, sizeof hex, " 0x%02x", u);
            if ((u < 0x20 || u > 0x7e) && b != '\n') raw += hex;
        }
        EXPECT_EQ(raw, "") << "bytes outside printable ASCII reached standard error raw:\n" << run.err;
        std::vector<std::string> lines;
        std::istringstream err(run.err);
        for (std::string line; std::getline(err, line);) {
            EXPECT_EQ(line.rfind("kolva: ", 0), 0u) << "a line not headed by the program: " << line;
            lines.push_back(line);
        }
        EXPECT_EQ(lines.size(), c.says.size()) << run.err;
        for (const std::string& said : c.says)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&said](const std::string& line) { return line.rfind(said, 0) == 0; }))
                << "no line starting \"" << said << "\" in:\n"
                << run.err;
    }
    std::signal(SIGXFSZ, fileSizeSignal);
}

TEST(ProgramStart, AnUnknownLanguageIsSaidOnceAndPlayGoesOn) {
    expectSaidOnceAndPlayGoesOn(
        freshFolder("languages"),
        {{"KOLVA_LANGUAGE=xx",
          {"kolva: KOLVA_LANGUAGE \"xx\" names no language the game has (en, zh_CN, "
           "zh_TW); playing in English"}},
         {"KOLVA_LANGUAGE=fr_FR.UTF-8",
          {"kolva: KOLVA_LANGUAGE \"fr_FR.UTF-8\" names no language the game has"}},
         // Quoted as it cannot break the line: a newline used to go out raw.
         {"KOLVA_LANGUAGE=" + quoted("xx\nyy\x1b[2J"),
          {"kolva: KOLVA_LANGUAGE \"xx\\x0ayy\\x1b[2J\" names no language the game has"}},
         // Only KOLVA_LANGUAGE is checked: a locale of the system plays in
         // English without a word.
         {"KOLVA_LANGUAGE= LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8", {}},
         {"KOLVA_LANGUAGE=zh-Hant", {}},
         {"KOLVA_LANGUAGE=en_GB.UTF-8", {}},
         {"KOLVA_LANGUAGE=C", {}}});
}

// A relative KOLVA_HOME is the folder of that name in the working folder: every file goes
// there, none to the user's own folders.
TEST(ProgramStart, ARelativeHomeIsTakenFromTheWorkingFolder) {
    const std::string dir = freshFolder("relative-home");
    const ProgramRun run =
        runProgram(dir,
                   "HOME=" + quoted(dir + "/user") +
                       " XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CACHE_HOME= KOLVA_HOME=here/home",
                   "--headless --frames 5");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(visibleEntries(dir), "here\n");
    EXPECT_EQ(visibleEntries(dir + "/here/home"), "cache\nconfig\ndata\n");
    EXPECT_FALSE(readFile(dir + "/here/home/config/preferences").empty()) << "no preferences written";
    EXPECT_EQ(run.out.find(dir + "/.home"), std::string::npos) << run.out;
}

// A first start finds no save: that reads as what it is, not as a failure; a start after a
// killed run finds the unfinished temporary files of every file the game writes gone, in
// each of its folders, and nothing else touched.
TEST(ProgramStart, AFirstStartAndOneAfterAKilledRun) {
    const std::string dir = freshFolder("first-start");
    // A run straight away loads the game's data in its first frame (the whole game after
    // its logo).
    const std::string play = "--headless --frames 5 --play 4 --ads none";
    ProgramRun run = runProgram(dir, "", play);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.out.find(
            "GAMEDATA: no profile saved yet (coins, tickets, levels, upgrades); a new one starts in \"" +
            dir + "/.home/data/kolva.data\""),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("cannot open"), std::string::npos) << run.out;

    const std::string home = dir + "/.home/";
    const std::pair<std::string, bool> files[] = {
        {"data/kolva.data.temp", false},
        {"data/kolva4.data.temp", false},
        {"data/gamecenter.txt.temp", false},
        {"data/best_share_image.png.tmp", false},
        {"data/stage_share_image.png.tmp", false},
        {"data/.tmp-Ab12Cd", false},
        {"cache/.tmp-Qw34Er", false},
        {"config/.tmp-Zx56Cv", false},
        {"data/gamecenter.txt", true},
        {"data/notes.temp", true},
    };
    for (const auto& [name, kept] : files) std::ofstream(home + name) << "left by a killed run\n";
    run = runProgram(dir, "", play);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [name, kept] : files)
        EXPECT_EQ(!readFile(home + name).empty(), kept)
            << name << (kept ? " was removed" : " is still there");
}

// What a start finds of a killed run, a full disk or another program: each damaged file of
// the player's is kept aside as "<name>.bad", whole, and said once on standard error, one
// line naming the file and what was wrong; what it holds that can be read is kept, and play
// goes on. The start after it says nothing more. The unfinished writes a killed run left go
// at start, before anything loads: the whole game loads its data after the logo, so 20 frames
// of it are the logo still.
struct DamagedCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // under the home folder: bytes
    std::string args;
    const char* fault;  // said as "<home>/<first file>" is damaged (<fault>; null: nothing said
    std::vector<std::pair<std::string, bool>> after;  // (text, present) in the first file's successor
    bool profileAfter = false;  // the successor is a profile that play reaches (saneProfile)
};

const std::string kPlay4 = "--headless --frames 5 --play 4 --ads none";

// 259 bytes of a fixed pseudo-random sequence: a profile's length, none of its sense.
std::string randomProfileBytes() {
    std::string bytes(gamedefaults::kProfileSize, '\0');
    uint32_t seed = 20240611;
    for (char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Empty when the profile holds only what play reaches where a player sees it: level 1
// open and each won level's next open, tickets 0 to their cap of 5, coins 0 or more, the
// daily map's unlock tip not before levels 1 to 8 are open.
std::string profileFaults(const std::string& bytes) {
    if (bytes.size() != size_t(gamedefaults::kProfileSize))
        return "the profile is " + std::to_string(bytes.size()) + " bytes";
    const auto at = [&bytes](int offset) { return int(int8_t(bytes[size_t(offset)])); };
    std::string faults;
    int open = 0;
    for (int level = 1; level <= 200; ++level) {
        const int state = at(profile::kLevelStateBase + level);
        const int before = level == 1 ? 4 : at(profile::kLevelStateBase + level - 1);
        const bool reachable = state >= 0 && state <= 4 && (before < 2 || state != 0);
        if (!reachable)
            faults += " level " + std::to_string(level) + " in state " + std::to_string(state) + ";";
        if (open == level - 1 && state != 0) open = level;
    }
    if (at(profile::kTicketCap) != 5)
        faults += " ticket cap " + std::to_string(at(profile::kTicketCap)) + ";";
    if (at(profile::kTickets) < 0 || at(profile::kTickets) > 5)
        faults += " tickets " + std::to_string(at(profile::kTickets)) + ";";
    if (savedInt(bytes, profile::kCoins) < 0)
        faults += " coins " + std::to_string(savedInt(bytes, profile::kCoins)) + ";";
    if (at(profile::kUnlockTip) != 0 && open < 8)
        faults += " the unlock tip with " + std::to_string(open) + " open;";
    return faults;
}

const DamagedCase kDamagedCases[] = {
    {"KeptRun",
     {{"data/kolva4.data", "not a saved run"}},
     kPlay4,
     "shorter than its fixed part; the saved run is not resumed",
     {}},
    {"EmptyKeptRun", {{"data/kolva4.data", ""}}, kPlay4, "empty; the saved run is not resumed", {}},
    {"EmptyProfile", {{"data/kolva.data", ""}}, kPlay4, "empty; play starts from a new profile", {}},
    // Random bytes in the profile's place: no profile, play starts from a new one, and the
    // menu, its level list and a run of map 1 play from what is saved.
    {"RandomProfile",
     {{"data/kolva.data", randomProfileBytes()},
      {"menu-levels-map1.txt", "wait 240\ntap 360 580\nwait 60\ntap 120 930\nwait 300\n"}},
     "--headless --ads none " + ge2d::test::e2e::kHalfSize + ge2d::test::e2e::kSkipUnread +
         "--script .home/menu-levels-map1.txt",
     "212 of its 217 values out of reach: no profile; play starts from a new one",
     {},
     true},
    // Cut in the middle of its last line: the keys before it are read and written back; the
    // cut value, which would still parse, is not believed.
    {"PreferencesCutShort",
     {{"config/preferences", "kolva-preferences 1\ni kept-key 7\ns cut-key 0123456789ab"}},
     "--headless --frames 5 --ads none",
     "its last line cut short; 1 value read",
     {{"\ni kept-key 7\n", true}, {"cut-key", false}}},
    // Cut right after a line end: its closing line is missing, which no whole file lacks.
    {"PreferencesCutAfterALineEnd",
     {{"config/preferences", "kolva-preferences 2\ni kept-key 7\ns kWQSDKAdvertisingID 3F2504E0\n"}},
     "--headless --frames 5 --ads none",
     "its end missing; 2 values read",
     {{"\ni kept-key 7\n", true}, {"\ns kWQSDKAdvertisingID 3F2504E0\n", true}}},
    // A key with a NUL is a malformed line: skipped, never written back.
    {"PreferencesKeyWithANul",
     {{"config/preferences", "kolva-preferences 2\ni kept-key 7\ni %00 1\nend 2\n"}},
     "--headless --frames 5 --ads none",
     "skipped 1 malformed line; 1 value read",
     {{"\ni kept-key 7\n", true}, {"%00", false}}},
    {"UnfinishedWrites",
     {{"data/kolva.data.temp", "half a profile"},
      {"data/kolva4.data.temp", "half a run"},
      {"data/.tmp-Ab12Cd", "half of another save"},
      {"cache/.tmp-Qw34Er", "half of a cache file"},
      {"config/.tmp-Zx56Cv", "half of the preferences"}},
     "--headless --frames 20",
     nullptr,
     {}},
};

class DamagedFiles : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFiles, AreKeptAsideAndSaidOnceAndPlayGoesOn) {
    const DamagedCase& c = GetParam();
    const std::string dir = freshFolder(c.name);
    const std::string home = dir + "/.home/";
    ::mkdir(home.c_str(), 0700);
    for (const char* folder : {"data", "config", "cache"}) ::mkdir((home + folder).c_str(), 0700);
    for (const auto& [name, bytes] : c.files) std::ofstream(home + name, std::ios::binary) << bytes;
    const std::string first = home + c.files[0].first;

    ProgramRun run = runProgram(dir, "", c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("GAMECENTER: Authenticating local user"), std::string::npos)
        << "play did not go on:\n"
        << run.out;
    if (c.fault) {
        EXPECT_EQ(run.err,
                  "kolva: \"" + first + "\" is damaged (" + c.fault + "); kept as \"" + first + ".bad\"\n");
        EXPECT_TRUE(fileExists(first + ".bad")) << "not kept aside";
        EXPECT_EQ(readFile(first + ".bad"), c.files[0].second) << "not kept whole";
        EXPECT_EQ(run.out.find("PLAY: resuming"), std::string::npos) << "a damaged run resumed:\n" << run.out;
    } else {
        EXPECT_EQ(run.err, "");
        for (const auto& [name, bytes] : c.files) {
            EXPECT_FALSE(fileExists(home + name)) << name << " is still there";
            EXPECT_FALSE(fileExists(home + name + ".bad")) << name;
        }
    }
    const std::string successor = readFile(first);
    for (const auto& [text, present] : c.after)
        EXPECT_EQ(successor.find(text) != std::string::npos, present) << text << " in:\n" << successor;
    if (c.profileAfter) {
        EXPECT_EQ(profileFaults(successor), "");
        EXPECT_NE(run.out.find("GUIDE: map 1 starts"), std::string::npos) << "no run of map 1:\n" << run.out;
    }

    // Set aside, the file is not met again: the next start says nothing.
    run = runProgram(dir, "", c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (c.fault) {
        EXPECT_EQ(readFile(first + ".bad"), c.files[0].second) << "the kept file was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramStart, DamagedFiles, ::testing::ValuesIn(kDamagedCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

// The GL driver keeps the shaders it compiles in a cache of its own, in the user's ~/.cache
// unless told otherwise: ctest tells it the tests' home, so a test run leaves the user's
// folders alone.
TEST(ProgramStart, TheDriversShaderCacheStaysInTheTestsHome) {
    const char* cache = std::getenv("MESA_SHADER_CACHE_DIR");
    const char* home = std::getenv("KOLVA_HOME");
    ASSERT_TRUE(cache && home) << "MESA_SHADER_CACHE_DIR and KOLVA_HOME are unset: ctest sets both "
                                  "(tests/CMakeLists.txt); by hand, give them as docs/testing.md shows";
    EXPECT_EQ(std::string(cache).rfind(std::string(home) + "/", 0), 0u) << cache << " is outside " << home;
    const ProgramRun run = runProgram(freshFolder("shaders"), "", "--headless --frames 2");
    ASSERT_EQ(run.status, 0) << run.err;
    std::error_code missing;
    EXPECT_FALSE(std::filesystem::is_empty(cache, missing) || missing)
        << "the driver kept no shader in " << cache;
}

// A run kept in the background: every file the game and the ad SDK wrote is the player's
// alone. A later start that resumes it says what it found of each file, and, asked for
// another map, says on standard error which run it plays instead.
TEST(ProgramStart, AKeptRunIsThePlayersAloneAndItsResumeIsSaid) {
    const std::string dir = freshFolder("kept-run");
    const std::string home = dir + "/.home/";
    // Past the ready-go, a green tower onto cell (0, 3), into the first wave; the script's
    // end sends the program to the background, which keeps the run.
    std::ofstream(dir + "/keep.txt") << "wait 170\ndrag 120 85 48 446 10\nwait 300\n";
    ProgramRun run = runProgram(dir, "", "--headless --test-skip-unread-frames --play 4 --script keep.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(readFile(home + "data/kolva4.data").empty()) << "the background kept no run:\n" << run.out;
    ASSERT_FALSE(readFile(home + "cache/wqsdk_counter.db").empty()) << "no counter database:\n" << run.out;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const auto mode = entry.status().permissions() & std::filesystem::perms::all;
        EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << entry.path() << " is readable by others";
    }
    EXPECT_GE(files, 4) << "the saves, the preferences and the counters";

    // No profile (the run alone may have written none), the run kept, another map asked for.
    std::remove((home + "data/kolva.data").c_str());
    run = runProgram(dir, "", "--headless --frames 5 --play 2");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.out.find(
            "GAMEDATA: no profile saved yet (coins, tickets, levels, upgrades); a new one starts in \"" +
            home + "data/kolva.data\""),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("PLAY: resuming the saved run of map 4 from \"" + home + "data/kolva4.data\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("kolva: --play 2: map 4 has a saved run, which is resumed instead\n"),
              std::string::npos)
        << run.err;
}

// A resource pack the program cannot use ends the run before any window, with one line on
// standard error that names the file and the fault, and exit status 1.
TEST(ProgramStart, ADamagedOrMissingPackFailsBeforeAnyWindow) {
    const std::string real = readFile(std::string(GE_BINARY_DIR) + "/bin/res/game.data");
    ASSERT_GT(real.size(), 1000u) << "no resource pack in the build's bin/res (build the assets)";
    struct Case {
        const char* name;
        const char* pack;  // null: no pack file; "/": a folder in its place; "|": a named pipe
        std::string bytes;
        std::string fault;
    };
    const Case cases[] = {
        {"no-res", nullptr, "", "no resource folder \""},
        {"no-pack", "", "", "/res/game.data\" is missing"},
        {"folder", "/", "", "/res/game.data\" is a folder, not a file"},
        {"pipe", "|", "", "/res/game.data\" is not a regular file"},
        {"empty", "file", "", "/res/game.data\" is empty (0 bytes)"},
        {"header", "file", real.substr(0, 5), "/res/game.data\" is cut short (5 bytes)"},
        {"truncated", "file", real.substr(0, real.size() / 2),
         "/res/game.data\" is damaged (cut short or corrupt)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = freshFolder(c.name);
        const std::string dir = freshFolder(std::string(c.name) + "-run");
        if (c.pack) {
            ::mkdir((root + "/res").c_str(), 0755);
            if (std::string(c.pack) == "/") ::mkdir((root + "/res/game.data").c_str(), 0755);
            if (std::string(c.pack) == "|") ::mkfifo((root + "/res/game.data").c_str(), 0600);
            if (std::string(c.pack) == "file")
                std::ofstream(root + "/res/game.data", std::ios::binary) << c.bytes;
        }
        // Every way to run checks the pack first: the cases take turns.
        const char* const modes[] = {"", "--play 4", "--scene host"};
        const std::string mode = modes[static_cast<size_t>(&c - cases) % 3];
        const ProgramRun run =
            runProgram(dir, "", "--headless --frames 2 --res " + quoted(root) + " " + mode);
        EXPECT_EQ(run.status, 1) << mode << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << mode << ": " << run.err;
        EXPECT_EQ(run.err.rfind("kolva: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(root), std::string::npos) << "the line names no file: " << run.err;
        EXPECT_NE(run.err.find(c.fault), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("APP:"), std::string::npos) << mode << ": the program went on to run:\n"
                                                           << run.out;
    }
}

// A pack is judged by what is read of it: the game's own pack with other first four bytes, as
// another writer may leave them, starts the game as it is.
TEST(ProgramStart, APackOfAnotherWriterStartsTheGame) {
    const std::string res = std::string(GE_BINARY_DIR) + "/bin/res";
    const std::string root = freshFolder("other-writer");
    std::error_code error;
    std::filesystem::copy(res, root + "/res", std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << "cannot copy " << res << ": " << error.message();
    std::string pack = readFile(root + "/res/game.data");
    ASSERT_GT(pack.size(), 1000u) << "no resource pack in the build's bin/res (build the assets)";
    pack.replace(0, 4, "PACK");
    std::ofstream(root + "/res/game.data", std::ios::binary | std::ios::trunc) << pack;
    const ProgramRun run = runProgram(freshFolder("other-writer-run"), "",
                                      "--headless --frames 2 --play 4 --res " + quoted(root));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("PACK:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("APP:"), std::string::npos) << "the program did not run:\n" << run.out;
}

// A display named where nothing answers ends the run at once with one line that says so of
// each display tried (SDL said "x11 not available", which reads as X11 support missing).
TEST(ProgramStart, ADeadDisplayFailsAtOnceWithAClearError) {
    // A display number no server listens on.
    int number = 90;
    while (number < 99 && ::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0)
        ++number;
    const std::string x = ":" + std::to_string(number);
    const std::string dir = freshFolder("dead-display");
    // A runtime folder no compositor listens in (Debian's name for a folder that never exists).
    const std::string runtime = "XDG_RUNTIME_DIR=/nonexistent ";
    const struct {
        std::string env;
        std::string told;
    } cases[] = {
        {"DISPLAY=" + x, "nothing answers at X display \"" + x + "\""},
        {runtime + "WAYLAND_DISPLAY=wayland-9", "nothing answers at Wayland display \"wayland-9\""},
        {runtime + "WAYLAND_DISPLAY=wayland-9 DISPLAY=" + x,
         "nothing answers at Wayland display \"wayland-9\" nor at X display \"" + x + "\""},
        // The Wayland client library said a line of its own besides, unheaded: it goes to the
        // log, and its words to the player's line.
        {"XDG_RUNTIME_DIR= WAYLAND_DISPLAY=nowhere",
         "Wayland display \"nowhere\" cannot be used (XDG_RUNTIME_DIR is invalid or not set in the "
         "environment)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        const ProgramRun run = runProgram(dir, c.env, "");
        // 124 would be the hang this used to be (the run's guard killed it); how fast the error
        // comes is the machine's business.
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err,
                  "kolva: cannot open a window: " + c.told + "; run with --headless to draw without one\n");
    }
}

// A start maps only what its first frames draw with: SDL2 (the window's library and the
// fifty under it) and libcurl (the ad SDK's transport and the thirty under it) are not among
// the libraries the program loader maps, and a headless run never loads SDL2 later either.
TEST(ProgramStart, NeitherTheWindowNorTheTransferLibraryIsMappedAtStart) {
    const std::string dir = freshFolder("libraries");
    // LD_TRACE_LOADED_OBJECTS: the loader lists what it maps for the program and stops.
    const std::string program = std::string(GE_BINARY_DIR) + "/bin/kolva";
    std::string listing;
    std::unique_ptr<FILE, int (*)(FILE*)> listed(
        popen(("LD_TRACE_LOADED_OBJECTS=1 " + quoted(program) + " 2>&1").c_str(), "r"), pclose);
    char line[512];
    while (listed && std::fgets(line, sizeof line, listed.get())) listing += line;
    ASSERT_NE(listing.find("libEGL"), std::string::npos) << "no listing: " << listing;
    EXPECT_EQ(listing.find("libSDL2"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("libcurl"), std::string::npos) << listing;

    // LD_DEBUG=files: every library the run loads, the program's own dlopen calls too.
    const ProgramRun run = runProgram(dir, "LD_DEBUG=files", "--headless --frames 3");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.err.find("file=libEGL"), std::string::npos) << "no loader trace in " << run.err;
    EXPECT_EQ(run.err.find("file=libSDL2"), std::string::npos) << "a headless run loaded SDL2";
}

// The names of a running program's threads, as `top -H` lists them, one a line.
std::multiset<std::string> threadNames(const std::string& pid) {
    std::multiset<std::string> names;
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", gone)) {
        std::string name = readFile(task.path().string() + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.insert(name);
    }
    return names;
}

// Each thread of a run says its role; the program's own name is left to its main thread. The
// driver's shader compilers and OpenAL's threads take the name of the work that starts them.
TEST(ProgramStart, EveryThreadOfARunIsNamedByItsRole) {
    const std::string dir = freshFolder("threads");
    std::ofstream(dir + "/long.txt") << "wait 216000\n";  // ended by the test once it has looked
    const std::string program = std::string(GE_BINARY_DIR) + "/bin/kolva";
    std::unique_ptr<FILE, int (*)(FILE*)> started(
        popen(("cd " + quoted(dir) +
               " && exec env -u DISPLAY -u WAYLAND_DISPLAY KOLVA_HOME=" + quoted(dir + "/.home") + " " +
               quoted(program) + " --headless --script long.txt >/dev/null 2>err.txt & echo $!")
                  .c_str(),
              "r"),
        pclose);
    char line[32] = {};
    ASSERT_TRUE(started && std::fgets(line, sizeof line, started.get())) << "the program did not start";
    started.reset();
    const std::string pid = std::to_string(std::atoi(line));
    const std::string roles[] = {"kolva-gl", "kolva-sdk", "kolva-http", "kolva-promo", "kolva-openal"};
    std::multiset<std::string> names;
    const auto allNamed = [&] {
        for (const std::string& role : roles)
            if (names.count(role) == 0) return false;
        return names.count("kolva") == 1;
    };
    // Until every long-lived thread is there and named (they stay so); the guard only stops a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!allNamed() && ::kill(std::atoi(pid.c_str()), 0) == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        names = threadNames(pid);
    }
    ::kill(std::atoi(pid.c_str()), SIGKILL);
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    for (const std::string& role : roles)
        EXPECT_EQ(names.count(role) > 0, true) << role << " in\n" << listing;
    EXPECT_EQ(names.count("kolva"), 1u) << "threads no one named:\n" << listing;
    if (::testing::Test::HasFailure()) ADD_FAILURE() << "the run said:\n" << readFile(dir + "/err.txt");
}

// Xvfb on a display number it finds free itself (-displayfd: several tests start one at
// once), for as long as the object lives.
class VirtualDisplay {
public:
    // `authority`: a file of the cookies the server asks of a client (xauth's), when given.
    explicit VirtualDisplay(const std::string& authority = "") {
        if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            if (authority.empty())
                ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1000x24",
                        "-nolisten", "tcp", static_cast<char*>(nullptr));
            else
                ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1000x24",
                        "-nolisten", "tcp", "-auth", authority.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its number once it listens, or closes the pipe when it gives up; the
        // guard only stops a hang.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (_pid > 0 && ::poll(&ready, 1, 120000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (c == '\n' && !number.empty()) _name = ":" + number;
    }
    ~VirtualDisplay() {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
    }
    bool ready() const { return !_name.empty(); }
    std::string name() const { return _name; }

private:
    std::string _name;
    pid_t _pid = -1;
};

// A virtual display for the test (its arguments: VirtualDisplay's), or a failure that says what
// is missing.
#define START_VIRTUAL_DISPLAY(display, ...)                             \
    ASSERT_EQ(::access("/usr/bin/Xvfb", X_OK), 0)                       \
        << "Xvfb is missing (scripts/setup installs the xvfb package)"; \
    VirtualDisplay display{__VA_ARGS__};                                \
    ASSERT_TRUE(display.ready()) << "Xvfb did not start (it says why on standard error)"

// A display that refuses the program (it asks for a cookie the program does not have): the
// player's one line says the server's words, which the X library wrote unheaded on standard
// error, where SDL said "x11 not available" alone.
TEST(ProgramStart, ADisplayThatRefusesTheProgramSaysWhy) {
    const std::string dir = freshFolder("refusing-display");
    const std::string cookies = dir + "/cookies";
    ASSERT_EQ(std::system(
                  ("xauth -q -f " + quoted(cookies) + " add :0 . 0123456789abcdef0123456789abcdef").c_str()),
              0)
        << "xauth cannot write a cookie (scripts/setup installs the xauth package)";
    START_VIRTUAL_DISPLAY(display, cookies);
    std::ofstream(dir + "/none");  // the program's own cookies: none
    const ProgramRun run =
        runProgram(dir, "DISPLAY=" + display.name() + " XAUTHORITY=" + quoted(dir + "/none"), "--frames 1");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "kolva: cannot open a window: X display \"" + display.name() +
                           "\" cannot be used (Authorization required, but no authorization protocol "
                           "specified); run with --headless to draw without one\n");
}

TEST(ProgramStart, AWindowOnXvfbDrawsAndSaysWhere) {
    START_VIRTUAL_DISPLAY(display);
    const std::string dir = freshFolder("window");
    const ProgramRun run =
        runProgram(dir, "DISPLAY=" + display.name(), "--scene host --frames 20 --screenshot window.png");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("kolva: window 405x720 on display \"" + display.name() + "\""), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("no display found"), std::string::npos) << run.err;
    // A window system that said nothing as the window opened is said nothing of.
    EXPECT_EQ(run.out.find("PLATFORM: the window system said"), std::string::npos) << run.out;

    // The frame read back from the window is the host scene's colour, edge to edge.
    const ge2d::test::DecodedImage image = ge2d::test::decodePng(dir + "/window.png");
    ASSERT_TRUE(image.ok()) << image.error;
    EXPECT_EQ(image.width, 405);
    EXPECT_EQ(image.height, 720);
    for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {404, 719}, {202, 360}})
        EXPECT_TRUE(ge2d::test::e2e::pixelNear(image, x, y, {255, 255, 245}, 0));
}

// With both displays named and nothing answering at the Wayland one, the window opens on the
// X display, and the line says that one, not the Wayland display it could not use.
TEST(ProgramStart, AWindowOpensOnTheXDisplayWhenTheWaylandOneIsDead) {
    START_VIRTUAL_DISPLAY(display);
    const std::string dir = freshFolder("x-after-wayland");
    const ProgramRun run =
        runProgram(dir, "XDG_RUNTIME_DIR=/nonexistent WAYLAND_DISPLAY=wayland-9 DISPLAY=" + display.name(),
                   "--scene host --frames 1");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "kolva: window 405x720 on display \"" + display.name() + "\"\n");
    EXPECT_NE(
        run.out.find("PLATFORM: no window: nothing answers at Wayland display \"wayland-9\"; trying the "
                     "next display"),
        std::string::npos)
        << run.out;
}

// A script plays in a window as it does headless, and its end ends the run: the whole game
// reaches its menu, a tap on LEVELS opens the level list, and each screenshot holds what
// the window showed then.
TEST(ProgramStart, AScriptPlaysInAWindowAndEndsTheRun) {
    START_VIRTUAL_DISPLAY(display);
    const std::string dir = freshFolder("window-script");
    std::ofstream(dir + "/input.txt")
        << "wait 240\nscreenshot menu.png\ntap 360 580\nwait 60\nscreenshot levels.png\n";
    const ProgramRun run = runProgram(dir, "DISPLAY=" + display.name(), "--script input.txt");
    ASSERT_EQ(run.status, 0) << "124: the window outlived its script\n" << run.err;
    EXPECT_NE(run.err.find("kolva: window 405x720 on display \"" + display.name() + "\""), std::string::npos)
        << run.err;
    const ge2d::test::DecodedImage menu = ge2d::test::decodePng(dir + "/menu.png");
    const ge2d::test::DecodedImage levels = ge2d::test::decodePng(dir + "/levels.png");
    ASSERT_TRUE(menu.ok()) << menu.error << "\n" << run.err;
    ASSERT_TRUE(levels.ok()) << levels.error << "\n" << run.err;
    EXPECT_EQ(menu.width, 405);
    EXPECT_EQ(menu.height, 720);
    // Each frame is the game's, not a blank or one-colour one, and the tap changed it.
    for (const ge2d::test::DecodedImage* shot : {&menu, &levels}) {
        std::set<uint32_t> colours;
        for (int y = 0; y < shot->height; y += 4) {
            for (int x = 0; x < shot->width; x += 4) {
                const auto p = shot->at(x, y);
                colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            }
        }
        EXPECT_GT(colours.size(), 50u) << "a blank frame";
    }
    int changed = 0;
    for (size_t i = 0; i < menu.rgba.size() && i < levels.rgba.size(); i += 4)
        changed += menu.rgba[i] != levels.rgba[i] || menu.rgba[i + 1] != levels.rgba[i + 1];
    EXPECT_GT(changed, 405 * 720 / 4) << "the tap on LEVELS changed too little of the window";
}

// A window on a machine whose sound device cannot open (ALSA finds no configured device
// here): standard error holds the window's line and the game's one line of it, and nothing
// of the sound libraries' own (OpenAL Soft's log, ALSA's errors).
TEST(ProgramStart, ASoundDeviceThatCannotOpenIsSaidOnceWithoutTheLibrariesNoise) {
    START_VIRTUAL_DISPLAY(display);
    const std::string dir = freshFolder("no-sound");
    std::ofstream(dir + "/asound.conf") << "# no card, no PCM\n";
    const ProgramRun run = runProgram(
        dir,
        "DISPLAY=" + display.name() + " ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH=" + quoted(dir + "/asound.conf"),
        "--scene sound --frames 30");
    ASSERT_EQ(run.status, 0) << run.err;
    // The two lines in either order: the sound may start before the window's line is out.
    std::multiset<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) lines.insert(line);
    EXPECT_EQ(lines,
              (std::multiset<std::string>{"kolva: window 405x720 on display \"" + display.name() + "\"",
                                          "kolva: sound is off: cannot open the default audio device"}))
        << run.err;
    EXPECT_NE(run.out.find("AUDIO: cannot open the default audio device; sound is off"), std::string::npos)
        << run.out;
}

}  // namespace
