// The build tools write each output whole or not at all: a tool whose write fails (here a
// file-size limit, as a full folder refuses bytes) fails with one line naming the file and its
// cause and leaves its name as it was, neither cut nor emptied, and no temporary beside it. A
// tool of several outputs writes all of them or none. Their command lines: --help answered on
// standard output, a usage error one line naming the word at fault, status 2.

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace {

// Fewer bytes than any of the outputs below.
constexpr int kFileSizeLimit = 64;

// The art tool's fontconfig file, which sees only the project's faces (the build makes it).
constexpr const char* kFontsConf = GE_BINARY_DIR "/art/fonts.conf";

struct ToolRun {
    int status = -1;
    std::string err;
};

// Runs a tool of the build in `dir` under a file-size limit; its standard error comes back
// through a pipe, which the limit does not touch.
ToolRun runLimited(const std::string& dir, const std::string& tool, const std::string& args,
                   int limit = kFileSizeLimit) {
    const std::string command = "cd '" + dir + "' && prlimit --fsize=" + std::to_string(limit) + " -- '" +
                                GE_BINARY_DIR + "/bin/" + tool + "' " + args + " 2>&1 >/dev/null";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.err += buffer;
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// The files in a folder tree (hidden ones too), relative to it, one a line.
std::string filesIn(const std::string& dir, const std::string& prefix = "") {
    std::string files;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), ::closedir);
    while (const dirent* entry = folder ? ::readdir(folder.get()) : nullptr) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            files += filesIn(dir + "/" + name, prefix + name + "/");
        else
            files += prefix + name + "\n";
    }
    return files;
}

// A one-image art folder for the art tool: its first write is the drawing's SVG.
void makeArtFolder(const std::string& art) {
    ::mkdir(art.c_str(), 0755);
    std::ofstream(art + "/plate.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
        << R"(<rect x="0" y="0" width="16" height="16" fill="#6b5b95"/></svg>)"
        << "\n";
    std::ofstream(art + "/words.txt") << "go|GO|go|go\n";
    std::ofstream(art + "/manifest.txt") << "plate.png loose 16x16 plate.svg\n";
}

// Bytes that do not compress: a pack of them is as large as they are.
std::string noise(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

// A folder of two small PNG pictures for the sheet packer: the scroll bar's, as uiimages
// draws them. False when they could not be made.
bool makeFrameFolder(const std::string& dir) {
    ::mkdir((dir + "frames").c_str(), 0755);
    const std::string command = "cd '" + dir + "' && '" + GE_BINARY_DIR +
                                "/bin/uiimages' --source frames.cpp --png-dir frames >/dev/null";
    return std::system(command.c_str()) == 0 &&
           ::access((dir + "frames/scroll_bar_cap.png").c_str(), R_OK) == 0;
}

// What every tool of the build reads, made in a scratch folder: the faces and fontconfig file
// the build uses, an art folder, frames, a folder to pack and a description of `sounds`.
struct ToolInputs {
    std::string dir = ge2d::test::scratchDir();
    std::string latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string chinese = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    std::string fontsConf = kFontsConf;
    std::string source = GE_SOURCE_DIR;
};

// The faces and the fontconfig file are there (a missing one fails the test, naming it).
void expectFaces(const ToolInputs& in) {
    for (const std::string& face : {in.latin, in.chinese})
        ASSERT_EQ(::access(face.c_str(), R_OK), 0) << face << " is missing (scripts/setup installs it)";
    ASSERT_EQ(::access(in.fontsConf.c_str(), R_OK), 0) << in.fontsConf << " is missing: configure the build";
}

void makeToolInputs(const ToolInputs& in, const std::string& sounds) {
    expectFaces(in);
    if (::testing::Test::HasFatalFailure()) return;
    makeArtFolder(in.dir + "art");
    ASSERT_TRUE(makeFrameFolder(in.dir)) << "uiimages made no pictures: build its target";
    ::mkdir((in.dir + "res").c_str(), 0755);
    std::ofstream(in.dir + "res/blob.bin", std::ios::binary) << noise(256);
    std::ofstream(in.dir + "sounds.txt") << sounds;
}

// Each tool whose write fails: one line naming the file and its cause (strerror's words, not a
// subprocess's), status 1, the earlier output at its name as it was (the art tool empties its
// folders first) and nothing else left in the output folder.
TEST(ToolOutput, AWriteThatFailsLeavesWhatWasThereAndSaysOneLine) {
    const ToolInputs in;
    const std::string &dir = in.dir, &latin = in.latin, &chinese = in.chinese, &fontsConf = in.fontsConf,
                      &source = in.source;
    makeToolInputs(in, "sound a.mp3\nlayer 0.5 sine 440\n");
    if (HasFatalFailure()) return;
    const std::string earlier = "an earlier run's output\n";
    const struct {
        const char* tool;
        std::string args;
        const char* failed;  // the file its failed write was for, under dir
        const char* kept;    // an earlier output under dir/out that stays as it was; none when empty
    } cases[] = {
        {"uiimages", "--source out/ScrollBarImages.cpp", "out/ScrollBarImages.cpp", "ScrollBarImages.cpp"},
        {"bmfont", "fnt --font " + latin + " --size 24 --chars AB --out out/font", "out/font.png",
         "font.png"},
        {"artgen",
         "--art art --out out --fonts-conf " + fontsConf + " --latin-face " + latin + " --chinese-face " +
             chinese + " --jobs 1",
         "out/svg/loose/plate.png.svg", ""},
        {"sheetpack", "frames out/sheet", "out/sheet.png", "sheet.png"},
        {"packres", "res out/game.data", "out/game.data", "game.data"},
        {"promolist",
         source + "/assets/settings/settings.csv " + source +
             "/assets/ads/lvpromo.plist.in out/lvpromo.plist",
         "out/lvpromo.plist", "lvpromo.plist"},
        // The first of its files past the limit: the tower table.
        {"gamedata", "generate --assets " + source + "/assets/gamedata --out out", "out/tower.csv",
         "tower.csv"},
        // sox says it could not write and exits with 0; lame said "Error writing mp3 output".
        {"soundgen", "--description sounds.txt --work work --out out", "work/a/part0.wav", "a.mp3"},
    };
    // Writes past the limit fail instead of the signal ending the tool (ignored, it stays so in
    // the programs started).
    const auto fileSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        std::filesystem::remove_all(dir + "out");
        std::filesystem::remove_all(dir + "work");
        ::mkdir((dir + "out").c_str(), 0755);
        const std::string kept = c.kept;
        if (!kept.empty()) std::ofstream(dir + "out/" + kept) << earlier;
        const ToolRun run = runLimited(dir, c.tool, c.args);
        ASSERT_NE(run.status, 127) << c.tool << " is missing: build its target";
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, std::string(c.tool) + ": cannot write \"" + c.failed + "\" (File too large)\n");
        // Neither a cut file nor its temporary.
        EXPECT_EQ(filesIn(dir + "out"), kept.empty() ? "" : kept + "\n");
        if (!kept.empty()) {
            EXPECT_EQ(ge2d::test::readText(dir + "out/" + kept), earlier);
        }
    }
    std::signal(SIGXFSZ, fileSizeSignal);
}

// The size of a file; -1 when it cannot be read.
long long sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// What a list of files (filesIn) holds beside these names.
std::string besides(std::string files, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const size_t at = files.find(name + "\n");
        if (at != std::string::npos) files.erase(at, name.size() + 1);
    }
    return files;
}

// A tool of several outputs, whose first fits the limit and whose last does not: bmfont wrote
// the picture and then failed on its control file (or, making a grid, on its source),
// uiimages the PNGs and then failed on the source, sheetpack kept no texture for a list it
// could not write. A picture paired with an earlier run's control file was the build's next
// input. (Each output refused in turn: ToolOutputLinks.)
TEST(ToolOutput, AFailedRunLeavesNoneOfItsOutputs) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    ASSERT_EQ(::access(latin.c_str(), R_OK), 0) << latin << " is missing (scripts/setup installs it)";
    const struct {
        const char* tool;
        std::string args;
        std::vector<std::string> outputs;  // under dir/out, in the order the tool makes them
    } cases[] = {
        {"bmfont",
         "fnt --font " + latin + " --size 12 --chars ABCDEFGHIJKLMNOPQRSTUVWXYZ --out out/font",
         {"font.png", "font.fnt"}},
        {"bmfont",
         "grid --font " + latin +
             " --size 19 --cell 12x32 --first 46 --image 60x40 --out out/digits.png --source "
             "out/Digits.cpp --symbol digits",
         {"digits.png", "Digits.cpp"}},
        {"uiimages",
         "--source out/ScrollBarImages.cpp --png-dir out",
         {"scroll_bar_cap.png", "scroll_bar_body.png", "ScrollBarImages.cpp"}},
        {"sheetpack", "frames out/sheet", {"sheet.png", "sheet.plist"}},
    };
    ASSERT_TRUE(makeFrameFolder(dir)) << "uiimages made no pictures: build its target";
    const auto fileSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        // A run without a limit: the sizes of its outputs, the last the largest.
        std::filesystem::remove_all(dir + "out");
        ::mkdir((dir + "out").c_str(), 0755);
        const ToolRun whole = runLimited(dir, c.tool, c.args, 1 << 30);
        ASSERT_EQ(whole.status, 0) << whole.err;
        long long firstSize = -1, largestBefore = 0;
        for (size_t i = 0; i + 1 < c.outputs.size(); ++i) {
            const long long size = sizeOf(dir + "out/" + c.outputs[i]);
            if (i == 0) firstSize = size;
            largestBefore = std::max(largestBefore, size);
        }
        const long long lastSize = sizeOf(dir + "out/" + c.outputs.back());
        ASSERT_GT(firstSize, 0);
        ASSERT_GT(lastSize, largestBefore) << "the fixture needs its last output the largest";

        // Every earlier output there, then a run whose last output does not fit.
        std::filesystem::remove_all(dir + "out");
        ::mkdir((dir + "out").c_str(), 0755);
        std::string expected;
        for (const std::string& output : c.outputs) {
            std::ofstream(dir + "out/" + output) << "an earlier run's " << output << "\n";
            expected += output + "\n";
        }
        const ToolRun run = runLimited(dir, c.tool, c.args, static_cast<int>(largestBefore));
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err,
                  std::string(c.tool) + ": cannot write \"out/" + c.outputs.back() + "\" (File too large)\n");
        for (const std::string& output : c.outputs) {
            EXPECT_EQ(ge2d::test::readText(dir + "out/" + output), "an earlier run's " + output + "\n");
        }
        EXPECT_EQ(besides(filesIn(dir + "out"), c.outputs), "") << "left beside the outputs";
    }
    std::signal(SIGXFSZ, fileSizeSignal);
}

