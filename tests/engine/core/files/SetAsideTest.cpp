// A set-aside belongs to its run: a start ends one a kill cut short from what the stopped run
// recorded (its number, its claim), told once, whatever else lies under other numbers, and
// leaves alone one that a live run holds; a name is freed only while it holds the file that was
// claimed. The record's text, and a reader that takes nothing else for one.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "FilesTestSupport.h"
#include "core/files/AsideRecord.h"
#include "core/files/FileWrite.h"
#include "core/files/KeptCopies.h"
#include "support/SystemCallTrace.h"

namespace ge2d::test {
namespace {

const std::vector<std::string> kCompanions = {"-wal", "-journal"};

// What a file of the set holds, by suffix: each its own bytes.
std::string bytesOfPart(const std::string& suffix) {
    return suffix.empty() ? "no database, only words" : "the journal " + suffix;
}

// The told lines a run wrote ("told <aside>"), in order.
std::vector<std::string> toldIn(const std::string& said) {
    return SystemCallTrace::linesMarked(said, "told ");
}

class SetAsideKilled : public FilesTest {
protected:
    // Where the set lies, and what a run does to it.
    struct Setting {
        const char* what;
        std::vector<std::string> companions;
        bool noLinks = false;        // the killed run takes no link
        bool noLinksAfter = false;   // nor does the start after it
        std::string refusedLink;     // the one link the killed run is refused (EPERM)
        bool tooLongToCopy = false;  // the file, sparse past what a copy takes: renamed
        bool strangers = false;      // other files under later numbers
    };

    std::string folder, path;
    int sets = 0;  // made so far: each in a folder of its own

    void makeSet(const Setting& s) {
        folder = scratch + "set" + std::to_string(++sets) + "/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        path = folder + "q.db";
        writeFile(path, bytesOfPart(""));
        if (s.tooLongToCopy) {
            ASSERT_EQ(::truncate(path.c_str(), off_t(files::kMostCopiedBytes) + 1), 0);
        }
        for (const std::string& c : s.companions) writeFile(path + c, bytesOfPart(c));
        if (!s.strangers) return;
        // Other files under the numbers after the first: a file, a folder, a link to nothing, a
        // journal alone. None is of this set, and each stays.
        writeFile(path + ".bad.2", "a file of another's");
        ASSERT_EQ(::mkdir((path + ".bad.3").c_str(), 0755), 0);
        ASSERT_EQ(::symlink("nowhere", (path + ".bad.4").c_str()), 0);
        writeFile(path + ".bad.5-wal", "a journal alone");
    }

    void expectStrangersStay() {
        EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("a file of another's"));
        EXPECT_TRUE(S_ISDIR(entryAt(path + ".bad.3").st_mode));
        EXPECT_TRUE(S_ISLNK(entryAt(path + ".bad.4").st_mode));
        EXPECT_EQ(readDisk(path + ".bad.5-wal"), bytesOf("a journal alone"));
    }

    // Whether a part of the set is at `name` as it was made.
    bool partAt(const std::string& name, const std::string& suffix, const Setting& s) const {
        if (suffix.empty() && s.tooLongToCopy)
            return S_ISREG(entryAt(name).st_mode) &&
                   uint64_t(entryAt(name).st_size) == files::kMostCopiedBytes + 1;
        return readDisk(name) == bytesOf(bytesOfPart(suffix));
    }

    // The set-aside in a child process, traced on the set's folder, killed just before its nth
    // step (never when 0); answers whether it was killed, what it told, and its steps.
    struct Run {
        bool killed = false;
        std::vector<std::string> told;
        std::vector<std::string> steps;  // of a run not killed
    };
    Run setAsideKilledAt(size_t n, const Setting& s) {
        const auto [status, said] = runInChild([&] {
            SystemCallTrace trace(folder);
            if (s.noLinks) trace.refuseEvery("link", EPERM);
            if (!s.refusedLink.empty()) trace.failAt(s.refusedLink, EPERM);
            if (n > 0) trace.beforeStep(n, [] { ::raise(SIGKILL); });
            const files::Aside result = files::setAside(readNow(path, "", s.companions), "TEST", "is damaged",
                                                        [](const std::string&, const std::string& aside) {
                                                            std::fprintf(stderr, "told %s\n", aside.c_str());
                                                        });
            trace.saySteps();
            return result == files::Aside::Kept ? 0 : 1;
        });
        Run run;
        run.killed = status == -1;
        run.told = toldIn(said);
        run.steps = SystemCallTrace::stepsSaid(said);
        EXPECT_TRUE(run.killed || status == 0) << said;
        return run;
    }

