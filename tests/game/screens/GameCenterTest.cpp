// The local game centre: its one instance and observer, the journal, the views.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

#include "core/base/Log.h"
#include "core/base/NotificationCenter.h"
#include "core/files/KeptCopies.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/OwnFiles.h"
#include "game/data/GameData.h"
#include "game/display/zuDisplay.h"
#include "game/rules/GameDefaults.h"
#include "game/screens/ShellServices.h"
#include "game/screens/zuGameCenter.h"
#include "support/ChildRun.h"
#include "support/LogCapture.h"
#include "support/SystemCallTrace.h"
#include "support/TestEnv.h"

namespace {

using ge2d::test::PermissionsHold;

// While it lives, a write that would take a file past `limit` bytes writes up to it and then
// fails ("File too large") instead of ending the process.
class WritesLimited {
public:
    explicit WritesLimited(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &_old);
        _signal = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = _old;
        small.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~WritesLimited() {
        ::setrlimit(RLIMIT_FSIZE, &_old);
        ::signal(SIGXFSZ, _signal);
    }

private:
    rlimit _old{};
    sighandler_t _signal = SIG_DFL;
};

class GameCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ge2d::resetTold();
        journal = ge2d::test::scratchDir() + "gamecenter.txt";
        zuGameCenter::SetViewHook([this](const GameCenterView& view) { views.push_back(view); });
        // The game's one wall clock.
        GameDataServices clock;
        clock.now = [this] { return static_cast<int32_t>(now); };
        GameData::CreateInstance(newRun())->SetServices(clock);
        start(journal);
    }
    void TearDown() override {
        ResetShellLayer();
        ResetPlayLayer();
    }
    std::string Journal() const {
        std::ifstream in(journal);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteJournal(const std::string& text) const { std::ofstream(journal) << text; }

    // The game centre of a new run of the program, its journal at `path`.
    zuGameCenter* start(const std::string& path) { return zuGameCenter::Create(newRun(), path); }
    ge2d::files::OwnFiles& newRun() {
        runs.push_back(std::make_unique<ge2d::files::OwnFiles>());
        return *runs.back();
    }

    // The local calendar's day of `seconds`, as the test reads it.
    static std::string localDay(int64_t seconds) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        localtime_r(&t, &local);
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
        return std::string(text);
    }

    std::string journal;
    std::vector<GameCenterView> views;
    int64_t now = 1700000000;
    std::vector<std::unique_ptr<ge2d::files::OwnFiles>> runs;  // every run's, as long as the test
};

TEST_F(GameCenterTest, EndAndGetInstanceKeepOneObserver) {
    zuGameCenter::End();
    zuGameCenter::End();  // none: nothing happens
    ge2d::NotificationCenter* centre = ge2d::NotificationCenter::defaultCenter();
    zuGameCenter* first = start(journal);
    EXPECT_EQ(zuGameCenter::GetInstance(), first);
    EXPECT_TRUE(centre->hasObserver(first, kPlayerAuthenticationDidChangeNotification));
    zuGameCenter::End();
    EXPECT_FALSE(centre->hasObserver(first, kPlayerAuthenticationDidChangeNotification));
    zuGameCenter* second = start(journal);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(centre->hasObserver(second, kPlayerAuthenticationDidChangeNotification));
    // A posted change reaches the live instance only (ASan would catch a stale observer).
    centre->postNotification(kPlayerAuthenticationDidChangeNotification);
}

TEST_F(GameCenterTest, ScoresAndAchievementsAppendToTheJournal) {
    WriteJournal("friend Ana");  // no line end: the next record still starts a line
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->reportScore(1234, "score");
    std::string reached;
    centre->reportAchievment("first\nwin", 100.0, [&](const std::string& id) { reached = id; });
    EXPECT_EQ(reached, "first\nwin");
    EXPECT_EQ(Journal(),
              "friend Ana\nscore score 1234 " + localDay(now) + "\nachievement first win 100.00\n");
}

