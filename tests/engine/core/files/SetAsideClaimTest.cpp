// What a set-aside may touch: only the file its owner read, while the name still holds it; of
// a stopped run's record, only the files the record shows are its own; and nothing at the
// record's name that is not the program's, which never stops the set-aside either.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "FilesTestSupport.h"
#include "core/files/AsideRecord.h"
#include "core/files/FileWrite.h"
#include "core/files/KeptCopies.h"
#include "core/files/OwnFiles.h"
#include "support/AtRecordName.h"
#include "support/SystemCallTrace.h"

namespace ge2d::test {
namespace {

constexpr const char* kHeld = "saves will not be kept";

// Puts a new file at `path` as another run's save does (a new file renamed over the name).
void saveAnew(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(files::writeFileAtomically(path, bytes, "TEST")) << path;
}

class SetAsideClaim : public FilesTest {
protected:
    // What each kind of keeping does with a file read as damaged; answers Changed, Kept or
    // NotKept in the set-aside's words, and what it said on standard error.
    enum class Keep { SetAside, KeptCopy, Mend };
    std::pair<files::Aside, std::string> keep(Keep kind, const files::KeptFile& file) {
        ::testing::internal::CaptureStderr();
        files::Aside result = files::Aside::NotKept;
        switch (kind) {
            case Keep::SetAside:
                result = files::setAsideDamaged(file, "TEST", "what was wrong", kHeld);
                break;
            case Keep::KeptCopy:
                result = files::keepCopy(file, "TEST", "is longer", kHeld);
                break;
            case Keep::Mend: {
                const files::Mend mend =
                    files::mendDamaged(file, "TEST", "what was wrong", "mended", 6, 0600, kHeld);
                result = mend == files::Mend::Changed ? files::Aside::Changed
                         : mend == files::Mend::Done  ? files::Aside::Kept
                                                      : files::Aside::NotKept;
                break;
            }
        }
        return {result, ::testing::internal::GetCapturedStderr()};
    }
};

// A set-aside, a kept copy and a mend claim only the file their owner read, and only while its
// name holds it: where another run kept it and saved anew before the claim (or between the
// record's placing and the claim, or the link of the claim itself), or the name holds nothing,
// nothing is claimed or told, no record stays, and the other run's file is left as it is. The
// same where the file system takes no link (the copy of another file is never made) and for
// what is renamed to its number (a folder).
TEST_F(SetAsideClaim, OnlyTheFileReadIsClaimed) {
    const struct {
        const char* when;
        const char* step;  // the step before which the other run saved anew; none: before it began
        bool noLinks;
    } moments[] = {
        {"before the set-aside", nullptr, false},
        {"before its record is placed", "rename .tmp-N .kolva.aside-save unless taken", false},
        {"before the claim's link", "link save save.bad", false},
        {"before the claim's link, refused", "link save save.bad", true},
    };
    int n = 0;
    for (const Keep kind : {Keep::SetAside, Keep::KeptCopy, Keep::Mend}) {
        for (const auto& m : moments) {
            SCOPED_TRACE(std::string(m.when) + (kind == Keep::SetAside   ? ", set aside"
                                                : kind == Keep::KeptCopy ? ", a kept copy"
                                                                         : ", mended"));
            const std::string folder = scratch + "case" + std::to_string(++n) + "/";
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            const std::string path = folder + "save";
            writeFile(path, "damaged");
            // A damaged record of the program's own there goes all the same.
            writeFile(files::asideRecordName(path), "");
            const files::KeptFile read = readNow(path);
            std::string step = m.step ? m.step : "";
            // The record's temporary comes after the mend's.
            if (!step.empty() && step.find(".tmp-N") != std::string::npos)
                step.replace(step.find(".tmp-N"), 6, kind == Keep::Mend ? ".tmp-2" : ".tmp-1");
            std::pair<files::Aside, std::string> kept;
            {
                SystemCallTrace trace(folder);
                if (m.noLinks) trace.refuseEvery("link", EPERM);
                if (step.empty())
                    saveAnew(path, "the other run's");
                else
                    trace.at(step, [&] { saveAnew(path, "the other run's"); });
                const size_t open = openDescriptors();
                kept = keep(kind, read);
                EXPECT_EQ(openDescriptors(), open) << "a descriptor left open";
                EXPECT_TRUE(trace.unmet().empty()) << "the other run never came";
            }
            EXPECT_EQ(kept.first, files::Aside::Changed);
            EXPECT_EQ(kept.second, "") << "told of a file it never read";
            EXPECT_EQ(readDisk(path), bytesOf("the other run's"));
            EXPECT_EQ(entryAt(path).st_nlink, 1u) << "the other run's file claimed";
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{"save"})
                << "a copy, record or temporary left";
        }
    }
    // Nothing at the name: it left since it was read.
    const std::string gone = scratch + "gone";
    writeFile(gone, "damaged");
    const files::KeptFile read = readNow(gone);
    ASSERT_EQ(std::remove(gone.c_str()), 0);
    for (const Keep kind : {Keep::SetAside, Keep::KeptCopy, Keep::Mend})
        EXPECT_EQ(keep(kind, read), std::make_pair(files::Aside::Changed, std::string()));
    EXPECT_FALSE(existsOnDisk(gone + ".bad"));
}

// What is renamed to its number (a folder, which can be neither linked nor copied) is claimed
// only while it is the one read: a folder another run put there just before the rename goes
// back to its name, whole.
TEST_F(SetAsideClaim, ARenamedClaimOfAnotherFolderGoesBack) {
    const std::string path = scratch + "q.db";
    writeFile(path + "/inside", "the damaged folder's");
    const files::KeptFile read = readNow(path);
    SystemCallTrace trace(scratch);
    trace.at("rename q.db q.db.bad unless taken", [&] {
        ASSERT_EQ(std::rename(path.c_str(), (scratch + "moved away").c_str()), 0);
        writeFile(path + "/inside", "another run's folder");
    });
    std::vector<std::string> told;
    EXPECT_EQ(
        files::setAside(read, "TEST", "is damaged",
                        [&told](const std::string&, const std::string& aside) { told.push_back(aside); }),
        files::Aside::Changed);
    EXPECT_TRUE(trace.unmet().empty());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(readDisk(path + "/inside"), bytesOf("another run's folder"));
    EXPECT_FALSE(existsOnDisk(path + ".bad"));
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
}

// A claim refused for a reason other than a taken number (what can be neither linked nor copied
// and stays at its name: a folder; a file longer than a copy takes where no link is taken) keeps
// nothing and says so once; it leaves no record, copy or temporary, and the next start says
// nothing of it.
TEST_F(SetAsideClaim, AClaimRefusedLeavesNoRecordForTheNextStart) {
    const struct {
        const char* what;
        Keep kind;
        bool folder;  // a folder at the name; else a file too long to copy
        const char* why;
    } cases[] = {
        {"a kept copy of a folder", Keep::KeptCopy, true, "Operation not permitted"},
        {"a mend of a folder", Keep::Mend, true, "Operation not permitted"},
        {"a kept copy too long to copy, no link taken", Keep::KeptCopy, false, "File too large"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch + "case" + std::to_string(++n) + "/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "save";
        if (c.folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        } else {
            writeFile(path, "a newer version's");
            ASSERT_EQ(::truncate(path.c_str(), off_t(files::kMostCopiedBytes) + 1), 0);
        }
        const struct stat before = entryAt(path);
        std::pair<files::Aside, std::string> kept;
        {
            SystemCallTrace trace(folder);
            if (!c.folder) trace.refuseEvery("link", EPERM);
            kept = keep(c.kind, readNow(path));
        }
        EXPECT_EQ(kept.first, files::Aside::NotKept);
        EXPECT_EQ(kept.second, std::string(program_invocation_short_name) + ": \"" + path + "\" " +
                                   (c.kind == Keep::Mend ? "is damaged (what was wrong)" : "is longer") +
                                   " and cannot be kept aside (" + c.why + "); it stays as it is: " + kHeld +
                                   "\n");
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"save"}) << "a record, copy or temporary left";
        EXPECT_EQ(entryAt(path).st_ino, before.st_ino) << "the file at the name moved";
        log->clear();
        ::testing::internal::CaptureStderr();
        newRun().claim(path, "TEST", kHeld);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the next start";
        EXPECT_EQ(LogCapture::lines(), std::vector<std::string>{}) << "the next start";
    }
}

