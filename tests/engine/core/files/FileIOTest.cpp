// Plain file operations of the file layer: bounded reads, a damaged file of the player's set
// aside, and the lines that tell the player.

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "FilesTestSupport.h"
#include "core/files/FileRead.h"
#include "core/files/AsideRecord.h"
#include "core/files/FileWrite.h"
#include "core/files/KeptCopies.h"
#include "core/files/FilesConfig.h"
#include "support/SystemCallTrace.h"

namespace ge2d::test {
namespace {

constexpr const char* kHeld = "saves will not be kept";

// Whether two names are one file (a hard link, or the name itself).
bool sameFile(const std::string& a, const std::string& b) {
    const files::FileId first = files::fileIdAt(a);
    return first.known() && first == files::fileIdAt(b);
}

class FileIOSetAside : public FilesTest {
protected:
    // Sets `path` aside as damaged; answers what was said on standard error.
    std::string setAside(const std::string& path, bool* kept = nullptr) {
        ::testing::internal::CaptureStderr();
        const bool ok =
            files::setAsideDamaged(readNow(path), "TEST", "what was wrong", kHeld) == files::Aside::Kept;
        if (kept) *kept = ok;
        return ::testing::internal::GetCapturedStderr();
    }
    // Mends `path` with `mend`; answers what was said on standard error.
    std::string mendWith(const std::string& path, const std::string& mend, files::Mend* result) {
        ::testing::internal::CaptureStderr();
        *result = files::mendDamaged(readNow(path), "TEST", "what was wrong", mend.data(), mend.size(), 0600,
                                     kHeld);
        return ::testing::internal::GetCapturedStderr();
    }
    static std::string toldHeld(const std::string& path, const char* error) {
        return std::string(program_invocation_short_name) + ": \"" + path +
               "\" is damaged (what was wrong) and cannot be kept aside (" + error +
               "); it stays as it is: saves will not be kept\n";
    }
    bool temporaryLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(scratch))
            if (files::isTemporaryName(entry.path().filename().c_str())) return true;
        return false;
    }
    // What a run stopped by a kill said.
    struct KilledRun {
        bool killed = false;  // the kill came; else the body ran to its end
        std::string said;     // its standard error
    };
    // Runs `body` in a child process traced on the scratch folder and killed just before its
    // first step `step` (SystemCallTrace's words), links refused when asked.
    KilledRun killedAt(const std::string& step, const std::function<void()>& body, bool noLinks = false) {
        const auto [status, said] = runInChild([&] {
            SystemCallTrace trace(scratch);
            if (noLinks) trace.refuseEvery("link", EPERM);
            trace.at(step, [] { ::raise(SIGKILL); });
            body();
            return 0;
        });
        return {status == -1, said};
    }
    static std::string toldKeptAs(const std::string& path, const std::string& aside) {
        return std::string(program_invocation_short_name) + ": \"" + path +
               "\" is damaged (what was wrong); kept as \"" + aside + "\"\n";
    }
};

// Damaged copies of one file, met one after another: each keeps its bytes under a name of
// its own (the first free one, whatever else lies there), and the line names it.
TEST_F(FileIOSetAside, EveryDamagedCopyIsKeptUnderAFreeNameThatTheLineNames) {
    const std::string path = scratch + "save";
    writeFile(path + ".bad.3", "not ours to replace");
    const struct {
        const char* bytes;
        const char* aside;
    } copies[] = {{"first", ".bad"}, {"second", ".bad.2"}, {"third", ".bad.4"}};
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.bytes);
        writeFile(path, copy.bytes);
        bool kept = false;
        EXPECT_EQ(setAside(path, &kept), toldKeptAs(path, path + copy.aside));
        EXPECT_TRUE(kept);
        EXPECT_FALSE(existsOnDisk(path));
        EXPECT_EQ(LogCapture::count("TEST: \"" + path + "\" is damaged (what was wrong); kept as \"" + path +
                                    copy.aside + "\""),
                  1u);
    }
    for (const auto& copy : copies) EXPECT_EQ(readDisk(path + copy.aside), bytesOf(copy.bytes)) << copy.aside;
    EXPECT_EQ(readDisk(path + ".bad.3"), bytesOf("not ours to replace"));

    // A folder in the file's place goes aside the same way.
    ::mkdir(path.c_str(), 0755);
    writeFile(path + "/inside", "x");
    EXPECT_EQ(setAside(path), toldKeptAs(path, path + ".bad.5"));
    EXPECT_TRUE(existsOnDisk(path + ".bad.5/inside"));
}

// The last copy name is used while it is free; with every name taken nothing is replaced: the
// file stays where it is, and the line says so.
TEST_F(FileIOSetAside, TheLastNameIsUsedAndWithEveryNameTakenTheFileStays) {
    const std::string path = scratch + "prefs";
    writeFile(path + ".bad", "1");
    for (int n = 2; n < files::kMaxDamagedCopies; ++n) writeFile(path + ".bad." + std::to_string(n), "");
    const std::string last = path + ".bad." + std::to_string(files::kMaxDamagedCopies);
    writeFile(path, "kept last");
    EXPECT_EQ(setAside(path), toldKeptAs(path, last));
    EXPECT_EQ(readDisk(last), bytesOf("kept last"));

    writeFile(path, "damaged");
    bool kept = true;
    const std::string told = setAside(path, &kept);
    EXPECT_FALSE(kept);
    EXPECT_EQ(told,
              std::string(program_invocation_short_name) + ": \"" + path +
                  "\" is damaged (what was wrong) and cannot be kept aside (File exists); it stays as it "
                  "is: saves will not be kept\n");
    EXPECT_EQ(readDisk(path), bytesOf("damaged"));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("1"));
    EXPECT_FALSE(existsOnDisk(path + ".bad." + std::to_string(files::kMaxDamagedCopies + 1)));
}

// A set-aside killed after it linked the file to its kept name and told, before the file left
// its name: the next one uses that claim from its record (no second copy), tells nothing again
// of the same state and finishes, whatever else lies under the other numbers.
TEST_F(FileIOSetAside, ASetAsideAfterAKilledOneUsesItsClaimToldOnce) {
    const std::string path = scratch + "kolva4.data";
    writeFile(path + ".bad", "an older copy");
    writeFile(path, "damaged run");
    const KilledRun killed = killedAt("unlink kolva4.data", [&] {
        files::setAsideDamaged(readNow(path), "TEST", "what was wrong", kHeld);
    });
    ASSERT_TRUE(killed.killed) << killed.said;
    EXPECT_EQ(killed.said, toldKeptAs(path, path + ".bad.2"));
    writeFile(path + ".bad.3", "a stranger at a later number");
    bool kept = false;
    EXPECT_EQ(setAside(path, &kept), "");
    EXPECT_TRUE(kept);
    EXPECT_FALSE(existsOnDisk(path));
    EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("damaged run"));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("an older copy"));
    EXPECT_EQ(readDisk(path + ".bad.3"), bytesOf("a stranger at a later number"));
    EXPECT_FALSE(existsOnDisk(path + ".bad.4"));
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
}