    // A start over what the stopped run left: the clean-up of dead temporaries, then the end of
    // its set-aside. Answers what it told.
    std::vector<std::string> start(const Setting& s) {
        std::vector<std::string> told;
        SystemCallTrace trace(folder);
        if (s.noLinksAfter) trace.refuseEvery("link", EPERM);
        files::removeDeadTemporaries(folder, "TEST", files::FolderOf::program);
        files::finishSetAside(path, s.companions, "TEST",
                              [&told](const std::string& state, const std::string& aside) {
                                  EXPECT_EQ(state, "is damaged");
                                  told.push_back(aside);
                              });
        return told;
    }

    // Kills the set-aside before each of its steps in turn, one fresh set a kill, and starts
    // again over what it left: the set ends whole under the first number (or, killed before its
    // claim, stays whole at its names for a set-aside anew), told once by one run or the other
    // (twice only when killed between the telling and the one rename that marks its record
    // told); no record, no temporary left; nothing under another number touched.
    void killAtEachStep(const Setting& s) {
        makeSet(s);
        const Run whole = setAsideKilledAt(0, s);
        ASSERT_FALSE(whole.killed);
        ASSERT_EQ(whole.told, std::vector<std::string>{path + ".bad"});
        ASSERT_GT(whole.steps.size(), 3u);
        size_t claimedBy = 0;  // the first kill after which the set is claimed
        for (size_t step = 1; step <= whole.steps.size(); ++step) {
            SCOPED_TRACE("killed before step " + std::to_string(step));
            makeSet(s);
            const Run killed = setAsideKilledAt(step, s);
            ASSERT_TRUE(killed.killed);
            const std::vector<std::string> toldAtStart = start(s);
            std::vector<std::string> told = killed.told;
            told.insert(told.end(), toldAtStart.begin(), toldAtStart.end());
            const std::vector<std::string> order = [&] {
                std::vector<std::string> o = {""};
                o.insert(o.end(), s.companions.begin(), s.companions.end());
                return o;
            }();
            const bool kept = !told.empty();
            EXPECT_TRUE(kept || claimedBy == 0) << "claimed when killed before an earlier step, not now";
            if (kept && claimedBy == 0) claimedBy = step;
            for (const std::string& suffix : order) {
                const std::string at = kept ? path + ".bad" + suffix : path + suffix;
                EXPECT_TRUE(partAt(at, suffix, s)) << "q.db" << suffix << " is not whole at " << at;
                EXPECT_EQ(entryAt(kept ? path + suffix : path + ".bad" + suffix).st_nlink, 0u)
                    << "q.db" << suffix << " is also at another name";
            }
            const bool beforeToldMark =
                SystemCallTrace::replacesWhole(whole.steps[step - 1], ".kolva.aside-q.db");
            std::vector<std::string> once = {path + ".bad"};
            if (!kept) once.clear();
            if (beforeToldMark && told.size() == 2) once.push_back(path + ".bad");
            EXPECT_EQ(told, once) << "not told once";
            EXPECT_FALSE(existsOnDisk(files::asideRecordName(path))) << "a record left";
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_FALSE(files::isTemporaryName(entry.path().filename().c_str())) << entry.path();
            if (s.strangers) expectStrangersStay();
        }
        EXPECT_NE(claimedBy, 0u) << "no kill came after the claim";
    }
};

TEST_F(SetAsideKilled, AtEachStepEndsUnderItsOwnNumberToldOnce) {
    // What, companions, links refused in the killed run and in the start after it, the one link
    // refused, too long to copy, other files under later numbers.
    const Setting settings[] = {
        {"a database and its journals, links taken", kCompanions, false, false, "", false, false},
        {"where no link is taken", kCompanions, true, true, "", false, false},
        {"a copy made where no link was taken, the start after it taking links", kCompanions, true, false, "",
         false, false},
        {"the database's own link refused (a file of another user's), links taken after", kCompanions, false,
         false, "link q.db q.db.bad", false, false},
        {"a database no copy takes, renamed where no link is taken", kCompanions, true, true, "", true,
         false},
        {"other files under the later numbers", kCompanions, false, false, "", false, true},
        {"renamed, other files under the later numbers", kCompanions, true, true, "", true, true},
        {"a file without companions, copied, the start after it taking links",
         {},
         true,
         false,
         "",
         false,
         false},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.what);
        killAtEachStep(s);
    }
}