// Today's leaderboard: the scores reported today on that board, best first; not those of
// another day, another board, older lines without a day, nor malformed ones. A score
// reported tomorrow is tomorrow's.
TEST_F(GameCenterTest, TheScoresOfADayAreThoseReportedThatDay) {
    const std::string today = localDay(now), yesterday = localDay(now - 86400);
    ASSERT_NE(today, yesterday);
    WriteJournal("score score 300 " + today + "\nscore score 9000 " + yesterday + "\nscore score 7000\n" +
                 "score daily 8000 " + today + "\nscore my board 50 " + today + "\nscore score x1 " + today +
                 "\nscore score 120 " + today + "\nscore score 1 2024-1-01\n");
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->reportScore(450, "score");
    const std::string text = Journal();
    EXPECT_EQ(zuGameCenter::ParseScores(text, "score", today), (std::vector<int64_t>{450, 300, 120}));
    EXPECT_EQ(zuGameCenter::ParseScores(text, "score", yesterday), (std::vector<int64_t>{9000}));
    EXPECT_EQ(zuGameCenter::ParseScores(text, "my board", today), (std::vector<int64_t>{50}));
    now += 86400;
    centre->reportScore(10, "score");
    EXPECT_EQ(zuGameCenter::ParseScores(Journal(), "score", localDay(now)), (std::vector<int64_t>{10}));
}

TEST_F(GameCenterTest, AnUnwritableJournalIsAFailure) {
    bool reached = false;
    start("/nonexistent/dir/gamecenter.txt")->reportAchievment("a", 50, [&](const std::string&) {
        reached = true;
    });
    EXPECT_FALSE(reached);
}

TEST_F(GameCenterTest, ViewsShowUntilTheDelegateClosesThem) {
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->authenticateLocalUser();
    EXPECT_TRUE(centre->IsAuthenticated());
    centre->showLeaderboard("score");
    ASSERT_NE(centre->GetShownView(), nullptr);
    EXPECT_EQ(centre->GetShownView()->kind, GameCenterView::Leaderboard);
    EXPECT_EQ(centre->GetShownView()->leaderboard, "score");
    EXPECT_EQ(centre->GetShownView()->day, localDay(now));
    centre->gameCenterViewControllerDidFinish();
    EXPECT_EQ(centre->GetShownView(), nullptr);

    // No friends: the composer opens with nobody to pick.
    centre->showChallenge("score", 77, "beat me");
    ASSERT_NE(centre->GetShownView(), nullptr);
    EXPECT_EQ(centre->GetShownView()->kind, GameCenterView::Challenge);
    EXPECT_TRUE(centre->GetShownView()->players.empty());
    centre->gameCenterViewControllerDidFinish();
    WriteJournal("score score 5\nfriend Ana\nfriend \nfriend Bo\r\nfriendly x\n");
    centre->showChallenge("score", 77, "beat me");
    ASSERT_NE(centre->GetShownView(), nullptr);
    EXPECT_EQ(centre->GetShownView()->kind, GameCenterView::Challenge);
    EXPECT_EQ(centre->GetShownView()->players, (std::vector<std::string>{"Ana", "Bo"}));
    EXPECT_EQ(centre->GetShownView()->score, 77);
    EXPECT_EQ(views.size(), 3u);
}