// Nothing is written through a symbolic link, or over a folder, at an output's name: each output
// of a run in turn has one there (the link to a file outside the output folder), and the run
// fails naming it before any output is written: the link's file as it was, the other outputs an
// earlier run's. A limit that fails only the last output left one written on its own before it
// unseen. A suite of its own, so ctest runs it beside the others.
TEST(ToolOutputLinks, ALinkOrAFolderAtAnOutputsNameIsRefused) {
    const ToolInputs in;
    const std::string &dir = in.dir, &latin = in.latin, &source = in.source;
    makeToolInputs(in, "sound a.mp3\nlayer 0.05 sine 440\n");
    if (HasFatalFailure()) return;
    const struct {
        const char* tool;
        std::string args;
        std::vector<std::string> outputs;  // under dir/out
    } cases[] = {
        {"bmfont", "fnt --font " + latin + " --size 12 --chars AB --out out/font", {"font.png", "font.fnt"}},
        {"bmfont",
         "grid --font " + latin +
             " --size 19 --cell 12x32 --first 46 --image 60x40 --out out/digits.png --source out/Digits.cpp",
         {"digits.png", "Digits.cpp"}},
        {"uiimages",
         "--source out/ScrollBarImages.cpp --png-dir out",
         {"scroll_bar_cap.png", "scroll_bar_body.png", "ScrollBarImages.cpp"}},
        {"sheetpack", "frames out/sheet", {"sheet.png", "sheet.plist"}},
        {"packres", "res out/game.data", {"game.data"}},
        {"promolist",
         source + "/assets/settings/settings.csv " + source +
             "/assets/ads/lvpromo.plist.in out/lvpromo.plist",
         {"lvpromo.plist"}},
    };
    const std::string outside = dir + "outside.txt", kept = "a file outside the output folder\n";
    for (const auto& c : cases) {
        for (const std::string& refused : c.outputs) {
            for (const bool link : {false, true}) {
                SCOPED_TRACE(std::string(c.tool) + (link ? ": a link at " : ": a folder at ") + refused);
                std::filesystem::remove_all(dir + "out");
                ::mkdir((dir + "out").c_str(), 0755);
                std::ofstream(outside, std::ios::trunc) << kept;
                for (const std::string& output : c.outputs) {
                    const std::string path = dir + "out/" + output;
                    if (output != refused)
                        std::ofstream(path) << "an earlier run's " << output << "\n";
                    else if (link)
                        ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
                    else
                        ::mkdir(path.c_str(), 0755);
                }
                const ToolRun run = runLimited(dir, c.tool, c.args, 1 << 30);
                ASSERT_NE(run.status, 127) << c.tool << " is missing: build its target";
                EXPECT_EQ(run.status, 1) << run.err;
                EXPECT_EQ(run.err, std::string(c.tool) + ": cannot write \"out/" + refused + "\" (" +
                                       (link ? "it is a symbolic link" : "it is a folder") + ")\n");
                EXPECT_EQ(ge2d::test::readText(outside), kept);
                for (const std::string& output : c.outputs) {
                    if (output != refused) {
                        EXPECT_EQ(ge2d::test::readText(dir + "out/" + output),
                                  "an earlier run's " + output + "\n");
                    }
                }
                EXPECT_EQ(besides(filesIn(dir + "out"), c.outputs), "") << "left beside the outputs";
            }
        }
    }
}

// The permission bits of a file in octal ("644"); "none" when it cannot be read.
std::string modeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "none";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    return mode;
}

// Sets the process's file mode mask for as long as it lives; the tools it starts inherit it.
struct FileMask {
    explicit FileMask(mode_t mask) : before(::umask(mask)) {}
    ~FileMask() { ::umask(before); }
    const mode_t before;
};

// Every file a tool's run makes is 0644, whatever it was written through: the game and the
// next step of the build read them, and only their owner writes them. A suite of its own, so
// ctest runs it beside the others.
TEST(ToolOutputModes, EveryOutputIsReadableByAllAndWritableByItsOwner) {
    const ToolInputs in;
    const std::string &dir = in.dir, &latin = in.latin, &chinese = in.chinese, &fontsConf = in.fontsConf,
                      &source = in.source;
    makeToolInputs(in, "sound a.mp3\nlayer 0.05 sine 440\nsound b.mp3\nlayer 0.05 sine 660\n");
    if (HasFatalFailure()) return;
    const struct {
        const char* tool;
        std::string args;
        std::vector<std::string> outputs;  // under dir/out: at least these
    } cases[] = {
        {"uiimages",
         "--source out/ScrollBarImages.cpp --png-dir out",
         {"scroll_bar_cap.png", "scroll_bar_body.png", "ScrollBarImages.cpp"}},
        {"bmfont", "fnt --font " + latin + " --size 12 --chars AB --out out/font", {"font.png", "font.fnt"}},
        {"bmfont",
         "grid --font " + latin +
             " --size 19 --cell 12x32 --first 46 --image 60x40 --out out/digits.png --source out/Digits.cpp",
         {"digits.png", "Digits.cpp"}},
        {"artgen",
         "--art art --out out --fonts-conf " + fontsConf + " --latin-face " + latin + " --chinese-face " +
             chinese + " --jobs 1",
         {"loose/plate.png", "svg/loose/plate.png.svg", "words.txt"}},
        {"sheetpack", "frames out/sheet", {"sheet.png", "sheet.plist"}},
        {"packres", "res out/game.data", {"game.data"}},
        {"promolist",
         source + "/assets/settings/settings.csv " + source +
             "/assets/ads/lvpromo.plist.in out/lvpromo.plist",
         {"lvpromo.plist"}},
        {"gamedata", "generate --assets " + source + "/assets/gamedata --out out", {"cfg.csv", "map1.csv"}},
        {"soundgen", "--description sounds.txt --work work --out out", {"a.mp3", "b.mp3"}},
    };
    // A mask that takes nothing from 0644, so the mode seen is the one the tool gave.
    const FileMask mask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        std::filesystem::remove_all(dir + "out");
        ::mkdir((dir + "out").c_str(), 0755);
        const ToolRun run = runLimited(dir, c.tool, c.args, 1 << 30);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string files = filesIn(dir + "out");
        for (const std::string& output : c.outputs) {
            EXPECT_NE(files.find(output + "\n"), std::string::npos) << output << " not made: " << files;
        }
        std::istringstream lines(files);
        for (std::string file; std::getline(lines, file);) {
            EXPECT_EQ(modeOf(dir + "out/" + file), "644") << file;
        }
    }
}

// An output folder that is not there is made, with each missing one on its way, as the build
// makes its own (readable by all): uiimages, sheetpack, bmfont, packres and promolist failed
// with "No such file or directory", soundgen made only the last folder of each. A suite of its
// own, so ctest runs it beside the others.
TEST(ToolOutputFolders, AMissingOutputFolderIsMadeWithThoseOnItsWay) {
    const ToolInputs in;
    const std::string &dir = in.dir, &latin = in.latin, &chinese = in.chinese, &fontsConf = in.fontsConf;
    makeToolInputs(in, "sound a.mp3\nlayer 0.05 sine 440\n");
    if (HasFatalFailure()) return;
    const struct {
        const char* tool;
        std::string args;
        std::vector<std::string> made;  // some of the files it makes, under dir/new
    } cases[] = {
        {"uiimages",
         "--source new/a/b/ScrollBarImages.cpp --png-dir new/c/d",
         {"a/b/ScrollBarImages.cpp", "c/d/scroll_bar_cap.png"}},
        {"sheetpack", "frames new/a/b/sheet", {"a/b/sheet.png", "a/b/sheet.plist"}},
        {"bmfont", "fnt --font " + latin + " --size 12 --chars AB --out new/a/b/font", {"a/b/font.png"}},
        {"soundgen", "--description sounds.txt --work new/c/d --out new/a/b", {"a/b/a.mp3", "c/d/a.wav"}},
        {"packres", "res new/a/b/game.data", {"a/b/game.data"}},
        {"promolist",
         in.source + "/assets/settings/settings.csv " + in.source +
             "/assets/ads/lvpromo.plist.in new/a/b/promo.plist",
         {"a/b/promo.plist"}},
        {"artgen",
         "--art art --out new/a/b --fonts-conf " + fontsConf + " --latin-face " + latin + " --chinese-face " +
             chinese + " --jobs 1",
         {"a/b/loose/plate.png"}},
    };
    const FileMask mask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        std::filesystem::remove_all(dir + "new");
        const ToolRun run = runLimited(dir, c.tool, c.args, 1 << 30);
        ASSERT_NE(run.status, 127) << c.tool << " is missing: build its target";
        EXPECT_EQ(run.status, 0) << run.err;
        for (const std::string& file : c.made) {
            EXPECT_GT(sizeOf(dir + "new/" + file), 0) << file << " not made";
            for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
                EXPECT_EQ(modeOf(dir + "new/" + file.substr(0, slash)), "755") << file;
        }
        EXPECT_EQ(modeOf(dir + "new"), "755");
    }
}

// runTool: the tool's status and what it wrote on each stream.
struct ToolAnswer {
    int status = -1;
    std::string out, err;
};

// Runs a tool of the build in dir/run; its streams go to files beside that folder.
ToolAnswer runTool(const std::string& dir, const std::string& tool, const std::string& args) {
    const std::string command = "cd '" + dir + "run' && '" + GE_BINARY_DIR + "/bin/" + tool + "' " + args +
                                " >../answer.out 2>../answer.err";
    const int raw = std::system(command.c_str());
    ToolAnswer answer;
    answer.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    answer.out = ge2d::test::readText(dir + "answer.out");
    answer.err = ge2d::test::readText(dir + "answer.err");
    return answer;
}

// What a tool is to answer a command line with: its status, and the start of standard output
// for status 0, of the one line on standard error otherwise.
struct Expected {
    const char* tool;
    std::string args;
    int status;
    std::string said;
};

// Runs each case in dir/run and checks its answer; none of them may write anything there.
void expectAnswers(const std::string& dir, const std::vector<Expected>& cases) {
    for (const Expected& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const ToolAnswer answer = runTool(dir, c.tool, c.args);
        ASSERT_NE(answer.status, 127) << c.tool << " is missing: build its target";
        EXPECT_EQ(answer.status, c.status) << answer.err;
        if (c.status == 0) {
            EXPECT_EQ(answer.out.rfind(c.said, 0), 0u) << answer.out;
            EXPECT_EQ(answer.err, "");
        } else {
            EXPECT_EQ(answer.err.rfind(c.said, 0), 0u) << answer.err;
            EXPECT_EQ(std::count(answer.err.begin(), answer.err.end(), '\n'), 1) << answer.err;
            // A failed run's log may say more there; a usage error says nothing else.
            if (c.status == 2) {
                EXPECT_EQ(answer.out, "");
            }
        }
    }
    EXPECT_EQ(filesIn(dir + "run"), "") << "a usage error or a failed run wrote something";
}