// How many times `text` holds `what`.
size_t timesIn(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A damaged file of the player's behind the player's link into a synced folder (the file where
// the link leads, its record beside the player's name), set aside as its owner does and killed
// before each step in turn, then started twice as a run's own files start (the folders
// cleared, the stopped set-aside ended from the record beside the player's name, where the file
// is asked again): the file ends whole under its number in the synced folder, told once by one
// run or another (twice only when killed between the telling and the one rename that marks its
// record told), the player's link gone with it, nothing else left in either folder; or, killed
// before its claim, the file whole behind its link. The second start says nothing.
TEST_F(SetAsideKilled, BehindThePlayersLinkEveryStepIsFinishedByTheNextStart) {
    const struct {
        const char* what;
        bool noLinks;
        bool tooLongToCopy;  // renamed: links refused and longer than a copy takes
    } settings[] = {
        {"links taken", false, false},
        {"links refused: copied", true, false},
        {"links refused, too long to copy: renamed", true, true},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.what);
        std::string base, data, sync, name, target;
        const auto makeSet = [&] {
            base = scratch + "linked" + std::to_string(++sets) + "/";
            data = base + "data/";
            sync = base + "sync/";
            name = data + "kolva.data";
            target = sync + "kolva.data";
            ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir(sync.c_str(), 0755), 0);
            writeFile(target, "a damaged profile");
            if (s.tooLongToCopy) {
                ASSERT_EQ(::truncate(target.c_str(), off_t(files::kMostCopiedBytes) + 1), 0);
            }
            ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
        };
        const auto damagedAt = [&](const std::string& at) {
            return S_ISREG(entryAt(at).st_mode) && entryAt(at).st_nlink == 1 &&
                   (s.tooLongToCopy ? uint64_t(entryAt(at).st_size) == files::kMostCopiedBytes + 1
                                    : readDisk(at) == bytesOf("a damaged profile"));
        };
        // The set-aside as the profile's owner makes it, killed before step n (never when 0).
        const auto setAsideKilledAt = [&](size_t n) {
            return runInChild([&] {
                SystemCallTrace trace(base);
                if (s.noLinks) trace.refuseEvery("link", EPERM);
                if (n > 0) trace.beforeStep(n, [] { ::raise(SIGKILL); });
                files::setAsideDamaged({target, files::fileIdAt(target), name}, "TEST", "empty",
                                       "saves will not be kept");
                trace.saySteps();
                return 0;
            });
        };
        const auto start = [&] {
            SystemCallTrace trace(base);
            if (s.noLinks) trace.refuseEvery("link", EPERM);
            ::testing::internal::CaptureStderr();
            newRun().claim(name, "TEST", "saves will not be kept");
            return ::testing::internal::GetCapturedStderr();
        };
        // The line that tells of the copy, in the set's folder.
        const auto told = [&] { return "kept as \"" + target + ".bad\""; };
        makeSet();
        const auto [status, said] = setAsideKilledAt(0);
        ASSERT_EQ(status, 0) << said;
        ASSERT_EQ(timesIn(said, told()), 1u) << said;
        const std::vector<std::string> steps = SystemCallTrace::stepsSaid(said);
        ASSERT_GT(steps.size(), 4u);
        bool claimedOnce = false;
        for (size_t step = 1; step <= steps.size(); ++step) {
            SCOPED_TRACE("killed before " + steps[step - 1]);
            makeSet();
            const auto [killedStatus, killedSaid] = setAsideKilledAt(step);
            ASSERT_EQ(killedStatus, -1) << "not killed";
            const std::string first = start();
            EXPECT_EQ(start(), "") << "the second start said something";
            const size_t times = timesIn(killedSaid + first, told());
            const bool kept = times > 0;
            claimedOnce = claimedOnce || kept;
            const bool beforeToldMark =
                SystemCallTrace::replacesWhole(steps[step - 1], "data/.kolva.aside-kolva.data");
            EXPECT_TRUE(times <= 1 || (times == 2 && beforeToldMark)) << "told " << times << " times";
            if (kept) {
                EXPECT_EQ(namesIn(sync), std::vector<std::string>{"kolva.data.bad"});
                EXPECT_TRUE(damagedAt(target + ".bad")) << "the damaged file not whole under its number";
                EXPECT_EQ(namesIn(data), std::vector<std::string>{}) << "the link or the record left";
            } else {
                EXPECT_EQ(namesIn(sync), std::vector<std::string>{"kolva.data"});
                EXPECT_TRUE(damagedAt(target)) << "the damaged file not whole at its name";
                EXPECT_EQ(namesIn(data), std::vector<std::string>{"kolva.data"});
                EXPECT_TRUE(S_ISLNK(entryAt(name).st_mode)) << "the player's link";
            }
        }
        EXPECT_TRUE(claimedOnce) << "no kill came after the claim";
    }
}