// A file kept while it stays in use (a newer version's, read in part): its bytes stay at their
// name and under the copy name, and a second keep makes no second copy and tells nothing again
// of the same state; a keep of another state tells it.
TEST_F(FileIOSetAside, ACopyKeptOfAFileInUseLeavesItInPlaceOnce) {
    const std::string path = scratch + "kolva.data";
    writeFile(path, "a longer profile");
    const std::string kept = std::string(program_invocation_short_name) + ": \"" + path +
                             "\" is longer; kept as \"" + path + ".bad\"\n";
    for (const std::string& said : {kept, std::string(), std::string()}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(files::keepCopy(readNow(path), "TEST", "is longer", kHeld), files::Aside::Kept);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), said);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(files::keepCopy(readNow(path), "TEST", "is longer still", kHeld), files::Aside::Kept);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) + ": \"" +
                                                            path + "\" is longer still; kept as \"" + path +
                                                            ".bad\"\n");
    EXPECT_EQ(readDisk(path), bytesOf("a longer profile"));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("a longer profile"));
    EXPECT_FALSE(existsOnDisk(path + ".bad.2"));
}

// A copy that cannot be kept (every name taken) is said, with what follows: the caller then
// writes nothing over the file.
TEST_F(FileIOSetAside, ACopyThatCannotBeKeptIsSaidWithWhatFollows) {
    const std::string path = scratch + "kolva.data";
    for (int n = 1; n <= files::kMaxDamagedCopies; ++n) writeFile(files::damagedCopyName(path, n), "");
    writeFile(path, "a longer profile");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(files::keepCopy(readNow(path), "TEST", "is longer", kHeld), files::Aside::NotKept);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": \"" + path +
                  "\" is longer and cannot be kept aside (File exists); it stays as it is: saves will not be "
                  "kept\n");
    EXPECT_EQ(readDisk(path), bytesOf("a longer profile"));
}

// A path is quoted on its line: no byte of it breaks the line or reaches the terminal raw.
TEST_F(FileIOSetAside, APathWithControlBytesIsQuotedOnOneLine) {
    const std::string folder = scratch + "home\x1b[2J\nsecond/";
    ::mkdir(folder.c_str(), 0755);
    const std::string path = folder + "save";
    writeFile(path, "damaged");
    const std::string told = setAside(path);
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_EQ(told.find('\x1b'), std::string::npos) << told;
    EXPECT_NE(told.find("home\\x1b[2J\\x0asecond/save\" is damaged"), std::string::npos) << told;
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("damaged"));
}

// A mend takes the damaged file's place; the damaged bytes stay under the first free name,
// whatever lies under the others, and the line names it.
TEST_F(FileIOSetAside, AMendTakesThePlaceOnceTheDamagedBytesAreKept) {
    const std::string path = scratch + "save";
    writeFile(path + ".bad", "an older copy");
    writeFile(path, "damaged");
    files::Mend result{};
    EXPECT_EQ(mendWith(path, "mended", &result), toldKeptAs(path, path + ".bad.2"));
    EXPECT_EQ(result, files::Mend::Done);
    EXPECT_EQ(readDisk(path), bytesOf("mended"));
    EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("damaged"));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("an older copy"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_FALSE(temporaryLeft());
}

// A mend killed after it linked the damaged file to its kept name and told, before the mend
// took its place, leaves that file in place under both; the next mend keeps it under the same
// name (its record says which) instead of a second copy, and tells nothing again.
TEST_F(FileIOSetAside, AMendAfterAKilledOneUsesTheNameItAlreadyKeptTheBytesUnder) {
    const std::string path = scratch + "prefs";
    writeFile(path + ".bad", "an older copy");
    writeFile(path, "damaged");
    const KilledRun killed = killedAt("rename .tmp-1 prefs", [&] {
        files::mendDamaged(readNow(path), "TEST", "what was wrong", "mended", 6, 0600, kHeld);
    });
    ASSERT_TRUE(killed.killed) << killed.said;
    EXPECT_EQ(killed.said, toldKeptAs(path, path + ".bad.2"));
    EXPECT_TRUE(sameFile(path, path + ".bad.2"));
    // A start's clean-up and its look for a stopped set-aside leave the file to its owner.
    files::removeDeadTemporaries(scratch, "TEST", files::FolderOf::program);
    files::finishKeptAside(path, "TEST");
    EXPECT_TRUE(sameFile(path, path + ".bad.2"));
    files::Mend result{};
    EXPECT_EQ(mendWith(path, "mended", &result), "");
    EXPECT_EQ(result, files::Mend::Done);
    EXPECT_EQ(readDisk(path), bytesOf("mended"));
    EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("damaged"));
    EXPECT_FALSE(existsOnDisk(path + ".bad.3"));
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
    EXPECT_FALSE(temporaryLeft());
}

// With every name taken a mend changes nothing: the damaged file stays, no temporary is left,
// and the line says that saves will not be kept.
TEST_F(FileIOSetAside, AMendWithEveryNameTakenLeavesTheFileAsItIs) {
    const std::string path = scratch + "save";
    writeFile(path + ".bad", "1");
    for (int n = 2; n <= files::kMaxDamagedCopies; ++n) writeFile(path + ".bad." + std::to_string(n), "");
    writeFile(path, "damaged");
    files::Mend result{};
    EXPECT_EQ(mendWith(path, "mended", &result), toldHeld(path, "File exists"));
    EXPECT_EQ(result, files::Mend::Held);
    EXPECT_EQ(readDisk(path), bytesOf("damaged"));
    EXPECT_FALSE(temporaryLeft());
}