// The player's name goes with the file only where it is a link that leads to the file: not
// where it leads to another file, nor where it is the file itself.
TEST_F(SetAsideClaim, ThePlayersLinkGoesOnlyWhereItLeadsToTheFile) {
    const std::string file = scratch + "sync/kolva.data", other = scratch + "sync/other.data";
    writeFile(file, "damaged");
    writeFile(other, "another file");
    const struct {
        const char* what;
        std::string leadsTo;  // what the player's name is a link to; "" for the file itself
        bool goes;
    } cases[] = {{"a link to the file", file, true}, {"a link to another file", other, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file, "damaged");
        std::remove((file + ".bad").c_str());
        const std::string name = scratch + "kolva.data";
        std::remove(name.c_str());
        ASSERT_EQ(::symlink(c.leadsTo.c_str(), name.c_str()), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(files::setAsideDamaged(readNow(file, name), "TEST", "what was wrong", kHeld),
                  files::Aside::Kept);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readDisk(file + ".bad"), bytesOf("damaged"));
        EXPECT_FALSE(existsOnDisk(file));
        struct stat st {};
        EXPECT_EQ(::lstat(name.c_str(), &st) != 0, c.goes) << "the player's name";
        EXPECT_EQ(readDisk(other), bytesOf("another file"));
        EXPECT_FALSE(existsOnDisk(files::asideRecordName(name)));
    }
}