// A name is freed only while it holds the file that was claimed: a run killed once it had told,
// before the name was freed, then another file put at the name (a fresh database of another
// run). The start ends the set-aside without a word and leaves that file.
TEST_F(SetAsideKilled, ANameIsFreedOnlyWhileItHoldsTheFileClaimed) {
    const Setting s{"links taken", kCompanions, false, false, "", false, false};
    makeSet(s);
    const Run killed = [&] {
        const auto [status, said] = runInChild([&] {
            SystemCallTrace trace(folder);
            trace.at("unlink q.db", [] { ::raise(SIGKILL); });
            files::setAside(readNow(path, "", s.companions), "TEST", "is damaged",
                            [](const std::string&, const std::string& aside) {
                                std::fprintf(stderr, "told %s\n", aside.c_str());
                            });
            return 0;
        });
        return Run{status == -1, toldIn(said), {}};
    }();
    ASSERT_TRUE(killed.killed);
    ASSERT_EQ(killed.told, std::vector<std::string>{path + ".bad"});
    ASSERT_EQ(std::rename(path.c_str(), (folder + "elsewhere").c_str()), 0);
    writeFile(path, "another run's fresh database");
    EXPECT_TRUE(start(s).empty()) << "told twice";
    EXPECT_EQ(readDisk(path), bytesOf("another run's fresh database"));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf(bytesOfPart("")));
    for (const std::string& c : s.companions) EXPECT_TRUE(partAt(path + ".bad" + c, c, s)) << c;
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
}

