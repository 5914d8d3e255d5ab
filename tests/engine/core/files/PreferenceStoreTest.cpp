// The preference store's file: the closing line that proves a version 2 file whole, version 1
// files read as they always were, keys that cannot be written, what a load keeps of a
// damaged file written back at once, and what the player is told of a file the store may not
// read or of a write that fails.

#include <fcntl.h>

#include <algorithm>
#include <functional>

#include "FilesTestSupport.h"
#include "support/SystemCallTrace.h"
#include "core/files/FilesConfig.h"
#include "core/files/PreferenceStore.h"

namespace ge2d::test {
namespace {

using Items = PreferenceStore::Items;
using Ending = PreferenceStore::Ending;

class PreferenceStoreFile : public FilesTest {
protected:
    std::string path() const { return scratch + "preferences"; }
    // Loads a fresh store from the file; *told gets what was said on standard error.
    std::unique_ptr<PreferenceStore> load(std::string* told) {
        auto store = std::make_unique<PreferenceStore>(path(), newRun());
        ::testing::internal::CaptureStderr();
        store->load();
        *told = ::testing::internal::GetCapturedStderr();
        return store;
    }
    static std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
};

// A store as a player's file holds it: every kind of value, keys and strings that need
// escaping.
Items sampleItems() {
    Items items;
    items["sound"] = true;
    items["uptime"] = int32_t{-123456};
    items["volume"] = 0.75f;
    items["ratio"] = 1.0 / 3.0;
    items["kWQSDKAdvertisingID"] = std::string("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    items["name with spaces"] = std::string("Ann %1\n\tB");
    items["blob"] = PreferenceStore::Bytes{0, 1, 0xfe, 0xff};
    items["empty"] = std::string();
    return items;
}

TEST(PreferenceStoreText, ClosingLineAndKeysAsDecodeReadsThem) {
    const struct {
        const char* name;
        std::string text;
        int malformed;  // -1: not a preference file
        Ending ending;
        std::vector<std::string> keys;
    } cases[] = {
        {"whole", "kolva-preferences 2\ni a 1\ns b x\nend 2\n", 0, Ending::Whole, {"a", "b"}},
        {"no values", "kolva-preferences 2\nend 0\n", 0, Ending::Whole, {}},
        {"cut after a line end", "kolva-preferences 2\ni a 1\n", 0, Ending::Unclosed, {"a"}},
        {"cut after the header", "kolva-preferences 2\n", 0, Ending::Unclosed, {}},
        {"cut in the closing line", "kolva-preferences 2\ni a 1\nend", 0, Ending::CutShort, {"a"}},
        {"a line lost", "kolva-preferences 2\ni a 1\nend 2\n", 0, Ending::Miscounted, {"a"}},
        {"a count with a sign", "kolva-preferences 2\ni a 1\nend +1\n", 0, Ending::Miscounted, {"a"}},
        {"a malformed line still counts",
         "kolva-preferences 2\ni a 1\ni b x\nend 2\n",
         1,
         Ending::Whole,
         {"a"}},
        {"an empty line is malformed", "kolva-preferences 2\n\ni a 1\nend 2\n", 1, Ending::Whole, {"a"}},
        {"nothing after the closing line",
         "kolva-preferences 2\ni a 1\nend 1\ni b 2\n",
         1,
         Ending::Whole,
         {"a"}},
        {"version 1 ends at any line end",
         "kolva-preferences 1\ni a 1\n\ni b 2\n",
         0,
         Ending::Whole,
         {"a", "b"}},
        {"version 1 cut short", "kolva-preferences 1\ni a 1\ni b", 0, Ending::CutShort, {"a"}},
        {"keys with control bytes",
         "kolva-preferences 2\ni %00 1\ni a%0Ab 2\ni %7F 3\ni %1F 4\ni ok%20key 5\ni %C3%A9 6\nend 6\n",
         4,
         Ending::Whole,
         {"ok key", "\xC3\xA9"}},
        {"version 1 keys with control bytes",
         "kolva-preferences 1\ni %00 1\ni a 2\n",
         1,
         Ending::Whole,
         {"a"}},
        {"a newer version",
         "kolva-preferences 3\ni a 1\nend 1\n",
         PreferenceStore::kNewerVersion,
         Ending::Whole,
         {}},
        {"version 12", "kolva-preferences 12\n", PreferenceStore::kNewerVersion, Ending::Whole, {}},
        {"no version", "kolva-preferences 3x\ni a 1\nend 1\n", -1, Ending::Whole, {}},
        {"another program's file", "[settings]\n", -1, Ending::Whole, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Items items;
        Ending ending = Ending::Whole;
        EXPECT_EQ(PreferenceStore::decode(c.text, &items, &ending), c.malformed);
        EXPECT_EQ(ending, c.ending);
        std::vector<std::string> keys;
        for (const auto& entry : items) keys.push_back(entry.first);
        std::vector<std::string> expected = c.keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
    }
    const std::string written = PreferenceStore::encode(sampleItems());
    EXPECT_EQ(written.rfind("kolva-preferences 2\n", 0), 0u);
    EXPECT_EQ(written.substr(written.size() - 6), "end 8\n");
}

// A version 2 file cut at any offset, right after a line end too, is damaged: told once,
// kept aside whole, every value it still holds kept with its own value, and those written
// back; the next load says nothing. Only the whole file is believed without a word.
TEST_F(PreferenceStoreFile, EveryCutOfAVersion2FileIsToldAndWhatItHoldsIsKept) {
    const Items all = sampleItems();
    const std::string whole = PreferenceStore::encode(all);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        std::remove((path() + ".bad").c_str());
        const std::string bytes = whole.substr(0, cut);
        writeFile(path(), bytes);
        std::string told;
        auto store = load(&told);
        size_t kept = 0;
        for (const auto& [key, item] : all) {
            const PreferenceStore::Item* read = store->find(key);
            if (!read) continue;
            ++kept;
            EXPECT_TRUE(*read == item) << key;
        }
        if (cut == whole.size()) {
            EXPECT_EQ(told, "");
            EXPECT_EQ(kept, all.size());
            EXPECT_FALSE(existsOnDisk(path() + ".bad"));
            continue;
        }
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        EXPECT_NE(told.find("\"" + path() + "\" is damaged ("), std::string::npos) << told;
        EXPECT_NE(told.find("kept as \"" + path() + ".bad\""), std::string::npos) << told;
        EXPECT_EQ(text(readDisk(path() + ".bad")), bytes) << "the damaged file kept whole";
        store.reset();
        auto again = load(&told);
        EXPECT_EQ(told, "") << "told again";
        for (const auto& [key, item] : all) {
            if (!again->find(key)) continue;
            EXPECT_TRUE(*again->find(key) == item) << key;
            --kept;
        }
        EXPECT_EQ(kept, 0u) << "a kept value was not written back";
    }
}

// What a load kept of a damaged file is on disk before anything changes or saves: the
// store's promise holds without a later change, and a save after it writes nothing more.
TEST_F(PreferenceStoreFile, WhatALoadKeptIsWrittenBackAtOnce) {
    const struct {
        const char* name;
        std::string text;
        const char* what;
    } cases[] = {
        {"a malformed line", "kolva-preferences 1\ni good 5\ni bad 5x\ni fine 7\n",
         "(skipped 1 malformed line; 2 values read)"},
        {"its end missing", "kolva-preferences 2\ni fine 7\ni good 5\n", "(its end missing; 2 values read)"},
        {"a control byte in a key", "kolva-preferences 2\ni fine 7\ni good 5\ni %00 1\nend 3\n",
         "(skipped 1 malformed line; 2 values read)"},
        // Past what a load reads it is cut there: the lines before the cut are kept.
        {"longer than a load reads",
         "kolva-preferences 2\ni fine 7\ni good 5\ns huge " + std::string(files::kMostPreferenceBytes, 'x') +
             "\ni later 1\nend 4\n",
         "(longer than the 1048576 bytes read of it; 2 values read)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((path() + ".bad").c_str());
        writeFile(path(), c.text);
        std::string told;
        auto store = load(&told);
        EXPECT_NE(told.find(c.what), std::string::npos) << told;
        EXPECT_EQ(text(readDisk(path())), "kolva-preferences 2\ni fine 7\ni good 5\nend 2\n");
        EXPECT_EQ(text(readDisk(path() + ".bad")), c.text);
        struct stat st {};
        ASSERT_EQ(::stat(path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the mend is the player's alone, as every write of the store";
        LogCapture::clear();
        EXPECT_TRUE(store->save());
        EXPECT_TRUE(store->snapshot().empty()) << "the values were taken again";
        EXPECT_EQ(LogCapture::size(), 0u);
    }
}

// A file this store cannot use is kept aside whole and the store starts empty; a file of a
// newer version is told as such, not as damage.
TEST_F(PreferenceStoreFile, AFileItCannotUseIsToldForWhatItIsAndKeptAside) {
    const struct {
        const char* name;
        std::string text;
        std::string told;
    } cases[] = {
        {"a newer version", "kolva-preferences 3\ni a 1\nend 1\n",
         "\" was written by a newer version (kolva-preferences 3); starting empty; kept as \""},
        {"not a preference file", "[settings]\n",
         "\" is damaged (not a preference file; starting empty); kept as \""},
        {"empty", "", "\" is damaged (empty; starting empty); kept as \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((path() + ".bad").c_str());
        writeFile(path(), c.text);
        std::string told;
        auto store = load(&told);
        EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + path() + c.told + path() +
                            ".bad\"\n");
        EXPECT_EQ(text(readDisk(path() + ".bad")), c.text);
        EXPECT_EQ(store->find("a"), nullptr);
        EXPECT_TRUE(store->save());
    }
}

// Behind the player's link into a synced folder, a file the store cannot use leaves it whole
// (a newer version's, kept as it is; a damaged one), the player's link with it; the store then
// writes its own name, and nothing more in the synced folder.
TEST_F(PreferenceStoreFile, AFileBehindALinkItCannotUseLeavesWithTheLinkAndTheStoreWritesItsOwnName) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {{"a newer version", "kolva-preferences 3\ni a 1\nend 1\n"},
                 {"not a preference file", "[x]\n"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = scratch + "case" + std::to_string(++n) + "/";
        const std::string synced = folder + "synced/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(synced.c_str(), 0700), 0);
        const std::string name = folder + "preferences";
        writeFile(synced + "preferences", c.text);
        ASSERT_EQ(::symlink((synced + "preferences").c_str(), name.c_str()), 0);
        PreferenceStore store(name, newRun());
        ::testing::internal::CaptureStderr();
        store.load();
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("; kept as \"" + synced + "preferences.bad\""), std::string::npos) << told;
        store.set("a", int32_t{2});
        ASSERT_TRUE(store.save());
        EXPECT_TRUE(S_ISREG(entryAt(name).st_mode)) << "not written at the store's own name";
        EXPECT_EQ(text(readDisk(name)), PreferenceStore::encode({{"a", int32_t{2}}}));
        EXPECT_EQ(text(readDisk(synced + "preferences.bad")), c.text);
        EXPECT_FALSE(existsOnDisk(synced + "preferences")) << "written where the link led";
    }
}

// A preference file another run kept aside and saved anew between this run's read and its
// keeping (the name holds another file by then), whether this run would have mended it or set
// it aside whole: the store keeps nothing, says nothing, holds what is at the name now, and
// saves what changes after. One that keeps changing under every read is left as it is: nothing
// of the store is written over it this run.
TEST_F(PreferenceStoreFile, AFileAnotherRunReplacedSinceItWasReadIsReadAgain) {
    const struct {
        const char* what;
        std::string text;  // the file this run reads first
        int perRead;       // the temporaries a keep of it makes, its record's last (a mend's first)
        bool everyRead;
    } cases[] = {
        // Cut short: a mend is made of what it holds.
        {"cut short, replaced once", "kolva-preferences 2\ni a 1\n", 2, false},
        {"cut short, replaced at every read", "kolva-preferences 2\ni a 1\n", 2, true},
        {"not a preference file, set aside whole, replaced once", "[settings]\ni a 1\n", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* left : {"", ".bad", ".bad.2"}) std::remove((path() + left).c_str());
        writeFile(path(), c.text);
        const std::string sound = PreferenceStore::encode({{"b", int32_t{2}}});
        SystemCallTrace trace(scratch);
        for (int read = 1; read <= (c.everyRead ? files::kMostReadsOfChangedFile : 1); ++read)
            trace.at(
                "rename .tmp-" + std::to_string(c.perRead * read) + " .kolva.aside-preferences unless taken",
                [&] {
                    ASSERT_TRUE(files::writeFileAtomically(
                        path(), c.everyRead ? std::string("kolva-preferences 2\ni c 3\n") : sound, "TEST"));
                });
        std::string told;
        auto store = load(&told);
        EXPECT_EQ(told, "") << "told of a file it never read";
        EXPECT_TRUE(trace.unmet().empty()) << "the other run never came";
        EXPECT_FALSE(existsOnDisk(path() + ".bad")) << "the other run's file kept aside";
        if (c.everyRead) {
            EXPECT_TRUE(LogCapture::has("kept changing while it was read; it stays as it is"));
            store->set("a", int32_t{1});
            EXPECT_FALSE(store->save());
            EXPECT_EQ(text(readDisk(path())), "kolva-preferences 2\ni c 3\n") << "written over";
        } else {
            ASSERT_NE(store->find("b"), nullptr) << "not the file at the name now";
            EXPECT_EQ(store->find("a"), nullptr) << "what was read of the file replaced is held";
            const struct stat read = entryAt(path());
            EXPECT_TRUE(store->save());
            EXPECT_EQ(entryAt(path()).st_ino, read.st_ino) << "what was read written back";
            EXPECT_EQ(text(readDisk(path())), sound);
            // What changes after is saved.
            store->set("c", int32_t{3});
            EXPECT_TRUE(store->save());
            EXPECT_EQ(text(readDisk(path())),
                      PreferenceStore::encode({{"b", int32_t{2}}, {"c", int32_t{3}}}));
        }
    }
}

// What is not a regular file at the store's name (a named pipe nobody writes to, a link to an
// endless device) is kept aside unread, and the store starts empty.
TEST_F(PreferenceStoreFile, APipeOrADeviceAtItsNameIsKeptAsideUnread) {
    const std::function<int(const std::string&)> makers[] = {
        [](const std::string& p) { return ::mkfifo(p.c_str(), 0600); },
        [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()); },
    };
    for (const auto& make : makers) {
        std::remove((path() + ".bad").c_str());
        ASSERT_EQ(make(path()), 0);
        std::string told;
        auto store = load(&told);
        EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + path() +
                            "\" is damaged (it is not a regular file; starting empty); kept as \"" + path() +
                            ".bad\"\n");
        struct stat st {};
        EXPECT_NE(::lstat(path().c_str(), &st), 0) << "still at its name";
        EXPECT_EQ(::lstat((path() + ".bad").c_str(), &st), 0);
        store->set("a", int32_t{1});
        EXPECT_TRUE(store->save());
        std::remove(path().c_str());
    }
}

// A file the store may not read (its permissions, as an ordinary user meets them) is kept aside
// whole and told with why it could not be read; the store starts empty.
TEST_F(PreferenceStoreFile, AFileItMayNotReadIsToldWithWhy) {
    const std::string bytes = "kolva-preferences 2\ni a 1\nend 1\n";
    writeFile(path(), bytes);
    ASSERT_EQ(::chmod(path().c_str(), 0), 0);
    const auto [status, said] = runInChild([&] {
        PermissionsHold hold;
        if (!hold.why().empty()) return 10;
        const int fd = ::open(path().c_str(), O_RDONLY);
        if (fd >= 0) {
            ::close(fd);
            return 11;
        }
        PreferenceStore store(path(), newRun());
        store.load();
        return store.find("a") == nullptr ? 0 : 12;
    });
    ASSERT_NE(status, 10) << "the permissions could not be made to hold: " << said;
    ASSERT_NE(status, 11) << "the file can be read all the same: the case is not what it says";
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, programHead() + "\"" + path() +
                        "\" is damaged (it cannot be read (Permission denied); starting empty); kept as \"" +
                        path() + ".bad\"\n");
    EXPECT_EQ(text(readDisk(path() + ".bad")), bytes);
}

// A folder that fills during a run: the first write of the store that fails (a snapshot's, a
// save's) tells the player, once a run, what follows; the file keeps what it held, and the
// writes that fail after it say nothing more.
TEST_F(PreferenceStoreFile, AWriteThatFailsDuringARunIsToldOnce) {
    const std::string before = "kolva-preferences 2\ni a 1\nend 1\n";
    writeFile(path(), before);
    const auto [status, said] = withWritesLimitedTo(64, [&] {
        resetTold();
        PreferenceStore store(path(), newRun());
        store.load();
        store.set("name", std::string(100, 'x'));
        const PreferenceStore::Snapshot batch = store.snapshot();
        if (batch.empty() || batch.write()) return 1;
        store.set("more", int32_t{2});
        if (store.snapshot().write() || store.save()) return 2;
        return 0;
    });
    EXPECT_EQ(status, 0) << "1: the first write did not fail; 2: a later one did not";
    EXPECT_EQ(said, programHead() + "cannot write \"" + path() +
                        "\" (File too large): preferences will not be kept\n");
    EXPECT_EQ(text(readDisk(path())), before);
}

// What a killed write left in the preferences' own folder goes at the load, the preferences
// being a link to a file elsewhere (written there since) or not; so does what it left beside
// that file.
TEST_F(PreferenceStoreFile, WhatAKilledWriteLeftBesideThePreferencesGoesAtTheLoad) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked to a file elsewhere" : "at its name");
        const std::string folder = scratch + (linked ? "linked/" : "plain/");
        const std::string synced = scratch + "synced/";
        ::mkdir(folder.c_str(), 0700);
        ::mkdir(synced.c_str(), 0700);
        const std::string name = folder + "preferences";
        const std::string at = linked ? synced + "preferences" : name;
        writeFile(at, "kolva-preferences 2\ni kept 7\nend 1\n");
        if (linked) {
            ASSERT_EQ(::symlink(at.c_str(), name.c_str()), 0);
        }
        std::vector<std::string> dead = {folder + files::kTemporaryPrefix + "Dead01"};
        if (linked) dead.push_back(synced + files::kTemporaryPrefix + "Dead02");
        for (const std::string& left : dead) writeFile(left, "a write a kill cut short");
        PreferenceStore store(name, newRun());
        store.load();
        EXPECT_TRUE(store.find("kept")) << "not read";
        for (const std::string& left : dead) EXPECT_FALSE(existsOnDisk(left)) << left << " stays";
    }
}