const char* const kTools[] = {"bmfont",   "uiimages", "artgen",    "sheetpack",
                              "soundgen", "packres",  "promolist", "gamedata"};

// --help (and -h) answers with the usage on standard output (bmfont took it for an unknown
// command, the others said their usage on standard error with status 2); a command line the
// tool cannot run is one line naming the word at fault and status 2, writing nothing: an
// unknown option (bmfont ignored it, the others did not name it), an option without its value
// (not the word after it: "--size=24" named the next word as an option without a value), a
// value it cannot use (a size of 0, negative or a word, an empty character set, an image too
// large to allocate: bmfont aborted or took them, artgen took "--jobs 0" or a word for every
// core), --help given a value (every tool called it an unknown option "--help"), an empty word
// (packres and sheetpack took "" for a folder or a name: sheetpack wrote ".png" and ".plist"),
// an output without a file name (sheetpack wrote "out/a/.png" for "out/a/", bmfont "out/.fnt"
// for "--out out/"), a --symbol that is no C++ identifier (bmfont wrote a source that did not
// compile). The ends of each range are taken: such a run goes on to the missing input it
// names. A failed run names what it could not use, quoted and escaped as typed.
TEST(ToolOutput, HelpIsAnsweredAndAUsageErrorIsStatusTwo) {
    const std::string dir = ge2d::test::scratchDir();
    ::mkdir((dir + "run").c_str(), 0755);
    const std::string fnt = "fnt --font f.ttf --chars AB --out out/a ";
    const std::string grid = "grid --font f.ttf --size 19 --cell 12x32 --first 46 --out g.png ";
    const std::string art = "--art a --out o --fonts-conf f --latin-face l --chinese-face c ";
    std::vector<Expected> cases = {
        {"bmfont", "--help", 0, "usage: bmfont fnt "},
        {"bmfont", "-h", 0, "usage: bmfont fnt "},
        {"bmfont", "", 2, "bmfont: no command; bmfont --help"},
        {"bmfont", "bogus", 2, "bmfont: unknown command \"bogus\""},
        {"bmfont", "fnt --font", 2, "bmfont: --font needs a value (F.ttf)"},
        {"bmfont", "fnt --size 12", 2, "bmfont: fnt needs --font"},
        {"bmfont", "grid --font f.ttf", 2, "bmfont: grid needs --size"},
        {"bmfont", "check --font f.ttf", 2, "bmfont: check needs --table"},
        {"bmfont", fnt + "--size 24 --bogus 1", 2, "bmfont: unknown option \"--bogus\""},
        {"bmfont", fnt + "--size=24 --font=", 2, "bmfont: --font is given twice"},
        {"bmfont", "fnt --font f.ttf --chars AB --size=24 --out", 2,
         "bmfont: --out needs a value (DIR/NAME)"},
        {"bmfont", fnt + "--size 0", 2, "bmfont: --size needs a whole number from 1 to 1024, got \"0\""},
        {"bmfont", fnt + "--size=-3", 2, "bmfont: --size needs a whole number from 1 to 1024, got \"-3\""},
        {"bmfont", fnt + "--size abc", 2, "bmfont: --size needs a whole number from 1 to 1024, got \"abc\""},
        {"bmfont", "fnt --font f.ttf --size 12 --out a --chars ''", 2,
         "bmfont: --chars needs a value (TEXT), got \"\""},
        {"bmfont", "fnt --font f.ttf --size 12 --out a --chars '\n'", 2,
         "bmfont: --chars needs a printable character, got \"\\x0a\""},
        {"bmfont", grid + "--image 99999x99999", 2,
         "bmfont: --image needs WIDTHxHEIGHT, each from 1 to 4096, got \"99999x99999\""},
        {"bmfont", grid + "--image 0x0", 2,
         "bmfont: --image needs WIDTHxHEIGHT, each from 1 to 4096, got \"0x0\""},
        {"bmfont", grid + "--image 60x40 --symbol s", 2, "bmfont: --symbol needs --source"},
        {"bmfont", "fnt --font f.ttf --size 12 --out a", 2,
         "bmfont: fnt needs one of --chars and --chars-file"},
        {"bmfont", grid + "--image 8x8", 2, "bmfont: --cell \"12x32\" is larger than --image \"8x8\""},
        {"uiimages", "--help", 0, "usage: uiimages --source "},
        {"uiimages", "-h", 0, "usage: uiimages --source "},
        {"uiimages", "", 2, "uiimages: --source FILE.cpp is missing; uiimages --help"},
        {"uiimages", "--bogus x", 2, "uiimages: unknown option \"--bogus\""},
        {"uiimages", "--source", 2, "uiimages: --source needs a value (FILE.cpp)"},
        {"uiimages", "--source ''", 2, "uiimages: --source needs a value (FILE.cpp), got \"\""},
        {"uiimages", "--source out.cpp --png-dir", 2, "uiimages: --png-dir needs a value (DIR)"},
        {"artgen", "--help", 0, "usage: artgen --art DIR "},
        {"artgen", "-h", 0, "usage: artgen --art DIR "},
        {"artgen", art + "--bogus 1", 2, "artgen: unknown option \"--bogus\""},
        {"artgen", art + "--jobs", 2, "artgen: --jobs needs a value (N)"},
        {"artgen", art + "--jobs 0", 2, "artgen: --jobs needs a whole number from 1 to 1024, got \"0\""},
        {"artgen", art + "--jobs=all", 2, "artgen: --jobs needs a whole number from 1 to 1024, got \"all\""},
        {"artgen", "--art a --out o", 2, "artgen: --fonts-conf is missing"},
        {"sheetpack", "--help", 0, "usage: sheetpack "},
        {"sheetpack", "--spin in out", 2, "sheetpack: unknown option \"--spin\""},
        {"sheetpack", "in out --padding", 2, "sheetpack: --padding needs a value (N)"},
        {"sheetpack", "--padding 65 in out", 2,
         "sheetpack: --padding needs a whole number from 0 to 64, got \"65\""},
        {"sheetpack", "--max-size=0 in out", 2,
         "sheetpack: --max-size needs a whole number from 1 to 16384, got \"0\""},
        {"sheetpack", "--rotate=yes in out", 2, "sheetpack: --rotate takes no value"},
        {"sheetpack", "in", 2, "sheetpack: OUTPUT_BASE is missing"},
        {"soundgen", "--help", 0, "usage: soundgen "},
        {"soundgen", "--description d --work w --out o --bogus", 2, "soundgen: unknown option \"--bogus\""},
        {"soundgen", "--description d --out o --work", 2, "soundgen: --work needs a value (DIR)"},
        {"soundgen", "--description d --out o", 2, "soundgen: --work is missing"},
        {"packres", "--help", 0, "usage: packres "},
        {"packres", "-x in out", 2, "packres: unknown option \"-x\""},
        {"packres", "in", 2, "packres: PACK_FILE is missing"},
        {"packres", "in out more", 2, "packres: unexpected word \"more\""},
        {"promolist", "--help", 0, "usage: promolist "},
        {"promolist", "--bogus a b c", 2, "promolist: unknown option \"--bogus\""},
        {"promolist", "a b", 2, "promolist: OUT is missing"},
        {"gamedata", "--help", 0, "usage: gamedata generate "},
        {"gamedata", "generate --assets a --out o --bogus 1", 2, "gamedata: unknown option \"--bogus\""},
        {"gamedata", "generate --out o --assets", 2, "gamedata: --assets needs a value (DIR)"},
        {"gamedata", "generate --out o", 2, "gamedata: generate needs --assets"},
        {"gamedata", "check", 2, "gamedata: DIR is missing"},
        // What a run cannot use, named as typed but escaped.
        {"packres", "'in\x1b[31m' out", 1,
         "packres: cannot walk \"in\\x1b[31m\" (No such file or directory); no pack written"},
        {"promolist", "'a\nb' t o", 1, "promolist: cannot read \"a\\x0ab\" (No such file or directory)"},
        // The missing assets, not the output folder it never reached.
        {"gamedata", "generate --assets nosuch --out out/gd2", 1,
         "gamedata: cannot read \"nosuch/lang/english.csv\" (No such file or directory)"},
        {"bmfont", "fnt --font nosuch.ttf --size 12 --chars A --out a", 1,
         "bmfont: cannot read \"nosuch.ttf\" (No such file or directory)"},
        // A work folder it cannot make: the cause, not three lines of sox failing in it.
        {"soundgen", "--description ../sounds.txt --work /proc/version/work --out out", 1,
         "soundgen: cannot make \"/proc/version/work/\" (Not a directory)"},
        {"uiimages", "--source /proc/version/src/ScrollBarImages.cpp", 1,
         "uiimages: cannot make \"/proc/version/src\" (Not a directory)"},
        // A step that fails for another cause: its line, and what sox said of it (not its usage).
        {"soundgen", "--description ../bad.txt --work ../work --out ../out", 1,
         "soundgen: \"../bad.txt\" line 2: cannot make this layer of a.mp3 (sox: sox FAIL "},
        // An empty word, or one too many.
        {"bmfont", "''", 2, "bmfont: unknown command \"\""},
        {"packres", "'' p.pack", 2, "packres: SOURCE_DIR is an empty word"},
        {"packres", "in ''", 2, "packres: PACK_FILE is an empty word"},
        {"sheetpack", "'' out", 2, "sheetpack: INPUT_DIR is an empty word"},
        {"sheetpack", "frames ''", 2, "sheetpack: OUTPUT_BASE is an empty word"},
        {"promolist", "s '' out", 2, "promolist: TEMPLATE is an empty word"},
        {"promolist", "a b c d", 2, "promolist: unexpected word \"d\""},
        {"gamedata", "check ''", 2, "gamedata: DIR is an empty word"},
        {"gamedata", "check a b", 2, "gamedata: unexpected word \"b\""},
        {"bmfont", fnt + "--size 12 more", 2, "bmfont: unexpected word \"more\""},
        // Every output, file or start of names, needs a file name after its last '/'; "." and
        // ".." name a folder. A folder's option (artgen's --out) is no output of this kind.
        {"sheetpack", "frames out/a/", 2, "sheetpack: OUTPUT_BASE needs a file name, got \"out/a/\""},
        {"sheetpack", "frames ..", 2, "sheetpack: OUTPUT_BASE needs a file name, got \"..\""},
        {"packres", "in out/", 2, "packres: PACK_FILE needs a file name, got \"out/\""},
        {"promolist", "s t out/.", 2, "promolist: OUT needs a file name, got \"out/.\""},
        {"bmfont", "fnt --font f.ttf --size 12 --chars AB --out out/", 2,
         "bmfont: --out needs a file name (DIR/NAME), got \"out/\""},
        {"bmfont", "fnt --font f.ttf --size 12 --chars AB --out=.", 2,
         "bmfont: --out needs a file name (DIR/NAME), got \".\""},
        {"bmfont", "grid --font f.ttf --size 19 --cell 12x32 --first 46 --image 60x40 --out /", 2,
         "bmfont: --out needs a file name (FILE.png), got \"/\""},
        {"bmfont", grid + "--image 60x40 --source src/..", 2,
         "bmfont: --source needs a file name (FILE.cpp), got \"src/..\""},
        {"uiimages", "--source out/", 2, "uiimages: --source needs a file name (FILE.cpp), got \"out/\""},
        {"artgen", "--art ../nosuch --out o/ --fonts-conf f --latin-face l --chinese-face c", 1,
         "artgen: cannot read \"../nosuch/manifest.txt\" (No such file or directory)"},
        // A symbol the grid's source names its functions after: a C++ identifier, no keyword,
        // neither name the source uses beside them.
        {"bmfont", grid + "--image 60x40 --source s.cpp --symbol '1bad name'", 2,
         "bmfont: --symbol needs a C++ identifier, not a keyword or a name the source uses, got "
         "\"1bad name\""},
        {"bmfont", grid + "--image 60x40 --source s.cpp --symbol 1digits", 2,
         "bmfont: --symbol needs a C++ "},
        {"bmfont", grid + "--image 60x40 --source s.cpp --symbol digits-font", 2,
         "bmfont: --symbol needs a C++ "},
        {"bmfont", grid + "--image 60x40 --source s.cpp --symbol 'digits\xc3\xa9'", 2,
         "bmfont: --symbol needs a C++ identifier, not a keyword or a name the source uses, got "
         "\"digits\\xc3\\xa9\""},
        {"bmfont", grid + "--image 60x40 --source s.cpp --symbol class", 2, "bmfont: --symbol needs a C++ "},
        {"bmfont", grid + "--image 60x40 --source s.cpp --symbol kBytes", 2, "bmfont: --symbol needs a C++ "},
        {"bmfont", grid + "--image 60x40 --source s.cpp --symbol _Digits9", 1,
         "bmfont: cannot read \"f.ttf\" (No such file or directory)"},
        {"bmfont", grid + "--image 60x40 --source s.cpp --symbol classes", 1,
         "bmfont: cannot read \"f.ttf\" (No such file or directory)"},
        // Each end of a range, and one past it; a side of an image alone.
        {"bmfont", "fnt --font nosuch.ttf --chars A --out a --size 1024", 1,
         "bmfont: cannot read \"nosuch.ttf\" (No such file or directory)"},
        {"bmfont", "fnt --font nosuch.ttf --chars A --out a --size 1", 1,
         "bmfont: cannot read \"nosuch.ttf\" (No such file or directory)"},
        {"bmfont", fnt + "--size 1025", 2,
         "bmfont: --size needs a whole number from 1 to 1024, got \"1025\""},
        {"bmfont",
         "grid --font nosuch.ttf --size 1024 --cell 4096x4096 --first 1114111 --image 4096x4096 --out g.png",
         1, "bmfont: cannot read \"nosuch.ttf\" (No such file or directory)"},
        {"bmfont", "grid --font nosuch.ttf --size 1 --cell 1x1 --first 0 --image 1x1 --out g.png", 1,
         "bmfont: cannot read \"nosuch.ttf\" (No such file or directory)"},
        {"bmfont", grid + "--image 10x99999", 2,
         "bmfont: --image needs WIDTHxHEIGHT, each from 1 to 4096, got \"10x99999\""},
        {"bmfont", grid + "--image 4097x40", 2,
         "bmfont: --image needs WIDTHxHEIGHT, each from 1 to 4096, got \"4097x40\""},
        {"bmfont", grid + "--image 60x0", 2,
         "bmfont: --image needs WIDTHxHEIGHT, each from 1 to 4096, got \"60x0\""},
        {"bmfont", "grid --font f.ttf --size 19 --cell 12x32 --image 60x40 --out g.png --first 1114112", 2,
         "bmfont: --first needs a whole number from 0 to 1114111, got \"1114112\""},
        {"artgen", art + "--jobs 1024", 1,
         "artgen: cannot read \"a/manifest.txt\" (No such file or directory)"},
        {"artgen", art + "--jobs 1", 1, "artgen: cannot read \"a/manifest.txt\" (No such file or directory)"},
        {"artgen", art + "--jobs 1025", 2,
         "artgen: --jobs needs a whole number from 1 to 1024, got \"1025\""},
        {"sheetpack", "--padding 64 --max-size 16384 nosuch out", 1, "sheetpack: no folder \"nosuch\""},
        {"sheetpack", "--padding 0 --max-size 1 nosuch out", 1, "sheetpack: no folder \"nosuch\""},
        {"sheetpack", "--max-size 16385 in out", 2,
         "sheetpack: --max-size needs a whole number from 1 to 16384, got \"16385\""},
    };
    // --help and -h are flags: a value given to them is refused, before or after a command.
    for (const char* tool : kTools) {
        for (const char* help : {"--help=", "--help=1", "-h=x"}) {
            const std::string name = std::string(help).substr(0, std::string(help).find('='));
            cases.push_back({tool, help, 2, std::string(tool) + ": " + name + " takes no value; "});
        }
    }
    cases.push_back({"bmfont", "grid --help=1", 2, "bmfont: --help takes no value; "});
    cases.push_back({"gamedata", "check --help=", 2, "gamedata: --help takes no value; "});
    std::ofstream(dir + "sounds.txt") << "sound a.mp3\nlayer 0.1 sine 440\n";
    std::ofstream(dir + "bad.txt") << "sound a.mp3\nlayer 0.1 sine 440 | nosucheffect 3\n";
    expectAnswers(dir, cases);
}

