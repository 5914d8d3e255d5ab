// The player's own files (the profile, the saved run, the preferences, the game centre's
// journal) behind a symbolic link: a link to a regular file is read, saved, mended and kept
// aside at its target exactly as a file at the name would be, the link left as it is; a link
// to anything else is refused or kept aside, with one line, and nothing goes through it. What a
// kill left in the saves' folder goes whichever of its owners clears it first.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "core/files/AsideRecord.h"
#include "core/files/FileWrite.h"
#include "core/files/OwnFiles.h"
#include "core/files/PreferenceStore.h"
#include "game/data/GameData.h"
#include "game/data/GameDataFixture.h"
#include "game/data/ProfileLayout.h"
#include "game/data/RunSnapshot.h"
#include "game/rules/GameDefaults.h"
#include "game/screens/ShellServices.h"
#include "game/screens/zuGameCenter.h"
#include "support/LogCapture.h"
#include "support/SystemCallTrace.h"
#include "support/ChildRun.h"
#include "support/TestEnv.h"

namespace {

// A stage with a fixed run to save.
class FixedStage : public RunSnapshotStage {
public:
    bool CanSaveRun() const override { return true; }
    void CollectRun(RunSnapshot& out) const override {
        out.countdown = 4;
        out.spawned = 2;
        out.startCell = 9;
        out.endCell = 71;
    }
    void RestoreRun(const RunSnapshot&) override {}
};

class OwnFiles : public gamedata_test::GameDataTest {
protected:
    void TearDown() override {
        zuGameCenter::End();
        ResetShellLayer();
        GameDataTest::TearDown();
    }

    // One of the player's files: its name in the save or preference folder, and a start of the
    // program that reads it, calls `between` (when given), and then saves `value` into it.
    using Between = std::function<void()>;
    // What the last save that answers said (the profile's, the preferences'); false only when
    // one answered that it did not save.
    bool saved = true;
    struct OwnFile {
        const char* name;
        std::function<void(OwnFiles*, int value, const Between& between)> use;
    };

    static std::vector<OwnFile> ownFiles() {
        return {
            {"kolva.data",
             [](OwnFiles* t, int value, const Between& between) {
                 t->remakeData();
                 t->data->LoadAll();
                 if (between) between();
                 t->data->AddCoins(value);
                 t->saved = t->data->SaveProfile();
             }},
            {"kolva4.data",
             [](OwnFiles* t, int value, const Between& between) {
                 t->remakeData();
                 FixedStage stage;
                 t->data->SetCurrentStage(nullptr, &stage);
                 t->data->LoadAll();
                 t->data->SetCurrentMapId(12);
                 t->data->HasRunSnapshot();
                 if (between) between();
                 t->data->SetCurrentMapId(12);
                 t->data->ResetRun();
                 t->data->GetRunState().lives = value;
                 t->data->SaveRunSnapshot();
                 t->data->SetCurrentStage(nullptr, nullptr);
             }},
            {"preferences",
             [](OwnFiles* t, int value, const Between& between) {
                 ge2d::PreferenceStore store(t->folder + "preferences", t->runFiles());
                 store.load();
                 if (between) between();
                 store.set("value", static_cast<int32_t>(value));
                 t->saved = store.save();
             }},
            {"gamecenter.txt",
             [](OwnFiles* t, int value, const Between& between) {
                 t->remakeData();
                 zuGameCenter* centre = zuGameCenter::Create(t->runFiles(), t->folder + "gamecenter.txt");
                 centre->ReadJournal();
                 if (between) between();
                 centre->reportScore(value, "score");
                 zuGameCenter::End();
             }},
        };
    }

    // The game's data made anew in the run under way (startRun), nothing told yet.
    void remakeData() {
        ge2d::resetTold();
        data = GameData::CreateInstance(runFiles());
        data->SetServices(services());
    }

    // What a start left: what it told (each path of `at` written "<FILE>"), the bytes at the
    // file and at its first kept copy.
    struct Outcome {
        std::string told;
        std::string bytes;
        std::string kept;
        bool operator==(const Outcome& o) const {
            return told == o.told && bytes == o.bytes && kept == o.kept;
        }
        // A failed comparison shows the three, bytes escaped.
        friend void PrintTo(const Outcome& o, std::ostream* out) {
            *out << "told " << ::testing::PrintToString(o.told) << ", bytes "
                 << ::testing::PrintToString(o.bytes) << ", kept " << ::testing::PrintToString(o.kept);
        }
    };

