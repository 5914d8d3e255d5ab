// Where a file of the player's is read and written: the regular file a link (or a chain of
// them) at its name ends at, else the name itself.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>

#include "core/base/Log.h"
#include "core/files/FileWrite.h"
#include "core/files/OwnFiles.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace {

TEST(OwnFileAt, FollowsLinksOnlyToARegularFile) {
    const std::string dir = ge2d::test::scratchDir();
    ASSERT_EQ(::mkdir((dir + "synced").c_str(), 0700), 0);
    std::ofstream(dir + "synced/file") << "bytes";
    std::ofstream(dir + "plain") << "bytes";
    ASSERT_EQ(::mkdir((dir + "folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir + "pipe").c_str(), 0600), 0);
    // A link's text is taken from the folder that link is in: the second link of a chain leads
    // on from its own folder, not from the first one's.
    ASSERT_EQ(::symlink("file", (dir + "synced/hop").c_str()), 0);
    const struct {
        const char* name;
        const char* link;  // the link at the name, or nothing for what is there already
        std::string answer;
    } cases[] = {
        {"plain", nullptr, dir + "plain"},
        {"missing", nullptr, dir + "missing"},
        {"folder", nullptr, dir + "folder"},
        {"absolute", "", dir + "synced/file"},
        {"relative", "synced/file", dir + "synced/file"},
        {"chain", "relative", dir + "synced/file"},
        {"up", "synced/../synced/file", dir + "synced/file"},
        {"acrossFolders", "synced/hop", dir + "synced/file"},
        {"toNothing", "synced/none", dir + "toNothing"},
        {"toFolder", "folder", dir + "toFolder"},
        {"toPipe", "pipe", dir + "toPipe"},
        {"toDevice", "/dev/null", dir + "toDevice"},
        {"loop", "loop", dir + "loop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir + c.name;
        if (c.link) {
            const std::string text = *c.link ? std::string(c.link) : dir + "synced/file";
            ASSERT_EQ(::symlink(text.c_str(), name.c_str()), 0);
        }
        EXPECT_EQ(ge2d::files::ownFileAt(name), c.answer);
    }
}

// The player's link that leads to a file is the one that goes with it: a link (or a chain) that
// ends at that very file; the removal takes a symbolic link only, and finds nothing to do where
// nothing is left at the name.
TEST(OwnFileAt, OnlyALinkThatLeadsToTheFileGoesWithIt) {
    const std::string dir = ge2d::test::scratchDir();
    std::ofstream(dir + "file") << "bytes";
    std::ofstream(dir + "other") << "bytes";
    std::ofstream(dir + "plain") << "bytes";
    ASSERT_EQ(::symlink("file", (dir + "link").c_str()), 0);
    ASSERT_EQ(::symlink("link", (dir + "chain").c_str()), 0);
    ASSERT_EQ(::symlink("other", (dir + "elsewhere").c_str()), 0);
    ASSERT_EQ(::symlink("none", (dir + "toNothing").c_str()), 0);
    const std::string file = ge2d::files::ownFileAt(dir + "link");
    // A link to nothing is its own file to ownFileAt: it leads to no other, so an owner that asks
    // of its name where its file is finds no link of the player's to remove there.
    EXPECT_FALSE(ge2d::files::linkLeadsTo(dir + "toNothing", ge2d::files::ownFileAt(dir + "toNothing")));
    const struct {
        const char* name;
        bool leads;
        bool stays;  // after removePlayersLink
    } cases[] = {
        // The chain first: it leads through "link".
        {"chain", true, false},      {"link", true, false},  {"elsewhere", false, false},
        {"toNothing", false, false}, {"plain", false, true}, {"missing", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir + c.name;
        EXPECT_EQ(ge2d::files::linkLeadsTo(name, file), c.leads);
        EXPECT_TRUE(ge2d::files::removePlayersLink(name));
        struct stat st {};
        EXPECT_EQ(::lstat(name.c_str(), &st) == 0, c.stays);
    }
    EXPECT_FALSE(ge2d::files::linkLeadsTo("", file));
    EXPECT_TRUE(std::ifstream(dir + "file").good()) << "what the link led to was removed";
}

// A claim refused because its file is another of the player's is said once, with what follows,
// and that is then told: a later failure of the same kind adds no second line.
TEST(OwnFileAt, AClaimOfAnotherOwnersFileIsSaidOnceWithWhatFollows) {
    const std::string dir = ge2d::test::scratchDir();
    std::ofstream(dir + "profile") << "bytes";
    ASSERT_EQ(::symlink("profile", (dir + "run").c_str()), 0);
    ge2d::resetTold();
    ge2d::test::LogCapture log;
    ge2d::files::OwnFiles ownFiles;
    ownFiles.declare({dir + "profile", dir + "run"});
    ::testing::internal::CaptureStderr();
    const ge2d::files::OwnFile run = ownFiles.claim(dir + "run", "TEST", "saves will not be kept");
    ge2d::tellNotKept(dir + "run", EIO, "saves will not be kept");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": \"" + dir +
                  "run\" leads to the same file as \"" + dir +
                  "profile\": it is left as it is: saves will not be kept\n");
    EXPECT_TRUE(run.shared);
    EXPECT_TRUE(log.has("TEST: \"" + dir + "run\" leads to the same file as \"" + dir +
                        "profile\": it is left as it is: saves will not be kept"));
    EXPECT_FALSE(ownFiles.claim(dir + "profile", "TEST", "saves will not be kept").shared);
    ge2d::resetTold();
}

// A write asks where the player's name leads when it writes: the link as the claim found it,
// gone (the name itself), moved to another file (through it), or moved to another of the
// player's files (refused, said once a name, not again where the claim or a give-up said it).
TEST(OwnFileAt, AWriteGoesWhereTheNameLeadsWhenItWrites) {
    const std::string dir = ge2d::test::scratchDir();
    ASSERT_EQ(::mkdir((dir + "synced").c_str(), 0700), 0);
    std::ofstream(dir + "profile") << "bytes";
    std::ofstream(dir + "synced/run") << "bytes";
    std::ofstream(dir + "synced/other") << "bytes";
    const std::string run = dir + "run", prefs = dir + "prefs", journal = dir + "journal";
    ASSERT_EQ(::symlink("synced/run", run.c_str()), 0);
    ge2d::resetTold();
    ge2d::files::OwnFiles ownFiles;
    ownFiles.declare({dir + "profile", run, prefs, journal});
    ASSERT_EQ(ownFiles.claim(run, "TEST", "saves will not be kept").at, dir + "synced/run");
    const auto relink = [&](const char* to) {
        ASSERT_TRUE(::unlink(run.c_str()) == 0 || errno == ENOENT);
        if (to) {
            ASSERT_EQ(::symlink(to, run.c_str()), 0);
        }
    };
    const auto shared = [&](const std::string& name) {
        return std::string(program_invocation_short_name) + ": \"" + name +
               "\" leads to the same file as \"" + dir +
               "profile\": it is left as it is: saves will not be kept\n";
    };
    const struct {
        const char* what;
        std::function<void()> move;
        std::string name;
        std::string at;
        bool shared;
        std::string told;
    } steps[] = {
        {"the link as it was", [] {}, run, dir + "synced/run", false, ""},
        {"the link gone", [&] { relink(nullptr); }, run, run, false, ""},
        {"the link moved to another file", [&] { relink("synced/other"); }, run, dir + "synced/other", false,
         ""},
        {"the link moved to another of the player's files", [&] { relink("profile"); }, run, dir + "profile",
         true, shared(run)},
        {"the same, asked again", [] {}, run, dir + "profile", true, ""},
        {"the file that keeps it", [] {}, dir + "profile", dir + "profile", false, ""},
        {"one whose claim said it", [&] { ownFiles.claim(prefs, "TEST", "saves will not be kept"); }, prefs,
         dir + "profile", true, ""},
        {"one given up to the other",
         [&] { ASSERT_TRUE(ownFiles.giveUp(journal, "TEST", "saves will not be kept")); }, journal,
         dir + "profile", true, ""},
    };
    ASSERT_EQ(::symlink("profile", prefs.c_str()), 0);
    ASSERT_EQ(::symlink("profile", journal.c_str()), 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ::testing::internal::CaptureStderr();
        step.move();
        const std::string claimed = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        const ge2d::files::OwnFile place = ownFiles.placeToWrite(step.name, "TEST", "saves will not be kept");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), step.told) << "after: " << claimed;
        EXPECT_EQ(place.at, step.at);
        EXPECT_EQ(place.shared, step.shared);
    }
    ge2d::resetTold();
}

// A link moved elsewhere as a sync client moves it (the file renamed, the link made again) keeps
// the file it leads to once it wrote or read it there: another of the player's links moved onto
// that file later is refused, and the first goes on writing it, whichever is named first.
TEST(OwnFileAt, TheFileANameLastWroteOrReadStaysItsWhenAnotherLinkIsMovedOntoIt) {
    const struct {
        const char* what;
        bool read;  // read there again (a reload); else written there
    } rows[] = {{"written there", false}, {"read there again", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string dir = ge2d::test::scratchDir() + (row.read ? "read/" : "written/");
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((dir + "synced").c_str(), 0700), 0);
        for (const char* file : {"run", "renamed", "prefs"}) std::ofstream(dir + "synced/" + file) << "bytes";
        const std::string run = dir + "run", prefs = dir + "prefs";
        ASSERT_EQ(::symlink("synced/run", run.c_str()), 0);
        ASSERT_EQ(::symlink("synced/prefs", prefs.c_str()), 0);
        ge2d::resetTold();
        ge2d::files::OwnFiles ownFiles;
        ownFiles.declare({prefs, run});
        ASSERT_FALSE(ownFiles.claim(prefs, "TEST", "preferences will not be kept").shared);
        ASSERT_FALSE(ownFiles.claim(run, "TEST", "saves will not be kept").shared);
        const auto relink = [](const std::string& name, const char* to) {
            ASSERT_EQ(::unlink(name.c_str()), 0);
            ASSERT_EQ(::symlink(to, name.c_str()), 0);
        };
        relink(run, "synced/renamed");
        const ge2d::files::OwnFile moved = row.read
                                               ? ownFiles.claim(run, "TEST", "saves will not be kept")
                                               : ownFiles.placeToWrite(run, "TEST", "saves will not be kept");
        EXPECT_EQ(moved.at, dir + "synced/renamed");
        EXPECT_FALSE(moved.shared);
        relink(prefs, "synced/renamed");
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(ownFiles.placeToWrite(prefs, "TEST", "preferences will not be kept").shared);
        const ge2d::files::OwnFile kept = ownFiles.placeToWrite(run, "TEST", "saves will not be kept");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string(program_invocation_short_name) + ": \"" + prefs +
                      "\" leads to the same file as \"" + run +
                      "\": it is left as it is: preferences will not be kept\n");
        EXPECT_FALSE(kept.shared) << "the file the run's name keeps was taken from it";
        EXPECT_EQ(kept.at, dir + "synced/renamed");
    }
    ge2d::resetTold();
}

}  // namespace