// A set-aside a live run holds (here stopped at its last step, the name's removal) is that run's:
// a start neither ends it nor tells anything of it, a set-aside of the same file by a second run
// keeps nothing and says why, and once the first goes on, its set is kept under one number.
TEST_F(SetAsideKilled, ASetAsideALiveRunHoldsIsLeftToIt) {
    const Setting s{"links taken", kCompanions, false, false, "", false, false};
    makeSet(s);
    int held[2], go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(held[0]);
        ::close(go[1]);
        SystemCallTrace trace(folder);
        trace.at("unlink q.db", [&] {
            char byte = 'h';
            (void)!::write(held[1], &byte, 1);
            (void)!::read(go[0], &byte, 1);
        });
        const files::Aside result = files::setAside(readNow(path, "", s.companions), "TEST", "is damaged",
                                                    [](const std::string&, const std::string&) {});
        ::_exit(result == files::Aside::Kept ? 0 : 1);
    }
    ::close(held[1]);
    ::close(go[0]);
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1) << "the first run never reached its last step";
    const auto names = [&] {
        std::set<std::pair<std::string, ino_t>> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.emplace(entry.path().filename(), entryAt(entry.path()).st_ino);
        return found;
    };
    const auto before = names();
    std::vector<std::string> told;
    const files::TellKept tell = [&told](const std::string&, const std::string& aside) {
        told.push_back(aside);
    };
    files::finishSetAside(path, s.companions, "TEST", tell);
    errno = 0;
    EXPECT_EQ(files::setAside(readNow(path, "", s.companions), "TEST", "is damaged", tell),
              files::Aside::NotKept);
    EXPECT_EQ(errno, EALREADY);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(files::setAsideDamaged(readNow(path), "TEST", "what was wrong", "saves will not be kept"),
              files::Aside::NotKept);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "cannot be kept aside (another run of the program is keeping it aside)"),
              std::string::npos);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(names(), before) << "a start changed the live run's set-aside";
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = -1;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(held[0]);
    ::close(go[1]);
    EXPECT_FALSE(existsOnDisk(path));
    EXPECT_TRUE(partAt(path + ".bad", "", s));
    for (const std::string& c : s.companions) EXPECT_TRUE(partAt(path + ".bad" + c, c, s)) << c;
    EXPECT_FALSE(existsOnDisk(path + ".bad.2"));
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
}

// Where links are refused, a copy that a kill left under its name, half made, is a temporary of
// the program's own only its owner reads, whatever the damaged file's mode: the start's clean-up
// removes it. The copy takes the file's mode once it is in place.
TEST_F(SetAsideKilled, ACopyCutShortIsATemporaryTheStartRemovesWhateverTheFilesMode) {
    const std::string save = scratch + "kolva.data";
    writeFile(save, "a read-only damaged profile");
    ASSERT_EQ(::chmod(save.c_str(), 0444), 0);
    const auto [status, said] = runInChild([&] {
        SystemCallTrace trace(scratch);
        trace.refuseEvery("link", EPERM);
        trace.at("rename .tmp-2 kolva.data.bad unless taken", [] { ::raise(SIGKILL); });
        files::setAsideDamaged(readNow(save), "TEST", "empty", "saves will not be kept");
        return 0;
    });
    ASSERT_EQ(status, -1) << "not killed at the copy's rename: " << said;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(scratch))
        if (files::isTemporaryName(entry.path().filename().c_str())) left.push_back(entry.path());
    ASSERT_EQ(left.size(), 1u) << "the copy's temporary";
    EXPECT_EQ(entryAt(left[0]).st_mode & 0777, 0600u) << "the temporary took the file's mode";
    EXPECT_EQ(files::removeDeadTemporaries(scratch, "TEST", files::FolderOf::program), 1);
    files::finishKeptAside(save, "TEST");
    EXPECT_EQ(readDisk(save), bytesOf("a read-only damaged profile"));
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(save)));
    SystemCallTrace trace(scratch);
    trace.refuseEvery("link", EPERM);
    EXPECT_EQ(files::setAsideDamaged(readNow(save), "TEST", "empty", "saves will not be kept"),
              files::Aside::Kept);
    EXPECT_EQ(entryAt(save + ".bad").st_mode & 0777, 0444u) << "the copy does not keep the file's mode";
}

// A copy kept of a file that stays in use keeps its record while the file does; once a save has
// taken the file's place, the next start removes the record without a word.
TEST_F(SetAsideKilled, ACopyKeptOfAFileInUseKeepsItsRecordUntilTheFileHasLeft) {
    const std::string save = scratch + "kolva.data";
    writeFile(save, "a newer version's profile");
    ASSERT_EQ(files::keepCopy(readNow(save), "TEST", "is longer", "saves will not be kept"),
              files::Aside::Kept);
    ASSERT_TRUE(existsOnDisk(files::asideRecordName(save)));
    files::finishKeptAside(save, "TEST");
    EXPECT_TRUE(existsOnDisk(files::asideRecordName(save))) << "gone while its file is in use";
    ASSERT_TRUE(files::writeFileAtomically(save, "this version's", "TEST"));
    ::testing::internal::CaptureStderr();
    files::finishKeptAside(save, "TEST");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(save)));
    EXPECT_EQ(readDisk(save + ".bad"), bytesOf("a newer version's profile"));
}