// A challenge reads the first friends of the journal, as many as the view takes, and no more
// of a name than a row can show: a longer one keeps its beginning, cut between two
// characters, and ends in an ellipsis.
TEST_F(GameCenterTest, TheFriendsReadAreBoundedInNumberAndLength) {
    const size_t most = gamedefaults::kMostFriendNameBytes;
    const std::string ellipsis = "\u2026", chinese = "\u9648";  // three bytes
    ASSERT_EQ(chinese.size(), 3u);
    auto repeated = [](const std::string& unit, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i) text += unit;
        return text;
    };
    const struct {
        const char* what;
        std::string name, read;
    } names[] = {
        {"at the bound", std::string(most, 'a'), std::string(most, 'a')},
        {"a byte over", std::string(most + 1, 'b'), std::string(most, 'b') + ellipsis},
        {"huge", std::string(300000, 'c'), std::string(most, 'c') + ellipsis},
        // 42 characters end two bytes short of the bound; the 43rd would cross it.
        {"Chinese", repeated(chinese, most / 3 + 1), repeated(chinese, most / 3) + ellipsis},
        {"Chinese at an offset", "x" + repeated(chinese, most / 3 + 1),
         "x" + repeated(chinese, (most - 1) / 3) + ellipsis},
    };
    std::string journal;
    for (const auto& n : names) journal += "friend " + n.name + "\n";
    for (int i = 0; i < gamedefaults::kMostFriends; ++i) journal += "friend f" + std::to_string(i) + "\n";
    WriteJournal(journal);
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->authenticateLocalUser();
    ge2d::test::LogCapture log;
    centre->showChallenge("score", 77, "beat me");
    ASSERT_NE(centre->GetShownView(), nullptr);
    const std::vector<std::string>& players = centre->GetShownView()->players;
    ASSERT_EQ(players.size(), static_cast<size_t>(gamedefaults::kMostFriends));
    // The friends left out are said, not dropped without a word.
    EXPECT_EQ(log.count("GAMECENTER: " + std::to_string(gamedefaults::kMostFriends + std::size(names)) +
                        " friends in the journal; the first " + std::to_string(gamedefaults::kMostFriends) +
                        " are shown"),
              1u);
    for (size_t i = 0; i < std::size(names); ++i) {
        // Compared whole, shown in part: a failure must not print 300,000 bytes.
        EXPECT_TRUE(players[i] == names[i].read) << names[i].what << ": " << players[i].size() << " bytes, \""
                                                 << players[i].substr(0, 2 * most) << "\"";
    }
    EXPECT_EQ(players.back(), "f" + std::to_string(gamedefaults::kMostFriends - 1 - std::size(names)))
        << "not the journal's first friends";
}

// A journal the program may not read (its mode, a failing disk) is the player's as it is: the
// views show none of it and say so once; a record goes after its bytes, on a line of its own
// since its last byte cannot be seen, and nothing before it is written again.
TEST_F(GameCenterTest, AJournalThatCannotBeReadKeepsEveryByte) {
    std::string friends;
    for (int i = 0; i < 13; ++i) friends += "friend Friend " + std::to_string(i) + "\n";
    WriteJournal(friends);
    ASSERT_EQ(::chmod(journal.c_str(), 0200), 0);
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->authenticateLocalUser();
    std::string told;
    {
        PermissionsHold hold;
        ASSERT_EQ(hold.why(), "") << "cannot make the journal unreadable";
        const int probe = ::open(journal.c_str(), O_RDONLY);
        ASSERT_LT(probe, 0) << "the journal can still be read: the case cannot be set up";
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(centre->ReadJournal(), "");
        centre->showChallenge("score", 77, "beat me");
        centre->reportScore(1234, "score");
        told = ::testing::internal::GetCapturedStderr();
    }
    ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);
    EXPECT_EQ(told, ge2d::programHead() + "\"" + journal +
                        "\" cannot be read (Permission denied); it is left as it is: the game centre shows "
                        "none of it\n")
        << "told once, for two reads";
    ASSERT_NE(centre->GetShownView(), nullptr);
    EXPECT_TRUE(centre->GetShownView()->players.empty());
    EXPECT_EQ(Journal(), friends + "\nscore score 1234 " + localDay(now) + "\n");
    EXPECT_EQ(zuGameCenter::ParseFriends(Journal()).size(), 13u);
}