// A mend that cannot be written (here: a file size limit past the set-aside's record, short of
// the mend) still keeps the damaged bytes, and the line says that the mend could not be written
// and what follows; the damaged file stays in place for a later save to replace. Where not even
// the record can be written (a limit of one byte), nothing is kept and the file stays as it is.
TEST_F(FileIOSetAside, AMendThatCannotBeWrittenStillKeepsTheDamagedBytesAndSaysSo) {
    const std::string path = scratch + "save";
    const struct {
        rlim_t limit;
        files::Mend result;
        std::string said;
    } cases[] = {
        {1024, files::Mend::KeptAside,
         std::string(program_invocation_short_name) + ": \"" + path +
             "\" is damaged (what was wrong); kept as \"" + path +
             ".bad\"; its mend cannot be written (File too large): saves will not be kept\n"},
        {1, files::Mend::Held, toldHeld(path, "File too large")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("writes limited to " + std::to_string(c.limit) + " bytes");
        std::remove((path + ".bad").c_str());
        writeFile(path, "damaged");
        const auto [status, said] = withWritesLimitedTo(c.limit, [&] {
            const std::string mend(4096, 'm');
            const files::Mend result = files::mendDamaged(readNow(path), "TEST", "what was wrong",
                                                          mend.data(), mend.size(), 0600, kHeld);
            // What follows is said once: a later save failing the same way adds nothing.
            tellNotKept(path, EFBIG, kHeld);
            return result == c.result ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << "another answer";
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(readDisk(path), bytesOf("damaged"));
        EXPECT_EQ(existsOnDisk(path + ".bad"), c.result == files::Mend::KeptAside);
        EXPECT_FALSE(temporaryLeft());
    }
}

// The start's probe writes a block, so a folder that takes no more bytes is found, where an
// empty file would still be made.
TEST_F(FileIOSetAside, TheProbeFindsAFolderThatTakesNoBytes) {
    std::string why;
    EXPECT_TRUE(files::isWritableFolder(scratch, &why)) << why;
    const auto [status, said] = withWritesLimitedTo(1, [&] {
        std::string inChild;
        if (files::isWritableFolder(scratch, &inChild)) return 1;
        return inChild == "File too large" ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << said;
    EXPECT_FALSE(temporaryLeft());
}

// Where the file system takes no hard link (FAT, exFAT), the damaged bytes are copied to their
// free name, whole or not at all, and the file is then mended or leaves its name as with a link.
// The copy keeps the file's time and, once placed, its mode. A keep after a killed one uses the
// copy that one's record names and keeps no second; any other file under a number, even one of
// the same size, time and bytes, is another's and stays as it is.
TEST_F(FileIOSetAside, WhereNoLinkIsTakenTheBytesAreCopiedAndFoundAgainAfterAKill) {
    const std::string path = scratch + "save";
    const auto timeOf = [](const std::string& at) {
        struct stat st {};
        EXPECT_EQ(::stat(at.c_str(), &st), 0) << at;
        return st.st_mtim;
    };
    const auto setTime = [](const std::string& at, timespec when) {
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), times, 0), 0) << at;
    };
    enum Before { None, Killed, SameBytesAndTime, AnotherTime, OtherBytes };
    const struct {
        const char* what;
        Before before;
        const char* keptAs;  // where the damaged bytes are kept
    } cases[] = {
        {"no copy made before", None, ".bad.2"},
        {"its copy, made by a keep a kill cut short", Killed, ".bad.2"},
        {"the same bytes at the same time, made by another", SameBytesAndTime, ".bad.3"},
        {"the same bytes at another time", AnotherTime, ".bad.3"},
        {"other bytes at the same time", OtherBytes, ".bad.3"},
    };
    for (const bool mend : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mend ? ", mended" : ", set aside"));
            for (const auto& entry : std::filesystem::directory_iterator(scratch))
                if (entry.path().filename().string().rfind("save", 0) == 0)
                    std::filesystem::remove(entry.path());
            writeFile(path + ".bad", "an older copy");
            writeFile(path, "damaged!");
            ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
            const timespec time = timeOf(path);
            if (c.before == Killed) {
                const KilledRun killed = killedAt(
                    mend ? "rename .tmp-1 save" : "unlink save",
                    [&] {
                        if (mend)
                            files::mendDamaged(readNow(path), "TEST", "what was wrong", "mended", 6, 0600,
                                               kHeld);
                        else
                            files::setAsideDamaged(readNow(path), "TEST", "what was wrong", kHeld);
                    },
                    true);
                ASSERT_TRUE(killed.killed) << killed.said;
                ASSERT_EQ(killed.said, toldKeptAs(path, path + ".bad.2"));
                ASSERT_EQ(readDisk(path + ".bad.2"), bytesOf("damaged!"));
                files::removeDeadTemporaries(scratch, "TEST", files::FolderOf::program);
            } else if (c.before != None) {
                writeFile(path + ".bad.2", c.before == OtherBytes ? "Damaged!" : "damaged!");
                ASSERT_EQ(::chmod((path + ".bad.2").c_str(), 0640), 0);
                setTime(path + ".bad.2", c.before == AnotherTime ? timespec{time.tv_sec - 100, 0} : time);
            }
            SystemCallTrace trace(scratch);
            trace.refuseEvery("link", EPERM);
            files::Mend result{};
            const std::string told = mend ? mendWith(path, "mended", &result) : setAside(path);
            // The killed run told it: a claim used again tells nothing again.
            EXPECT_EQ(told, c.before == Killed ? std::string() : toldKeptAs(path, path + c.keptAs));
            EXPECT_EQ(readDisk(path + c.keptAs), bytesOf("damaged!"));
            const timespec kept = timeOf(path + c.keptAs);
            EXPECT_TRUE(kept.tv_sec == time.tv_sec && kept.tv_nsec == time.tv_nsec)
                << "the copy does not keep the file's time";
            struct stat copy {};
            ASSERT_EQ(::stat((path + c.keptAs).c_str(), &copy), 0);
            EXPECT_EQ(copy.st_mode & 07777, 0640u) << "the copy does not keep the file's mode";
            if (mend) {
                EXPECT_EQ(result, files::Mend::Done);
                EXPECT_EQ(readDisk(path), bytesOf("mended"));
            } else {
                EXPECT_FALSE(existsOnDisk(path));
            }
            EXPECT_EQ(readDisk(path + ".bad"), bytesOf("an older copy"));
            if (c.before != None && c.before != Killed) {
                EXPECT_EQ(readDisk(path + ".bad.2"),
                          bytesOf(c.before == OtherBytes ? "Damaged!" : "damaged!"));
            }
            EXPECT_FALSE(existsOnDisk(path + (c.keptAs == std::string(".bad.2") ? ".bad.3" : ".bad.4")));
            EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
            EXPECT_FALSE(temporaryLeft());
        }
    }
}