// A line says at most 1024 bytes after its head, whatever the length of what it names: a word
// of an input, quoted whole, made a line of its length. A longer one keeps its start and its
// end, escaped, around a mark of how many bytes were cut (an escape never cut in two).
TEST(ToolOutput, ALongLineIsCutInItsMiddleAtAMark) {
    const std::string dir = ge2d::test::scratchDir();
    ::mkdir((dir + "run").c_str(), 0755);
    const std::string option(100000, 'o');
    // A placement id of 60000 bytes that are not UTF-8, each said as \xff.
    std::ofstream(dir + "long.csv") << "1," << std::string(60000, '\xff') << "\n";
    std::string escaped;
    for (int i = 0; i < 60000; ++i) escaped += "\\xff";
    // The data's assets, a word of 600000 bytes before maps.txt's first map.
    const std::string word(600000, 'w');
    std::filesystem::copy(std::string(GE_SOURCE_DIR) + "/assets/gamedata", dir + "gd",
                          std::filesystem::copy_options::recursive);
    const std::string maps = ge2d::test::readText(dir + "gd/maps.txt");
    ASSERT_GT(maps.size(), 500u) << "assets/gamedata/maps.txt is missing or short";
    std::ofstream(dir + "gd/maps.txt", std::ios::trunc) << word << "\n" << maps;
    const struct {
        const char* tool;
        std::string args;
        int status;
        std::string whole;  // the line, uncut, after its head
        const char* unit;   // what stands on either side of the mark
    } cases[] = {
        {"packres", "--" + option + " in out", 2,
         "unknown option \"--" + option + "\"; packres --help lists the options", "o"},
        {"promolist", "../long.csv t o", 1,
         "\"../long.csv\" line 1: placement id \"" + escaped + "\" is not 19 letters and digits", "\\xff"},
        {"gamedata", "generate --assets ../gd --out o", 1,
         "\"../gd/maps.txt\" line 1: \"" + word + "\" comes before any map", "w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const ToolAnswer answer = runTool(dir, c.tool, c.args);
        ASSERT_NE(answer.status, 127) << c.tool << " is missing: build its target";
        EXPECT_EQ(answer.status, c.status);
        const std::string head = std::string(c.tool) + ": ";
        ASSERT_EQ(answer.err.rfind(head, 0), 0u) << answer.err.substr(0, 200);
        ASSERT_EQ(answer.err.back(), '\n');
        const std::string line = answer.err.substr(head.size(), answer.err.size() - head.size() - 1);
        EXPECT_LE(line.size(), 1024u);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const size_t mark = line.find("[... "), markEnd = line.find(" bytes cut ...]");
        ASSERT_NE(mark, std::string::npos) << line;
        ASSERT_NE(markEnd, std::string::npos) << line;
        const std::string before = line.substr(0, mark), after = line.substr(markEnd + 15);
        const std::string unit = c.unit;
        EXPECT_GT(before.size(), 400u) << "not cut in its middle";
        EXPECT_GT(after.size(), 400u) << "not cut in its middle";
        EXPECT_EQ(before.substr(before.size() - unit.size()), unit);
        EXPECT_EQ(after.substr(0, unit.size()), unit);
        EXPECT_EQ(c.whole.rfind(before, 0), 0u) << "its start is not the line's";
        EXPECT_EQ(c.whole.substr(c.whole.size() - after.size()), after) << "its end is not the line's";
        EXPECT_EQ(line.substr(mark + 5, markEnd - mark - 5),
                  std::to_string(c.whole.size() - before.size() - after.size()));
    }
    EXPECT_EQ(filesIn(dir + "run"), "");
}

// An input named and not there, empty, a folder where a file belongs (or a file where a folder
// does), or holding nothing to make is a failed run: one line naming it and its cause, status
// 1, nothing written. artgen took a fonts.conf that is not there, or one fontconfig cannot load
// or that names no face (fontconfig's errors, then the words drawn in whatever faces the
// machine has), and a manifest that draws nothing; a fonts.conf named relative to the working
// folder was looked up in fontconfig's own, the same faults as one not there; soundgen a
// description without a sound; packres a folder without a file; bmfont checked an empty table;
// the faces were "no face FreeType can read" or "cannot open the face" without a cause, the
// data check "cfg.csv: missing or out of range" for a folder that is not there; sheetpack said
// libpng's "Read Error" of a frame cut short and left a frame linked to a device out unsaid, and
// wrote a frame whose file name held a line end or bytes that are not UTF-8 into its list, no
// XML then. packres ended on an exception (status 134) at a loop of links in its folder;
// promolist named only the later line of a slot given twice.
TEST(ToolOutput, AnInputNotThereOrEmptyFailsNamingItAndItsCause) {
    const ToolInputs in;
    const std::string &dir = in.dir, &latin = in.latin, &chinese = in.chinese, &fontsConf = in.fontsConf;
    expectFaces(in);
    if (HasFatalFailure()) return;
    ::mkdir((dir + "run").c_str(), 0755);
    ::mkdir((dir + "empty").c_str(), 0755);
    std::ofstream(dir + "empty.txt").flush();
    // The start of the game's description, cut inside its comments.
    std::ofstream(dir + "header.txt") << "# The game's sounds, made at build time by tools/soundgen\n# Form";
    makeArtFolder(dir + "art");
    // Frames the sheet packer cannot use, each alone in its folder: a PNG cut short, a file that
    // is no PNG, a link to a device.
    ASSERT_TRUE(makeFrameFolder(dir)) << "uiimages made no pictures: build its target";
    const std::string png = ge2d::test::readText(dir + "frames/scroll_bar_cap.png");
    for (const char* frames : {"cut", "notpng", "device"}) ::mkdir((dir + frames).c_str(), 0755);
    std::ofstream(dir + "cut/a.png") << png.substr(0, png.size() / 2);
    std::ofstream(dir + "notpng/a.png") << "no picture\n";
    ASSERT_EQ(::symlink("/dev/zero", (dir + "device/a.png").c_str()), 0);
    // Frames whose names the list cannot hold: a line end, a byte that is not UTF-8.
    for (const char* frames : {"linefeed", "notutf8"}) ::mkdir((dir + frames).c_str(), 0755);
    std::ofstream(dir + "linefeed/a\nb.png") << png;
    std::ofstream(dir + "notutf8/c\xff.png") << png;
    // A folder to pack holding a link to itself.
    ::mkdir((dir + "loop").c_str(), 0755);
    std::ofstream(dir + "loop/a.csv") << "a\n";
    ASSERT_EQ(::symlink("loop", (dir + "loop/loop").c_str()), 0);
    std::ofstream(dir + "twice.csv")
        << "1,Pq4RtmUe7WbNcXs2Lk9\n# the same slot again\n1,Zd6HwEy1ToGfKa8VnRc\n";
    ::mkdir((dir + "noart").c_str(), 0755);
    std::ofstream(dir + "noart/manifest.txt") << "# nothing drawn here\n@review-url https://kolva.example/\n";
    std::ofstream(dir + "noart/words.txt") << "go|GO|go|go\n";
    const std::string faces = " --latin-face " + latin + " --chinese-face " + chinese;
    const std::string art = "--art ../art --out o --fonts-conf " + fontsConf;
    const std::string artFaces =
        "--art ../art --out o --fonts-conf " + fontsConf + " --chinese-face " + chinese;
    // Fontconfig files it cannot draw with: not XML; the build's own cut short after its font
    // folders (so only the load's result tells); no font folder; a folder without a face.
    std::ofstream(dir + "notxml.conf") << "not a fontconfig file\n";
    const std::string whole = ge2d::test::readText(fontsConf);
    ASSERT_NE(whole.find("<selectfont>"), std::string::npos) << fontsConf << " has changed: mend the fixture";
    std::ofstream(dir + "cut.conf") << whole.substr(0, whole.find("<selectfont>"));
    std::ofstream(dir + "nodir.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n</fontconfig>\n";
    std::ofstream(dir + "noface.conf")
        << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << dir << "empty</dir></fontconfig>\n";
    // The build's own that fontconfig loads with a warning: an element it does not know, and
    // another root element.
    ASSERT_NE(whole.find("<fontconfig>\n"), std::string::npos)
        << fontsConf << " has changed: mend the fixture";
    const size_t root = whole.find("<fontconfig>\n");
    const size_t line = static_cast<size_t>(std::count(whole.begin(), whole.begin() + root, '\n')) + 1;
    std::ofstream(dir + "unknown.conf") << std::string(whole).insert(root + 12, "<bogus/>");
    std::string wrongRoot = whole;
    wrongRoot.replace(wrongRoot.rfind("</fontconfig>"), 13, "</fontconfigs>")
        .replace(root, 12, "<fontconfigs>");
    std::ofstream(dir + "root.conf") << wrongRoot;
    // The build's own beside a drawing with a word, which rsvg-convert sets through it.
    std::ofstream(dir + "fonts.conf") << whole;
    ::mkdir((dir + "words").c_str(), 0755);
    std::ofstream(dir + "words/plate.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="48" viewBox="0 0 160 48">)"
        << R"(<rect x="0" y="0" width="160" height="48" fill="#6b5b95"/>)"
        << R"(<text x="80" y="33" text-anchor="middle" font-size="24" data-key="go" fill="#ffffff">GO</text>)"
        << "</svg>\n";
    std::ofstream(dir + "words/words.txt") << "go|GO|go|go\n";
    std::ofstream(dir + "words/manifest.txt") << "word.png lang 160x48 plate.svg\n";
    const std::string conf = "--art ../art --out o" + faces + " --fonts-conf ";
    const std::vector<Expected> cases = {
        {"artgen", "--art ../art --out o --fonts-conf /nonexist.conf" + faces, 1,
         "artgen: cannot read \"/nonexist.conf\" (No such file or directory)"},
        {"artgen", "--art ../art --out o --fonts-conf ../empty.txt" + faces, 1,
         "artgen: cannot read \"../empty.txt\" (it is empty)"},
        {"artgen", "--art ../art --out o --fonts-conf ../empty" + faces, 1,
         "artgen: cannot read \"../empty\" (it is a folder)"},
        {"artgen", artFaces + " --latin-face bad.ttf", 1,
         "artgen: cannot read \"bad.ttf\" (No such file or directory)"},
        {"artgen", artFaces + " --latin-face ../empty", 1,
         "artgen: cannot read \"../empty\" (it is a folder)"},
        {"artgen", artFaces + " --latin-face ../header.txt", 1,
         "artgen: \"../header.txt\" is no face FreeType can read"},
        {"artgen", art + " --latin-face " + latin + " --chinese-face ../empty.txt", 1,
         "artgen: cannot read \"../empty.txt\" (it is empty)"},
        {"artgen", "--art ../noart --out o --fonts-conf " + fontsConf + faces, 1,
         "artgen: \"../noart/manifest.txt\" lists no image to draw"},
        // Fontconfig's own first error is the cause.
        {"artgen", conf + "../notxml.conf", 1,
         "artgen: cannot use \"../notxml.conf\" as a fontconfig file (fontconfig: line 1: "},
        {"artgen", conf + "../cut.conf", 1,
         "artgen: cannot use \"../cut.conf\" as a fontconfig file (fontconfig: "},
        {"artgen", conf + "../nodir.conf", 1,
         "artgen: cannot use \"../nodir.conf\" as a fontconfig file (it names no font folder)"},
        {"artgen", conf + "../noface.conf", 1,
         "artgen: cannot use \"../noface.conf\" as a fontconfig file (its font folders hold no face it "
         "accepts)"},
        // Fontconfig's warning is the cause (it drew, and each rasteriser said the warning).
        {"artgen", conf + "../unknown.conf", 1,
         "artgen: cannot use \"../unknown.conf\" as a fontconfig file (fontconfig: line " +
             std::to_string(line) + ": unknown element \"bogus\")"},
        {"artgen", conf + "../root.conf", 1,
         "artgen: cannot use \"../root.conf\" as a fontconfig file (fontconfig: line " +
             std::to_string(line) + ": unknown element \"fontconfigs\")"},
        // The build's own, named relative to the working folder, sets the words without a word
        // from fontconfig (drawn into a folder beside, as this one stays empty).
        {"artgen", "--art ../words --out ../drawn --fonts-conf ../fonts.conf" + faces + " --jobs 1", 0,
         "artgen: 3 images into \"../drawn\""},
        {"bmfont", "fnt --font .. --size 12 --chars A --out a", 1,
         "bmfont: cannot read \"..\" (it is a folder)"},
        {"bmfont", "grid --font ../empty.txt --size 19 --cell 12x32 --first 46 --image 60x40 --out g.png", 1,
         "bmfont: cannot read \"../empty.txt\" (it is empty)"},
        {"bmfont", "check --font ../header.txt --table ../header.txt", 1,
         "bmfont: \"../header.txt\" is no face FreeType can read"},
        {"bmfont", "check --font " + latin + " --table ../empty.txt", 1,
         "bmfont: cannot read \"../empty.txt\" (it is empty)"},
        {"soundgen", "--description ../empty.txt --work w --out o", 1,
         "soundgen: cannot read \"../empty.txt\" (it is empty)"},
        {"soundgen", "--description ../header.txt --work w --out o", 1,
         "soundgen: \"../header.txt\" holds no sound"},
        {"soundgen", "--description nosuch.txt --work w --out o", 1,
         "soundgen: cannot read \"nosuch.txt\" (No such file or directory)"},
        {"soundgen", "--description /dev/null --work w --out o", 1,
         "soundgen: cannot read \"/dev/null\" (it is not a regular file)"},
        {"sheetpack", "../cut out", 1, "sheetpack: cannot decode \"../cut/a.png\" (it is cut short)"},
        {"sheetpack", "../notpng out", 1, "sheetpack: cannot decode \"../notpng/a.png\" (it is not a PNG)"},
        {"sheetpack", "../device out", 1,
         "sheetpack: cannot read \"../device/a.png\" (it is not a regular file)"},
        {"sheetpack", "../linefeed out", 1,
         "sheetpack: cannot use \"../linefeed/a\\x0ab.png\" as a frame (its name holds a control byte)"},
        {"sheetpack", "../notutf8 out", 1,
         "sheetpack: cannot use \"../notutf8/c\\xff.png\" as a frame (its name is not UTF-8)"},
        // An output folder it cannot make: the cause, and no sheet said made.
        {"sheetpack", "../frames /proc/version/x/sheet", 1,
         "sheetpack: cannot make \"/proc/version/x\" (Not a directory)"},
        {"packres", "../empty p.pack", 1, "packres: \"../empty\" holds no file to pack; no pack written"},
        {"packres", "../loop p.pack", 1, "packres: \"../loop/loop\" is not a regular file; no pack written"},
        {"promolist", "../empty.txt t o", 1, "promolist: cannot read \"../empty.txt\" (it is empty)"},
        {"promolist", "../twice.csv " + in.source + "/assets/ads/lvpromo.plist.in o", 1,
         "promolist: \"../twice.csv\" line 3: \"1\" is given on line 1 too\n"},
        {"gamedata", "check nodir", 1, "gamedata: cannot read \"nodir\" (No such file or directory)"},
        {"gamedata", "check ../empty.txt", 1, "gamedata: cannot read \"../empty.txt\" (it is not a folder)"},
        // A folder that is not a data set: the first file it lacks, and why.
        {"gamedata", "check ../empty", 1,
         "gamedata: cannot read \"../empty/cfg.csv\" (No such file or directory)"},
    };
    expectAnswers(dir, cases);
}

// The first line of a file, with its end of line; fails the test when it has no second.
std::string firstRowOf(const std::string& path) {
    const std::string text = ge2d::test::readText(path);
    const size_t end = text.find('\n');
    EXPECT_LT(end + 1, text.size()) << path << " has one row: the fixture needs more";
    return text.substr(0, end + 1);
}

// The number of the first line of `text` that starts with `start`; fails the test when none
// does.
std::string lineOf(const std::string& text, const std::string& start) {
    const size_t at = std::min(("\n" + text).find("\n" + start), text.size());
    EXPECT_LT(at, text.size()) << "no line starts with \"" << start << "\": mend the fixture";
    return std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1);
}

// The data check names each file of a data set it cannot read and why (it said "cfg.csv:
// missing or out of range" of a folder that is not there, and took any other file missing or
// empty for a table without rows): a generated data set passes, and with one of its files
// taken away or emptied fails naming that file alone. A map file cut to its first row lacks
// the row its tutorial reads: map 1's crashed the check, writing a tower into a row not there.
// A key of a table given again on a later row passed: the game keeps the first, so the later
// one, an edit, never showed; it is named with both lines (the first data row's too). A line of a
// language table that is not UTF-8 was taken into the table, called complete; cfg.csv's counts
// out of range named neither value nor range.
TEST(GameDataCheck, AFileMissingOrEmptyIsNamedWithItsCause) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string source = GE_SOURCE_DIR;
    ::mkdir((dir + "run").c_str(), 0755);
    ::mkdir((dir + "data").c_str(), 0755);
    const ToolAnswer made =
        runTool(dir, "gamedata", "generate --assets " + source + "/assets/gamedata --out ../data");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string map1Grid = firstRowOf(dir + "data/map1.csv");
    const std::string map8Grid = firstRowOf(dir + "data/map8.csv");
    const std::string english = ge2d::test::readText(dir + "data/english.csv") + "level|again\n";
    const std::string englishTwice = "line " + lineOf(english, "level|again") +
                                     ": \"level\" is given on line " + lineOf(english, "level|") + " too";
    const std::string towers = ge2d::test::readText(dir + "data/tower.csv") + "1,0,2,0,0,0,0,0,0\n";
    const std::string towerTwice = "line " + lineOf(towers, "1,0,2,0,") +
                                   ": tower 1 level 2 is given on line " + lineOf(towers, "1,0,2,") + " too";
    const std::string upgrades = ge2d::test::readText(dir + "data/upgrade.csv") + "1,4,0,0,0\n";
    const std::string upgradeTwice = "line " + lineOf(upgrades, "1,4,0,") +
                                     ": upgrade 1 step 4 is given on line " + lineOf(upgrades, "1,4,") +
                                     " too";
    // The first data row given again, after the header the keys are counted from.
    const std::string towersFirst = ge2d::test::readText(dir + "data/tower.csv") + "1,0,1,0,0,0,0,0,0\n";
    const std::string towerFirstTwice =
        "line " + lineOf(towersFirst, "1,0,1,0,") + ": tower 1 level 1 is given on line 2 too";
    const std::string upgradesFirst = ge2d::test::readText(dir + "data/upgrade.csv") + "1,1,0,0,0\n";
    const std::string upgradeFirstTwice =
        "line " + lineOf(upgradesFirst, "1,1,0,") + ": upgrade 1 step 1 is given on line 2 too";
    const std::string chinese = ge2d::test::readText(dir + "data/chinese.csv") + "wave|\xe6\xb3\n";
    const std::string chineseCut =
        "line " + lineOf(chinese, "wave|\xe6\xb3\n") + ": the line holds bytes that are not UTF-8";
    const struct {
        const char* file;
        const char* text;  // what it holds instead; nullptr: taken away
        const char* said;  // after "gamedata: " (after the file's quoted path when it starts "line ");
                           // empty: cannot read it, for its cause
        const char* cause;
    } cases[] = {
        {"cfg.csv", "", "", "it is empty"},
        {"cfg.csv", "0,1\n", "line 1: <levels> needs a count from 1 to 200, got \"0\"", ""},
        {"cfg.csv", "30,1001\n", "line 1: <daily maps> needs a count from 1 to 1000, got \"1001\"", ""},
        {"cfg.csv", "30\n", "line 1: needs two counts, <levels>,<daily maps>, got \"30\"", ""},
        {"tower.csv", nullptr, "", "No such file or directory"},
        {"upgrade.csv", "", "", "it is empty"},
        {"map1.csv", nullptr, "", "No such file or directory"},
        {"wave1.csv", nullptr, "", "No such file or directory"},
        {"chinese_cnt.csv", "", "", "it is empty"},
        {"map1.csv", map1Grid.c_str(),
         "map1.csv: no pre-placed towers (row 2 of a map file), which the tutorial needs", ""},
        {"map8.csv", map8Grid.c_str(),
         "map8.csv: no bonus tiles (row 3 of a map file), which the tutorial needs", ""},
        {"english.csv", english.c_str(), englishTwice.c_str(), ""},
        {"tower.csv", towers.c_str(), towerTwice.c_str(), ""},
        {"upgrade.csv", upgrades.c_str(), upgradeTwice.c_str(), ""},
        {"tower.csv", towersFirst.c_str(), towerFirstTwice.c_str(), ""},
        {"upgrade.csv", upgradesFirst.c_str(), upgradeFirstTwice.c_str(), ""},
        {"chinese.csv", chinese.c_str(), chineseCut.c_str(), ""},
    };
    std::vector<Expected> answers = {
        {"gamedata", "check ../data", 0, "gamedata: \"../data\" is a complete data set"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string folder = "data" + std::to_string(i);
        std::filesystem::copy(dir + "data", dir + folder);
        const std::string path = dir + folder + "/" + cases[i].file;
        if (cases[i].text)
            std::ofstream(path) << cases[i].text;
        else
            std::filesystem::remove(path);
        const std::string file = "\"../" + folder + "/" + cases[i].file + "\"";
        const std::string given = cases[i].said;
        const std::string said = given.empty() ? "cannot read " + file + " (" + cases[i].cause + ")"
                                 : given.rfind("line ", 0) == 0 ? file + " " + given
                                                                : given;
        answers.push_back({"gamedata", "check ../" + folder, 1, "gamedata: " + said + "\n"});
    }
    expectAnswers(dir, answers);
}

// `text` with `from` replaced by `to`; fails the test when `from` is not in it.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "\"" << from << "\" is not in maps.txt: mend the fixture";
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A damaged maps.txt, or a damaged table beside it, fails the generator with one line naming
// the file, the line at fault where there is one, and its cause; it says no summary of maps
// and leaves its output folder as it was (one not there stays so). Cut inside its comments it
// held no map, so every level was laid out, map 1 without the towers its tutorial needs: all
// 80 files were written, then their check crashed on map 1. A map cut before its grid was
// played without cells, a tower off the grid or a stock not a number ended the tool with an
// exception. A hand-made map 1 without its towers, or with star thresholds that do not rise,
// was named by map1.csv, a file never written, once every map was made: it is named by its
// line of maps.txt; a map 1 laid out without them still fails the data check before anything
// is written. A grid row given twice pushed the last row out, read as a comment for its "#": the
// map's entrance moved. A map whose id is no
// number was read as map 0, which no level asks for, and left out unsaid, as was a map of an
// id no level has; a map given twice replaced the first unsaid: each is named by its line,
// counted through grids and comments. maps.txt was read without a bound (a link to /dev/zero
// grew to a gigabyte; a folder held no map). A number was read from the start of its word
// ("1e30" as 1, "12abc" as 12) and taken past the game's range (a tower level of 2147483647
// overflowed, a bonus level of -50 was written); words after a setting were dropped; a setting,
// or a tower or bonus on one cell, given twice kept the later unsaid, as a language key given
// twice kept the first, and a language line not UTF-8, with a NUL byte or without "|" was copied.
// maps.txt is read up to 1 MiB: a file of that size is judged on its lines, one byte more
// refused.
TEST(GameDataGenerate, ADamagedMapsFileFailsWritingNothing) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string source = GE_SOURCE_DIR;
    const std::string maps = ge2d::test::readText(source + "/assets/gamedata/maps.txt");
    ASSERT_GT(maps.size(), 500u) << "assets/gamedata/maps.txt is missing or short";
    const size_t map3 = maps.find("\nmap 3\n");
    ASSERT_NE(map3, std::string::npos) << "maps.txt has no map 3: mend the fixture";
    const std::string towers = "tower 47 2 1\ntower 39 2 2\ntower 40 2 2\n";
    // Map 3's grid, from its "grid" to the blank line after it.
    const size_t grid3 = maps.find("grid\n", map3);
    const std::string map3Grid = maps.substr(grid3, maps.find("\n\n", grid3) + 1 - grid3);
    // The file without its last line: the last map's grid cut short.
    const std::string cut = maps.substr(0, maps.rfind('\n', maps.size() - 2) + 1);
    const std::string lastGrid = std::to_string(
        std::count(maps.begin(), maps.begin() + static_cast<long>(maps.rfind("\ngrid\n")) + 1, '\n') + 1);
    const std::string towerTwice = replaced(maps, "tower 47 2 1\n", "tower 47 2 1\ntower 47 3 1\n");
    const std::string breakTwice = replaced(maps, "break 12\n", "break 12\nbreak 13\n");
    const std::string englishText = ge2d::test::readText(source + "/assets/gamedata/lang/english.csv");
    const std::string english = englishText + "not_enough|again\n";
    const std::string englishLast =
        "\"../assets/lang/english.csv\" line " + lineOf(english, "not_enough|again");
    const std::string at = "\"../assets/maps.txt\" line ";
    const auto line = [&maps](const std::string& start) { return lineOf(maps, start); };
    const std::string noLevel = " is no level (levels 1 to 30, daily maps 10000 to 10006)";
    const std::string firstMissing = "pre-placed towers (row 2 of a map file), which the tutorial needs";
    // Map 1 left out: the generator lays it out, without the towers its tutorial needs.
    const size_t map1 = maps.find("\nmap 1\n") + 1, map2 = maps.find("\nmap 2\n") + 1;
    const std::string noMap1 = maps.substr(0, map1) + maps.substr(map2);
    // Map 1's third row given twice: its last is a row after the ninth.
    const std::string rowTwice =
        replaced(maps, ". . . . . . . . .\n", ". . . . . . . . .\n. . . . . . . . .\n");
    // The file padded by a comment to `size` bytes, a line after the last grid at its end.
    const std::string after = "break 12\n";
    const auto padded = [&maps, &after](size_t size) {
        return maps + "#" + std::string(size - maps.size() - after.size() - 2, ' ') + "\n" + after;
    };
    const std::string afterLast = std::to_string(std::count(maps.begin(), maps.end(), '\n') + 2);
    // What stands at the input's name: its text, a link to /dev/zero or a folder.
    enum class Stands { text, zeroLink, folder };
    const struct {
        std::string text;                // what the input holds
        std::string said;                // after "gamedata: "
        const char* input = "maps.txt";  // under the assets folder
        Stands stands = Stands::text;
        bool outThere = true;  // the output folder stands, an earlier run's file in it
    } cases[] = {
        {maps.substr(0, 500), "\"../assets/maps.txt\" holds no map"},
        {maps.substr(0, maps.find("grid\n", map3)), at + line("map 3\n") + ": map 3 has no grid"},
        // A map without a grid between two others.
        {replaced(maps, map3Grid, ""), at + line("map 3\n") + ": map 3 has no grid"},
        {cut, at + lastGrid + ": the grid of map 10 is cut short"},
        {replaced(maps, "\ngrid\n", "\ngrid 9\n"),
         at + line("grid\n") + ": grid stands alone on its line, got \"grid 9\""},
        {replaced(maps, "S . . . . . . . E", "S . . . x . . . E"),
         at + line("S . . . . . . . E") + ": \"x\" is no grid letter"},
        {replaced(maps, "S . . . . . . . E", "S . . . . . . E"),
         at + line("S . . . . . . . E") + ": a grid line needs 9 letters, got \"S . . . . . . E\""},
        {replaced(maps, "S . . . . . . . E", "S . . . . . . . E ."),
         at + line("S . . . . . . . E") + ": a grid line needs 9 letters, got \"S . . . . . . . E .\""},
        // Two entrances, then two gates, each beside one of the other.
        {replaced(maps, "S . . . . . . . E", "S S . . . . . . E"),
         at + lineOf(maps.substr(0, maps.find("S . . . . . . . E")), "grid\n") +
             ": the grid of map 1 needs one entrance S and one gate E"},
        {replaced(maps, "S . . . . . . . E", "S . . . . . . E E"),
         at + lineOf(maps.substr(0, maps.find("S . . . . . . . E")), "grid\n") +
             ": the grid of map 1 needs one entrance S and one gate E"},
        // A cell past each end of the grid.
        {replaced(maps, "tower 47 2 1", "tower 81 2 1"),
         at + line("tower 47 2 1") + ": tower <cell> needs a whole number from 0 to 80, got \"81\""},
        {replaced(maps, "tower 47 2 1", "tower -1 2 1"),
         at + line("tower 47 2 1") + ": tower <cell> needs a whole number from 0 to 80, got \"-1\""},
        {replaced(maps, "bonus 65 1 3", "bonus 81 1 3"),
         at + line("bonus 65 1 3") + ": bonus <cell> needs a whole number from 0 to 80, got \"81\""},
        // A number past an end of its range, an overflow of an int among them.
        {replaced(maps, "tower 47 2 1", "tower 47 2 2147483647"),
         at + line("tower 47 2 1") + ": tower <level> needs a whole number from 1 to 9, got \"2147483647\""},
        {replaced(maps, "tower 47 2 1", "tower 47 4 1"),
         at + line("tower 47 2 1") + ": tower <kind> needs a whole number from 1 to 3, got \"4\""},
        // A level the game has no tower or tile of: it was written as none.
        {replaced(maps, "tower 47 2 1", "tower 47 2 10"),
         at + line("tower 47 2 1") + ": tower <level> needs a whole number from 1 to 9, got \"10\""},
        {replaced(maps, "bonus 65 1 3", "bonus 65 10 3"),
         at + line("bonus 65 1 3") + ": bonus <level> needs a whole number from 1 to 9, got \"10\""},
        {replaced(maps, "bonus 65 1 3", "bonus 65 2147483600 5"),
         at + line("bonus 65 1 3") + ": bonus <level> needs a whole number from 1 to 9, got \"2147483600\""},
        {replaced(maps, "bonus 65 1 3", "bonus 65 -50 -60"),
         at + line("bonus 65 1 3") + ": bonus <level> needs a whole number from 1 to 9, got \"-50\""},
        {replaced(maps, "bonus 65 1 3", "bonus 65 1 101"),
         at + line("bonus 65 1 3") + ": bonus <extra> needs a whole number from 1 to 100, got \"101\""},
        {replaced(maps, "break 12", "break 3601"),
         at + line("break 12") + ": break <seconds> needs a whole number from 0 to 3600, got \"3601\""},
        {replaced(maps, "lives 20 stars", "lives 1001 stars"),
         at + line("lives 20 stars") + ": lives <n> needs a whole number from 1 to 1000, got \"1001\""},
        {replaced(maps, "lives 20 stars 1", "lives 20 stars 0"),
         at + line("lives 20 stars") + ": lives stars <1> needs a whole number from 1 to 1000, got \"0\""},
        {replaced(maps, "stock 5 10 5", "stock 5 1001 5"),
         at + line("stock 5 10 5") +
             ": stock <green> needs - or a whole number from 0 to 1000, got \"1001\""},
        {replaced(maps, "stock 5 10 5", "stock 5 -3 5"),
         at + line("stock 5 10 5") + ": stock <green> needs - or a whole number from 0 to 1000, got \"-3\""},
        // A word that is no whole number.
        {replaced(maps, "stock 5 10 5", "stock 5 ten 5"),
         at + line("stock 5 10 5") + ": stock <green> needs - or a whole number from 0 to 1000, got \"ten\""},
        {replaced(maps, "stock 5 10 5", "stock 5 10x 5"),
         at + line("stock 5 10 5") + ": stock <green> needs - or a whole number from 0 to 1000, got \"10x\""},
        {replaced(maps, "break 12", "break 1e30"),
         at + line("break 12") + ": break <seconds> needs a whole number from 0 to 3600, got \"1e30\""},
        {replaced(maps, "break 12", "break 12abc"),
         at + line("break 12") + ": break <seconds> needs a whole number from 0 to 3600, got \"12abc\""},
        // A line not of its setting's form.
        {replaced(maps, "break 12", "break 12 99"),
         at + line("break 12") + ": break takes <seconds>, got \"break 12 99\""},
        {replaced(maps, "tower 47 2 1", "tower 47 2 1 junk"),
         at + line("tower 47 2 1") + ": tower takes <cell> <kind> <level>, got \"tower 47 2 1 junk\""},
        {replaced(maps, "lives 20 stars", "lives 20 moons"),
         at + line("lives 20 stars") + ": lives takes <n> stars <1> <2> <3>, got \"lives 20 moons 1 10 18\""},
        {replaced(maps, "stock 5 10 5", "stok 5 10 5"),
         at + line("stock 5 10 5") + ": unknown setting \"stok\""},
        {"break 12\n" + maps, at + "1: \"break\" comes before any map"},
        {replaced(maps, "\nmap 2\n", "\nbreak 12\nmap 2\n"),
         at + line("map 2\n") + ": \"break\" comes after the grid of map 1"},
        // One thing set twice in a map.
        {towerTwice, at + lineOf(towerTwice, "tower 47 3 1") + ": tower 47 is given on line " +
                         line("tower 47 2 1") + " too"},
        {breakTwice,
         at + lineOf(breakTwice, "break 13") + ": break is given on line " + line("break 12") + " too"},
        // A map id given twice, no number or no level's.
        {replaced(maps, "\nmap 4\n", "\nmap 3\n"),
         at + line("map 4\n") + ": map 3 is given on line " + line("map 3\n") + " too"},
        {replaced(maps, "\nmap 3\n", "\nmap three\n"), at + line("map 3\n") + ": bad line \"map three\""},
        {replaced(maps, "\nmap 3\n", "\nmap 3x\n"), at + line("map 3\n") + ": bad line \"map 3x\""},
        {replaced(maps, "\nmap 3\n", "\nmap 3 4\n"), at + line("map 3\n") + ": bad line \"map 3 4\""},
        {replaced(maps, "\nmap 3\n", "\nmap 0\n"), at + line("map 3\n") + ": map 0" + noLevel},
        {replaced(maps, "\nmap 3\n", "\nmap 31\n"), at + line("map 3\n") + ": map 31" + noLevel},
        {replaced(maps, "\nmap 3\n", "\nmap 9999\n"), at + line("map 3\n") + ": map 9999" + noLevel},
        {replaced(maps, "\nmap 3\n", "\nmap 10007\n"), at + line("map 3\n") + ": map 10007" + noLevel},
        // A grid row outside a grid, a row given twice among them.
        {rowTwice, at + lineOf(rowTwice, "# # # . . . # # #") +
                       ": a grid row comes after the ninth row of the grid of map 1"},
        {replaced(maps, "\ngrid\n", "\n# . . . . . . . #\ngrid\n"),
         at + line("grid\n") + ": a grid row comes before the grid line of map 1"},
        // A map the design check or its tutorial refuses, named by its line.
        {replaced(maps, "lives 20 stars 1 10 18", "lives 20 stars 1 19 18"),
         at + line("map 1\n") + ": map 1: star thresholds must rise from 1 up to the lives"},
        {replaced(maps, towers, ""), at + line("map 1\n") + ": map 1: no " + firstMissing},
        // Fails once every map is made: no summary, and an output folder not there stays so.
        {noMap1, "map1.csv: no " + firstMissing, "maps.txt", Stands::text, false},
        // The file at its bound and one byte past it.
        {padded(1 << 20), at + afterLast + ": \"break\" comes after the grid of map 10"},
        {padded((1 << 20) + 1), "cannot read \"../assets/maps.txt\" (it is larger than 1048576 bytes)"},
        {"", "cannot read \"../assets/maps.txt\" (it is not a regular file)", "maps.txt", Stands::zeroLink},
        {"", "cannot read \"../assets/maps.txt\" (it is a folder)", "maps.txt", Stands::folder},
        {english, englishLast + ": \"not_enough\" is given on line 1 too", "lang/english.csv"},
        // A language line the game would take wrongly or leave out.
        {englishText + "extra|again\xff\n", englishLast + ": the line holds bytes that are not UTF-8",
         "lang/english.csv"},
        {englishText + std::string("extra|again\0\n", 13), englishLast + ": the line holds a NUL byte",
         "lang/english.csv"},
        {englishText + "extra again\n", englishLast + ": the line has no \"|\" between a key and its text",
         "lang/english.csv"},
    };
    ::mkdir((dir + "run").c_str(), 0755);
    const std::string assets = dir + "assets", out = dir + "out";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::filesystem::remove_all(assets);
        std::filesystem::remove_all(out);
        std::filesystem::copy(source + "/assets/gamedata", assets, std::filesystem::copy_options::recursive);
        const std::string input = assets + "/" + c.input;
        std::filesystem::remove(input);
        if (c.stands == Stands::zeroLink)
            std::filesystem::create_symlink("/dev/zero", input);
        else if (c.stands == Stands::folder)
            ::mkdir(input.c_str(), 0755);
        else
            std::ofstream(input) << c.text;
        if (c.outThere) {
            ::mkdir(out.c_str(), 0755);
            std::ofstream(out + "/cfg.csv") << "an earlier run's cfg.csv\n";
        }
        const ToolAnswer answer = runTool(dir, "gamedata", "generate --assets ../assets --out ../out");
        ASSERT_NE(answer.status, 127) << "gamedata is missing: build its target";
        EXPECT_EQ(answer.status, 1) << answer.err;
        EXPECT_EQ(answer.err, "gamedata: " + c.said + "\n");
        EXPECT_EQ(answer.out, "") << "a summary of a run that failed";
        if (c.outThere) {
            EXPECT_EQ(filesIn(out), "cfg.csv\n");
            EXPECT_EQ(ge2d::test::readText(out + "/cfg.csv"), "an earlier run's cfg.csv\n");
        } else {
            EXPECT_NE(::access(out.c_str(), F_OK), 0) << "a run that failed made its output folder";
        }
    }
    EXPECT_EQ(filesIn(dir + "run"), "") << "a failed run wrote something";
}

