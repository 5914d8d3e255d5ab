// The build tools write each output whole or not at all: a tool whose write fails (here a
// file-size limit, as a full folder refuses bytes) fails with one line naming the file and
// leaves its name as it was, neither cut nor emptied, and no temporary beside it. A tool of
// several outputs writes all of them or none. Their command lines: --help answered, a usage
// error status 2.

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace {

// Fewer bytes than any of the outputs below.
constexpr int kFileSizeLimit = 64;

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

TEST(ToolOutput, AWriteThatFailsLeavesWhatWasThereAndSaysOneLine) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    const std::string chinese = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    for (const std::string& face : {latin, chinese})
        ASSERT_EQ(::access(face.c_str(), R_OK), 0) << face << " is missing (scripts/setup installs it)";
    makeArtFolder(dir + "art");
    const std::string earlier = "an earlier run's output\n";
    const struct {
        const char* tool;
        std::string args;
        const char* output;  // the name its failed write was for, under dir/out
        bool kept;  // an earlier output there stays as it was (the art tool empties its folders first)
    } cases[] = {
        {"uiimages", "--source out/ScrollBarImages.cpp", "ScrollBarImages.cpp", true},
        {"bmfont", "fnt --font " + latin + " --size 24 --chars AB --out out/font", "font.png", true},
        {"artgen",
         "--art art --out out --fonts-conf fonts.conf --latin-face " + latin + " --chinese-face " + chinese +
             " --jobs 1",
         "svg/loose/plate.png.svg", false},
    };
    // Writes past the limit fail instead of the signal ending the tool (ignored, it stays so in
    // the programs started).
    const auto fileSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        std::filesystem::remove_all(dir + "out");
        ::mkdir((dir + "out").c_str(), 0755);
        if (c.kept) std::ofstream(dir + "out/" + c.output) << earlier;
        const ToolRun run = runLimited(dir, c.tool, c.args);
        ASSERT_NE(run.status, 127) << c.tool << " is missing: build its target";
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err,
                  std::string(c.tool) + ": cannot write \"out/" + c.output + "\" (File too large)\n");
        // Neither a cut file nor its temporary.
        EXPECT_EQ(filesIn(dir + "out"), c.kept ? std::string(c.output) + "\n" : "");
        if (c.kept) {
            EXPECT_EQ(ge2d::test::readText(dir + "out/" + c.output), earlier);
        }
    }
    std::signal(SIGXFSZ, fileSizeSignal);
}

// The size of a file; -1 when it cannot be read.
long long sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A tool of several outputs, whose first fits the limit and whose last does not: bmfont wrote
// the picture and then failed on its control file, uiimages the PNGs and then failed on the
// source. A picture paired with an earlier run's control file was the build's next input.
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
        {"uiimages",
         "--source out/ScrollBarImages.cpp --png-dir out",
         {"scroll_bar_cap.png", "scroll_bar_body.png", "ScrollBarImages.cpp"}},
    };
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
        std::string found = filesIn(dir + "out");
        for (const std::string& output : c.outputs) {
            EXPECT_EQ(ge2d::test::readText(dir + "out/" + output), "an earlier run's " + output + "\n");
            const size_t at = found.find(output + "\n");
            if (at != std::string::npos) found.erase(at, output.size() + 1);
        }
        EXPECT_EQ(found, "") << "left beside the outputs";
    }
    std::signal(SIGXFSZ, fileSizeSignal);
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

// --help answers on standard output (bmfont took it for an unknown command, status 1); a
// command line the tool cannot run is one line naming what is wrong and status 2, writing
// nothing (uiimages without arguments said its usage with status 1; a lone last word was
// dropped unread).
TEST(ToolOutput, HelpIsAnsweredAndAUsageErrorIsStatusTwo) {
    const std::string dir = ge2d::test::scratchDir();
    ::mkdir((dir + "run").c_str(), 0755);
    const struct {
        const char* tool;
        const char* args;
        int status;
        const char* said;  // the start of standard output for status 0, of the one line on
                           // standard error otherwise
    } cases[] = {
        {"bmfont", "--help", 0, "usage: bmfont fnt "},
        {"bmfont", "-h", 0, "usage: bmfont fnt "},
        {"bmfont", "", 2, "bmfont: no command; bmfont --help"},
        {"bmfont", "bogus", 2, "bmfont: unknown command \"bogus\""},
        {"bmfont", "fnt --font", 2, "bmfont: option \"--font\" has no value"},
        {"bmfont", "fnt --size 12", 2, "bmfont: fnt needs --font"},
        {"bmfont", "grid --font f.ttf", 2, "bmfont: grid needs --font"},
        {"bmfont", "check --font f.ttf", 2, "bmfont: check needs --font and --table"},
        {"uiimages", "--help", 0, "usage: uiimages --source "},
        {"uiimages", "-h", 0, "usage: uiimages --source "},
        {"uiimages", "", 2, "uiimages: --source FILE.cpp is missing; uiimages --help"},
        {"uiimages", "--bogus x", 2, "uiimages: unknown option \"--bogus\""},
        {"uiimages", "--source", 2, "uiimages: --source needs a value"},
        {"uiimages", "--source ''", 2, "uiimages: --source needs a value"},
        {"uiimages", "--source out.cpp --png-dir", 2, "uiimages: --png-dir needs a value"},
    };
    for (const auto& c : cases) {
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
            EXPECT_EQ(answer.out, "");
        }
    }
    EXPECT_EQ(filesIn(dir + "run"), "") << "a usage error wrote something";
}

}  // namespace
