// The SDK's own files read back and written over: a file of exactly its bound is the SDK's to
// read and to replace; one byte more and it is kept aside unread, whichever comes first.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "ads/core/WQOwnFiles.h"
#include "ads/core/WQRuntime.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"
#include "core/files/OwnFiles.h"
#include "support/AssertCatcher.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace wqtest {
namespace {

bool isThere(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(WQOwnFiles, AFileOfItsBoundIsReadAndWrittenOverAndOneByteMoreIsKeptAside) {
    constexpr size_t kMost = 64;
    const struct {
        const char* what;
        size_t size;
        bool read;     // whether it is the SDK's to read and replace as it is, not kept aside
        bool viaRead;  // wqReadOwnFile, else wqMayWriteOver (which lets the name be written either way)
    } cases[] = {
        {"its bound, read", kMost, true, true},
        {"its bound, written over", kMost, true, false},
        {"a byte more, read", kMost + 1, false, true},
        {"a byte more, written over", kMost + 1, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ge2d::test::LogCapture log;
        const std::string path = ge2d::test::scratchDir() + "own-" + std::to_string(++n);
        const std::string bytes(c.size, 'k');
        std::ofstream(path, std::ios::binary) << bytes;
        ge2d::files::OwnFiles run;  // each case a run of its own
        std::string got;
        const bool ok = c.viaRead ? wqReadOwnFile(run, path, kMost, "kept file", &got)
                                  : wqMayWriteOver(run, path, kMost, "kept file");
        EXPECT_EQ(ok, c.read || !c.viaRead);
        if (c.viaRead) {
            EXPECT_EQ(got, c.read ? bytes : "");
        }
        EXPECT_EQ(isThere(path), c.read) << "at its name";
        EXPECT_EQ(isThere(path + ".bad"), !c.read) << "kept aside";
        EXPECT_EQ(ge2d::test::LogCapture::count("kept as \"" + path + ".bad\""), c.read ? 0u : 1u);
    }
}

// A file that can be neither read whole nor kept aside (every copy name taken) is said once and
// held in the run's own files: no later read, write or keeping aside of that run looks at it
// again, and the next run, with files of its own, finds it anew.
TEST(WQOwnFiles, AFileThatCannotBeKeptAsideIsHeldForTheRestOfItsRun) {
    constexpr size_t kMost = 8;
    const std::string path = ge2d::test::scratchDir() + "kept";
    std::ofstream(path, std::ios::binary) << std::string(kMost + 1, 'k');
    for (int n = 1; n <= ge2d::files::kMaxDamagedCopies; ++n)
        std::ofstream(ge2d::files::damagedCopyName(path, n), std::ios::binary) << "an older copy";
    ge2d::test::LogCapture log;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ge2d::files::OwnFiles files;
        std::string got;
        EXPECT_FALSE(wqReadOwnFile(files, path, kMost, "kept file", &got));
        EXPECT_FALSE(wqMayWriteOver(files, path, kMost, "kept file"));
        EXPECT_FALSE(wqKeepAside(files, path, "unusable"));
        EXPECT_FALSE(wqReadOwnFile(files, path, kMost, "kept file", &got));
        EXPECT_TRUE(files.isHeld(path));
        EXPECT_EQ(ge2d::test::LogCapture::count("\"" + path + "\" cannot be used"), size_t(run))
            << "said again within a run, or not by a new one";
        EXPECT_EQ(ge2d::test::readText(path), std::string(kMost + 1, 'k'));
    }
}

// The host hands the SDK the run's own files: a runtime installed without them is a programmer
// error, said before the SDK starts.
TEST(WQOwnFiles, ARuntimeInstalledWithoutTheRunsOwnFilesIsAProgrammerError) {
    ge2d::test::AssertCatcher catcher;
    WQRuntime::install(WQEnvironment{});
    WQRuntime::shutdown();
    EXPECT_EQ(catcher.messages().size(), ge2d::test::kAssertionsCompiledIn ? 1u : 0u);
}

}  // namespace
}  // namespace wqtest