// A missing output folder is made, with the folders on its way, as artgen makes its own
// (gamedata failed: cannot write "../new/data/cfg.csv" (No such file or directory)). The
// summary of the maps is said once the data set is written and checked, before the line that
// says so.
TEST(GameDataGenerate, AMissingOutputFolderIsMadeAndTheSummaryFollowsSuccess) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string source = GE_SOURCE_DIR;
    ::mkdir((dir + "run").c_str(), 0755);
    const ToolAnswer made =
        runTool(dir, "gamedata", "generate --assets " + source + "/assets/gamedata --out ../new/data");
    ASSERT_NE(made.status, 127) << "gamedata is missing: build its target";
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(made.out.rfind("map     1: ", 0), 0u) << made.out;
    const std::string last = "\nmap 10006: ";
    ASSERT_NE(made.out.find(last), std::string::npos) << made.out;
    const std::string end = made.out.substr(made.out.find('\n', made.out.find(last) + 1) + 1);
    EXPECT_EQ(end, "gamedata: \"../new/data/\" is a complete data set\n");
    const std::string files = filesIn(dir + "new/data");
    for (const char* file : {"cfg.csv", "english.csv", "map1.csv", "wave10006.csv"})
        EXPECT_NE(files.find(std::string(file) + "\n"), std::string::npos) << file << " not made: " << files;
    EXPECT_EQ(filesIn(dir + "run"), "");
}

