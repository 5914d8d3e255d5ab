// What the file layer writes: a regular file of the program's own or nothing at the name,
// through a temporary of its own, whole or not at all.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/files/FileIO.h"
#include "support/ForeignEntries.h"
#include "support/TestEnv.h"

namespace ge2d::test {
namespace {

// The names in a folder other than those given: what a write left behind.
std::vector<std::string> namesBesides(const std::string& folder, const std::vector<std::string>& known) {
    std::vector<std::string> left;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isKnown = false;
        for (const std::string& k : known) isKnown = isKnown || k == name;
        if (!isKnown) left.push_back(name);
    }
    if (dir) ::closedir(dir);
    return left;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FileWrite, NothingButARegularFileAtTheNameIsWrittenOrReplaced) {
    for (Foreign kind : foreignKinds()) {
        const std::string folder = scratchDir();
        ForeignEntry entry(kind, folder + "out.png");
        SCOPED_TRACE(entry.what());

        std::string why;
        EXPECT_FALSE(files::mayWriteAt(entry.path(), &why));
        EXPECT_EQ(why, entry.refused());

        why.clear();
        errno = 0;
        EXPECT_FALSE(files::writeFileAtomically(entry.path(), "new bytes", "TEST", 0600, &why));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(why, entry.refused());

        files::OutputFile file;
        why.clear();
        EXPECT_FALSE(file.open(entry.path(), 0644, &why));
        EXPECT_EQ(why, entry.refused());
        EXPECT_EQ(file.stream(), nullptr);

        EXPECT_EQ(entry.changed(), "");
        EXPECT_EQ(namesBesides(folder, {"out.png", "out.png.players"}), std::vector<std::string>{})
            << "a temporary was left behind";
    }
    const std::string folder = scratchDir() + "taken/";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::string why;
    EXPECT_FALSE(files::writeFileAtomically(folder, "x", "TEST", 0600, &why));
    EXPECT_EQ(why, "it is a folder");
}

TEST(FileWrite, ARegularFileIsReplacedWholeWithItsModeAndNoTemporaryStays) {
    const std::string folder = scratchDir();
    const std::string path = folder + "save.data";
    ASSERT_TRUE(files::writeFileAtomically(path, "first", "TEST", 0600));
    EXPECT_EQ(readText(path), "first");
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(files::writeFileAtomically(path, "second", "TEST", 0640));
    EXPECT_EQ(readText(path), "second");
    EXPECT_EQ(modeOf(path), 0640u);

    files::OutputFile file;
    std::string why;
    ASSERT_TRUE(file.open(path, 0644, &why)) << why;
    std::fputs("in ", file.stream());
    std::fputs("pieces", file.stream());
    EXPECT_EQ(readText(path), "second") << "the name holds the old file until the commit";
    ASSERT_TRUE(file.commit(&why)) << why;
    EXPECT_EQ(readText(path), "in pieces");
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(namesBesides(folder, {"save.data"}), std::vector<std::string>{});
}

TEST(FileWrite, WhatIsNotCommittedLeavesTheNameAsItWas) {
    const std::string folder = scratchDir();
    const std::string path = folder + "shot.png";
    ASSERT_TRUE(files::writeFileAtomically(path, "old", "TEST"));
    {
        files::OutputFile file;
        std::string why;
        ASSERT_TRUE(file.open(path, 0644, &why)) << why;
        std::fputs("half", file.stream());
    }
    EXPECT_EQ(readText(path), "old");
    EXPECT_EQ(namesBesides(folder, {"shot.png"}), std::vector<std::string>{});
}

// What took the name while the file was written is found at the commit and left as it is.
TEST(FileWrite, ANameTakenWhileTheFileIsWrittenIsLeftAsItWas) {
    for (Foreign kind : foreignKinds()) {
        const std::string folder = scratchDir();
        const std::string path = folder + "mix.wav";
        files::OutputFile file;
        std::string why;
        ASSERT_TRUE(file.open(path, 0644, &why)) << why;
        std::fputs("samples", file.stream());
        ForeignEntry entry(kind, path);
        SCOPED_TRACE(entry.what());
        EXPECT_FALSE(file.commit(&why));
        EXPECT_EQ(why, entry.refused());
        EXPECT_EQ(entry.changed(), "");
        EXPECT_EQ(namesBesides(folder, {"mix.wav", "mix.wav.players"}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace ge2d::test
