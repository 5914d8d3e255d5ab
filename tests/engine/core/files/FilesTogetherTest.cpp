// The files of one piece of work written all or none (a build tool's outputs), and the folders
// the program makes: only the user's, from the first one missing on.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "FilesTestSupport.h"
#include "core/files/FileWrite.h"
#include "support/SystemCallTrace.h"
#include "support/TestEnv.h"

namespace ge2d::test {
namespace {

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (dir) ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Every file is synced before the first is put in place: a sync that fails (a disk's I/O error)
// on any of them leaves none of the new files, an earlier run's as they were, no temporary.
TEST(FilesTogether, ASyncThatFailsLeavesNoneOfTheFiles) {
    const struct {
        const char* step;
        const char* failed;
    } cases[] = {{"sync .tmp-1", "a.png"}, {"sync .tmp-2", "a.fnt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string folder = scratchDir();
        writeFile(folder + "a.png", "an earlier picture");
        writeFile(folder + "a.fnt", "an earlier list");
        SystemCallTrace trace(folder);
        trace.failAt(c.step, EIO);
        std::string failed, why;
        EXPECT_FALSE(files::writeFilesTogether({{folder + "a.png", "picture"}, {folder + "a.fnt", "list"}},
                                               0644, &failed, &why));
        EXPECT_EQ(trace.unmet(), std::vector<std::string>{});
        EXPECT_EQ(failed, folder + c.failed);
        EXPECT_EQ(why, std::strerror(EIO));
        EXPECT_EQ(readText(folder + "a.png"), "an earlier picture");
        EXPECT_EQ(readText(folder + "a.fnt"), "an earlier list");
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"a.fnt", "a.png"})) << "a temporary was left";
    }
}

// Each file is synced once, all before the first takes its name; a placing that fails is a
// failure, named: the files placed before it stay (whole), the rest keep what they held, and
// no temporary is left.
TEST(FilesTogether, EachIsSyncedOnceBeforeAnyIsPlacedAndAFailedPlacingIsAFailure) {
    const std::string folder = scratchDir();
    writeFile(folder + "a.fnt", "an earlier list");
    std::string failed, why;
    {
        SystemCallTrace trace(folder);
        ASSERT_TRUE(files::writeFilesTogether({{folder + "a.png", "picture"}, {folder + "a.fnt", "list"}},
                                              0644, &failed, &why))
            << why;
        EXPECT_EQ(trace.steps(),
                  (std::vector<std::string>{"sync .tmp-1", "sync .tmp-2", "rename .tmp-1 a.png unless taken",
                                            "sync .", "rename .tmp-2 a.fnt", "sync ."}));
    }
    {
        SystemCallTrace trace(folder);
        trace.failAt("rename .tmp-2 a.fnt", EIO);
        EXPECT_FALSE(files::writeFilesTogether(
            {{folder + "a.png", "picture 2"}, {folder + "a.fnt", "list 2"}}, 0644, &failed, &why));
        EXPECT_EQ(trace.unmet(), std::vector<std::string>{});
    }
    EXPECT_EQ(failed, folder + "a.fnt");
    EXPECT_EQ(why, std::strerror(EIO));
    EXPECT_EQ(readText(folder + "a.png"), "picture 2");
    EXPECT_EQ(readText(folder + "a.fnt"), "list");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"a.fnt", "a.png"})) << "a temporary was left";
}

mode_t folderMode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? (st.st_mode & 07777) : 0;
}

// makeFolders walks up to the first folder that is there and makes the rest downward: no mkdir
// on a folder that exists (a start tried every one from the root), each made folder the user's
// alone (another local user could list the player's files in one of 0755).
TEST(MakeFolders, MakesOnlyTheMissingFoldersAndOnlyForTheUser) {
    const mode_t umaskBefore = ::umask(022);
    const struct {
        const char* made;  // under the scratch folder, "a" there already
        std::vector<std::string> steps;
    } cases[] = {
        {"b/c/d/", {"mkdir b", "mkdir b/c", "mkdir b/c/d"}},
        {"a/x", {"mkdir a/x"}},
        {"a", {}},
        {"a/", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        const std::string folder = scratchDir();
        ASSERT_EQ(::mkdir((folder + "a").c_str(), 0755), 0);
        SystemCallTrace trace(folder);
        trace.watchFolders();
        EXPECT_TRUE(files::makeFolders(folder + c.made));
        EXPECT_EQ(trace.steps(), c.steps);
        for (const std::string& step : c.steps) EXPECT_EQ(folderMode(folder + step.substr(6)), 0700u) << step;
    }
    ::umask(umaskBefore);
}

// A name on the way that is no folder, or one the file system refuses to make: false with the
// cause in errno, nothing made.
TEST(MakeFolders, AFolderThatCannotBeMadeSaysWhy) {
    const std::string folder = scratchDir();
    writeFile(folder + "afile", "not a folder");
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {folder + "afile/below/", ENOTDIR},
        {folder + "afile", ENOTDIR},
        {"/proc/kolva-test/below", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SystemCallTrace trace(folder);
        trace.watchFolders();
        errno = 0;
        EXPECT_FALSE(files::makeFolders(c.path));
        EXPECT_EQ(errno, c.error) << std::strerror(errno);
        EXPECT_EQ(trace.steps(), std::vector<std::string>{});
    }
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"afile"});
}

}  // namespace
}  // namespace ge2d::test