// A run killed while it wrote its outputs (a cancelled build) leaves its temporaries beside
// them; the next run of a tool that writes there removes them before it writes, said in one
// line, and only them: a temporary a live writer holds, and a file of another's, stay. They
// stayed for good, 79 of them after a killed data generator.
TEST(ToolOutputKilledRun, TheNextRunRemovesWhatItLeft) {
    const ToolInputs in;
    const std::string &dir = in.dir, &latin = in.latin, &source = in.source;
    makeToolInputs(in, "sound a.mp3\nlayer 0.05 sine 440\n");
    if (HasFatalFailure()) return;
    const struct {
        const char* tool;
        std::string args;  // run in dir/run
        const char* made;  // an output it writes into ../out
    } cases[] = {
        {"gamedata", "generate --assets " + source + "/assets/gamedata --out ../out", "map1.csv"},
        {"bmfont", "fnt --font " + latin + " --size 12 --chars AB --out ../out/font", "font.fnt"},
        {"uiimages", "--source ../out/ScrollBarImages.cpp --png-dir ../out", "scroll_bar_cap.png"},
        {"sheetpack", "../frames ../out/sheet", "sheet.plist"},
        {"packres", "../res ../out/game.data", "game.data"},
        {"promolist",
         source + "/assets/settings/settings.csv " + source +
             "/assets/ads/lvpromo.plist.in ../out/lvpromo.plist",
         "lvpromo.plist"},
        {"soundgen", "--description ../sounds.txt --work ../work --out ../out", "a.mp3"},
    };
    ::mkdir((dir + "run").c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        std::filesystem::remove_all(dir + "out");
        ::mkdir((dir + "out").c_str(), 0755);
        for (const char* name : {".kolva.tmp-dead01", ".kolva.tmp-dead02", ".kolva.tmp-held01", "notes.txt"})
            std::ofstream(dir + "out/" + name) << "a part of a file\n";
        const int held = ::open((dir + "out/.kolva.tmp-held01").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const ToolAnswer answer = runTool(dir, c.tool, c.args);
        ::close(held);
        ASSERT_NE(answer.status, 127) << c.tool << " is missing: build its target";
        ASSERT_EQ(answer.status, 0) << answer.err;
        std::string module = c.tool;
        for (char& letter : module)
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        EXPECT_NE(answer.out.find(module + ": removed 2 unfinished temporary files in \"../out/\"\n"),
                  std::string::npos)
            << answer.out;
        const std::string files = filesIn(dir + "out");
        EXPECT_EQ(files.find(".kolva.tmp-dead"), std::string::npos) << files;
        EXPECT_NE(files.find(".kolva.tmp-held01\n"), std::string::npos) << files;
        EXPECT_NE(files.find("notes.txt\n"), std::string::npos) << files;
        EXPECT_NE(files.find(std::string(c.made) + "\n"), std::string::npos) << files;
    }
}

// A sound named twice is one file made twice: soundgen made both, the later replacing the
// earlier, and said "2 sounds" of the one file left. It fails naming both lines, writing
// nothing, its work folder neither.
TEST(SoundGenDescription, ASoundNamedTwiceFailsNamingBothLines) {
    const std::string dir = ge2d::test::scratchDir();
    ::mkdir((dir + "run").c_str(), 0755);
    std::ofstream(dir + "twice.txt") << "sound 201.mp3\nlayer 0.1 sine 440\n# the same name again\n"
                                        "sound 202.mp3\nlayer 0.1 sine 550\nsound 201.mp3 norm -6\n"
                                        "layer 0.1 sine 660\n";
    expectAnswers(dir, {{"soundgen", "--description ../twice.txt --work w --out o", 1,
                         "soundgen: \"../twice.txt\" line 6: 201.mp3 is given on line 1 too\n"}});
}

// Sets an environment variable for as long as it lives; the tools it starts inherit it.
struct ScopedEnv {
    ScopedEnv(const char* name, const std::string& value) : name(name) {
        const char* was = std::getenv(name);
        had = was != nullptr;
        if (had) before = was;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had)
            ::setenv(name, before.c_str(), 1);
        else
            ::unsetenv(name);
    }
    const char* name;
    bool had = false;
    std::string before;
};