// A keep killed after it took the last copy name is found there by the next keep, which keeps
// no second copy: by its link, or, where no link is taken, by its copy (every other name taken
// by other files: none is left for a new one). Its record says where: a number freed before it
// since (the player removed an older copy) changes nothing.
TEST_F(FileIOSetAside, AKeepKilledAtTheLastNameIsFoundThere) {
    const std::string path = scratch + "kolva.data";
    const std::string last = files::damagedCopyName(path, files::kMaxDamagedCopies);
    const std::string freed = files::damagedCopyName(path, 5);
    const struct {
        const char* what;
        bool linked;
        bool numberFreed;  // a number before the last freed since
    } cases[] = {
        {"its link", true, true},
        {"its copy, where no link is taken", false, false},
        {"its copy past a number freed since", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 1; n <= files::kMaxDamagedCopies; ++n)
            std::remove(files::damagedCopyName(path, n).c_str());
        for (int n = 1; n < files::kMaxDamagedCopies; ++n) writeFile(files::damagedCopyName(path, n), "");
        writeFile(path, "a longer profile");
        // Killed once it has its claim and has told, before its record is marked told: the
        // record's, the copy's (where no link is taken) and the told record's temporaries before.
        const KilledRun killed = killedAt(
            c.linked ? "rename .tmp-2 .kolva.aside-kolva.data" : "rename .tmp-3 .kolva.aside-kolva.data",
            [&] { files::keepCopy(readNow(path), "TEST", "is longer", kHeld); }, !c.linked);
        ASSERT_TRUE(killed.killed) << killed.said;
        ASSERT_EQ(readDisk(last), bytesOf("a longer profile"));
        if (c.numberFreed) {
            ASSERT_EQ(std::remove(freed.c_str()), 0);
        }
        // The told record's temporary the kill left, as a start's clean-up finds it.
        files::removeDeadTemporaries(scratch, "TEST", files::FolderOf::program);
        SystemCallTrace trace(scratch);
        if (!c.linked) trace.refuseEvery("link", EPERM);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(files::keepCopy(readNow(path), "TEST", "is longer", kHeld), files::Aside::Kept);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) +
                                                                ": \"" + path + "\" is longer; kept as \"" +
                                                                last + "\"\n");
        EXPECT_EQ(readDisk(last), bytesOf("a longer profile"));
        if (c.numberFreed) {
            EXPECT_FALSE(existsOnDisk(freed)) << "a second copy kept";
        }
        EXPECT_FALSE(temporaryLeft());
    }
}

// Where no link is taken, a file longer than a copy may be is renamed to its copy name, told
// once it is there, and so is one whose copy finds no room (a full folder, a quota): a rename
// needs none. One whose copy fails otherwise (its sync), or whose record cannot be written, or a
// copy of a file that stays at its name in use, stays as it is, and the line says why.
TEST_F(FileIOSetAside, WhereNoLinkIsTakenAFileTooLongToCopyIsRenamedAndOneNoCopyTakesStays) {
    // The record's temporary comes first, the copy's second.
    const char* record = "sync .tmp-1";
    const char* copy = "sync .tmp-2";
    const struct {
        const char* what;
        off_t size;
        const char* failedSync;  // the step that fails with `syncError`, if any
        int syncError;
        const char* error;   // why it stays; none when it is renamed aside
        bool stays = false;  // a kept copy of a file in use: it never leaves its name
    } cases[] = {
        {"longer than a copy may be", off_t(files::kMostCopiedBytes) + 1, nullptr, 0, nullptr},
        {"its copy finding no room", 7, copy, ENOSPC, nullptr},
        {"its copy over the quota", 7, copy, EDQUOT, nullptr},
        {"its copy's sync failing", 7, copy, EIO, "Input/output error"},
        {"its record's sync failing", 7, record, EIO, "Input/output error"},
        {"a file in use whose copy finds no room", 7, copy, ENOSPC, "No space left on device", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch + (c.error ? "held" : "renamed");
        writeFile(path, "damaged");
        ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
        SystemCallTrace trace(scratch);
        trace.refuseEvery("link", EPERM);
        if (c.failedSync) trace.failAt(c.failedSync, c.syncError);
        bool kept = c.error != nullptr;  // the wrong answer, until it is given
        if (c.stays) {
            ::testing::internal::CaptureStderr();
            kept = files::keepCopy(readNow(path), "TEST", "is damaged (what was wrong)", kHeld) ==
                   files::Aside::Kept;
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), toldHeld(path, c.error));
        } else {
            EXPECT_EQ(setAside(path, &kept),
                      c.error ? toldHeld(path, c.error) : toldKeptAs(path, path + ".bad"));
        }
        EXPECT_EQ(kept, !c.error);
        EXPECT_TRUE(trace.unmet().empty());
        struct stat st {};
        ASSERT_EQ(::stat((c.error ? path : path + ".bad").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, c.size);
        EXPECT_EQ(existsOnDisk(path + ".bad"), !c.error);
        EXPECT_EQ(existsOnDisk(path), bool(c.error));
        EXPECT_FALSE(existsOnDisk(files::asideRecordName(path))) << "a record left";
        EXPECT_FALSE(temporaryLeft());
        std::remove(path.c_str());
        std::remove((path + ".bad").c_str());
    }
}

// An error other than a name taken ends the search at once and is told as it is. A file gone
// since it was read is neither kept nor told: its owner reads what is there now.
TEST_F(FileIOSetAside, AnErrorOtherThanANameTakenIsToldAsItIs) {
    const std::string gone = scratch + "gone", folder = scratch + "folder";
    ::mkdir(folder.c_str(), 0755);
    files::Mend result{};
    bool kept = true;
    EXPECT_EQ(setAside(gone, &kept), "");
    EXPECT_FALSE(kept);
    EXPECT_EQ(mendWith(gone, "mended", &result), "");
    EXPECT_EQ(result, files::Mend::Changed);
    // A folder cannot be linked: its mend keeps nothing and changes nothing.
    EXPECT_EQ(mendWith(folder, "mended", &result), toldHeld(folder, "Operation not permitted"));
    EXPECT_EQ(result, files::Mend::Held);
    EXPECT_FALSE(existsOnDisk(gone + ".bad"));
    EXPECT_FALSE(existsOnDisk(folder + ".bad"));
    EXPECT_FALSE(temporaryLeft());
}