// A journal that is no regular file, or longer than is read, is damaged: whether a view reads
// it or a record goes to it, it is kept aside, the player told, and a new one starts. A named
// pipe with no writer must not hold the game.
TEST_F(GameCenterTest, ADamagedJournalIsKeptAsideAndANewOneStarts) {
    const size_t most = gamedefaults::kMostJournalBytes;
    const std::string longer = "friend Ana\n" + std::string(most, 'x');
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* state;
        const char* stateForARecord;  // which opens it to append, judging its size alone
    } damages[] = {
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "is not a regular file", "is not a regular file"},
        {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
         "is not a regular file", "is not a regular file"},
        // Only a view reads it; a record was said to have read what it never did.
        {"a byte longer than is read", [&](const std::string& path) { std::ofstream(path) << longer; },
         "is longer than the 1048576 bytes read of it",
         "is longer than the 1048576 bytes it may be: not read"},
    };
    const struct {
        const char* what;
        bool writes;
    } uses[] = {{"a challenge", false}, {"a score", true}};
    for (const auto& damage : damages) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(damage.what) + ", " + use.what);
            zuGameCenter::End();
            journal = ge2d::test::scratchDir() + "gamecenter.txt";
            ASSERT_NO_FATAL_FAILURE(damage.make(journal));
            struct stat made {};
            ASSERT_EQ(::lstat(journal.c_str(), &made), 0);
            zuGameCenter* centre = start(journal);
            centre->authenticateLocalUser();
            ::testing::internal::CaptureStderr();
            if (use.writes)
                centre->reportScore(1234, "score");
            else
                centre->showChallenge("score", 77, "beat me");
            const std::string told = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + journal + "\" " +
                                (use.writes ? damage.stateForARecord : damage.state) + "; kept as \"" +
                                journal + ".bad\"\n");
            struct stat kept {};
            ASSERT_EQ(::lstat((journal + ".bad").c_str(), &kept), 0) << "nothing kept aside";
            EXPECT_TRUE(kept.st_ino == made.st_ino && kept.st_dev == made.st_dev)
                << "not the damaged file kept";
            if (use.writes) {
                EXPECT_EQ(Journal(), "score score 1234 " + localDay(now) + "\n") << "no new journal";
            } else {
                ASSERT_NE(centre->GetShownView(), nullptr);
                EXPECT_TRUE(centre->GetShownView()->players.empty());
                struct stat gone {};
                EXPECT_NE(::lstat(journal.c_str(), &gone), 0) << "the damaged file is still in its place";
            }
        }
    }
}

// Where the file system takes no link, a journal longer than a copy takes is kept aside all
// the same, by a rename, and a new one starts with the record: it is not held.
TEST_F(GameCenterTest, AJournalTooLongToCopyWhereNoLinkIsTakenIsKeptAsideAndANewOneStarts) {
    std::ofstream(journal) << "friend Ana\n";
    ASSERT_EQ(::truncate(journal.c_str(), off_t(ge2d::files::kMostCopiedBytes) + 1), 0);  // sparse
    struct stat made {};
    ASSERT_EQ(::lstat(journal.c_str(), &made), 0);
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->authenticateLocalUser();
    std::string told;
    {
        ge2d::test::SystemCallTrace trace(journal.substr(0, journal.rfind('/') + 1));
        trace.refuseEvery("link", EPERM);
        ::testing::internal::CaptureStderr();
        centre->reportScore(1234, "score");
        told = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + journal +
                        "\" is longer than the 1048576 bytes it may be: not read; kept as \"" + journal +
                        ".bad\"\n");
    struct stat kept {};
    ASSERT_EQ(::lstat((journal + ".bad").c_str(), &kept), 0) << "nothing kept aside";
    EXPECT_TRUE(kept.st_ino == made.st_ino && kept.st_dev == made.st_dev) << "not the journal kept";
    EXPECT_EQ(Journal(), "score score 1234 " + localDay(now) + "\n") << "no new journal";
}