// What a program a tool runs says on standard error is the tool's to tell, escaped, in the
// tool's own line: its lines reached the user raw, between the tool's own, and a rasteriser
// that drew and warned passed with status 0, as did soundgen's sox or lame that made its file
// and warned (every run of the game's sounds says nothing). A stand-in first on the path says
// a line (once after a blank line: words said all the same), then does the work with the
// real program or fails.
TEST(ToolOutput, AProgramsWordsAreToldInTheToolsLines) {
    const ToolInputs in;
    expectFaces(in);
    if (HasFatalFailure()) return;
    makeArtFolder(in.dir + "art");
    std::ofstream(in.dir + "sounds.txt") << "sound a.mp3\nlayer 0.1 sine 440\n";
    ::mkdir((in.dir + "run").c_str(), 0755);
    ::mkdir((in.dir + "bin").c_str(), 0755);
    const std::string said = "a word of its own \x1b[1m", told = "a word of its own \\x1b[1m";
    const std::string artgen = "--art ../art --out ../out --fonts-conf " + in.fontsConf + " --latin-face " +
                               in.latin + " --chinese-face " + in.chinese + " --jobs 1";
    const std::string soundgen = "--description ../sounds.txt --work ../work --out ../sounds";
    const std::string line2 = "soundgen: \"../sounds.txt\" line 2: cannot make this layer of a.mp3 (sox: ";
    const std::string line1 = "soundgen: \"../sounds.txt\" line 1: cannot encode a.mp3 (lame: ";
    const std::string notDrawn = "artgen: some images were not drawn:\n  loose/plate.png: rsvg-convert ";
    const std::string works = "PATH=${PATH#*:} exec \"$(basename \"$0\")\" \"$@\"";
    const struct {
        const char* tool;
        const std::string& args;
        const char* program;      // the one the stand-in stands for
        std::string after;        // what the stand-in does once it has said its line
        std::string err;          // the tool's line
        const char* outputs;      // the folder the tool leaves empty
        const char* before = "";  // what the stand-in says ahead of its line
    } cases[] = {
        {"artgen", artgen, "rsvg-convert", works, notDrawn + "said: " + told + "\n", "out/loose"},
        {"artgen", artgen, "rsvg-convert", "exit 3", notDrawn + "failed: " + told + "\n", "out/loose"},
        // Words after a blank line are words said all the same.
        {"artgen", artgen, "rsvg-convert", works, notDrawn + "said: " + told + "\n", "out/loose",
         "echo >&2\n"},
        {"soundgen", soundgen, "sox", works, line2 + told + ")\n", "sounds"},
        {"soundgen", soundgen, "sox", "exit 3", line2 + told + ")\n", "sounds"},
        {"soundgen", soundgen, "lame", works, line1 + told + ")\n", "sounds"},
        {"soundgen", soundgen, "lame", "exit 3", line1 + told + ")\n", "sounds"},
    };
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ": " + c.before + c.after);
        const std::string standIn = in.dir + "bin/" + c.program;
        std::ofstream(standIn, std::ios::trunc) << "#!/bin/sh\n"
                                                << c.before << "printf '%s\\n' '" << said << "' >&2\n"
                                                << c.after << "\n";
        ASSERT_EQ(::chmod(standIn.c_str(), 0755), 0);
        ToolAnswer answer;
        {
            const ScopedEnv env("PATH", in.dir + "bin:" + path);
            answer = runTool(in.dir, c.tool, c.args);
        }
        ::unlink(standIn.c_str());
        EXPECT_EQ(answer.status, 1) << answer.err;
        EXPECT_EQ(answer.err, c.err);
        EXPECT_EQ(filesIn(in.dir + c.outputs), "") << "a failed run writes none of its outputs";
        std::filesystem::remove_all(in.dir + c.outputs);
    }
    EXPECT_EQ(filesIn(in.dir + "run"), "");
}

}  // namespace
