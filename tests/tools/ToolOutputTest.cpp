// The build tools write each output whole or not at all: a tool whose write fails (here a
// file-size limit, as a full folder refuses bytes) fails with one line naming the file and
// leaves its name as it was, neither cut nor emptied, and no temporary beside it.

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/TestEnv.h"

namespace {

// Fewer bytes than any of the outputs below.
constexpr int kFileSizeLimit = 64;

struct ToolRun {
    int status = -1;
    std::string err;
};

// Runs a tool of the build in `dir` under the file-size limit; its standard error comes back
// through a pipe, which the limit does not touch.
ToolRun runLimited(const std::string& dir, const std::string& tool, const std::string& args) {
    const std::string command = "cd '" + dir + "' && prlimit --fsize=" + std::to_string(kFileSizeLimit) +
                                " -- '" + GE_BINARY_DIR + "/bin/" + tool + "' " + args + " 2>&1 >/dev/null";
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

}  // namespace