// ---- A stopped run's record -------------------------------------------------------------

class StoppedRecord : public FilesTest {
protected:
    // A record as a stopped run leaves it for the file known as `name`: number 1, told, of the
    // file `claimed` (its size and time as they are now), `at` where the file is.
    void leaveRecord(const std::string& name, const files::FileId& claimed, const std::string& at,
                     bool stays = false, bool told = true, const std::string& by = "") {
        files::AsideRecord record;
        record.number = 1;
        record.by = by;
        record.file = claimed;
        const std::string file = (at.empty() ? name : at) + by;
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0) {
            record.size = uint64_t(st.st_size);
            record.seconds = st.st_mtim.tv_sec;
            record.nanoseconds = st.st_mtim.tv_nsec;
        }
        record.at = at;
        record.stays = stays;
        record.told = told;
        record.state = "is damaged (what was wrong)";
        files::HeldAside held;
        ASSERT_TRUE(held.place(name, record)) << std::strerror(errno);
    }
    // A start of the file known as `name`, as a run's own files make it; what it said.
    std::string start(const std::string& name) {
        ::testing::internal::CaptureStderr();
        newRun().claim(name, "TEST", kHeld);
        return ::testing::internal::GetCapturedStderr();
    }
};

// A record that names another file than the one under its number, beside a sound file of the
// player's (behind the player's link into a synced folder, or at the name itself; or a
// database in use with its live log): the start moves, removes and tells of nothing, leaves the
// player's link, and removes the record, said in the log. So does one whose copy is no copy of
// the file it names (another size), and one whose claim was never made.
TEST_F(StoppedRecord, ARecordActsOnlyOnTheFilesItRecorded) {
    const std::string data = scratch + "data/", sync = scratch + "sync/";
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(sync.c_str(), 0755), 0);
    const struct {
        const char* what;
        bool linked;           // the player's name a link into sync/
        const char* copy;      // what stands under the number, if anything
        bool sameSizeAndTime;  // the copy keeps the size and time the record says (else another's)
    } cases[] = {
        {"another file under the number, behind the player's link", true, "a stranger's", false},
        {"another file under the number", false, "a stranger's", false},
        {"nothing under the number: the claim was never made", true, nullptr, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = data + "kolva" + std::to_string(++n) + ".data";
        const std::string at = c.linked ? sync + "kolva" + std::to_string(n) + ".data" : name;
        writeFile(at, "a sound profile");
        if (c.linked) {
            ASSERT_EQ(::symlink(at.c_str(), name.c_str()), 0);
        }
        if (c.copy) writeFile(at + ".bad", c.copy);
        const files::FileId sound = files::fileIdAt(at);
        // The record of a set-aside of another file, cut short elsewhere and carried here.
        leaveRecord(name, {sound.device, sound.inode + 1000003}, c.linked ? at : "");
        log->clear();
        EXPECT_EQ(start(name), "");
        EXPECT_EQ(readDisk(name), bytesOf("a sound profile")) << "the player's file or link moved";
        EXPECT_EQ(files::fileIdAt(at), sound);
        if (c.linked) {
            EXPECT_TRUE(S_ISLNK(entryAt(name).st_mode)) << "the player's link removed";
        }
        if (c.copy) {
            EXPECT_EQ(readDisk(at + ".bad"), bytesOf(c.copy));
        }
        EXPECT_FALSE(existsOnDisk(files::asideRecordName(name))) << "the record stays";
        EXPECT_TRUE(
            LogCapture::has("records has no copy of its own under its number; the record is removed"));
        EXPECT_EQ(start(name), "") << "the next start";
    }

    // A database in use, its live log beside it, and such a record and a copy under the number:
    // the log stays with its database.
    const std::string db = scratch + "q.db";
    writeFile(db, "a database in use");
    writeFile(db + "-wal", "its live log");
    writeFile(db + ".bad", "an older copy of another's");
    const files::FileId live = files::fileIdAt(db);
    leaveRecord(db, {live.device, live.inode + 1000003}, "");
    std::vector<std::string> told;
    files::finishSetAside(db, {"-wal", "-shm"}, "TEST",
                          [&told](const std::string&, const std::string& aside) { told.push_back(aside); });
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(readDisk(db + "-wal"), bytesOf("its live log"));
    EXPECT_FALSE(existsOnDisk(db + ".bad-wal"));
    EXPECT_EQ(files::fileIdAt(db), live);
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(db)));
}