// A link at the journal's name to a regular file is the player's arrangement (a synced
// folder): the record is appended there, the file keeps its mode, and the link stays as it is.
TEST_F(GameCenterTest, ARecordGoesToThePlayersJournalBehindALink) {
    const std::string players = ge2d::test::scratchDir() + "notes.txt";
    std::ofstream(players) << "friend Ana\n";
    ASSERT_EQ(::chmod(players.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(players.c_str(), journal.c_str()), 0);
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->authenticateLocalUser();
    ::testing::internal::CaptureStderr();
    centre->reportScore(1234, "score");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ge2d::test::readText(players), "friend Ana\nscore score 1234 " + localDay(now) + "\n");
    struct stat st {};
    ASSERT_EQ(::lstat(players.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::lstat(journal.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is not left as it was";
    EXPECT_NE(::lstat((journal + ".bad").c_str(), &st), 0) << "something kept aside";
}

// The journal's name leads to the preferences: nothing there is read as the journal's, so a
// challenge finds no friend in the preferences' lines, and they stay as they are.
TEST_F(GameCenterTest, AJournalThatLeadsToThePreferencesReadsNothingThere) {
    const std::string preferences = journal.substr(0, journal.rfind('/') + 1) + "preferences";
    std::ofstream(preferences) << "friend x\n";
    ASSERT_EQ(::symlink("preferences", journal.c_str()), 0);
    ge2d::files::OwnFiles& run = newRun();
    run.declare({preferences, journal});
    zuGameCenter* centre = zuGameCenter::Create(run, journal);
    centre->authenticateLocalUser();
    ::testing::internal::CaptureStderr();
    centre->showChallenge("score", 77, "beat me");
    const std::string told = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(centre->GetShownView(), nullptr);
    EXPECT_TRUE(centre->GetShownView()->players.empty()) << "the preferences read as the journal";
    EXPECT_NE(told.find("leads to the same file as"), std::string::npos) << told;
    EXPECT_EQ(ge2d::test::readText(preferences), "friend x\n");
}

// A journal another run kept aside and began anew between this run's read and its keeping (the
// name holds another journal by then): this run keeps nothing of the one it read, says nothing
// of it, and reads the journal at the name now, for a view and for a record; where that one is
// damaged too (a folder), it is kept aside in its turn, told once, and a new one starts.
TEST_F(GameCenterTest, AJournalAnotherRunReplacedSinceItWasReadIsReadAgain) {
    const std::string longer = "friend Ana\n" + std::string(gamedefaults::kMostJournalBytes, 'x');
    const struct {
        const char* what;
        bool damaged;  // the journal the other run began: a folder (else a sound one)
        bool writes;   // a record (else a view) finds it
    } cases[] = {
        {"a sound journal, a challenge", false, false},
        {"a sound journal, a score", false, true},
        {"a folder, a challenge", true, false},
        {"a folder, a score", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zuGameCenter::End();
        journal = ge2d::test::scratchDir() + "gamecenter.txt";
        std::ofstream(journal) << longer;
        zuGameCenter* centre = start(journal);
        centre->authenticateLocalUser();
        const size_t slash = journal.rfind('/');
        ge2d::test::SystemCallTrace trace(journal.substr(0, slash + 1));
        trace.at("rename .tmp-1 .kolva.aside-" + journal.substr(slash + 1) + " unless taken", [&] {
            if (!c.damaged) {
                ASSERT_TRUE(ge2d::files::writeFileAtomically(journal, std::string("friend Bo\n"), "TEST"));
                return;
            }
            // The other run kept the journal read as its first copy; the one it began is damaged.
            ASSERT_EQ(std::rename(journal.c_str(), (journal + ".bad").c_str()), 0);
            ASSERT_EQ(::mkdir(journal.c_str(), 0700), 0);
        });
        ::testing::internal::CaptureStderr();
        if (c.writes)
            centre->reportScore(1234, "score");
        else
            centre->showChallenge("score", 77, "beat me");
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(trace.unmet().empty()) << "the other run never came";
        if (c.damaged) {
            EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + journal +
                                "\" is not a regular file; kept as \"" + journal + ".bad.2\"\n");
            EXPECT_EQ(ge2d::test::headOf(journal + ".bad", 11), "friend Ana\n") << "the other run's copy";
            struct stat kept {};
            EXPECT_TRUE(::lstat((journal + ".bad.2").c_str(), &kept) == 0 && S_ISDIR(kept.st_mode))
                << "the damaged journal not kept aside";
        } else {
            EXPECT_EQ(told, "") << "told of a journal it never read";
            EXPECT_FALSE(std::ifstream(journal + ".bad").good()) << "the other run's journal kept aside";
        }
        if (c.writes) {
            EXPECT_EQ(Journal(), std::string(c.damaged ? "" : "friend Bo\n") + "score score 1234 " +
                                     localDay(now) + "\n");
        } else {
            ASSERT_NE(centre->GetShownView(), nullptr);
            EXPECT_EQ(centre->GetShownView()->players,
                      c.damaged ? std::vector<std::string>{} : std::vector<std::string>{"Bo"});
        }
    }
}

// A link at the journal's name to nothing is neither the player's journal nor a damaged one: a
// record is refused, told once, and the link stays as it is; no journal begins at the name.
TEST_F(GameCenterTest, ARecordIsRefusedThroughALinkToNothing) {
    const std::string gone = ge2d::test::scratchDir() + "gone.txt";
    ASSERT_EQ(::symlink(gone.c_str(), journal.c_str()), 0);
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->authenticateLocalUser();
    ::testing::internal::CaptureStderr();
    centre->reportScore(1234, "score");
    centre->reportScore(99, "score");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": cannot write \"" + journal +
                  "\" (it is a link to nothing): game centre records will not be kept\n");
    struct stat st {};
    ASSERT_EQ(::lstat(journal.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is not left as it was";
    EXPECT_NE(::lstat(gone.c_str(), &st), 0) << "a journal begun where the link leads";
    EXPECT_NE(::lstat((journal + ".bad").c_str(), &st), 0) << "the link kept aside";
}

// A damaged journal no copy of which can be kept (every copy name taken) stays as it is and
// takes no records: the player is told once, in words that say so, however often a view reads
// it or a record would go to it, whichever finds it first; nothing is written over it, nor
// tried again.
TEST_F(GameCenterTest, ADamagedJournalThatCannotBeKeptAsideIsToldOnceAndTakesNoRecords) {
    for (int n = 1; n <= ge2d::files::kMaxDamagedCopies; ++n)
        std::ofstream(ge2d::files::damagedCopyName(journal, n)) << "";
    for (const bool recordFirst : {true, false}) {
        SCOPED_TRACE(recordFirst ? "a record finds it" : "a view finds it");
        zuGameCenter::End();
        ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        zuGameCenter* centre = start(journal);
        centre->authenticateLocalUser();
        ge2d::resetTold();
        ge2d::test::LogCapture log;
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 2; ++i) {
            if (!recordFirst) centre->showChallenge("score", 77, "beat me");
            centre->reportScore(1234, "score");
            bool reached = false;
            centre->reportAchievment("boss", 100.0, [&](const std::string&) { reached = true; });
            EXPECT_FALSE(reached) << "a record counted as written";
            centre->showChallenge("score", 77, "beat me");
        }
        EXPECT_EQ(
            ::testing::internal::GetCapturedStderr(),
            ge2d::programHead() + "\"" + journal +
                "\" is not a regular file and cannot be kept aside (File exists); it stays as it is: game "
                "centre records will not be kept\n");
        EXPECT_EQ(log.count("cannot be kept aside"), 1u) << "the journal was looked at again";
        EXPECT_EQ(log.count("GAMECENTER: cannot write"), 0u) << "a record was tried";
        struct stat kept {};
        ASSERT_EQ(::lstat(journal.c_str(), &kept), 0);
        EXPECT_TRUE(S_ISFIFO(kept.st_mode)) << "the journal did not stay as it is";
        std::remove(journal.c_str());
    }
    for (int n = 1; n <= ge2d::files::kMaxDamagedCopies; ++n)
        std::remove(ge2d::files::damagedCopyName(journal, n).c_str());
}

// The journal grows to what is read of it and no further: a record that fits is written, one
// that would take it a byte past is not, and the player is told once. A journal exactly at its
// bound is whole, not damaged: it stays, and takes no more.
TEST_F(GameCenterTest, AJournalFullToItsBoundTakesNoMoreRecords) {
    const std::string record = "score score 1234 " + localDay(now) + "\n";
    const size_t most = gamedefaults::kMostJournalBytes;
    for (const size_t room : {record.size(), record.size() - 1, size_t(0)}) {
        SCOPED_TRACE(std::to_string(room) + " bytes of room");
        ge2d::resetTold();
        const std::string full = std::string(most - room - 1, 'x') + "\n";
        WriteJournal(full);
        ::testing::internal::CaptureStderr();
        zuGameCenter::GetInstance()->reportScore(1234, "score");
        const std::string told = ::testing::internal::GetCapturedStderr();
        if (room >= record.size()) {
            EXPECT_EQ(Journal(), full + record);
            EXPECT_EQ(told, "");
        } else {
            EXPECT_TRUE(Journal() == full) << "written past its bound: " << Journal().size() << " bytes";
            EXPECT_EQ(told, std::string(program_invocation_short_name) + ": cannot write \"" + journal +
                                "\" (File too large): game centre records will not be kept\n");
        }
    }
}

// A record the disk takes only part of is cut back: the journal is as it was, with no half a
// record for the next one to join.
TEST_F(GameCenterTest, ARecordWrittenInPartIsCutBack) {
    const std::string before = "friend Ana\nscore score 5 " + localDay(now) + "\n";
    WriteJournal(before);
    bool reached = false;
    {
        WritesLimited limit(before.size() + 6);
        zuGameCenter::GetInstance()->reportAchievment("boss", 100.0,
                                                      [&](const std::string&) { reached = true; });
    }
    EXPECT_FALSE(reached) << "a record written in part counted as written";
    EXPECT_TRUE(Journal() == before) << "left: \"" << Journal() << "\"";
}

// Friends' names read as UTF-8 whatever the journal holds: each sequence that is not UTF-8
// becomes one U+FFFD, the rest stays, and the bound counts what is shown.
TEST_F(GameCenterTest, ANameNotInUtf8ShowsWhatIsWithAReplacementForEachBadSequence) {
    const std::string bad = "\uFFFD", ellipsis = "\u2026";
    const size_t most = gamedefaults::kMostFriendNameBytes;
    std::string replacements;
    for (size_t i = 0; i < most / 3; ++i) replacements += bad;
    const struct {
        const char* what;
        std::string name, read;
    } names[] = {
        {"a Latin-1 letter", "Zo\xEB", "Zo" + bad},
        {"a character cut short", "\xE9\x99 Li", bad + " Li"},
        {"four bytes cut short", "ok\xF0\x9F\x98", "ok" + bad},
        {"a surrogate", "\xED\xA0\x80x", bad + bad + bad + "x"},
        {"an overlong slash", std::string("a\xC0\xAF") + "b", "a" + bad + bad + "b"},
        {"bytes UTF-8 never has", "\xFF\xFE\xF5", bad + bad + bad},
        {"a stray continuation", "\x80\u9648", bad + "\u9648"},
        {"valid", "Renée \u9648", "Renée \u9648"},
        {"past the bound", std::string(2 * most, '\xFF'), replacements + ellipsis},
    };
    std::string text;
    for (const auto& n : names) text += "friend " + n.name + "\n";
    const std::vector<std::string> read = zuGameCenter::ParseFriends(text);
    ASSERT_EQ(read.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(read[i], names[i].read) << names[i].what;
}

}  // namespace
