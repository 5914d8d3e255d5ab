// What the file layer writes: a regular file of the program's own or nothing at the name,
// through a temporary of its own, whole or not at all.

#include <dirent.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FilesTestSupport.h"
#include "support/SystemCallTrace.h"
#include "core/files/FileWrite.h"
#include "core/files/OwnFiles.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"
#include "support/ForeignEntries.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace ge2d::test {
namespace {

// "new" written through an OutputFile at `path` with `mode` and committed.
bool commitNew(const std::string& path, mode_t mode) {
    files::OutputFile file;
    std::string why;
    if (!file.open(path, mode, &why)) return false;
    std::fputs("new", file.stream());
    return file.commit(&why);
}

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
    // A name its folder cannot hold is refused at the look, before a temporary (whose own
    // name is short enough) is made and filled for nothing.
    const std::string tooLong = folder + std::string(300, 'a');
    why.clear();
    EXPECT_FALSE(files::mayWriteAt(tooLong, &why));
    EXPECT_EQ(why, std::strerror(ENAMETOOLONG));
    files::OutputFile file;
    why.clear();
    EXPECT_FALSE(file.open(tooLong, 0644, &why));
    EXPECT_EQ(why, std::strerror(ENAMETOOLONG));
    EXPECT_EQ(namesBesides(folder, {}), std::vector<std::string>{});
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

// Left at the object's end, or abandoned first and then left (its end abandons again).
TEST(FileWrite, WhatIsNotCommittedLeavesTheNameAsItWas) {
    for (const bool abandonFirst : {false, true}) {
        SCOPED_TRACE(abandonFirst ? "abandoned, then left" : "left");
        const std::string folder = scratchDir();
        const std::string path = folder + "shot.png";
        ASSERT_TRUE(files::writeFileAtomically(path, "old", "TEST"));
        {
            files::OutputFile file;
            std::string why;
            ASSERT_TRUE(file.open(path, 0644, &why)) << why;
            std::fputs("half", file.stream());
            if (abandonFirst) {
                file.abandon();
                EXPECT_EQ(file.stream(), nullptr);
            }
        }
        EXPECT_EQ(readText(path), "old");
        EXPECT_EQ(namesBesides(folder, {"shot.png"}), std::vector<std::string>{});
    }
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

// What a write leaves at its name: the old file, or the new one whole. A file is on the disk
// before it takes the name, and the name on the disk after: each writer syncs its temporary
// before the rename that puts it in place and syncs the folder after it; a mend also syncs the
// folder after the link that keeps the damaged bytes, before its mend replaces them. A power
// cut at any moment then finds the old bytes or the new ones, never an empty file.
TEST(FileWrite, EachWriterSyncsItsFileBeforeTheRenameAndTheFolderAfter) {
    const auto commit = [](const std::string& path) { return commitNew(path, 0644); };
    const auto mend = [](const std::string& path) {
        ::testing::internal::CaptureStderr();
        const files::Mend mended =
            files::mendDamaged(readNow(path), "TEST", "what was wrong", "new", 3, 0600, "not kept");
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("kept as \"" + path + ".bad\""), std::string::npos) << told;
        return mended == files::Mend::Done;
    };
    const std::vector<std::string> toFreeName = {"sync .tmp-1", "rename .tmp-1 save.data unless taken",
                                                 "sync ."};
    const std::vector<std::string> overOldFile = {"sync .tmp-1", "rename .tmp-1 save.data", "sync ."};
    const struct {
        const char* what;
        bool oldFile;  // a file at the name before
        std::function<bool(const std::string&)> write;
        std::vector<std::string> steps;
        bool noLinks = false;  // the file system refuses every hard link
    } cases[] = {
        {"writeFileAtomically to a free name", false,
         [](const std::string& path) { return files::writeFileAtomically(path, "new", "TEST"); }, toFreeName},
        {"writeFileAtomically over a file", true,
         [](const std::string& path) { return files::writeFileAtomically(path, "new", "TEST"); },
         overOldFile},
        {"OutputFile::commit to a free name", false, commit, toFreeName},
        {"OutputFile::commit over a file", true, commit, overOldFile},
        // The set-aside's record (.tmp-2) is on the disk before the claim, its mark that the
        // player was told (the record made whole again, .tmp-3) before the mend takes the name,
        // and it goes last.
        {"mendDamaged",
         true,
         mend,
         {"sync .tmp-1", "sync .tmp-2", "rename .tmp-2 .kolva.aside-save.data unless taken", "sync .",
          "link save.data save.data.bad", "sync .", "sync .tmp-3", "rename .tmp-3 .kolva.aside-save.data",
          "sync .", "rename .tmp-1 save.data", "sync .", "unlink .kolva.aside-save.data", "sync ."}},
        // A copy of the damaged bytes stands in for the link: on the disk whole before it
        // takes its name, and that name on the disk before the mend replaces the file.
        {"mendDamaged where the file system takes no link",
         true,
         mend,
         {"sync .tmp-1", "sync .tmp-2", "rename .tmp-2 .kolva.aside-save.data unless taken", "sync .",
          "link save.data save.data.bad", "sync .tmp-3", "rename .tmp-3 save.data.bad unless taken", "sync .",
          "sync .tmp-4", "rename .tmp-4 .kolva.aside-save.data", "sync .", "rename .tmp-1 save.data",
          "sync .", "unlink .kolva.aside-save.data", "sync ."},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratchDir();
        const std::string path = folder + "save.data";
        if (c.oldFile) writeFile(path, "old");
        SystemCallTrace trace(folder);
        if (c.noLinks) trace.refuseEvery("link", EPERM);
        ASSERT_TRUE(c.write(path));
        EXPECT_EQ(trace.steps(), c.steps);
        EXPECT_EQ(readText(path), "new");
    }
}

// The modes of the program's temporaries in a folder.
std::vector<mode_t> temporaryModes(const std::string& folder) {
    std::vector<mode_t> modes;
    for (const std::string& name : namesBesides(folder, {}))
        if (files::isTemporaryName(name.c_str())) modes.push_back(modeOf(folder + name));
    return modes;
}

// A temporary is written owner-only and given its file's mode just before it takes its name,
// so a kill while it is written or synced leaves a file its owner may write, which the next
// start's clean-up removes (one of mode 0444 it keeps): a whole file, one written in pieces, a
// mend, and a copy standing in for a link (which takes the damaged file's mode).
TEST(FileWrite, ATemporaryIsOwnerOnlyUntilItIsPlaced) {
    const auto commit = [](const std::string& path) { return commitNew(path, 0444); };
    const struct {
        const char* what;
        std::function<bool(const std::string&)> write;
        const char* placed;  // the name the temporary takes, in the folder
        bool noLinks = false;
    } cases[] = {
        {"writeFileAtomically",
         [](const std::string& p) { return files::writeFileAtomically(p, "new", "TEST", 0444); },
         "save.data"},
        {"OutputFile::commit", commit, "save.data"},
        {"mendDamaged",
         [](const std::string& p) {
             return files::mendDamaged(readNow(p), "TEST", "what was wrong", "new", 3, 0444, "not kept") ==
                    files::Mend::Done;
         },
         "save.data"},
        {"a copy for a link the file system refuses",
         [](const std::string& p) {
             return files::setAsideUnusable(readNow(p), "TEST", "cannot be used", "not kept") ==
                    files::Aside::Kept;
         },
         "save.data.bad", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratchDir();
        const std::string path = folder + "save.data";
        writeFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        std::vector<mode_t> whileSynced;
        SystemCallTrace trace(folder);
        if (c.noLinks) trace.refuseEvery("link", EPERM);
        trace.at("sync .tmp-1", [&] { whileSynced = temporaryModes(folder); });
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(c.write(path));
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(trace.unmet().empty());
        EXPECT_EQ(whileSynced, std::vector<mode_t>{0600}) << "the temporary's mode while it is synced";
        EXPECT_EQ(modeOf(folder + c.placed), 0444u) << "not given its mode";
        EXPECT_TRUE(temporaryModes(folder).empty());
    }
    // A mode the disk fails to give (not one the file system cannot hold) fails the write:
    // nothing is placed, and no temporary stays.
    for (const auto& c : cases) {
        if (c.noLinks) continue;
        SCOPED_TRACE(std::string(c.what) + ", its mode failing");
        const std::string folder = scratchDir();
        const std::string path = folder + "save.data";
        writeFile(path, "old");
        SystemCallTrace trace(folder);
        trace.refuseEvery("chmod", EIO);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(c.write(path));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readText(path), "old");
        EXPECT_TRUE(temporaryModes(folder).empty());
    }
}

// A file that cannot be used leaves its name for its copy name, and the folder is synced once
// it has: a file takes a second name (synced) and then loses its first (synced again, the
// unlink between the two syncs), or where the file system takes no second name its copy
// takes the copy name (the copy synced before, the folder after); a folder, or a file longer
// than a copy takes where no second name is taken, which can be neither linked nor copied,
// moves by a rename.
TEST(FileWrite, ASetAsideSyncsTheFolderOnceTheNameIsFree) {
    // The set-aside's record is on the disk before the claim, made whole again told before the
    // name is freed; it goes last.
    const std::vector<std::string> record = {"sync .tmp-1",
                                             "rename .tmp-1 .kolva.aside-save.data unless taken", "sync ."};
    const std::vector<std::string> recordGone = {"unlink .kolva.aside-save.data", "sync ."};
    const auto steps = [&](std::vector<std::string> between) {
        std::vector<std::string> all = record;
        all.insert(all.end(), between.begin(), between.end());
        all.insert(all.end(), recordGone.begin(), recordGone.end());
        return all;
    };
    const std::vector<std::string> renamed =
        steps({"link save.data save.data.bad", "rename save.data save.data.bad unless taken", "sync .",
               "sync .tmp-2", "rename .tmp-2 .kolva.aside-save.data", "sync ."});
    const struct {
        const char* what;
        bool folder;
        bool noLinks;
        std::vector<std::string> steps;
        off_t size = 0;  // the file's, when longer than its bytes
    } cases[] = {
        {"a file", false, false,
         steps({"link save.data save.data.bad", "sync .", "sync .tmp-2",
                "rename .tmp-2 .kolva.aside-save.data", "sync .", "unlink save.data", "sync ."})},
        {"a file where the file system takes no link", false, true,
         steps({"link save.data save.data.bad", "sync .tmp-2", "rename .tmp-2 save.data.bad unless taken",
                "sync .", "sync .tmp-3", "rename .tmp-3 .kolva.aside-save.data", "sync .", "unlink save.data",
                "sync ."})},
        {"a folder", true, false, renamed},
        {"a file too long to copy where the file system takes no link", false, true, renamed,
         off_t(files::kMostCopiedBytes) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratchDir();
        const std::string path = folder + "save.data";
        if (c.folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else {
            writeFile(path, "bytes of no use");
            if (c.size != 0) {
                ASSERT_EQ(::truncate(path.c_str(), c.size), 0);  // sparse
            }
        }
        SystemCallTrace trace(folder);
        if (c.noLinks) trace.refuseEvery("link", EPERM);
        ::testing::internal::CaptureStderr();
        const bool kept = files::setAsideUnusable(readNow(path), "TEST", "cannot be used", "not kept") ==
                          files::Aside::Kept;
        const std::string told = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(kept) << told;
        EXPECT_EQ(trace.steps(), c.steps);
        EXPECT_EQ(namesBesides(folder, {}), std::vector<std::string>{"save.data.bad"});
        if (!c.folder) {
            EXPECT_EQ(headOf(path + ".bad", 15), "bytes of no use");
            EXPECT_EQ(entryAt(path + ".bad").st_size, c.size != 0 ? c.size : 15);
        }
    }
}

// A write that fails once its temporary was made, early or late, leaves the name as it was and
// no temporary: its sync refused (a full disk), its rename refused, or the name taken meanwhile
// by another writer's file (where it was free) or by what no writer replaces.
TEST(FileWrite, AWriteThatFailsLeavesTheNameAsItWasAndNoTemporary) {
    const struct {
        const char* what;
        const char* oldBytes;  // at the name before, if any
        const char* step;      // the step that fails, or before which the name is taken
        int error;             // the step's failure; 0: it goes on, the name taken before it
        int expectedErrno;
        std::string expectedWhy;
        const char* leftAtName;  // what the name holds after; nullptr: nothing
    } cases[] = {
        {"the sync of the temporary fails", "old", "sync .tmp-1", ENOSPC, ENOSPC, std::strerror(ENOSPC),
         "old"},
        {"the rename fails", "old", "rename .tmp-1 save.data", EIO, EIO, std::strerror(EIO), "old"},
        {"the rename to a free name fails", nullptr, "rename .tmp-1 save.data unless taken", EIO, EIO,
         std::strerror(EIO), nullptr},
        {"a free name taken by another writer after the last look", nullptr,
         "rename .tmp-1 save.data unless taken", 0, EEXIST, std::strerror(EEXIST), "another writer's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratchDir();
        const std::string path = folder + "save.data";
        if (c.oldBytes) writeFile(path, c.oldBytes);
        SystemCallTrace trace(folder);
        std::function<void()> takeName;
        if (c.error == 0) takeName = [&] { writeFile(path, "another writer's"); };
        trace.at(c.step, takeName, c.error);
        std::string why;
        errno = 0;
        EXPECT_FALSE(files::writeFileAtomically(path, "new", "TEST", 0600, &why));
        EXPECT_EQ(errno, c.expectedErrno);
        EXPECT_EQ(why, c.expectedWhy);
        if (c.leftAtName)
            EXPECT_EQ(readText(path), c.leftAtName);
        else
            EXPECT_FALSE(existsOnDisk(path));
        EXPECT_EQ(namesBesides(folder, {"save.data"}), std::vector<std::string>{}) << "a temporary was left";
        EXPECT_EQ(trace.unmet(), std::vector<std::string>{});
    }
    for (Foreign kind : foreignKinds()) {
        const std::string folder = scratchDir();
        const std::string path = folder + "save.data";
        writeFile(path, "old");
        std::unique_ptr<ForeignEntry> entry;
        SystemCallTrace trace(folder);
        trace.at("sync .tmp-1", [&] {
            ::unlink(path.c_str());
            entry = std::make_unique<ForeignEntry>(kind, path);
        });
        std::string why;
        errno = 0;
        EXPECT_FALSE(files::writeFileAtomically(path, "new", "TEST", 0600, &why));
        ASSERT_NE(entry, nullptr) << "nothing took the name";
        SCOPED_TRACE(entry->what());
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(why, entry->refused());
        EXPECT_EQ(entry->changed(), "");
        EXPECT_EQ(namesBesides(folder, {"save.data", "save.data.players"}), std::vector<std::string>{})
            << "a temporary was left";
    }
}

// A commit whose flush or sync failed (a full disk, a file too large) puts nothing in place:
// the old file keeps the name, commit says why, and no temporary stays.
TEST(FileWrite, ACommitWhoseFlushOrSyncFailedLeavesTheOldFile) {
    for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        const std::string folder = scratchDir();
        const std::string path = folder + "shot.png";
        writeFile(path, "old");
        SystemCallTrace trace(folder);
        trace.failAt("sync .tmp-1", error);
        files::OutputFile file;
        std::string why;
        ASSERT_TRUE(file.open(path, 0644, &why)) << why;
        std::fputs("a partial picture", file.stream());
        EXPECT_FALSE(file.commit(&why));
        EXPECT_EQ(why, std::strerror(error));
        EXPECT_EQ(readText(path), "old");
        EXPECT_EQ(namesBesides(folder, {"shot.png"}), std::vector<std::string>{}) << "a temporary was left";
    }
    // The flush: the bytes wait in the stream until the commit, which meets the write limit.
    const std::string folder = scratchDir();
    const std::string path = folder + "shot.png";
    writeFile(path, "old");
    const auto [status, said] = withWritesLimitedTo(16, [&] {
        files::OutputFile file;
        std::string why;
        if (!file.open(path, 0644, &why)) return 2;
        std::fputs("more bytes than the limit lets through", file.stream());
        const bool committed = file.commit(&why);
        std::fprintf(stderr, "%s", why.c_str());
        return !committed && why == std::strerror(EFBIG) ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the commit said: " << said;
    EXPECT_EQ(readText(path), "old");
    EXPECT_EQ(namesBesides(folder, {"shot.png"}), std::vector<std::string>{}) << "a temporary was left";
}

// A move unless taken never replaces what is at the name: it is refused with EEXIST and both
// files keep their bytes, whether the file system refuses the taken name itself or cannot (it
// says EINVAL to RENAME_NOREPLACE, and a look stands in); a free name is taken.
TEST(FileWrite, AMoveUnlessTakenNeverReplacesWhatIsAtTheName) {
    for (const bool refusedByTheFileSystem : {true, false}) {
        SCOPED_TRACE(refusedByTheFileSystem ? "the file system refuses it" : "a look stands in");
        const std::string folder = scratchDir();
        writeFile(folder + "from", "moved");
        writeFile(folder + "to", "kept");
        SystemCallTrace trace(folder);
        if (!refusedByTheFileSystem) {
            trace.failAt("rename from to unless taken", EINVAL);
            trace.failAt("rename from free unless taken", EINVAL);
        }
        errno = 0;
        EXPECT_FALSE(files::renameUnlessTaken(folder + "from", folder + "to"));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(readText(folder + "from"), "moved");
        EXPECT_EQ(readText(folder + "to"), "kept");

        EXPECT_TRUE(files::renameUnlessTaken(folder + "from", folder + "free"));
        EXPECT_EQ(readText(folder + "free"), "moved");
        EXPECT_FALSE(existsOnDisk(folder + "from"));
        EXPECT_EQ(trace.unmet(), std::vector<std::string>{});
    }
}

// A player's file goes from its name only while the name holds the very file its owner read or
// last wrote there: a file put at the name since, one of the same inode written anew (a removed
// file's inode is soon another's), or a link is another writer's and stays.
TEST(FileWrite, APlayersFileIsRemovedOnlyWhileItsNameHoldsTheFileItsOwnerKnows) {
    using files::Removal;
    const auto written = [](const std::string& path) {
        files::FileVersion made;
        EXPECT_TRUE(files::writeFileAtomically(path, std::string("ours"), "TEST", 0600, nullptr, &made));
        return made;
    };
    const auto read = [&](const std::string& path) {
        written(path);
        std::vector<unsigned char> bytes;
        return files::readWholeBounded(path, 64, &bytes).version();
    };
    const auto replaced = [&](const std::string& path) {
        const files::FileVersion known = written(path);
        writeFile(path + "-other", "another's");
        EXPECT_EQ(::rename((path + "-other").c_str(), path.c_str()), 0);
        return known;
    };
    const auto writtenInto = [&](const std::string& path) {
        const files::FileVersion known = written(path);
        writeFile(path, "another's");
        const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        EXPECT_EQ(files::fileIdAt(path), known.file);
        return known;
    };
    const auto linked = [&](const std::string& path) {
        const files::FileVersion known = written(path + "-target");
        EXPECT_EQ(::symlink((path + "-target").c_str(), path.c_str()), 0);
        return known;
    };
    const auto none = [&](const std::string& path) {
        written(path);
        return files::FileVersion();
    };
    const auto removedSince = [&](const std::string& path) {
        const files::FileVersion known = written(path);
        EXPECT_EQ(::unlink(path.c_str()), 0);
        return known;
    };
    // A name the system cannot look at: one under a loop of links.
    const auto underALoop = [&](const std::string& path) {
        const std::string loop = path.substr(0, path.rfind('/'));
        EXPECT_EQ(::symlink("loop", loop.c_str()), 0);
        return written(loop + "-file");
    };
    const struct {
        const char* what;
        std::function<files::FileVersion(const std::string& path)> make;
        Removal removal;
        int refused;  // the removal's error: a removal is made to fail with it, a look fails on its own
        const char* name = "kolva4.data";
    } cases[] = {
        {"the file written", written, Removal::Removed, 0},
        {"the file read", read, Removal::Removed, 0},
        {"another file put at the name since", replaced, Removal::Other, 0},
        {"the same inode written into since", writtenInto, Removal::Other, 0},
        {"a link at the name to the file", linked, Removal::Other, 0},
        {"an owner that knows no file there", none, Removal::Other, 0},
        {"nothing at the name", removedSince, Removal::Nothing, 0},
        {"a removal the file system refuses", written, Removal::Failed, EIO},
        {"a name under a loop of links", underALoop, Removal::Failed, ELOOP, "loop/kolva4.data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratchDir();
        const std::string path = folder + c.name;
        const files::FileVersion known = c.make(path);
        const files::FileVersion before = files::fileVersionAt(path);
        SystemCallTrace trace(folder);
        if (c.refused != 0) trace.failAt("unlink kolva4.data", c.refused);
        errno = 0;
        EXPECT_EQ(files::removeIfStill(path, known), c.removal);
        if (c.removal == Removal::Removed) {
            EXPECT_FALSE(existsOnDisk(path));
            EXPECT_EQ(trace.steps(), (std::vector<std::string>{"unlink kolva4.data", "sync ."}));
        } else {
            EXPECT_EQ(files::fileVersionAt(path), before) << "what is at the name changed";
        }
        if (c.removal == Removal::Failed) {
            EXPECT_EQ(errno, c.refused);
        }
        if (c.removal == Removal::Other) {
            EXPECT_EQ(trace.steps(), std::vector<std::string>{});
        }
    }
}

// The clean-up removes what a killed write of this program left, and nothing else of such a
// name: not another program's file, a read-only one, one with a second link, one a live writer
// holds locked, nor a folder, a pipe or a link (another user's: the next case); an earlier
// version's pattern (".tmp-" and six letters or digits, which other programs share) only in the
// program's own folders.
TEST(FileWrite, TheCleanUpRemovesOnlyTheProgramsOwnDeadTemporaries) {
    const std::string ours = std::string(files::kTemporaryPrefix) + "a1B2c3";
    const std::string earlier = std::string(files::kEarlierTemporaryPrefix) + "a1B2c3";
    for (const files::FolderOf whose : {files::FolderOf::program, files::FolderOf::player}) {
        const bool programs = whose == files::FolderOf::program;
        SCOPED_TRACE(programs ? "the program's folder" : "the player's folder");
        const std::string folder = scratchDir();
        struct Planted {
            std::string name;
            bool goes;
        };
        std::vector<Planted> planted = {
            {ours, true},
            {earlier, programs},
            {std::string(files::kTemporaryPrefix) + "short", false},
            {std::string(files::kEarlierTemporaryPrefix) + "abcdefg", false},
            {"save.data", false},
            // A name an earlier version wrote through, named by the caller: the program's only.
            {"save.data.temp", programs},
            {"other.temp", false},
        };
        for (const Planted& p : planted) writeFile(folder + p.name, "left by a killed write");
        // Read-only, or with a second link: not a temporary of ours however it is named.
        const std::string readOnly = std::string(files::kTemporaryPrefix) + "RdOnly";
        writeFile(folder + readOnly, "another program's");
        ASSERT_EQ(::chmod((folder + readOnly).c_str(), 0444), 0);
        const std::string linked = std::string(files::kTemporaryPrefix) + "Linked";
        writeFile(folder + "elsewhere", "a file with two names");
        ASSERT_EQ(::link((folder + "elsewhere").c_str(), (folder + linked).c_str()), 0);
        // One a live writer holds: its lock is on its own open file, as a writer's in another
        // process would be.
        const std::string live = std::string(files::kTemporaryPrefix) + "Live00";
        writeFile(folder + live, "being written");
        const int holder = ::open((folder + live).c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        ASSERT_EQ(::mkdir((folder + files::kTemporaryPrefix + "folder").c_str(), 0755), 0);
        std::vector<std::unique_ptr<ForeignEntry>> entries;
        for (Foreign kind : foreignKinds())
            entries.push_back(std::make_unique<ForeignEntry>(
                kind, folder + files::kTemporaryPrefix + "entry" + std::to_string(entries.size())));

        LogCapture log;
        EXPECT_EQ(files::removeDeadTemporaries(folder, "TEST", whose, {"save.data.temp"}), programs ? 3 : 1);
        for (const Planted& p : planted) EXPECT_EQ(existsOnDisk(folder + p.name), !p.goes) << p.name;
        EXPECT_EQ(readText(folder + readOnly), "another program's");
        EXPECT_EQ(readText(folder + linked), "a file with two names");
        EXPECT_EQ(readText(folder + "elsewhere"), "a file with two names");
        EXPECT_EQ(readText(folder + live), "being written");
        EXPECT_TRUE(S_ISDIR(entryAt(folder + files::kTemporaryPrefix + "folder").st_mode));
        for (const auto& entry : entries) EXPECT_EQ(entry->changed(), "") << entry->what();
        EXPECT_TRUE(LogCapture::has("TEST: removed " + std::to_string(programs ? 3 : 1) +
                                    " unfinished temporary files in \"" + folder + "\""));
        ::close(holder);
        ::chmod((folder + readOnly).c_str(), 0644);
    }
}

// Nor does it remove another user's file of its look, in either kind of folder. Only root can
// make one here (the file is given to the unprivileged "nobody").
TEST(FileWriteOfAnotherUser, AnotherUsersTemporaryStays) {
    if (::geteuid() != 0) return notRunHere("another user's file can be made only as root");
    for (const files::FolderOf whose : {files::FolderOf::program, files::FolderOf::player}) {
        SCOPED_TRACE(whose == files::FolderOf::program ? "the program's folder" : "the player's folder");
        const std::string folder = scratchDir();
        const std::vector<std::string> theirs = {std::string(files::kTemporaryPrefix) + "Theirs",
                                                 std::string(files::kEarlierTemporaryPrefix) + "Theirs",
                                                 "save.data.temp"};
        for (const std::string& name : theirs) {
            writeFile(folder + name, "another user's");
            ASSERT_EQ(::chown((folder + name).c_str(), 65534, 65534), 0) << std::strerror(errno);
        }
        EXPECT_EQ(files::removeDeadTemporaries(folder, "TEST", whose, {"save.data.temp"}), 0);
        for (const std::string& name : theirs) EXPECT_EQ(readText(folder + name), "another user's") << name;
    }
}

// A folder is cleared once a run: what a writer of this run leaves there later is its own
// business, and the program's clearing stands for the player's, not the other way round (the
// earlier pattern, and the names earlier versions wrote through that the run was made with for
// that folder, are looked for only in the program's folders).
TEST(FileWrite, AFolderIsClearedOnceARun) {
    const std::string ours = std::string(files::kTemporaryPrefix) + "a1B2c3";
    const std::string earlier = std::string(files::kEarlierTemporaryPrefix) + "a1B2c3";
    const struct {
        const char* name;
        std::vector<files::FolderOf> before;  // the clearings that came first
        files::FolderOf then;
        int removed;  // 3: every kind; 1: the program's pattern alone
    } cases[] = {
        {"the program's", {}, files::FolderOf::program, 3},
        {"the player's", {}, files::FolderOf::player, 1},
        {"the program's again", {files::FolderOf::program}, files::FolderOf::program, 0},
        {"the player's again", {files::FolderOf::player}, files::FolderOf::player, 0},
        {"the player's after the program's", {files::FolderOf::program}, files::FolderOf::player, 0},
        {"the program's after the player's", {files::FolderOf::player}, files::FolderOf::program, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = scratchDir();
        // Each case a run of its own; the folder named without its last slash, and another
        // folder's earlier names that this one never takes.
        files::OwnFiles run({{folder.substr(0, folder.size() - 1), {"save.data.temp"}},
                             {folder + "elsewhere/", {"other.data.temp"}}});
        for (const files::FolderOf whose : c.before) run.clearFolder(folder, "TEST", whose);
        for (const std::string& name :
             {ours, earlier, std::string("save.data.temp"), std::string("other.data.temp")})
            writeFile(folder + name, "left");
        EXPECT_EQ(run.clearFolder(folder, "TEST", c.then), c.removed);
        EXPECT_EQ(existsOnDisk(folder + ours), c.removed == 0);
        EXPECT_EQ(existsOnDisk(folder + "save.data.temp"), c.removed != 3);
        EXPECT_TRUE(existsOnDisk(folder + "other.data.temp"));
    }
}

// A second run on the same folder, started while the first one's temporary lives (its sync
// under way), leaves it: the first run's save is put in place.
TEST(FileWrite, ASecondRunLeavesTheTemporaryOfALiveWrite) {
    for (const bool inPieces : {false, true}) {
        SCOPED_TRACE(inPieces ? "a file written in pieces" : "a whole file");
        const std::string folder = scratchDir();
        bool secondRan = false;
        {
            SystemCallTrace trace(folder);
            trace.at("sync .tmp-1", [&] {
                const pid_t second = ::fork();
                if (second == 0) {
                    // A new process: nothing of this one's run is known there.
                    ::_exit(files::removeDeadTemporaries(folder, "SECOND", files::FolderOf::program));
                }
                int status = 0;
                secondRan = second > 0 && ::waitpid(second, &status, 0) == second && WIFEXITED(status) &&
                            WEXITSTATUS(status) == 0;
            });
            std::string why;
            if (inPieces) {
                files::OutputFile out;
                ASSERT_TRUE(out.open(folder + "save.data", 0644, &why)) << why;
                std::fputs("the first run's save", out.stream());
                EXPECT_TRUE(out.commit(&why)) << why;
            } else {
                EXPECT_TRUE(files::writeFileAtomically(
                    folder + "save.data", std::string("the first run's save"), "TEST", 0644, &why))
                    << why;
            }
            EXPECT_EQ(trace.unmet(), std::vector<std::string>{});
        }
        EXPECT_TRUE(secondRan) << "the second run removed something, or did not run";
        EXPECT_EQ(readText(folder + "save.data"), "the first run's save");
        EXPECT_EQ(namesBesides(folder, {"save.data"}), std::vector<std::string>{});
    }
}

// A file system that holds no modes (FAT through FUSE answers ENOSYS, the kernel's vfat EPERM,
// some network shares EOPNOTSUPP) refuses the mode change, and one without locks (NFS without
// its lock manager: ENOLCK; some FUSE mounts: EOPNOTSUPP, ENOSYS; EINVAL) the lock, and nothing
// else: the bytes are written, synced and put in place as usual, whichever way they are written.
TEST(FileWrite, AModeOrALockTheFileSystemCannotHoldIsNoFailedWrite) {
    const struct {
        const char* call;
        int error;
    } refusals[] = {
        {"chmod", ENOSYS},    {"chmod", EPERM}, {"chmod", EOPNOTSUPP}, {"lock", ENOLCK},
        {"lock", EOPNOTSUPP}, {"lock", ENOSYS}, {"lock", EINVAL},
    };
    for (const auto& refused : refusals) {
        SCOPED_TRACE(std::string(refused.call) + " refused: " + std::strerror(refused.error));
        const std::string folder = scratchDir();
        writeFile(folder + "damaged.data", "damaged bytes");
        SystemCallTrace trace(folder);
        trace.refuseEvery(refused.call, refused.error);
        std::string why;
        EXPECT_TRUE(
            files::writeFileAtomically(folder + "save.data", std::string("saved"), "TEST", 0600, &why))
            << why;
        files::OutputFile out;
        ASSERT_TRUE(out.open(folder + "picture.png", 0644, &why)) << why;
        std::fputs("a picture", out.stream());
        EXPECT_TRUE(out.commit(&why)) << why;
        EXPECT_EQ(files::mendDamaged(readNow(folder + "damaged.data"), "TEST", "cut short", "mended", 6, 0600,
                                     files::kSavesNotKept),
                  files::Mend::Done);
        std::string failed;
        EXPECT_TRUE(files::writeFilesTogether(
            {{folder + "font.fnt", "a font"}, {folder + "font.png", "its page"}}, 0644, &failed, &why))
            << failed << ": " << why;
        EXPECT_EQ(readText(folder + "save.data"), "saved");
        EXPECT_EQ(readText(folder + "picture.png"), "a picture");
        EXPECT_EQ(readText(folder + "damaged.data"), "mended");
        EXPECT_EQ(readText(folder + "damaged.data.bad"), "damaged bytes");
        EXPECT_EQ(readText(folder + "font.fnt"), "a font");
        EXPECT_EQ(readText(folder + "font.png"), "its page");
        const std::vector<std::string> steps = trace.steps();
        EXPECT_NE(std::find(steps.begin(), steps.end(), std::string(refused.call) + " .tmp-1"), steps.end())
            << "no " << refused.call << " was refused";
    }
}

// A clean-up of another run that comes between a temporary's making and its lock finds a file
// nobody holds and removes it: the writer sees that its file is no longer at the name and makes
// another, so the save is still put in place.
TEST(FileWrite, ATemporaryRemovedBeforeItsLockIsMadeAgain) {
    for (const bool inPieces : {false, true}) {
        SCOPED_TRACE(inPieces ? "a file written in pieces" : "a whole file");
        const std::string folder = scratchDir();
        int removed = -1;
        SystemCallTrace trace(folder);
        trace.at("lock .tmp-1",
                 [&] { removed = files::removeDeadTemporaries(folder, "SECOND", files::FolderOf::program); });
        std::string why;
        if (inPieces) {
            files::OutputFile out;
            ASSERT_TRUE(out.open(folder + "save.data", 0644, &why)) << why;
            std::fputs("the save", out.stream());
            EXPECT_TRUE(out.commit(&why)) << why;
        } else {
            EXPECT_TRUE(
                files::writeFileAtomically(folder + "save.data", std::string("the save"), "TEST", 0644, &why))
                << why;
        }
        EXPECT_EQ(trace.unmet(), std::vector<std::string>{});
        EXPECT_EQ(removed, 1) << "the clean-up did not take the unlocked temporary";
        EXPECT_EQ(readText(folder + "save.data"), "the save");
        EXPECT_EQ(namesBesides(folder, {"save.data"}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace ge2d::test