// Once the copy is kept and told, a name that cannot be freed (its removal failing) is logged
// and is no failure: the copy stays, and so does the file at its name, for a later save to
// replace; the record stays too, and the next start frees the name, saying nothing again.
TEST_F(FileIOSetAside, ANameThatCannotBeFreedOnceTheCopyIsToldIsLoggedNotFailed) {
    const std::string path = scratch + "save";
    writeFile(path, "damaged");
    {
        SystemCallTrace trace(scratch);
        trace.failAt("unlink save", EIO);
        bool kept = false;
        EXPECT_EQ(setAside(path, &kept), toldKeptAs(path, path + ".bad"));
        EXPECT_TRUE(kept);
        EXPECT_TRUE(trace.unmet().empty());
    }
    EXPECT_EQ(LogCapture::count("TEST: cannot remove \"" + path + "\" (Input/output error); its copy stays"),
              1u);
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("damaged"));
    EXPECT_EQ(readDisk(path), bytesOf("damaged"));
    ::testing::internal::CaptureStderr();
    files::finishKeptAside(path, "TEST");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(existsOnDisk(path));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("damaged"));
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
}

// A cache's file that cannot be used goes aside the same way, without a word on standard
// error: an older copy stays.
TEST_F(FileIOSetAside, ACachesFileKeptAsideNeverReplacesAnOlderCopy) {
    const std::string path = scratch + "config.json";
    for (const char* bytes : {"first", "second"}) {
        writeFile(path, bytes);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(files::keepAside(path, "TEST", "unreadable"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("first"));
    EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("second"));
}

// A file with companions (a database's journals) takes the first number free for it and all of
// them: a companion left beside an older copy keeps that number taken. The companions that
// are there go with the file under its number, after its claim by a hard link and before the
// set is told; the file leaves its name only once it is told. One that is missing is no
// matter, nor is the file when only companions were there. Without companions only the file's
// own name counts, as for every file of the engine's. Each set is told once, under its number,
// in the words it was given.
TEST_F(FileIOSetAside, AFileAndItsCompanionsTakeTheFirstNumberFreeForAllOfThem) {
    const std::string path = scratch + "queue.db";
    const std::vector<std::string> companions = {"-wal", "-shm"};
    std::vector<std::string> told;
    const files::TellKept tell = [&told](const std::string& state, const std::string& aside) {
        EXPECT_EQ(state, "is no database");
        told.push_back(aside);
    };
    const auto setAsideOf = [&](const std::string& at, const std::vector<std::string>& with) {
        return files::setAside(readNow(at, "", with), "TEST", "is no database", tell);
    };
    writeFile(path + ".bad-shm", "a companion whose file is gone");
    writeFile(path + ".bad.2", "an older copy");
    writeFile(path, "database");
    writeFile(path + "-wal", "its log");
    ASSERT_EQ(setAsideOf(path, companions), files::Aside::Kept);
    EXPECT_EQ(told, std::vector<std::string>{path + ".bad.3"});
    EXPECT_EQ(readDisk(path + ".bad.3"), bytesOf("database"));
    EXPECT_EQ(readDisk(path + ".bad.3-wal"), bytesOf("its log"));
    EXPECT_FALSE(existsOnDisk(path + ".bad.3-shm"));
    EXPECT_FALSE(existsOnDisk(path) || existsOnDisk(path + "-wal"));
    EXPECT_FALSE(existsOnDisk(path + ".bad") || existsOnDisk(path + ".bad-wal"));
    EXPECT_EQ(readDisk(path + ".bad-shm"), bytesOf("a companion whose file is gone"));
    EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("an older copy"));

    // A companion alone.
    const std::string alone = scratch + "alone.db";
    writeFile(alone + ".bad-shm", "an older index");
    writeFile(alone + "-shm", "an index alone");
    ASSERT_EQ(setAsideOf(alone, companions), files::Aside::Kept);
    EXPECT_EQ(told.back(), alone + ".bad.2");
    EXPECT_EQ(readDisk(alone + ".bad.2-shm"), bytesOf("an index alone"));
    EXPECT_EQ(readDisk(alone + ".bad-shm"), bytesOf("an older index"));
    EXPECT_FALSE(existsOnDisk(alone + "-shm"));

    // Claimed by a hard link of the file, which stays at its name until the set is told.
    writeFile(path, "linked");
    writeFile(path + "-wal", "its linked log");
    {
        SystemCallTrace trace(scratch);
        trace.at("unlink queue.db", [&] {
            EXPECT_TRUE(sameFile(path, path + ".bad.4")) << "not claimed by a link";
            EXPECT_EQ(readDisk(path + ".bad.4-wal"), bytesOf("its linked log"));
            EXPECT_FALSE(existsOnDisk(path + "-wal"));
            EXPECT_EQ(told.back(), path + ".bad.4") << "the name is freed before the set is told";
        });
        ASSERT_EQ(setAsideOf(path, companions), files::Aside::Kept);
        EXPECT_TRUE(trace.unmet().empty());
        const std::vector<std::string> steps = trace.steps();
        const auto link = std::find(steps.begin(), steps.end(), "link queue.db queue.db.bad.4");
        const auto log =
            std::find(steps.begin(), steps.end(), "rename queue.db-wal queue.db.bad.4-wal unless taken");
        EXPECT_TRUE(link < log && log != steps.end()) << "the log moved before the claim";
    }
    EXPECT_FALSE(existsOnDisk(path));

    writeFile(path, "without companions");
    ASSERT_EQ(setAsideOf(path, {}), files::Aside::Kept);
    EXPECT_EQ(told.back(), path + ".bad") << "without companions, only the file's own name counts";
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("without companions"));
    EXPECT_FALSE(existsOnDisk(path));

    EXPECT_EQ(setAsideOf(path, companions), files::Aside::Changed) << "nothing there to keep";
    EXPECT_EQ(told.size(), 4u) << "a set told more than once, or one not kept told";
    for (const std::string& at : {path, alone}) EXPECT_FALSE(existsOnDisk(files::asideRecordName(at))) << at;
}