    // A new start: nothing told yet, the run's own files named before any is read, as the
    // program names them.
    void startRun() {
        ge2d::resetTold();
        newRun().declare({folder + "kolva.data", folder + "kolva4.data", folder + "preferences",
                          folder + "gamecenter.txt"});
    }

    Outcome run(const OwnFile& file, const std::string& at, int value) {
        startRun();
        ::testing::internal::CaptureStderr();
        file.use(this, value, {});
        std::string told = ::testing::internal::GetCapturedStderr();
        for (size_t i = told.find(at); i != std::string::npos; i = told.find(at, i))
            told.replace(i, at.size(), "<FILE>");
        return {told, regularBytes(at), regularBytes(at + ".bad")};
    }

    // The bytes of a regular file at `path`; nothing is opened through a link or a pipe.
    static std::string regularBytes(const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
        return readDisk(path);
    }

    // The start values' file of `file` with `value` saved in it, as the program writes it.
    std::string written(const OwnFile& file, int value) {
        folder = ge2d::test::scratchDir() + file.name + "-made/";
        std::filesystem::create_directories(folder);
        run(file, folder + file.name, value);
        return readDisk(folder + file.name);
    }

    // A damaged file of `file`, made from a good one: what its reader mends or keeps aside.
    static std::string damaged(const OwnFile& file, std::string good) {
        const std::string name = file.name;
        if (name == "kolva.data") {
            // Negative coins: out of reach, mended in place.
            good[profile::kCoins + 3] = static_cast<char>(0x80);
            return good;
        }
        if (name == "kolva4.data") return "no run of ours";
        if (name == "preferences") return good.substr(0, good.rfind("end "));  // cut: mended
        return std::string(gamedefaults::kMostJournalBytes + 1, 'x');          // longer than read: aside
    }

    // `before` at the file's name in a folder of its own; a start over it.
    Outcome atItsName(const OwnFile& file, const std::string& before, int value) {
        folder = ge2d::test::scratchDir() + file.name + "-plain/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        writeDisk(folder + file.name, before);
        return run(file, folder + file.name, value);
    }