// A mend that cannot be written (the disk full when it is synced) is told with what follows,
// and is not taken for written: the next save writes what the load kept.
TEST_F(PreferenceStoreFile, AMendThatCannotBeWrittenIsWrittenByTheNextSave) {
    const std::string damaged = "kolva-preferences 2\ni fine 7\ni good 5\n";
    writeFile(path(), damaged);
    PreferenceStore store(path(), newRun());
    ::testing::internal::CaptureStderr();
    {
        SystemCallTrace trace(files::folderOf(path()));
        trace.failAt("sync .tmp-1", ENOSPC);
        store.load();
        EXPECT_TRUE(trace.unmet().empty()) << "the mend's sync never came";
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text(readDisk(path())), damaged) << "written over";
    EXPECT_TRUE(store.save());
    EXPECT_EQ(text(readDisk(path())), "kolva-preferences 2\ni fine 7\ni good 5\nend 2\n");
    EXPECT_EQ(said,
              std::string(program_invocation_short_name) + ": \"" + path() +
                  "\" is damaged (its end missing; 2 values read); kept as \"" + path() +
                  ".bad\"; its mend cannot be written (No space left on device): preferences will not be "
                  "kept\n");
    EXPECT_EQ(text(readDisk(path() + ".bad")), damaged);
}