// The claim is shown by its copy: the claimed file itself under the number (its link, or
// renamed there), or a file of the size and time the record says, which a copy keeps. A file
// under the number of another size or time is another's. A claim shown, whose file has left
// its name for another's, is told once (untold) of its copy and ends there: the other file, its
// companions and the player's link to it are not the record's.
TEST_F(StoppedRecord, AClaimIsShownByItsCopyAndEndsWhereAnotherFileTookTheName) {
    const struct {
        const char* what;
        bool link;     // the copy a link of the claimed file (else a copy of its bytes and time)
        int sizeOff;   // the copy's size past the record's
        long timeOff;  // its time past the record's, in nanoseconds
        bool shown;
    } cases[] = {
        {"its link", true, 0, 0, true},
        {"a copy of its size and time", false, 0, 0, true},
        {"a file of another size", false, 1, 0, false},
        {"a file of another time", false, 0, 1, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch + "q" + std::to_string(++n) + ".db";
        writeFile(path, "damaged");
        struct stat st = entryAt(path);
        if (c.link) {
            ASSERT_EQ(::link(path.c_str(), (path + ".bad").c_str()), 0);
        } else {
            writeFile(path + ".bad", std::string("damaged") + std::string(size_t(c.sizeOff), '!'));
            timespec times[2] = {st.st_atim, st.st_mtim};
            times[1].tv_nsec = (times[1].tv_nsec + c.timeOff) % 1000000000;
            ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".bad").c_str(), times, 0), 0);
        }
        leaveRecord(path, files::fileIdOf(st), "", false, /*told=*/false);
        // The claimed file left its name; another run's database took it, with its log.
        ASSERT_EQ(std::rename(path.c_str(), (scratch + "elsewhere" + std::to_string(n)).c_str()), 0);
        writeFile(path, "another run's database");
        writeFile(path + "-wal", "its log");
        std::vector<std::string> told;
        files::finishSetAside(path, {"-wal"}, "TEST", [&told](const std::string&, const std::string& aside) {
            told.push_back(aside);
        });
        EXPECT_EQ(told, c.shown ? std::vector<std::string>{path + ".bad"} : std::vector<std::string>{});
        EXPECT_EQ(readDisk(path), bytesOf("another run's database"));
        EXPECT_EQ(readDisk(path + "-wal"), bytesOf("its log")) << "another's log moved";
        EXPECT_FALSE(existsOnDisk(path + ".bad-wal"));
        EXPECT_TRUE(existsOnDisk(path + ".bad"));
        EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
    }
}

