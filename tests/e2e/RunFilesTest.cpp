// The folders a first start makes and the files a run writes at its end, as a user meets
// them: the folders are the user's alone and made from the first missing one on (no mkdir on
// a folder that is there); a screenshot or a recording that a read-only or full file system
// would refuse is refused before the run, not after it was played.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"

namespace ge2d::test::e2e {
namespace {

class FirstStart : public ProgramRun {};

// A first start under a home two folders deep that are not there: the mkdir calls of the
// whole run (strace) on the home's folders and the folders above them are exactly one for each
// folder missing, each made, and each then found the user's alone (one stat of each).
TEST_F(FirstStart, MakesOnlyTheMissingFoldersAndOnlyForTheUser) {
    const std::string trace = dir + "mkdir.txt";
    const std::string home = dir + "new/home";
    // The leak check does not work under a tracer: the run's own entries have it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string untraced =
        "ASAN_OPTIONS=" + shellQuoted(std::string(asan ? asan : "") + ":detect_leaks=0");
    const mode_t umaskBefore = ::umask(022);
    const RunResult run = runProgram(
        "--frames 1 --ads none", home, "",
        "env " + untraced + " strace -f --seccomp-bpf -qq -e trace=mkdir,mkdirat -o " + shellQuoted(trace));
    ::umask(umaskBefore);
    ASSERT_EQ(run.status, 0) << "the traced start (strace is installed by scripts/setup):\n" << run.output;
    const std::string calls = readFile(trace);
    ASSERT_NE(calls.find("mkdir"), std::string::npos) << "strace saw no mkdir: " << calls;
    // The folders a start of the game makes, and the ones above them.
    const std::vector<std::string> made = {dir + "new", home, home + "/data", home + "/config",
                                           home + "/cache"};
    std::set<std::string> watched(made.begin(), made.end());
    for (std::string above = dir; above.size() > 1;
         above = above.substr(0, above.rfind('/', above.size() - 2) + 1))
        watched.insert(above.back() == '/' ? above.substr(0, above.size() - 1) : above);
    // pid mkdir("PATH", MODE) = RESULT, or mkdirat(AT_FDCWD, "PATH", MODE) = RESULT
    const std::regex call(R"re(mkdir(?:at)?\((?:AT_FDCWD, )?"([^"]*)", [0-7]+\) = (.*))re");
    std::vector<std::string> seen;
    std::istringstream lines(calls);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, call)) continue;
        std::string path = m[1].str();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (!watched.count(path)) continue;
        seen.push_back(path);
        EXPECT_EQ(m[2].str(), "0") << "a mkdir on a folder that is there, or one that failed: " << line;
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected = made;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << calls;
    for (const std::string& folder : made) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

class RunOutputs : public ProgramRun {};

// A read-only and a full file system (tmpfs mounts in a namespace of the run's own, as an
// ordinary user may make them): a screenshot or a recording there is refused before the first
// frame with one line and status 1, and nothing is left there. The screenshot was refused only
// after the whole run, a recording into the full one too.
TEST_F(RunOutputs, AReadOnlyOrFullFileSystemIsRefusedBeforeTheRun) {
    const struct {
        const char* mount;  // "ro" or "full"
        const char* option;
        const char* args;
        const char* why;
    } cases[] = {
        {"ro", "--screenshot", "--frames 2 --screenshot", "Read-only file system"},
        {"full", "--screenshot", "--frames 2 --screenshot", "No space left on device"},
        {"ro", "--audio-out", "--scene sound --frames 2 --audio-out", "Read-only file system"},
        {"full", "--audio-out", "--scene sound --frames 2 --audio-out", "No space left on device"},
    };
    const std::string program = std::string(GE_BINARY_DIR) + "/bin/kolva";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " into a " + c.mount + " file system");
        const std::string mount = dir + c.mount;
        const std::string file = mount + "/out";
        ::mkdir(mount.c_str(), 0700);
        // The listing of the mount is taken before it goes with the namespace.
        const std::string inside =
            "set -e; if [ \"$2\" = ro ]; then mount -t tmpfs -o ro,size=64k tmpfs \"$1\"; "
            "else mount -t tmpfs -o size=64k tmpfs \"$1\"; cat /dev/zero > \"$1/filler\" 2>/dev/null || "
            "true; fi; "
            "set +e; env -u DISPLAY -u WAYLAND_DISPLAY KOLVA_HOME=\"$4/home\" \"$3\" --headless --ads none " +
            std::string(c.args) +
            " \"$1/out\" >\"$4/out.txt\" 2>\"$4/err.txt\"; status=$?; rm -f \"$1/filler\"; " +
            "ls -A \"$1\" >\"$4/left.txt\"; exit $status";
        const std::string command = "unshare --user --map-root-user --mount sh -c " + shellQuoted(inside) +
                                    " sh " + shellQuoted(mount) + " " + c.mount + " " + shellQuoted(program) +
                                    " " + shellQuoted(dir) + " 2>&1";
        const int raw = std::system(command.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const std::string err = readFile(dir + "err.txt"), out = readFile(dir + "out.txt");
        ASSERT_TRUE(fileExists(dir + "left.txt"))
            << "the run in a namespace of its own (unshare and a tmpfs mount "
               "are needed) did not start: status "
            << status;
        EXPECT_EQ(status, 1) << err;
        EXPECT_EQ(err,
                  "kolva: " + std::string(c.option) + ": cannot write \"" + file + "\" (" + c.why + ")\n");
        // The miss journal ends every run that was played.
        // A screenshot that fails after the run says "screenshot: cannot write" (the line
        // above); a recording says the same either way, but its refusal before the run ends the
        // program before the miss journal that ends every run played.
        if (std::string(c.option) == "--audio-out") {
            EXPECT_EQ(out.find("MISSES:"), std::string::npos) << "the run was played first:\n"
                                                              << out.substr(0, 2000);
        }
        EXPECT_EQ(readFile(dir + "left.txt"), "") << "left in the file system";
        std::remove((dir + "left.txt").c_str());
    }
}

}  // namespace
}  // namespace ge2d::test::e2e