// A record another run put at the name between the look for one and the placing of this one's:
// that run is at the same file, and this set-aside keeps nothing and changes nothing.
TEST_F(SetAsideKilled, ARecordPutThereMeanwhileKeepsNothing) {
    const std::string save = scratch + "kolva.data";
    writeFile(save, "damaged");
    SystemCallTrace trace(scratch);
    trace.at("rename .tmp-1 .kolva.aside-kolva.data unless taken",
             [&] { writeFile(files::asideRecordName(save), "another run's record"); });
    errno = 0;
    EXPECT_EQ(
        files::setAside(readNow(save), "TEST", "is damaged", [](const std::string&, const std::string&) {}),
        files::Aside::NotKept);
    EXPECT_EQ(errno, EALREADY);
    EXPECT_TRUE(trace.unmet().empty());
    EXPECT_EQ(readDisk(save), bytesOf("damaged"));
    EXPECT_FALSE(existsOnDisk(save + ".bad"));
    EXPECT_EQ(readDisk(files::asideRecordName(save)), bytesOf("another run's record"));
}

// A stopped run's claim of the same file, used again by a set-aside of another kind and other
// words: a kill before this one tells leaves the next start its kind and its words to end it by.
TEST_F(SetAsideKilled, AClaimUsedAgainIsEndedAsItsLastSetAsideSaid) {
    const std::string save = scratch + "kolva.data";
    writeFile(save, "a profile");
    const auto killedAt = [&](const std::string& step, const std::function<void()>& body) {
        return runInChild([&] {
                   SystemCallTrace trace(scratch);
                   trace.at(step, [] { ::raise(SIGKILL); });
                   body();
                   return 0;
               })
            .first;
    };
    // A keep killed once it has its claim, as it marks the player told.
    ASSERT_EQ(
        killedAt("rename .tmp-2 .kolva.aside-kolva.data",
                 [&] { files::keepCopy(readNow(save), "TEST", "is longer", "saves will not be kept"); }),
        -1);
    // A set-aside of it, killed as it is about to tell (the record rewritten for it is synced).
    ASSERT_EQ(killedAt("sync .",
                       [&] {
                           files::setAside(readNow(save), "TEST", "is damaged",
                                           [](const std::string&, const std::string&) {});
                       }),
              -1);
    std::vector<std::string> told;
    files::finishSetAside(save, {}, "TEST", [&told](const std::string& state, const std::string& aside) {
        told.push_back(state + " " + aside);
    });
    EXPECT_EQ(told, std::vector<std::string>{"is damaged " + save + ".bad"});
    EXPECT_FALSE(existsOnDisk(save)) << "its name not freed";
    EXPECT_EQ(readDisk(save + ".bad"), bytesOf("a profile"));
    EXPECT_FALSE(existsOnDisk(save + ".bad.2"));
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(save)));
}