// A kept copy whose file has left its name is told once at the next start, if it was not; a
// claim whose file has left is never used again for another file read there: that one is kept
// under a number of its own.
TEST_F(StoppedRecord, AClaimWhoseFileLeftIsToldOnceAndNeverUsedForAnother) {
    const std::string path = scratch + "kolva.data";
    writeFile(path, "a newer version's profile");
    const files::FileId first = files::fileIdAt(path);
    ASSERT_EQ(::link(path.c_str(), (path + ".bad").c_str()), 0);
    leaveRecord(path, first, "", /*stays=*/true, /*told=*/false);
    // Replaced since by a save, damaged in its turn.
    saveAnew(path, "a damaged profile");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(files::setAsideDamaged(readNow(path), "TEST", "what was wrong", kHeld), files::Aside::Kept);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("\"" + path + "\" is damaged (what was wrong); kept as \"" + path + ".bad\""),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("\"" + path + "\" is damaged (what was wrong); kept as \"" + path + ".bad.2\""),
              std::string::npos)
        << said;
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("a newer version's profile"));
    EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("a damaged profile"));
    EXPECT_FALSE(existsOnDisk(path));
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));

    // An owner that read the claimed file, which another's took the place of since: the claim
    // is not used for that one, and nothing of it is claimed.
    const std::string other = scratch + "prefs";
    writeFile(other, "a damaged preference file");
    const files::KeptFile read = readNow(other);
    ASSERT_EQ(::link(other.c_str(), (other + ".bad").c_str()), 0);
    leaveRecord(other, read.read, "", /*stays=*/true, /*told=*/true);
    saveAnew(other, "another run's preferences");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(files::setAsideDamaged(read, "TEST", "what was wrong", kHeld), files::Aside::Changed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readDisk(other), bytesOf("another run's preferences"));
    EXPECT_EQ(entryAt(other).st_nlink, 1u);
    EXPECT_FALSE(existsOnDisk(other + ".bad.2"));
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(other)));
}

// A kept copy whose claimed file is gone from its name, nothing there now (behind the player's
// link, which now leads nowhere, a companion still beside where the file was): the start tells
// of the copy once and removes the record; the link and the companion are not the copy's, and
// stay as they are.
TEST_F(StoppedRecord, AKeptCopyWhoseFileIsGoneIsToldOnceAndNothingElseMoves) {
    const std::string data = scratch + "data/", sync = scratch + "sync/";
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(sync.c_str(), 0755), 0);
    const std::string name = data + "q.db", target = sync + "q.db";
    writeFile(target, "a newer version's database");
    ASSERT_EQ(::link(target.c_str(), (target + ".bad").c_str()), 0);
    leaveRecord(name, files::fileIdAt(target), target, /*stays=*/true, /*told=*/false);
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    writeFile(target + "-wal", "a log of its own");
    ASSERT_EQ(::unlink(target.c_str()), 0);
    std::vector<std::string> told;
    const files::TellKept tell = [&told](const std::string& state, const std::string& aside) {
        told.push_back(state + " " + aside);
    };
    files::finishSetAside(name, {"-wal"}, "TEST", tell);
    EXPECT_EQ(told, std::vector<std::string>{"is damaged (what was wrong) " + target + ".bad"});
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(name))) << "the record stays";
    EXPECT_EQ(readDisk(target + "-wal"), bytesOf("a log of its own")) << "the companion moved";
    EXPECT_FALSE(existsOnDisk(target + ".bad-wal"));
    std::error_code noLink;
    EXPECT_EQ(std::filesystem::read_symlink(name, noLink).string(), target) << "the player's link removed";
    EXPECT_FALSE(existsOnDisk(target)) << "something put at the file's name";
    EXPECT_EQ(readDisk(target + ".bad"), bytesOf("a newer version's database"));
    files::finishSetAside(name, {"-wal"}, "TEST", tell);
    EXPECT_EQ(told.size(), 1u) << "told again";
}