// What can be neither linked nor copied (a folder; a file longer than a copy takes where the
// file system takes no link) is renamed to the first number free for the whole set, the file
// first: that rename is its claim, on the disk (after the set-aside's record) before anything
// else moves. Its companions follow it under the same number, and the set is told then, as a
// linked one is.
TEST_F(FileIOSetAside, WhatCanBeNeitherLinkedNorCopiedIsRenamedTheFileFirst) {
    const struct {
        const char* what;
        bool folder;  // else a file longer than a copy takes, links refused
    } cases[] = {{"a folder", true}, {"a file too long to copy where no link is taken", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch + "case" + std::to_string(++n) + "/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "q.db";
        if (c.folder) {
            writeFile(path + "/inside", "the folder's");
        } else {
            writeFile(path, "no database");
            ASSERT_EQ(::truncate(path.c_str(), off_t(files::kMostCopiedBytes) + 1), 0);  // sparse
        }
        writeFile(path + "-wal", "its log");
        writeFile(path + "-journal", "its journal");
        writeFile(path + ".bad-shm", "a companion whose file is gone");
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        std::vector<std::string> told;
        SystemCallTrace trace(folder);
        if (!c.folder) trace.refuseEvery("link", EPERM);
        std::vector<std::string> toldBeforeCompanions;
        trace.at("rename q.db-wal q.db.bad.2-wal unless taken", [&] { toldBeforeCompanions = told; });
        ASSERT_EQ(
            files::setAside(readNow(path, "", {"-wal", "-shm", "-journal"}), "TEST", "is no database",
                            [&told](const std::string&, const std::string& aside) { told.push_back(aside); }),
            files::Aside::Kept);
        EXPECT_EQ(
            trace.steps(),
            (std::vector<std::string>{
                "sync .tmp-1", "rename .tmp-1 .kolva.aside-q.db unless taken", "sync .",
                "link q.db q.db.bad.2", "rename q.db q.db.bad.2 unless taken", "sync .",
                "rename q.db-wal q.db.bad.2-wal unless taken", "rename q.db-shm q.db.bad.2-shm unless taken",
                "rename q.db-journal q.db.bad.2-journal unless taken", "sync .", "sync .tmp-2",
                "rename .tmp-2 .kolva.aside-q.db", "sync .", "unlink .kolva.aside-q.db", "sync ."}));
        EXPECT_TRUE(trace.unmet().empty());
        EXPECT_EQ(told, std::vector<std::string>{path + ".bad.2"});
        EXPECT_TRUE(toldBeforeCompanions.empty()) << "told before its companions had followed it";
        struct stat kept {};
        ASSERT_EQ(::lstat((path + ".bad.2").c_str(), &kept), 0);
        EXPECT_TRUE(kept.st_ino == before.st_ino && kept.st_dev == before.st_dev) << "not the file kept";
        EXPECT_EQ(readDisk(path + ".bad.2-wal"), bytesOf("its log"));
        EXPECT_EQ(readDisk(path + ".bad.2-journal"), bytesOf("its journal"));
        EXPECT_EQ(readDisk(path + ".bad-shm"), bytesOf("a companion whose file is gone"));
        for (const char* suffix : {"", "-wal", "-journal", ".bad"})
            EXPECT_FALSE(existsOnDisk(path + suffix)) << suffix;
        EXPECT_FALSE(temporaryLeft());
    }
}

// The copy name another writer makes (once) just before a move to it: between the look that
// found the number free and the move.
std::string madeMeanwhile;

bool takeAfterAnotherWriter(const std::string& from, const std::string& to) {
    if (to == madeMeanwhile) {
        writeFile(to, "another writer's");
        madeMeanwhile.clear();
    }
    return files::renameUnlessTaken(from, to);
}

// A copy name another writer takes between the look and the move sends the file to the next
// number, with every companion: a cache's file moved aside whole, or a set's renamed claim. One
// taken after the claim, where a companion was to follow, is never replaced: the set-aside is
// left unfinished, untold, its record kept, and nothing of the set is lost; the next start ends
// it under its number once the name is free.
TEST_F(FileIOSetAside, ANameTakenMeanwhileSendsTheFileAndItsCompanionsToTheNextNumber) {
    {
        SCOPED_TRACE("a cache's file");
        const std::string path = scratch + "config.json";
        writeFile(path, "unusable");
        madeMeanwhile = path + ".bad";
        std::string aside;
        ASSERT_TRUE(files::takeFreeCopyName(path, takeAfterAnotherWriter, &aside));
        EXPECT_EQ(madeMeanwhile, "") << "the other writer never came";
        EXPECT_EQ(aside, path + ".bad.2");
        EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("unusable"));
        EXPECT_EQ(readDisk(path + ".bad"), bytesOf("another writer's"));
        EXPECT_FALSE(existsOnDisk(path));
    }
    const struct {
        const char* what;
        std::vector<std::string> companions;
        std::string taken;  // the copy name another writer makes
        bool kept;          // else the set-aside is left unfinished (EEXIST)
    } cases[] = {
        {"the file's own copy name, with companions", {"-wal", "-shm"}, ".bad", true},
        {"the file's own copy name, without companions", {}, ".bad", true},
        {"a companion's copy name, after the claim", {"-wal", "-shm"}, ".bad-wal", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch + "case" + std::to_string(++n) + "/";
        const std::string path = folder + "queue.db";
        writeFile(path + "/inside", "the folder's");  // renamed: neither linked nor copied
        for (const std::string& companion : c.companions) writeFile(path + companion, "its " + companion);
        std::vector<std::string> told;
        const files::TellKept tell = [&told](const std::string&, const std::string& aside) {
            told.push_back(aside);
        };
        {
            SystemCallTrace trace(folder);
            const std::string step = "rename queue.db" +
                                     (c.taken == ".bad" ? std::string() : c.taken.substr(4)) + " queue.db" +
                                     c.taken + " unless taken";
            trace.at(step, [&] { writeFile(path + c.taken, "another writer's"); });
            errno = 0;
            EXPECT_EQ(files::setAside(readNow(path, "", c.companions), "TEST", "is no database", tell),
                      c.kept ? files::Aside::Kept : files::Aside::Unfinished);
            EXPECT_TRUE(trace.unmet().empty()) << "the other writer never came";
        }
        EXPECT_EQ(readDisk(path + c.taken), bytesOf("another writer's"));
        if (!c.kept) {
            EXPECT_EQ(errno, EEXIST);
            EXPECT_TRUE(told.empty()) << "told while a companion is still at its name";
            EXPECT_EQ(readDisk(path + ".bad/inside"), bytesOf("the folder's"));
            for (const std::string& companion : c.companions)
                EXPECT_EQ(readDisk(path + companion), bytesOf("its " + companion)) << companion;
            ASSERT_EQ(std::rename((path + c.taken).c_str(), (folder + "moved away").c_str()), 0);
            files::finishSetAside(path, c.companions, "TEST", tell);
            EXPECT_EQ(told, std::vector<std::string>{path + ".bad"});
            for (const std::string& companion : c.companions)
                EXPECT_EQ(readDisk(path + ".bad" + companion), bytesOf("its " + companion)) << companion;
            EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
            continue;
        }
        EXPECT_EQ(told, std::vector<std::string>{path + ".bad.2"});
        EXPECT_EQ(readDisk(path + ".bad.2/inside"), bytesOf("the folder's"));
        EXPECT_FALSE(existsOnDisk(path));
        for (const std::string& companion : c.companions) {
            EXPECT_EQ(readDisk(path + ".bad.2" + companion), bytesOf("its " + companion)) << companion;
            EXPECT_FALSE(existsOnDisk(path + companion)) << companion;
            EXPECT_FALSE(existsOnDisk(path + ".bad" + companion)) << companion;
        }
        EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
    }
}

// Bounded reads: what each kind of thing at a path gives, read never waiting and never more
// than its bound.
class FileIORead : public FilesTest {};

// A child process (a cat reading a pipe) whose environment is given: its /proc/<pid>/environ
// is a regular file whose size says 0 and which holds exactly those bytes. The child ends
// with the object.
class ChildWithEnvironment {
public:
    // The environment's bytes: strings each ended by a NUL, the last byte a NUL.
    explicit ChildWithEnvironment(const std::string& bytes) {
        std::vector<std::string> strings;
        for (size_t at = 0; at < bytes.size();) {
            const size_t end = bytes.find('\0', at);
            strings.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
        std::vector<char*> envp;
        for (std::string& s : strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            _why = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        _input = input[1];
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        char* argv[] = {const_cast<char*>("cat"), nullptr};
        const int failed = ::posix_spawn(&_pid, "/bin/cat", &actions, nullptr, argv, envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        if (failed != 0) {
            _pid = -1;
            ::close(output[0]);
            _why = std::string("cannot start /bin/cat: ") + std::strerror(failed);
            return;
        }
        // A byte echoed back comes from cat itself, running with its environment laid out (a
        // spawn may return while the child still holds the old program, or before the kernel
        // has laid out the new one's environment, which reads empty until then).
        char echoed = 0;
        if (::write(_input, "x", 1) != 1 || readByte(output[0], &echoed) != 1 || echoed != 'x')
            _why = "/bin/cat did not echo its input";
        ::close(output[0]);
    }
    ~ChildWithEnvironment() {
        if (_input >= 0) ::close(_input);
        if (_pid > 0) ::waitpid(_pid, nullptr, 0);
    }
    ChildWithEnvironment(const ChildWithEnvironment&) = delete;
    ChildWithEnvironment& operator=(const ChildWithEnvironment&) = delete;

    // Empty when the child runs; else why it does not.
    const std::string& why() const { return _why; }
    std::string environFile() const { return "/proc/" + std::to_string(_pid) + "/environ"; }

private:
    static ssize_t readByte(int fd, char* byte) {
        for (;;) {
            const ssize_t n = ::read(fd, byte, 1);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    pid_t _pid = -1;
    int _input = -1;
    std::string _why;
};

// A file may hold more than its size says (a /proc file says 0, a file may grow while it is
// read): each read gives exactly its bytes, never the room it made for them, whether they end
// one byte past a chunk of the read or several chunks on. The file is a child's environment.
TEST_F(FileIORead, AFileLongerThanItsSizeSaysIsReadAsExactlyItsBytes) {
    for (const size_t length : {size_t(64 * 1024 + 1), size_t(200000)}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        std::string bytes;
        while (bytes.size() < length) {
            // Strings of at most 100,000 bytes (the kernel takes no more than 128 KiB in one).
            const size_t size = std::min<size_t>(length - bytes.size(), 100000);
            std::string variable = "V" + std::to_string(bytes.size()) + "=";
            while (variable.size() < size - 1) variable += static_cast<char>('a' + variable.size() % 26);
            bytes += variable + '\0';
        }
        ASSERT_EQ(bytes.size(), length);
        ChildWithEnvironment child(bytes);
        ASSERT_EQ(child.why(), "");
        struct stat st {};
        ASSERT_EQ(::stat(child.environFile().c_str(), &st), 0) << child.environFile();
        ASSERT_TRUE(S_ISREG(st.st_mode) && st.st_size == 0) << "its size says " << st.st_size;

        const Bytes expected = bytesOf(bytes);
        Bytes read{'x'};
        EXPECT_EQ(files::readFileBounded(child.environFile(), 1 << 20, &read).end, files::ReadEnd::Whole);
        EXPECT_EQ(read.size(), length) << "readFileBounded";
        EXPECT_TRUE(read == expected) << "readFileBounded";
        Bytes whole{'x'};
        EXPECT_EQ(files::readWholeBounded(child.environFile(), 1 << 20, &whole).end, files::ReadEnd::Whole);
        EXPECT_EQ(whole.size(), length) << "readWholeBounded";
        EXPECT_TRUE(whole == expected) << "readWholeBounded";
        ByteBuffer block;
        EXPECT_EQ(files::readWholeBounded(child.environFile(), 1 << 20, &block).end, files::ReadEnd::Whole);
        EXPECT_EQ(static_cast<size_t>(block.getSize()), length) << "readWholeBounded into a block";
        EXPECT_TRUE(toBytes(block) == expected) << "readWholeBounded into a block";

        // A bound between what its size says and what it holds: the room it grows never passes
        // the bound, so no more than its first `most` bytes are read, and it is longer.
        const size_t most = length / 2 + 1000;
        Bytes first;
        const files::FileRead cut = files::readFileBounded(child.environFile(), most, &first);
        EXPECT_EQ(cut.end, files::ReadEnd::Longer);
        EXPECT_FALSE(cut.bySize);
        EXPECT_TRUE(first == Bytes(expected.begin(), expected.begin() + std::ptrdiff_t(most)))
            << "read " << first.size() << " bytes with a bound of " << most;
        Bytes none{'x'};
        EXPECT_EQ(files::readWholeBounded(child.environFile(), most, &none).end, files::ReadEnd::Longer);
        EXPECT_TRUE(none.empty());
    }
}

TEST_F(FileIORead, EachKindOfFileGivesWhatItsReaderCanUse) {
    const std::string at = scratch + "read-";
    writeFile(at + "short", "abc");
    writeFile(at + "exact", "abcd");
    writeFile(at + "longer", "abcde");
    writeFile(at + "empty", "");
    ::mkdir((at + "folder").c_str(), 0755);
    ASSERT_EQ(::symlink("/dev/zero", (at + "zero").c_str()), 0);
    ASSERT_EQ(::symlink((at + "exact").c_str(), (at + "link").c_str()), 0);
    const struct {
        const char* name;
        files::ReadEnd end;
        const char* bytes;
        const char* said;
    } cases[] = {
        {"short", files::ReadEnd::Whole, "abc", "was read"},
        {"exact", files::ReadEnd::Whole, "abcd", "was read"},
        {"longer", files::ReadEnd::Longer, "abcd", "is longer than the 4 bytes read of it"},
        {"empty", files::ReadEnd::Whole, "", "was read"},
        {"missing", files::ReadEnd::Missing, "", "is not there"},
        {"folder", files::ReadEnd::NotRegular, "", "is not a regular file"},
        {"zero", files::ReadEnd::NotRegular, "", "is not a regular file"},
        {"link", files::ReadEnd::Whole, "abcd", "was read"},
    };
    const size_t descriptors = openDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> out{'x'};
        const files::FileRead read = files::readFileBounded(at + c.name, 4, &out);
        EXPECT_EQ(read.end, c.end);
        EXPECT_EQ(out, bytesOf(c.bytes));
        EXPECT_EQ(files::describeRead(read, 4), c.said);
        if (c.end == files::ReadEnd::Whole || c.end == files::ReadEnd::Longer) {
            // Which file was read, and as it was written: what its owner may later remove.
            const struct timespec times[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (at + c.name).c_str(), times, 0), 0);
            struct stat st {};
            ASSERT_EQ(::stat((at + c.name).c_str(), &st), 0);
            EXPECT_EQ(files::readFileBounded(at + c.name, 4, &out).version(), files::fileVersionOf(st));
            EXPECT_EQ(files::readWholeBounded(at + c.name, 4, &out).version(), files::fileVersionOf(st));
        }
        std::vector<unsigned char> whole{'x'};
        EXPECT_EQ(files::readWholeFile(at + c.name, &whole, "TEST", 4), c.end == files::ReadEnd::Whole);
        EXPECT_EQ(whole, c.end == files::ReadEnd::Whole ? bytesOf(c.bytes) : Bytes());
    }
    EXPECT_TRUE(LogCapture::has("TEST: \"" + at + "zero\" is not a regular file"));
    EXPECT_EQ(openDescriptors(), descriptors) << "a read left its file open";
    // A reader that expects a file may be missing is told nothing of a missing one, but is
    // still told of one that is there and cannot be read.
    LogCapture::clear();
    std::vector<unsigned char> whole;
    EXPECT_FALSE(files::readWholeFile(at + "missing", &whole, "QUIET", 4, false));
    EXPECT_FALSE(files::readWholeFile(at + "folder", &whole, "QUIET", 4, false));
    EXPECT_EQ(LogCapture::lines(),
              std::vector<std::string>{"QUIET: \"" + at + "folder\" is not a regular file\n"});
}

// A huge sparse file costs its reader no more than the bound; a named pipe with a writer that
// never writes does not hold it (a child stands guard: if the read waited, the alarm ends it).
TEST_F(FileIORead, AHugeFileOrAPipeCostsNoMoreThanTheBound) {
    const std::string huge = scratch + "huge";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
        ::close(fd);
    }
    std::vector<unsigned char> out;
    expectReadsCounted();
    const uint64_t before = bytesReadSoFar();
    EXPECT_EQ(files::readFileBounded(huge, 259, &out).end, files::ReadEnd::Longer);
    EXPECT_LE(bytesReadSoFar() - before, 260u + 1024u) << "(the read of /proc/self/io counts too)";
    EXPECT_EQ(out.size(), 259u);

    const std::string pipe = scratch + "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(120);  // a hang guard only
        std::vector<unsigned char> bytes;
        ::_exit(files::readFileBounded(pipe, 64, &bytes).end == files::ReadEnd::NotRegular ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the read of a pipe waited or read it: " << status;
}

// A whole-file read believes no size. A file longer than its bound by its size is refused
// before a byte of it is read; a file whose size says 0 (a /proc file) is read to its end, and
// one that holds more than the bound all the same is refused after bound + 1 bytes. Nothing is
// kept of a file not read whole, in a vector or in a block.
TEST_F(FileIORead, AWholeReadIsRefusedByItsSizeFirstAndBoundedWhateverItSays) {
    const std::string huge = scratch + "huge";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
        ::close(fd);
    }
    const std::string exact = scratch + "exact";
    writeFile(exact, std::string(4096, 'e'));
    const struct {
        const char* what;
        std::string path;
        size_t most;
        files::ReadEnd end;
        uint64_t mostRead;  // bytes the read may ask of it
        std::string begins;
        std::string said;  // describeRead's words; a file refused by its size was not read
    } cases[] = {
        {"longer than the bound by its size", huge, 4096, files::ReadEnd::Longer, 0, "",
         "is longer than the 4096 bytes it may be: not read"},
        {"as long as the bound", exact, 4096, files::ReadEnd::Whole, 4096, std::string(4096, 'e'),
         "was read"},
        {"a /proc file read to its end", "/proc/self/status", 1 << 20, files::ReadEnd::Whole, 1 << 20,
         "Name:", "was read"},
        {"a /proc file longer than the bound", "/proc/self/status", 16, files::ReadEnd::Longer, 17, "",
         "is longer than the 16 bytes read of it"},
    };
    expectReadsCounted();
    for (const auto& c : cases) {
        for (const bool block : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (block ? ", into a block" : ", into a vector"));
            files::FileRead opened;
            const int fd = files::openForReading(c.path, &opened);
            ASSERT_GE(fd, 0) << files::describeRead(opened, 0);
            std::vector<unsigned char> bytes{'x'};
            ByteBuffer buffer;
            buffer.copy(bytes.data(), 1);
            const uint64_t before = bytesReadSoFar();
            const files::FileRead read =
                block ? files::readWholeOpen(fd, c.most, &buffer) : files::readWholeOpen(fd, c.most, &bytes);
            const uint64_t asked = bytesReadSoFar() - before;
            ::close(fd);
            EXPECT_EQ(read.end, c.end);
            EXPECT_EQ(files::describeRead(read, c.most), c.said);
            EXPECT_LE(asked, c.mostRead + 1024u) << "(the read of /proc/self/io counts too)";
            const std::string kept =
                block ? std::string(buffer.getBytes(), buffer.getBytes() + buffer.getSize())
                      : std::string(bytes.begin(), bytes.end());
            if (c.end == files::ReadEnd::Whole) {
                EXPECT_EQ(kept.substr(0, c.begins.size()), c.begins);
            } else {
                EXPECT_EQ(kept, "") << "a part of a file not read whole was kept";
            }
        }
    }
}

}  // namespace
}  // namespace ge2d::test