// The record's text reads back as written; anything else at its name is no record.
TEST(AsideRecordText, ReadsBackWhatIsWrittenAndNothingElse) {
    files::AsideRecord record;
    record.number = 12;
    record.by = "-wal";
    record.file = {2049, 18446744073709551615u};
    record.size = 259;
    record.seconds = -5;
    record.nanoseconds = 999999999;
    record.stays = true;
    record.at = "/sync/\x1b[2J kolva.data";
    record.state = "is damaged (\x1b[2J\nkey\\x; ok)";
    const std::string text = files::encodeAsideRecord(record);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    files::AsideRecord read;
    std::string why;
    ASSERT_TRUE(files::decodeAsideRecord(text, &read, &why)) << why;
    EXPECT_EQ(read.number, 12);
    EXPECT_EQ(read.by, "-wal");
    EXPECT_EQ(read.file, record.file);
    EXPECT_EQ(read.size, 259u);
    EXPECT_EQ(read.seconds, -5);
    EXPECT_EQ(read.nanoseconds, 999999999);
    EXPECT_TRUE(read.stays);
    EXPECT_EQ(read.at, record.at);
    EXPECT_EQ(read.state, record.state);
    EXPECT_FALSE(read.told);
    record.told = true;
    ASSERT_TRUE(files::decodeAsideRecord(files::encodeAsideRecord(record), &read, &why)) << why;
    EXPECT_TRUE(read.told);
    record = files::AsideRecord();
    record.number = 1;
    record.state = std::string(files::kMostAsideStateBytes + 10, 'x');
    ASSERT_TRUE(files::decodeAsideRecord(files::encodeAsideRecord(record), &read, &why)) << why;
    EXPECT_EQ(read.by, "");
    EXPECT_FALSE(read.stays);
    EXPECT_EQ(read.at, "");
    EXPECT_EQ(read.state.size(), files::kMostAsideStateBytes) << "the state not kept to its bound";

    const std::string good =
        "kolva set-aside 2\nnumber 3\nby\nfile 1 2\ncopy 7 8 9\nends freed\nat /a\n"
        "state s\ntold\n";
    ASSERT_TRUE(files::decodeAsideRecord(good, &read, &why)) << why;
    const auto with = [&good](const std::string& from, const std::string& to) {
        std::string bad = good;
        bad.replace(bad.find(from), from.size(), to);
        return bad;
    };
    const std::string refused[] = {
        "",
        good.substr(0, good.size() - 1),
        // Six whole lines: it ends after its ending, short of its state.
        good.substr(0, good.find("at /a\n")),
        with("kolva set-aside 2", "kolva set-aside 1"),
        with("kolva set-aside 2", "kolva set-aside 3"),
        with("number 3", "number 0"),
        with("number 3", "number 1001"),
        with("number 3", "number 03"),
        with("number 3", "number -3"),
        with("number 3", "number 99999999999999999999999"),
        with("by\n", "by \n"),
        with("by\n", "by -wal\\x4\n"),
        with("by\n", "by -w\\x61l\n"),
        with("file 1 2", "file 1"),
        with("file 1 2", "file 1 18446744073709551616"),
        with("copy 7 8 9", "copy 7 8"),
        with("copy 7 8 9", "copy 7 8 1000000000"),
        with("copy 7 8 9", "copy 7 -0 9"),
        with("copy 7 8 9", "copy -7 8 9"),
        with("ends freed", "ends never"),
        with("at /a", "at a"),
        with("at /a", "at "),
        with("at /a\n", "at /a\nat /b\n"),
        with("state s", "state s\x01"),
        with("state s", "stat s"),
        good + "told\n",
        good + "more\n",
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(files::decodeAsideRecord(text, &read, &why)) << ::testing::PrintToString(text);
}

// A record is its holder's while it holds it, whatever it asks again; let go, it is a stopped
// run's to the next taker; removed, there is none.
TEST_F(SetAsideKilled, ARecordIsItsHoldersUntilLetGo) {
    makeSet(Setting{"a file", {}, false, false, "", false, false});
    files::AsideRecord record;
    record.number = 1;
    record.file = {1, 2};
    record.state = "is damaged";
    using Found = files::HeldAside::Found;
    files::HeldAside placer, other, third;
    std::string why;
    ASSERT_TRUE(placer.place(path, record)) << std::strerror(errno);
    EXPECT_EQ(other.take(path, {}, &why), Found::Live);
    placer.release();
    EXPECT_EQ(other.take(path, {}, &why), Found::Stopped);
    EXPECT_EQ(other.take(path, {}, &why), Found::Stopped) << "its own earlier hold taken for a live run's";
    EXPECT_EQ(other.record().state, "is damaged");
    EXPECT_EQ(third.take(path, {}, &why), Found::Live);
    other.remove();
    EXPECT_EQ(third.take(path, {}, &why), Found::None);
    EXPECT_FALSE(existsOnDisk(files::asideRecordName(path)));
}

}  // namespace
}  // namespace ge2d::test