// A stopped set-aside that a keep meets, of another file than the one read (the player's link
// led to another target when it was cut short), is ended first, told once, and the file read is
// then kept under a number of its own, the player's link to it with it. So is a stopped kept copy
// of a file in use there, not yet told: its copy is told once and its record goes (the file
// stays in use where it is), for the new claim takes the record's place.
TEST_F(StoppedRecord, AStoppedSetAsideOfAnotherFileIsEndedBeforeTheFileReadIsKept) {
    for (const bool stays : {false, true}) {
        SCOPED_TRACE(stays ? "a kept copy of a file in use" : "a set-aside");
        const std::string top = scratch + (stays ? "copy/" : "aside/");
        const std::string data = top + "data/", sync = top + "sync/", moved = top + "moved/";
        for (const std::string& folder : {top, data, sync, moved}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        }
        const std::string name = data + "kolva.data", before = sync + "kolva.data",
                          now = moved + "kolva.data";
        // Cut short after its claim: the old target linked under its number, still at its name.
        writeFile(before, "the old target, damaged");
        ASSERT_EQ(::link(before.c_str(), (before + ".bad").c_str()), 0);
        leaveRecord(name, files::fileIdAt(before), before, stays, /*told=*/false);
        writeFile(now, "the new target, damaged");
        ASSERT_EQ(::symlink(now.c_str(), name.c_str()), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(files::setAsideDamaged(readNow(now, name), "TEST", "what was wrong", kHeld),
                  files::Aside::Kept);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string(program_invocation_short_name) + ": \"" + before +
                      "\" is damaged (what was wrong); kept as \"" + before + ".bad\"\n" +
                      program_invocation_short_name + ": \"" + now +
                      "\" is damaged (what was wrong); kept as \"" + now + ".bad\"\n");
        EXPECT_EQ(readDisk(before + ".bad"), bytesOf("the old target, damaged"));
        EXPECT_EQ(readDisk(now + ".bad"), bytesOf("the new target, damaged"));
        EXPECT_EQ(existsOnDisk(before), stays) << "a file in use moved, or a set-aside left unfinished";
        EXPECT_FALSE(existsOnDisk(now));
        struct stat st {};
        EXPECT_NE(::lstat(name.c_str(), &st), 0) << "the player's link to the file kept stays";
        EXPECT_FALSE(existsOnDisk(files::asideRecordName(name)));
        // Nothing is left to tell.
        EXPECT_EQ(start(name), "");
    }
}