// A damaged file no copy of which can be kept (every numbered name taken) stays as it is:
// told so, and nothing of the store writes over it, neither a save nor a snapshot, until the
// next load, which finds it again.
TEST_F(PreferenceStoreFile, ADamagedFileThatCannotBeKeptAsideIsNeverWrittenOver) {
    writeFile(path() + ".bad", "an older copy");
    for (int n = 2; n <= files::kMaxDamagedCopies; ++n) writeFile(path() + ".bad." + std::to_string(n), "");
    const struct {
        const char* name;
        std::string text;
        const char* what;
    } cases[] = {
        {"a mend of what it holds", "kolva-preferences 2\ni fine 7\n", "its end missing; 1 value read"},
        {"read whole or not at all", "[settings]\n", "not a preference file; starting empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(), c.text);
        std::string told;
        auto store = load(&told);
        EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + path() + "\" is damaged (" +
                            c.what +
                            ") and cannot be kept aside (File exists); it stays as it is: preferences will "
                            "not be kept\n");
        store->set("new", int32_t{1});
        EXPECT_FALSE(store->save());
        PreferenceStore::Snapshot later = store->snapshot();
        EXPECT_FALSE(later.write());
        EXPECT_EQ(text(readDisk(path())), c.text) << "written over";
        EXPECT_EQ(text(readDisk(path() + ".bad")), "an older copy");
        store.reset();
        load(&told);
        EXPECT_NE(told.find("cannot be kept aside"), std::string::npos) << "not found again: " << told;
    }
}