    // `before` in another folder, a link to it at the file's name; a start over it. The link
    // is left as it was, and no copy or temporary is made beside it; unless the file `leaves`
    // its target (kept aside whole): then the link goes with it, and what the start saves is a
    // file at its own name (the bytes answered are those).
    Outcome behindALink(const OwnFile& file, const std::string& before, int value, bool leaves = false) {
        const std::string root = ge2d::test::scratchDir() + file.name + "-linked/";
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "saves");
        std::filesystem::create_directories(root + "synced");
        folder = root + "saves/";
        const std::string target = root + "synced/" + file.name;
        const std::string linkText = std::string("../synced/") + file.name;
        writeDisk(target, before);
        EXPECT_EQ(::symlink(linkText.c_str(), (folder + file.name).c_str()), 0);
        // What a write a kill cut short left beside the target: its own temporary goes, what
        // only looks like one (a folder) stays, and so does a file of the look other programs'
        // temporaries share with earlier versions' (the folder is the player's, not ours).
        const std::string prefix = root + "synced/" + ge2d::files::kTemporaryPrefix;
        writeDisk(prefix + "Stale1", "left by a killed write");
        EXPECT_EQ(::mkdir((prefix + "Stale2").c_str(), 0700), 0);
        const std::string others = root + "synced/" + ge2d::files::kEarlierTemporaryPrefix + "AbC123";
        writeDisk(others, "another program's");
        Outcome outcome = run(file, target, value);
        struct stat left {};
        EXPECT_EQ(::lstat((prefix + "Stale2").c_str(), &left), 0) << "not a temporary of ours";
        ::rmdir((prefix + "Stale2").c_str());
        EXPECT_TRUE(std::filesystem::exists(others)) << "another program's temporary was removed";
        ::unlink(others.c_str());
        EXPECT_EQ(entries(folder), std::vector<std::string>{file.name}) << "beside the link";
        struct stat st {};
        if (leaves) {
            EXPECT_EQ(::lstat((folder + file.name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode))
                << "the link did not go with the file, or nothing was saved at its name";
            EXPECT_NE(::lstat(target.c_str(), &st), 0) << "the file kept aside is still at its target";
            outcome.bytes = regularBytes(folder + file.name);
        } else {
            EXPECT_EQ(linkAt(folder + file.name), linkText) << "the link is not left as it was";
            EXPECT_EQ(::lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the target is no longer a regular file";
        }
        if (::lstat((target + ".bad").c_str(), &st) == 0) {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the kept copy is no copy of the bytes";
        }
        for (const std::string& name : entries(root + "synced"))
            EXPECT_FALSE(ge2d::files::isTemporaryName(name.c_str())) << "a temporary left: " << name;
        return outcome;
    }

    static std::string linkAt(const std::string& path) {
        char text[4096];
        const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
        return n < 0 ? std::string("(no link: ") + std::strerror(errno) + ")" : std::string(text, size_t(n));
    }

    static std::vector<std::string> entries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A link to a regular file is the player's arrangement: reading and saving there does what
// it does to a file at the name, told alike, the link untouched; a damaged file behind it is
// kept byte for byte beside its target, never as a second name of what its mend rewrites. One
// kept aside whole leaves its target, and the link goes with it (first: a link to nothing would
// be no file of the player's): what the start saves then is a file at its own name.
TEST_F(OwnFiles, ALinkToARegularFileIsReadAndSavedAtItsTarget) {
    for (const OwnFile& file : ownFiles()) {
        SCOPED_TRACE(file.name);
        const std::string good = written(file, 1);
        ASSERT_FALSE(good.empty()) << "the program wrote no " << file.name;
        const Outcome plain = atItsName(file, good, 2);
        EXPECT_EQ(plain.told, "");
        EXPECT_NE(plain.bytes, good) << "the start saved nothing";
        EXPECT_EQ(behindALink(file, good, 2), plain);

        const std::string bad = damaged(file, good);
        const Outcome plainDamaged = atItsName(file, bad, 2);
        EXPECT_NE(plainDamaged.told.find("kept as \"<FILE>.bad\""), std::string::npos) << plainDamaged.told;
        EXPECT_EQ(plainDamaged.kept, bad);
        // The profile and the preferences are mended in place; the saved run and the journal go aside whole.
        const std::string name = file.name;
        const bool leaves = name == "kolva4.data" || name == "gamecenter.txt";
        const Outcome linkedDamaged = behindALink(file, bad, 2, leaves);
        EXPECT_EQ(linkedDamaged.told, plainDamaged.told);
        EXPECT_EQ(linkedDamaged.kept, bad) << "the damaged bytes are lost";
        EXPECT_EQ(linkedDamaged.bytes, plainDamaged.bytes);
    }
}

// Two of the player's files never share one file: a link that leads where another of them is
// (the file at its own name, or the one named first of two links to one synced file) is left
// as it is, said in one line, and nothing is read or written through it; the other file is
// read and saved as if the link were not there, whichever starts first.
TEST_F(OwnFiles, TwoOfThePlayersFilesAtOneFileAreNeverBothUsed) {
    const std::vector<OwnFile> files = ownFiles();
    const auto named = [&files](const std::string& name) {
        return *std::find_if(files.begin(), files.end(), [&](const OwnFile& f) { return name == f.name; });
    };
    const struct {
        const char* what;
        const char* keeper;   // the file that keeps the shared one
        const char* refused;  // the link that is left alone
        bool synced;          // both links to a file elsewhere; else the keeper is at its name
        bool refusedFirst;    // the refused one starts first
        const char* consequence;
    } cases[] = {
        {"the profile linked to the preferences", "preferences", "kolva.data", false, true,
         "saves will not be kept"},
        {"the preferences linked to the profile", "kolva.data", "preferences", false, false,
         "preferences will not be kept"},
        {"the profile and the saved run linked to one synced file", "kolva.data", "kolva4.data", true, false,
         "saves will not be kept"},
        {"the same, the saved run started first", "kolva.data", "kolva4.data", true, true,
         "saves will not be kept"},
        {"the journal linked to the preferences", "preferences", "gamecenter.txt", false, true,
         "game centre records will not be kept"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OwnFile keeper = named(c.keeper), refused = named(c.refused);
        // Before the case's folders: each scratch folder is made anew.
        const std::string fresh = written(keeper, 1);
        const std::string root = ge2d::test::scratchDir() + "shared-" + std::to_string(++n) + "/";
        std::filesystem::create_directories(root + "saves");
        std::filesystem::create_directories(root + "synced");
        folder = root + "saves/";
        const std::string shared = c.synced ? root + "synced/shared" : folder + c.keeper;
        writeDisk(shared, fresh);
        if (c.synced) {
            ASSERT_EQ(::symlink("../synced/shared", (folder + c.keeper).c_str()), 0);
        }
        ASSERT_EQ(::symlink(c.synced ? "../synced/shared" : c.keeper, (folder + c.refused).c_str()), 0);
        const auto start = [&](const OwnFile& file, int value) {
            const Outcome o = run(file, shared, value);
            EXPECT_EQ(o.kept, "") << file.name << " kept a copy of the shared file";
            return o;
        };
        // As run() tells it: the shared file's path written "<FILE>".
        std::string line = "\"" + folder + c.refused + "\" leads to the same file as \"" + folder + c.keeper +
                           "\": it is left as it is: " + c.consequence;
        for (size_t i = line.find(shared); i != std::string::npos; i = line.find(shared, i))
            line.replace(i, shared.size(), "<FILE>");
        Outcome keeperStart, refusedStart;
        if (c.refusedFirst) refusedStart = start(refused, 7);
        keeperStart = start(keeper, 2);
        const std::string kept = readDisk(shared);
        if (!c.refusedFirst) refusedStart = start(refused, 7);
        // The profile's start loads the saved run as well, and says the same of it.
        const std::string told = std::string(program_invocation_short_name) + ": " + line + "\n";
        const bool oneStart =
            std::string(c.keeper) == "kolva.data" && std::string(c.refused) == "kolva4.data";
        EXPECT_EQ(keeperStart.told, oneStart ? told : "") << c.keeper << " is the player's";
        EXPECT_NE(kept, fresh) << c.keeper << " saved nothing";
        EXPECT_EQ(readDisk(shared), kept) << c.refused << " wrote over " << c.keeper;
        EXPECT_EQ(refusedStart.told, told);
        EXPECT_EQ(linkAt(folder + c.refused), c.synced ? "../synced/shared" : c.keeper);
        std::vector<std::string> expected = {c.keeper, c.refused};
        std::sort(expected.begin(), expected.end());
        for (const char* extra : {"kolva.data", "kolva4.data", "preferences", "gamecenter.txt"}) {
            const bool involved = extra == std::string(c.keeper) || extra == std::string(c.refused);
            struct stat st {};
            if (!involved && ::lstat((folder + extra).c_str(), &st) == 0) expected.push_back(extra);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(folder), expected) << "a copy or a temporary beside the links";
    }
}

// The preferences, named before the journal, keep a file both lead to; what they find there
// when it is the journal's is no damage of theirs: told as shared, nothing kept aside or
// written, and the journal goes on at its file. They used to call it damaged and keep it as
// ".bad" first.
TEST_F(OwnFiles, APreferenceFileThatIsTheJournalIsToldAsSharedNotDamaged) {
    const std::vector<OwnFile> files = ownFiles();
    const auto named = [&files](const std::string& name) {
        return *std::find_if(files.begin(), files.end(), [&](const OwnFile& f) { return name == f.name; });
    };
    const OwnFile preferences = named("preferences"), journal = named("gamecenter.txt");
    const std::string records = written(journal, 3);
    for (const bool synced : {true, false}) {
        SCOPED_TRACE(synced ? "two links to one synced file" : "the journal with a second hard link");
        const std::string root = ge2d::test::scratchDir() + (synced ? "prefs-synced/" : "prefs-linked/");
        std::filesystem::create_directories(root + "saves");
        std::filesystem::create_directories(root + "synced");
        folder = root + "saves/";
        const std::string shared = synced ? root + "synced/shared" : folder + "gamecenter.txt";
        writeDisk(shared, records);
        if (synced) {
            ASSERT_EQ(::symlink("../synced/shared", (folder + "gamecenter.txt").c_str()), 0);
            ASSERT_EQ(::symlink("../synced/shared", (folder + "preferences").c_str()), 0);
        } else {
            ASSERT_EQ(::link(shared.c_str(), (folder + "preferences").c_str()), 0);
        }
        // One start: the preferences load first, the journal's records come later.
        startRun();
        ::testing::internal::CaptureStderr();
        preferences.use(this, 7, {});
        journal.use(this, 9, {});
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + folder +
                            "preferences\" leads to the same file as \"" + folder +
                            "gamecenter.txt\": it is left as it is: preferences will not be kept\n");
        const std::string after = readDisk(shared);
        EXPECT_EQ(after.rfind(records, 0), 0u) << "the journal's records are not kept at its file";
        EXPECT_GT(after.size(), records.size()) << "the journal took no record";
        for (const std::string& at : {folder, root + "synced/"})
            for (const auto& entry : std::filesystem::directory_iterator(at))
                EXPECT_EQ(entry.path().filename().string().find(".bad"), std::string::npos) << entry.path();
        if (synced) {
            EXPECT_EQ(linkAt(folder + "preferences"), "../synced/shared");
        } else {
            struct stat st {};
            ASSERT_EQ(::stat(shared.c_str(), &st), 0);
            EXPECT_EQ(st.st_nlink, 2u) << "the preferences' name no longer leads to the journal";
        }
    }
}

// Each write of a player's file goes where the player's name leads when it writes, never to the
// place its read found: the link removed since the read, it goes to the name itself; the link
// moved to another file, through it, as a new start would; the link moved to a file another of
// the player's files keeps, nowhere, told once. The saved run went on to the place its start had
// found, though no name led there any more, and the next start resumed nothing.
TEST_F(OwnFiles, AWriteGoesWhereThePlayersNameLeadsWhenItWrites) {
    enum Move { Removed, Elsewhere, ToAnother };
    const struct {
        Move move;
        const char* what;
    } moves[] = {{Removed, "the link removed"},
                 {Elsewhere, "the link moved to another file"},
                 {ToAnother, "the link moved to another of the player's files"}};
    // What the owner logs of a save refused.
    const std::string failed[] = {"GAMEDATA: the profile was not saved",
                                  "GAMEDATA: the run snapshot was not saved", "",
                                  "GAMECENTER: Error in reporting score"};
    const std::string consequences[] = {"saves will not be kept", "saves will not be kept",
                                        "preferences will not be kept",
                                        "game centre records will not be kept"};
    const std::vector<OwnFile> files = ownFiles();
    for (size_t f = 0; f < files.size(); ++f) {
        const OwnFile& file = files[f];
        const std::string good = written(file, 1);
        ASSERT_FALSE(good.empty()) << "the program wrote no " << file.name;
        // What a start over `good` at the name saves; a new journal holds the record alone.
        const std::string plain = atItsName(file, good, 2).bytes;
        const bool journal = std::string(file.name) == "gamecenter.txt";
        ASSERT_EQ(plain.rfind(good, 0) == 0, journal) << "the fixture no longer shows the write";
        for (const auto& m : moves) {
            SCOPED_TRACE(std::string(file.name) + ": " + m.what);
            const std::string root =
                ge2d::test::scratchDir() + file.name + "-moved-" + std::to_string(m.move) + "/";
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root + "saves");
            std::filesystem::create_directories(root + "synced");
            folder = root + "saves/";
            const std::string name = folder + file.name, read = root + "synced/" + file.name;
            const std::string second = root + "synced/second";
            const std::string another = folder + (f == 2 ? "kolva.data" : "preferences");
            writeDisk(read, good);
            writeDisk(second, good);
            writeDisk(another, "another of the player's files");
            ASSERT_EQ(::symlink(read.c_str(), name.c_str()), 0);
            startRun();
            saved = true;
            const ge2d::test::LogCapture log;
            ::testing::internal::CaptureStderr();
            file.use(this, 2, [&] {
                ASSERT_EQ(::unlink(name.c_str()), 0);
                const std::string to = m.move == Elsewhere ? second : m.move == ToAnother ? another : "";
                if (!to.empty()) {
                    ASSERT_EQ(::symlink(to.c_str(), name.c_str()), 0);
                }
            });
            const std::string told = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(readDisk(read), good) << "written where the name no longer leads";
            EXPECT_EQ(readDisk(another), "another of the player's files");
            switch (m.move) {
                case Removed:
                    EXPECT_EQ(regularBytes(name), journal ? plain.substr(good.size()) : plain)
                        << "not saved at the name itself";
                    EXPECT_EQ(readDisk(second), good);
                    EXPECT_EQ(told, "");
                    break;
                case Elsewhere:
                    EXPECT_EQ(linkAt(name), second);
                    EXPECT_EQ(readDisk(second), plain) << "not saved where the link leads now";
                    EXPECT_EQ(told, "");
                    break;
                case ToAnother:
                    EXPECT_EQ(linkAt(name), another);
                    EXPECT_EQ(readDisk(second), good);
                    // The save says it failed, as any that fails.
                    EXPECT_TRUE(!saved || f == 1 || journal) << "a refused save answered that it saved";
                    if (!failed[f].empty()) {
                        EXPECT_EQ(log.count(failed[f]), 1u) << failed[f];
                    }
                    EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + name +
                                        "\" leads to the same file as \"" + another +
                                        "\": it is left as it is: " + consequences[f] + "\n");
                    break;
            }
            if (m.move != ToAnother) {
                EXPECT_TRUE(saved);
            }
            if (f == 1 && m.move != ToAnother) {
                // The run over: what it saved goes from where it saved it, the link with it.
                data->RemoveRunSnapshot();
                struct stat st {};
                EXPECT_NE(::lstat((m.move == Removed ? name : second).c_str(), &st), 0)
                    << "a finished run stays";
                EXPECT_NE(::lstat(name.c_str(), &st), 0) << "a link to nothing left";
                EXPECT_EQ(readDisk(read), good);
            }
        }
    }
}

// A link moved during play onto the file another of the player's files leads to writes nothing
// there, whichever of the two is named first and whether the other is a link or a file at its
// own name: told once, the other's bytes whole, and the other's own saves still kept. The
// moved one used to keep the file where both were links and it was named first, and save over
// the other's unread; the other then lost its own saves.
TEST_F(OwnFiles, ALinkMovedOntoAnotherOfThePlayersFilesWritesNothingThere) {
    const std::vector<OwnFile> files = ownFiles();
    const std::string consequences[] = {"saves will not be kept", "saves will not be kept",
                                        "preferences will not be kept",
                                        "game centre records will not be kept"};
    // Each file's start values with 1 saved, and what a start saving 5 over them at the name writes.
    std::vector<std::string> good, saved5;
    for (const OwnFile& file : files) {
        good.push_back(written(file, 1));
        ASSERT_FALSE(good.back().empty()) << "the program wrote no " << file.name;
        saved5.push_back(atItsName(file, good.back(), 5).bytes);
        ASSERT_NE(saved5.back(), good.back()) << "the fixture no longer shows " << file.name << "'s save";
    }
    for (size_t moved = 0; moved < files.size(); ++moved) {
        for (size_t other = 0; other < files.size(); ++other) {
            for (const bool otherLinked : {true, false}) {
                if (other == moved) continue;
                const std::string row = std::string(files[moved].name) + " moved onto " + files[other].name +
                                        (otherLinked ? " (linked)" : " (at its name)");
                SCOPED_TRACE(row);
                const std::string root = ge2d::test::scratchDir() + "moved-onto-" + std::to_string(moved) +
                                         std::to_string(other) + (otherLinked ? "l" : "p") + "/";
                std::filesystem::remove_all(root);
                std::filesystem::create_directories(root + "saves");
                std::filesystem::create_directories(root + "synced");
                folder = root + "saves/";
                const std::string movedName = folder + files[moved].name;
                const std::string movedFile = root + "synced/" + files[moved].name;
                const std::string otherFile = (otherLinked ? root + "synced/" : folder) + files[other].name;
                writeDisk(movedFile, good[moved]);
                writeDisk(otherFile, good[other]);
                ASSERT_EQ(::symlink(movedFile.c_str(), movedName.c_str()), 0);
                if (otherLinked) {
                    ASSERT_EQ(::symlink(otherFile.c_str(), (folder + files[other].name).c_str()), 0);
                }
                // One start of the program: every owner reads its file, as the game's start does.
                startRun();
                remakeData();
                FixedStage stage;
                data->SetCurrentStage(nullptr, &stage);
                data->LoadAll();
                data->SetCurrentMapId(12);
                data->HasRunSnapshot();
                ge2d::PreferenceStore store(folder + "preferences", runFiles());
                store.load();
                zuGameCenter* centre = zuGameCenter::Create(runFiles(), folder + "gamecenter.txt");
                centre->ReadJournal();
                bool answered = true;  // what the profile's or the preferences' save answered
                const auto save = [&](size_t f, int value) {
                    switch (f) {
                        case 0:
                            data->AddCoins(value);
                            answered = data->SaveProfile();
                            break;
                        case 1:
                            data->SetCurrentMapId(12);
                            data->ResetRun();
                            data->GetRunState().lives = value;
                            data->SaveRunSnapshot();
                            break;
                        case 2:
                            store.set("value", static_cast<int32_t>(value));
                            answered = store.save();
                            break;
                        default:
                            centre->reportScore(value, "score");
                            break;
                    }
                };
                ::testing::internal::CaptureStderr();
                ASSERT_EQ(::unlink(movedName.c_str()), 0);
                ASSERT_EQ(::symlink(otherFile.c_str(), movedName.c_str()), 0);
                save(moved, 7);
                EXPECT_FALSE(answered && (moved == 0 || moved == 2))
                    << "a refused save answered that it saved";
                save(moved, 8);
                EXPECT_EQ(readDisk(otherFile), good[other]) << "written over the other's file";
                save(other, 5);
                const std::string told = ::testing::internal::GetCapturedStderr();
                zuGameCenter::End();
                data->SetCurrentStage(nullptr, nullptr);
                EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + movedName +
                                    "\" leads to the same file as \"" + folder + files[other].name +
                                    "\": it is left as it is: " + consequences[moved] + "\n");
                EXPECT_EQ(readDisk(otherFile), saved5[other]) << "the other's own save was not kept";
                EXPECT_EQ(readDisk(movedFile), good[moved]) << "written where the name no longer leads";
                EXPECT_EQ(linkAt(movedName), otherFile);
            }
        }
    }
}