// A keep whose owner read another file than the one at the name now (the name took back the
// file a stopped kept copy claimed) is no keep of that place's file: it changes and tells
// nothing, the stopped kept copy stays for the owner's read again, whose keep uses its claim and
// tells it once.
TEST_F(StoppedRecord, AKeepOfAStaleReadLeavesTheStoppedKeptCopyOfItsPlaceForTheNextRead) {
    const std::string path = scratch + "kolva.data";
    writeFile(path, "in use, damaged");
    ASSERT_EQ(::link(path.c_str(), (path + ".bad").c_str()), 0);
    leaveRecord(path, files::fileIdAt(path), "", /*stays=*/true, /*told=*/false);
    writeFile(scratch + "read", "the file the owner read");
    files::KeptFile stale = readNow(path);
    stale.read = files::fileIdAt(scratch + "read");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(files::keepCopy(stale, "TEST", "is damaged (what was wrong)", kHeld), files::Aside::Changed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(existsOnDisk(files::asideRecordName(path))) << "the stopped kept copy was ended";

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(files::keepCopy(readNow(path), "TEST", "is damaged (what was wrong)", kHeld),
              files::Aside::Kept);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": \"" + path +
                  "\" is damaged (what was wrong); kept as \"" + path + ".bad\"\n");
    EXPECT_FALSE(existsOnDisk(path + ".bad.2")) << "a second copy kept";
}

// ---- What stands at a record's name -------------------------------------------------------

// What the program did not write at a record's name is left as it is and never stops a
// set-aside: the file is kept once, told once, a save may follow, and the next start says
// nothing; a file of the program's own there that it cannot read (empty, cut short, a later
// version's) is its own damaged record, removed and said in the log. Another run of the program
// is named only when one holds a record there.
TEST_F(StoppedRecord, NothingAtTheRecordsNameStopsASetAside) {
    const struct {
        const char* what;
        AtRecord kind;
        bool ours;  // the program's own damaged record: removed
        const char* logged;
    } cases[] = {
        {"an empty record", AtRecord::Empty, true, "is a record of the program's that cannot be read"},
        {"a record cut short", AtRecord::CutShort, true, "is a record of the program's that cannot be read"},
        {"a later version's record", AtRecord::LaterVersion, true,
         "is a record of the program's that cannot be read"},
        {"a folder", AtRecord::Folder, false, "(it is a folder)"},
        {"a symbolic link", AtRecord::Link, false, "(it is a symbolic link)"},
        {"a named pipe", AtRecord::Pipe, false, "(it is a named pipe)"},
        {"a socket", AtRecord::Socket, false, "(it is a socket)"},
        {"a record with a second name", AtRecord::TwoNames, false, "(it has another name too)"},
        {"the record of another set of files", AtRecord::OtherSet, false,
         "(it is the record of another set of files)"},
        {"a file a process that is not the program holds locked", AtRecord::Locked, false,
         "(a process that is not the program holds it locked)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch + "case" + std::to_string(++n) + "/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "kolva.data";
        const std::string record = files::asideRecordName(path);
        writeFile(path, "damaged");
        const AtRecordName made(c.kind, record);
        ASSERT_TRUE(made.ok());
        log->clear();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(files::setAsideDamaged(readNow(path), "TEST", "what was wrong", kHeld), files::Aside::Kept);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string(program_invocation_short_name) + ": \"" + path +
                      "\" is damaged (what was wrong); kept as \"" + path + ".bad\"\n");
        EXPECT_TRUE(LogCapture::has(c.logged)) << "the log does not say what stands at the record's name";
        EXPECT_EQ(readDisk(path + ".bad"), bytesOf("damaged"));
        EXPECT_FALSE(existsOnDisk(path));
        // A save may follow.
        EXPECT_TRUE(files::writeFileAtomically(path, std::string("saved"), "TEST"));
        if (c.ours) {
            EXPECT_FALSE(existsOnDisk(record)) << "its own damaged record stays";
        } else {
            EXPECT_TRUE(made.untouched(record)) << "the stranger was touched";
        }
        ::testing::internal::CaptureStderr();
        newRun().claim(path, "TEST", kHeld);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the next start";
        EXPECT_EQ(readDisk(path), bytesOf("saved"));
        EXPECT_FALSE(existsOnDisk(path + ".bad.2"));
    }
}