// A version 1 file is read as it always was, cut after a line end or not, without a word;
// the next write makes it version 2.
TEST_F(PreferenceStoreFile, Version1FilesAreReadAsBeforeAndRewrittenAsVersion2) {
    const std::string v1 = "kolva-preferences 1\ni a 1\n\ns b x%20y\n";
    writeFile(path(), v1);
    std::string told;
    auto store = load(&told);
    EXPECT_EQ(told, "");
    EXPECT_EQ(text(readDisk(path())), v1) << "a load alone rewrites a sound file";
    ASSERT_NE(store->find("b"), nullptr);
    EXPECT_TRUE(*store->find("b") == PreferenceStore::Item(std::string("x y")));
    store->set("c", int32_t{3});
    EXPECT_TRUE(store->save());
    EXPECT_EQ(text(readDisk(path())), "kolva-preferences 2\ni a 1\ns b x%20y\ni c 3\nend 3\n");
}

// A caller's key with a control byte could not be read back (a load takes its line for
// damage): the store refuses it with a log line and changes nothing.
TEST_F(PreferenceStoreFile, AKeyWithAControlByteIsRefused) {
    PreferenceStore store(path(), newRun());
    store.load();
    store.set("ok", int32_t{1});
    ASSERT_TRUE(store.save());
    const Bytes before = readDisk(path());
    LogCapture::clear();
    for (const std::string& key : {std::string("a\nb", 3), std::string("\0x", 2), std::string("del\x7f")}) {
        store.set(key, std::string("value"));
        EXPECT_EQ(store.find(key), nullptr);
    }
    EXPECT_EQ(LogCapture::count("USERDEFAULT: key \"a%0Ab\" refused (it holds a control byte)"), 1u);
    EXPECT_EQ(LogCapture::count("USERDEFAULT: key \"%00x\" refused"), 1u);
    EXPECT_EQ(LogCapture::count("USERDEFAULT: key \"del%7F\" refused"), 1u);
    EXPECT_TRUE(store.snapshot().empty()) << "a refused key counts as a change";
    EXPECT_TRUE(store.save());
    EXPECT_EQ(readDisk(path()), before);

    // Through the engine's user defaults the same.
    UserDefault* ud = newUserDefault();
    ud->setStringForKey("line\nbreak", "x");
    EXPECT_EQ(ud->getStringForKey("line\nbreak", "none"), "none");
    EXPECT_EQ(LogCapture::count("USERDEFAULT: key \"line%0Abreak\" refused"), 1u);
}

}  // namespace
}  // namespace ge2d::test