// A link to anything but a regular file gets no exception: one line, and nothing is written
// through it, made at its target or taken from it; the link stays at the name or is kept
// aside as the link it is.
TEST_F(OwnFiles, ALinkToAnythingElseIsNeverFollowedToWrite) {
    enum Kind { Nothing, Folder, Pipe, Device, Socket, Loop };
    const struct {
        Kind kind;
        const char* what;
    } kinds[] = {{Nothing, "nothing"}, {Folder, "a folder"}, {Pipe, "a named pipe"},
                 {Device, "a device"}, {Socket, "a socket"}, {Loop, "itself"}};
    for (const OwnFile& file : ownFiles()) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(file.name) + " linked to " + k.what);
            const std::string root =
                ge2d::test::scratchDir() + file.name + "-" + std::to_string(k.kind) + "/";
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root + "saves");
            folder = root + "saves/";
            std::string target = root + "there";
            int reader = -1;
            int socket = -1;
            std::string socketFolder;
            switch (k.kind) {
                case Nothing:
                    break;
                case Folder:
                    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
                    break;
                case Pipe:
                    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
                    // Held open, so a writer that got through would not wait: its bytes show.
                    reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
                    ASSERT_GE(reader, 0);
                    break;
                case Device:
                    target = "/dev/null";
                    break;
                case Loop:
                    target = folder + file.name;
                    break;
                case Socket: {
                    // A socket's name has room for 107 bytes: it is made in a short folder.
                    char shortFolder[] = "/tmp/kolva-socket-XXXXXX";
                    ASSERT_NE(::mkdtemp(shortFolder), nullptr);
                    socketFolder = shortFolder;
                    target = socketFolder + "/there";
                    socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    ASSERT_LT(target.size(), sizeof address.sun_path);
                    std::strcpy(address.sun_path, target.c_str());
                    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                    break;
                }
            }
            const std::string name = folder + file.name;
            ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
            const Outcome outcome = run(file, name, 2);
            EXPECT_EQ(std::count(outcome.told.begin(), outcome.told.end(), '\n'), 1) << outcome.told;
            EXPECT_NE(outcome.told.find("\"<FILE>\""), std::string::npos) << outcome.told;
            EXPECT_TRUE(linkAt(name) == target || linkAt(name + ".bad") == target)
                << "the link is neither at its name nor kept";
            struct stat st {};
            switch (k.kind) {
                case Nothing:
                    EXPECT_NE(::lstat(target.c_str(), &st), 0) << "made through the link";
                    break;
                case Folder:
                    EXPECT_TRUE(entries(target).empty()) << "written into through the link";
                    break;
                case Pipe: {
                    char byte = 0;
                    EXPECT_LE(::read(reader, &byte, 1), 0) << "written into through the link";
                    ::close(reader);
                    break;
                }
                case Device:
                case Loop:
                    break;
                case Socket:
                    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
                    EXPECT_TRUE(S_ISSOCK(st.st_mode));
                    ::close(socket);
                    std::filesystem::remove_all(socketFolder);
                    break;
            }
        }
    }
}