// Another run of the program is named only where one holds a record of the program's there,
// whatever its version (a run of an earlier or a later build holds its own record whole, though
// this one cannot read it): a set-aside then keeps nothing, moves nothing, and says so.
TEST_F(StoppedRecord, AnotherRunIsNamedOnlyWhereOneHoldsTheRecord) {
    const struct {
        const char* what;
        const char* text;  // the record another run holds; none: one of this version, placed
    } held[] = {
        {"a record of this version", nullptr},
        {"an earlier version's record", "kolva set-aside 1\nnumber 1\n"},
        {"a later version's record", "kolva set-aside 3\nnumber 1\nsomething new\n"},
    };
    int n = 0;
    for (const auto& h : held) {
        SCOPED_TRACE(h.what);
        const std::string folder = scratch + "case" + std::to_string(++n) + "/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "kolva.data";
        const std::string recordName = files::asideRecordName(path);
        writeFile(path, "damaged");
        files::HeldAside live;
        int other = -1;  // the other run's open record, locked
        if (h.text) {
            writeFile(recordName, h.text);
            other = ::open(recordName.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(other, 0) << std::strerror(errno);
            ASSERT_EQ(::flock(other, LOCK_EX), 0) << std::strerror(errno);
        } else {
            files::AsideRecord record;
            record.number = 1;
            record.file = files::fileIdAt(path);
            record.state = "is damaged";
            ASSERT_TRUE(live.place(path, record)) << std::strerror(errno);
        }
        const Bytes recorded = readDisk(recordName);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(files::setAsideDamaged(readNow(path), "TEST", "what was wrong", kHeld),
                  files::Aside::NotKept);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                      "cannot be kept aside (another run of the program is keeping it aside)"),
                  std::string::npos);
        EXPECT_EQ(readDisk(path), bytesOf("damaged"));
        EXPECT_EQ(entryAt(path).st_nlink, 1u) << "the file claimed";
        EXPECT_EQ(readDisk(recordName), recorded) << "the other run's record touched";
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{".kolva.aside-kolva.data", "kolva.data"}))
            << "a copy or a record of this run's left";
        if (other >= 0) ::close(other);
    }
}

// Where the file system gives no locks, a run removes only its own record: one another run put
// at the name since stays. And a record that keeps changing under every look is a live run's,
// never "no record".
TEST_F(StoppedRecord, ARunRemovesOnlyItsOwnRecordAndLostRacesAreNoAbsence) {
    const std::string path = scratch + "kolva.data";
    files::AsideRecord mine;
    mine.number = 1;
    mine.state = "mine";
    files::AsideRecord theirs = mine;
    theirs.state = "theirs";
    using Found = files::HeldAside::Found;
    std::string why;
    {
        SystemCallTrace trace(scratch);
        trace.refuseEvery("lock", ENOLCK);
        files::HeldAside first, second;
        ASSERT_TRUE(first.place(path, mine));
        // With no locks, the second takes the first's record for a stopped one, ends it, and
        // places its own.
        ASSERT_EQ(second.take(path, {}, &why), Found::Stopped);
        second.remove();
        ASSERT_TRUE(second.place(path, theirs));
        first.remove();
        files::HeldAside look;
        ASSERT_EQ(look.take(path, {}, &why), Found::Stopped) << "the first run removed the second's record";
        EXPECT_EQ(look.record().state, "theirs");
        look.remove();
    }
    // Replaced under each of the eight looks a take makes.
    files::HeldAside placer;
    ASSERT_TRUE(placer.place(path, mine));
    placer.release();
    SystemCallTrace trace(scratch);
    for (int look = 0; look < 8; ++look)
        trace.at("lock .kolva.aside-kolva.data", [&] {
            const std::string text = files::encodeAsideRecord(theirs);
            writeFile(scratch + "next", text);
            ASSERT_EQ(std::rename((scratch + "next").c_str(), files::asideRecordName(path).c_str()), 0);
        });
    files::HeldAside taker;
    EXPECT_EQ(taker.take(path, {}, &why), Found::Live);
    EXPECT_EQ(why, "it keeps changing");
}

}  // namespace
}  // namespace ge2d::test