// A folder at a file's name can be neither linked nor copied: it is renamed aside, its rename
// the claim. A start killed right after that rename, before it told the player, leaves the
// folder under its copy name and the record of the set-aside: whichever of the four files it
// was, the next start that claims it tells it, once, and reads no folder as its file.
TEST_F(OwnFiles, AFolderRenamedAsideByAStartKilledBeforeItToldIsToldByTheNext) {
    for (const OwnFile& file : ownFiles()) {
        SCOPED_TRACE(file.name);
        folder = ge2d::test::scratchDir() + file.name + "-renamed/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + file.name);
        const std::string at = folder + file.name;
        const auto [status, said] = ge2d::test::runInChild([&] {
            ge2d::test::SystemCallTrace trace(folder);
            const std::string name = file.name;
            trace.at("rename " + name + " " + name + ".bad unless taken", [&] {
                ::rename(at.c_str(), (at + ".bad").c_str());
                ::raise(SIGKILL);
            });
            startRun();
            file.use(this, 3, {});
            return 0;
        });
        ASSERT_EQ(status, -1) << "not killed at the rename:\n" << said;
        EXPECT_EQ(said.find("kept as"), std::string::npos) << said;
        const Outcome next = run(file, at, 4);
        EXPECT_EQ(std::count(next.told.begin(), next.told.end(), '\n'), 1) << next.told;
        EXPECT_NE(next.told.find("\"<FILE>\" "), std::string::npos) << next.told;
        EXPECT_NE(next.told.find("; kept as \"<FILE>.bad\""), std::string::npos) << next.told;
        EXPECT_TRUE(std::filesystem::is_directory(at + ".bad")) << "the folder is not kept";
        EXPECT_NE(next.bytes, "") << "nothing saved at the name";
        EXPECT_FALSE(std::filesystem::exists(ge2d::files::asideRecordName(at))) << "the record stays";
        EXPECT_EQ(run(file, at, 5).told, "") << "told again";
    }
}

// What a kill left of the names earlier versions wrote through in the saves' folder goes at the
// first clearing of that folder, whichever of the folder's owners clears it first: the start's
// checks, the saves' load or the game centre's journal. The names once depended on the first.
TEST_F(OwnFiles, TheEarlierVersionsNamesGoWhicheverOwnerClearsTheFolderFirst) {
    const std::vector<std::string> earlier = {"kolva.data.temp", "kolva4.data.temp", "gamecenter.txt.temp",
                                              "best_share_image.png.tmp", "stage_share_image.png.tmp"};
    const std::string today = std::string(ge2d::files::kTemporaryPrefix) + "Ab12Cd";
    const struct {
        const char* name;
        std::function<void()> clear;
    } owners[] = {
        {"the start's checks", [this] { RemoveUnfinishedSaves(folder, runFiles()); }},
        {"the saves' load",
         [this] {
             remakeData();
             data->LoadAll();
         }},
        {"the game centre's journal",
         [this] {
             zuGameCenter::Create(runFiles(), folder + "gamecenter.txt")->ReadJournal();
             zuGameCenter::End();
         }},
    };
    for (const auto& first : owners) {
        SCOPED_TRACE(std::string(first.name) + " first");
        folder = ge2d::test::scratchDir() + "earlier-" + std::to_string(&first - owners) + "/";
        std::filesystem::create_directories(folder);
        for (const std::string& name : earlier) writeDisk(folder + name, "left by a killed write");
        writeDisk(folder + today, "left by a killed write");
        writeDisk(folder + "other.temp", "not ours");
        startRun();
        ge2d::test::LogCapture log;
        first.clear();
        for (const auto& then : owners) then.clear();
        EXPECT_EQ(entries(folder), std::vector<std::string>{"other.temp"});
        EXPECT_EQ(log.count("removed 6 unfinished temporary files in \"" + folder + "\""), 1u);
    }
}

}  // namespace
