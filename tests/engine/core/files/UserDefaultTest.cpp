// UserDefault: typed values in the preference store that outlive the instance, the store
// file's own checks, and the one-way migration from the legacy XML settings file (read whole
// or not at all).

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FilesTestSupport.h"
#include "support/ForeignEntries.h"
#include "support/SystemCallTrace.h"
#include "core/files/AsideRecord.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"

namespace ge2d::test {
namespace {

class UserDefaultStore : public FilesTest {
protected:
    // The store as a later run finds it.
    UserDefault* fresh() { return newUserDefault(); }
    std::string storePath() const { return home + "config/preferences"; }
};

TEST_F(UserDefaultStore, TypedValuesSurviveANewInstance) {
    const Bytes raw = {0, 1, 0x7f, 0x80, 0xff};
    ByteBuffer data;
    data.copy(raw.data(), static_cast<int64_t>(raw.size()));
    const std::string text = "spaces, %25, a\nnewline, \xC3\xA9t\xC3\xA9";
    for (bool flushFirst : {true, false}) {
        UserDefault* ud = fresh();
        ud->setBoolForKey("flag", true);
        ud->setIntegerForKey("uptime", -123456);
        ud->setFloatForKey("f", 0.1f);
        ud->setDoubleForKey("d", 1e-300);
        ud->setStringForKey("key with spaces", text);
        ud->setStringForKey("empty", "");
        ud->setDataForKey("blob", data);
        if (flushFirst) {
            EXPECT_TRUE(ud->flush());
        }
        ud = fresh();  // destroying writes what was not flushed
        EXPECT_TRUE(ud->getBoolForKey("flag", false));
        EXPECT_EQ(ud->getIntegerForKey("uptime", 0), -123456);
        EXPECT_EQ(ud->getFloatForKey("f", 0), 0.1f);
        EXPECT_EQ(ud->getDoubleForKey("d", 0), 1e-300);
        EXPECT_EQ(ud->getStringForKey("key with spaces", "x"), text);
        EXPECT_EQ(ud->getStringForKey("empty", "x"), "");
        EXPECT_EQ(toBytes(ud->getDataForKey("blob")), raw);
        std::remove(storePath().c_str());
    }
    EXPECT_FALSE(existsOnDisk(home + "cache/UserDefault.xml"));
    EXPECT_FALSE(existsOnDisk(home + "config/UserDefault.xml"));
}

TEST_F(UserDefaultStore, MissingKeysAndOtherKindsGiveDefaults) {
    UserDefault* ud = newUserDefault();
    ByteBuffer def;
    def.copy(reinterpret_cast<const unsigned char*>("dflt"), 4);
    EXPECT_EQ(ud->getIntegerForKeyOrZero("nothing"), 0);
    EXPECT_EQ(ud->getIntegerForKey("nothing", 5), 5);
    EXPECT_EQ(ud->getStringForKey("nothing", "d"), "d");
    EXPECT_EQ(toBytes(ud->getDataForKey("nothing", def)), bytesOf("dflt"));
    EXPECT_EQ(ud->getIntegerForKey(nullptr, 3), 3);
    ud->setDataForKey("blob", def);
    EXPECT_EQ(ud->getIntegerForKey("blob", 9), 9);  // bytes are no number
    ud->setDoubleForKey("big", 1e12);
    EXPECT_EQ(ud->getIntegerForKey("big", 0), INT_MAX);  // clamped, never undefined
    ud->setIntegerForKey("n", 12);
    EXPECT_EQ(ud->getStringForKey("n", ""), "12");
    EXPECT_EQ(ud->getDoubleForKey("n", 0), 12.0);
    EXPECT_TRUE(ud->getDataForKey("n").isNull());
}

TEST_F(UserDefaultStore, DeleteRemovesTheKeyFromDisk) {
    UserDefault* ud = newUserDefault();
    ud->setIntegerForKey("time", 77);
    ud->flush();
    ud->deleteValueForKey("time");
    EXPECT_EQ(fresh()->getIntegerForKey("time", -1), -1);
}

// A damaged store file: the whole lines that parse stay (a last line without its newline was
// cut short: its value may parse but is not the one written, and the keys after it are
// gone), the file goes aside as "<path>.bad" before a flush replaces it, and the player is
// told once, on standard error, naming the file and what was wrong.
TEST_F(UserDefaultStore, ADamagedStoreIsKeptAsideReadAsFarAsItCanAndToldOnce) {
    struct Case {
        const char* name;
        bool folder;  // the store path is a folder instead of a file
        std::string text;
        std::vector<std::pair<std::string, int>> kept;  // integer keys read from it
        std::vector<std::string> dropped;               // keys it names that are not believed
        const char* what;                               // in the line on standard error
    };
    const Case cases[] = {
        {"not a preference file",
         false,
         "junk \x01\x02 from another program\n",
         {},
         {},
         "(not a preference file"},
        {"an empty file", false, "", {}, {}, "(empty; starting empty"},
        {"the header cut short", false, "kolva-pref", {}, {}, "(not a preference file"},
        {"a folder", true, "", {}, {}, "(it is not a regular file"},
        {"the last line cut short in its value",
         false,
         "kolva-preferences 1\ni good 5\ni before 6\ni count 12",
         {{"good", 5}, {"before", 6}},
         {"count"},
         "(its last line cut short; 2 values read)"},
        {"malformed lines",
         false,
         "kolva-preferences 1\ni good 5\ni bad 5x\nq what 1\ns broken %4\nx odd ABC\nb notbool 2\nnonsense\n"
         "i fine 7\n",
         {{"good", 5}, {"fine", 7}},
         {"bad", "what", "broken", "odd", "notbool"},
         "(skipped 6 malformed lines; 2 values read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefault::destroyInstance();
        std::remove((storePath() + ".bad/x").c_str());
        std::remove((storePath() + ".bad").c_str());
        std::remove((storePath() + "/x").c_str());
        std::remove(storePath().c_str());
        if (c.folder) {
            writeFile(storePath() + "/x", "x");
        } else {
            writeFile(storePath(), c.text);
        }
        LogCapture::clear();
        ::testing::internal::CaptureStderr();
        UserDefault* ud = newUserDefault();
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        EXPECT_NE(told.find("\"" + storePath() + "\" is damaged " + c.what), std::string::npos) << told;
        EXPECT_NE(told.find("kept as \"" + storePath() + ".bad\""), std::string::npos) << told;
        EXPECT_EQ(LogCapture::count("USERDEFAULT: \"" + storePath() + "\" is damaged"), 1);
        if (c.folder) {
            EXPECT_TRUE(existsOnDisk(storePath() + ".bad/x"));
        } else {
            EXPECT_EQ(readDisk(storePath() + ".bad"), bytesOf(c.text)) << "the damaged file kept whole";
        }
        for (const auto& [key, value] : c.kept)
            EXPECT_EQ(ud->getIntegerForKey(key.c_str(), -1), value) << key;
        for (const std::string& key : c.dropped)
            EXPECT_EQ(ud->getStringForKey(key.c_str(), "none"), "none") << key;
        // What was read is on disk, with the next change, and a later start reads it without a word.
        ud->setIntegerForKey("k", 3);
        EXPECT_TRUE(ud->flush());
        ::testing::internal::CaptureStderr();
        ud = fresh();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(ud->getIntegerForKey("k", 0), 3);
        for (const auto& [key, value] : c.kept)
            EXPECT_EQ(ud->getIntegerForKey(key.c_str(), -1), value) << key;
    }
}

TEST_F(UserDefaultStore, UnfinishedTemporaryFilesGoAtStartUp) {
    newUserDefault()->setIntegerForKey("k", 1);
    UserDefault::getInstance()->flush();
    const std::string config = home + "config/";
    const struct {
        const char* name;
        bool removed;
    } files[] = {{".tmp-a1B2c3", true},   {".tmp-ZZZZZZ", true}, {".tmp-abc", false},
                 {".tmp-abcdefg", false}, {"tmp-abcdef", false}, {"notes.txt", false}};
    for (const auto& f : files) writeFile(config + f.name, "partial");
    LogCapture::clear();
    EXPECT_EQ(fresh()->getIntegerForKey("k", 0), 1);
    for (const auto& f : files) EXPECT_EQ(existsOnDisk(config + f.name), !f.removed) << f.name;
    EXPECT_EQ(LogCapture::count("removed 2 unfinished temporary files"), 1);
}

TEST_F(UserDefaultStore, FlushReportsAFailedWrite) {
    UserDefault* ud = newUserDefault();
    ::mkdir(storePath().c_str(), 0755);  // a folder where the file should go
    writeFile(storePath() + "/x", "x");
    ud->setIntegerForKey("k", 1);
    EXPECT_FALSE(ud->flush());
    EXPECT_EQ(LogCapture::count("USERDEFAULT: cannot write"), 1);
}

// A batch whose write failed (a full disk, a read-only folder) is not taken again by the
// drains after it, one a frame: none copies the store, writes or logs again until the values
// change; a flush still writes them once the file can be written.
TEST_F(UserDefaultStore, ASnapshotWhoseWriteFailedIsNotTakenAgain) {
    UserDefault* ud = newUserDefault();
    ::mkdir(storePath().c_str(), 0755);  // a folder where the file should go
    writeFile(storePath() + "/x", "x");
    ud->setIntegerForKey("k", 1);
    const PreferenceStore::Snapshot batch = ud->snapshot();
    ASSERT_FALSE(batch.empty());
    EXPECT_FALSE(batch.write());
    for (int frame = 1; frame <= 60; ++frame) {
        const PreferenceStore::Snapshot again = ud->snapshot();
        EXPECT_TRUE(again.empty()) << "drain " << frame << " took the failed values again";
        again.write();
    }
    EXPECT_EQ(LogCapture::count("USERDEFAULT: cannot write"), 1);
    ud->setIntegerForKey("k", 2);
    EXPECT_FALSE(ud->snapshot().empty()) << "a change is a new batch";
    std::remove((storePath() + "/x").c_str());
    ::rmdir(storePath().c_str());
    EXPECT_TRUE(ud->flush());
    EXPECT_EQ(fresh()->getIntegerForKey("k", 0), 2);
}

class UserDefaultLegacy : public UserDefaultStore {
protected:
    std::string legacyPath() const { return home + "cache/UserDefault.xml"; }
    void writeLegacy(const std::string& body) {
        writeFile(legacyPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userDefaultRoot>" + body +
                                    "</userDefaultRoot>\n");
    }
    std::string legacyText() const {
        Bytes b = readDisk(legacyPath());
        return std::string(b.begin(), b.end());
    }
};

TEST_F(UserDefaultLegacy, EachKindMigratesOnceAndLeavesTheFile) {
    writeLegacy(
        "<b>true</b><bcaps>TRUE</bcaps><i>42</i><f>1.5</f><d>2.25</d><s> hello world </s>"
        "<x>TWFu</x><empty></empty><both>7</both><baddata>T=</baddata>");
    UserDefault* ud = newUserDefault();
    ud->setIntegerForKey("unrelated", 1);
    ud->flush();
    // Put "both" in the store behind the legacy file's back: the legacy value must win.
    writeFile(storePath(), "kolva-preferences 1\ni both 1\n");
    ud = fresh();
    EXPECT_TRUE(ud->getBoolForKey("b", false));
    EXPECT_FALSE(ud->getBoolForKey("bcaps", true));
    EXPECT_EQ(ud->getIntegerForKey("i", 0), 42);
    EXPECT_EQ(ud->getFloatForKey("f", 0), 1.5f);
    EXPECT_EQ(ud->getDoubleForKey("d", 0), 2.25);
    EXPECT_EQ(ud->getStringForKey("s", ""), " hello world ");
    EXPECT_EQ(toBytes(ud->getDataForKey("x")), bytesOf("Man"));
    EXPECT_EQ(ud->getIntegerForKey("empty", 9), 9);
    EXPECT_EQ(ud->getIntegerForKey("both", 0), 7);
    EXPECT_TRUE(ud->getDataForKey("baddata").isNull());
    const std::string left = legacyText();
    for (const char* gone : {"<b>", "<bcaps>", "<i>", "<f>", "<d>", "<s>", "<x>", "<empty>", "<both>"}) {
        EXPECT_EQ(left.find(gone), std::string::npos) << gone;
    }
    EXPECT_NE(left.find("<baddata>T=</baddata>"), std::string::npos);  // could not decode: stays
    // The migrated values are in the store for good.
    ud = fresh();
    EXPECT_EQ(ud->getIntegerForKey("i", 0), 42);
    EXPECT_EQ(ud->getIntegerForKey("both", 0), 7);
    EXPECT_EQ(toBytes(ud->getDataForKey("x")), bytesOf("Man"));
}

TEST_F(UserDefaultLegacy, SettersAndDeletesTouchTheLegacyFileAsDocumented) {
    writeLegacy("<score>10</score><level>3</level>");
    UserDefault* ud = newUserDefault();
    ud->setIntegerForKey("score", 20);  // a setter drops the legacy element
    EXPECT_EQ(legacyText().find("<score>"), std::string::npos);
    EXPECT_EQ(ud->getIntegerForKey("score", 0), 20);
    ud->deleteValueForKey("level");  // the store only; the legacy value still migrates once
    EXPECT_NE(legacyText().find("<level>3</level>"), std::string::npos);
    EXPECT_EQ(ud->getIntegerForKey("level", 0), 3);
    EXPECT_EQ(legacyText().find("<level>"), std::string::npos);
}

TEST_F(UserDefaultLegacy, ExhaustedOrBrokenLegacyFiles) {
    writeLegacy("");
    UserDefault* ud = newUserDefault();
    EXPECT_EQ(ud->getIntegerForKey("any", 4), 4);
    EXPECT_FALSE(existsOnDisk(legacyPath()));  // a root without children is deleted
    struct Case {
        const char* text;
        const char* logged;
    } cases[] = {{"", "can not read xml file"}, {"no xml here", "read root node error"}};
    for (const auto& c : cases) {
        std::remove((legacyPath() + ".bad").c_str());
        writeFile(legacyPath(), c.text);
        LogCapture::clear();
        ud = fresh();
        // Read, logged and told once, however many getters ask, and kept aside for good.
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ud->getIntegerForKey("any", 4), 4);
        EXPECT_EQ(ud->getStringForKey("other", "d"), "d");
        ud->setBoolForKey("third", true);
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        EXPECT_NE(told.find("\"" + legacyPath() + "\" is damaged (" + c.logged), std::string::npos) << told;
        EXPECT_EQ(LogCapture::count(c.logged), 1) << c.logged;
        EXPECT_EQ(LogCapture::lines().size(), 1u) << "one line in all";
        EXPECT_FALSE(existsOnDisk(legacyPath()));
        EXPECT_EQ(readDisk(legacyPath() + ".bad"), bytesOf(c.text));
        // The next start neither reads nor logs it again.
        LogCapture::clear();
        EXPECT_EQ(fresh()->getIntegerForKey("any", 4), 4);
        EXPECT_TRUE(LogCapture::lines().empty());
    }
}

// A broken legacy file another run of the program is keeping aside (it holds the record) is
// that run's: this one keeps nothing, tells it once, whatever asks, and migrates nothing; the
// file is not read again as one that keeps changing.
TEST_F(UserDefaultLegacy, ABrokenLegacyFileAnotherRunIsKeepingAsideIsToldOnce) {
    writeFile(legacyPath(), "no xml here");
    files::AsideRecord record;
    record.number = 1;
    record.file = files::fileIdAt(legacyPath());
    record.state = "is damaged (read root node error)";
    files::HeldAside otherRun;
    ASSERT_TRUE(otherRun.place(legacyPath(), record)) << std::strerror(errno);
    UserDefault* ud = fresh();
    LogCapture::clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ud->getIntegerForKey("any", 4), 4);
    EXPECT_EQ(ud->getStringForKey("other", "d"), "d");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              programHead() + "\"" + legacyPath() +
                  "\" is damaged (read root node error) and cannot be kept aside (another run of the program "
                  "is keeping it aside); it stays as it is: its settings are not read\n");
    EXPECT_EQ(LogCapture::count("kept changing"), 0) << "read again";
    EXPECT_EQ(readDisk(legacyPath()), bytesOf("no xml here"));
    EXPECT_FALSE(existsOnDisk(legacyPath() + ".bad"));
}

// A broken legacy file that another run kept aside and replaced between this run's read and its
// keeping (the name holds another file by then) is not this run's to keep: nothing is kept or
// said, and the file at the name now is read and migrated.
TEST_F(UserDefaultLegacy, ABrokenLegacyFileAnotherRunReplacedSinceItWasReadIsReadAgain) {
    writeFile(legacyPath(), "no xml here");
    UserDefault* ud = fresh();
    SystemCallTrace trace(home + "cache/");
    trace.at("rename .tmp-1 .kolva.aside-UserDefault.xml unless taken", [&] {
        ASSERT_TRUE(files::writeFileAtomically(
            legacyPath(),
            std::string("<?xml version=\"1.0\"?>\n<userDefaultRoot><score>10</score></userDefaultRoot>\n"),
            "TEST"));
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ud->getIntegerForKey("score", 4), 10);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "told of a file it never read";
    EXPECT_TRUE(trace.unmet().empty()) << "the other run never came";
    EXPECT_FALSE(existsOnDisk(legacyPath() + ".bad")) << "the other run's file kept aside";
    EXPECT_EQ(fresh()->getIntegerForKey("score", 4), 10) << "not migrated";
}

// The older file goes once its last value is migrated, and only as the file the program read or
// last wrote there: anything put at its name since (a folder, a pipe, a link, a device, another
// file) stays.
TEST_F(UserDefaultLegacy, OnlyTheOlderFileItselfIsRemovedOnceMigrated) {
    for (Foreign kind : foreignKinds()) {
        writeLegacy("<score>10</score>");
        UserDefault* ud = fresh();
        EXPECT_EQ(ud->getIntegerForKey("score", 0), 10);  // the last value: an empty root is left
        ASSERT_EQ(::unlink(legacyPath().c_str()), 0);
        const ForeignEntry entry(kind, legacyPath());
        SCOPED_TRACE(entry.what());
        EXPECT_EQ(ud->getIntegerForKey("other", 4), 4);
        EXPECT_EQ(entry.changed(), "");
    }
    writeLegacy("<score>10</score>");
    UserDefault* ud = fresh();
    EXPECT_EQ(ud->getIntegerForKey("score", 0), 10);
    ASSERT_EQ(::unlink(legacyPath().c_str()), 0);
    ASSERT_EQ(::mkdir(legacyPath().c_str(), 0755), 0);
    EXPECT_EQ(ud->getIntegerForKey("other", 4), 4);
    EXPECT_TRUE(S_ISDIR(entryAt(legacyPath()).st_mode)) << "the empty folder at its name was removed";
    ASSERT_EQ(::rmdir(legacyPath().c_str()), 0);
    // Nor is another file put at its name since the migration last wrote it (a second copy of
    // the game's): it stays, said in the log.
    writeLegacy("<score>10</score>");
    ud = fresh();
    EXPECT_EQ(ud->getIntegerForKey("score", 0), 10);
    writeFile(legacyPath() + ".new",
              "<?xml version=\"1.0\"?><userDefaultRoot><level>3</level></userDefaultRoot>");
    ASSERT_EQ(::rename((legacyPath() + ".new").c_str(), legacyPath().c_str()), 0);
    const Bytes others = readDisk(legacyPath());
    LogCapture::clear();
    EXPECT_EQ(ud->getIntegerForKey("other", 4), 4);
    EXPECT_EQ(readDisk(legacyPath()), others) << "another's file removed";
    EXPECT_EQ(LogCapture::count("USERDEFAULT: \"" + legacyPath() +
                                "\" is not the file migrated; it stays as it is"),
              1);
    ASSERT_EQ(::unlink(legacyPath().c_str()), 0);
    // One whose removal is refused stays, said in the log.
    writeLegacy("<score>10</score>");
    ud = fresh();
    EXPECT_EQ(ud->getIntegerForKey("score", 0), 10);
    {
        SystemCallTrace trace(home + "cache/");
        trace.failAt("unlink UserDefault.xml", EIO);
        LogCapture::clear();
        EXPECT_EQ(ud->getIntegerForKey("other", 4), 4);
        EXPECT_EQ(trace.unmet(), std::vector<std::string>{});
    }
    EXPECT_TRUE(existsOnDisk(legacyPath()));
    EXPECT_EQ(LogCapture::count("USERDEFAULT: cannot remove \"" + legacyPath() + "\" (Input/output error)"),
              1);
    ASSERT_EQ(::unlink(legacyPath().c_str()), 0);
    // The file itself goes.
    writeLegacy("<score>10</score>");
    ud = fresh();
    EXPECT_EQ(ud->getIntegerForKey("score", 0), 10);
    EXPECT_EQ(ud->getIntegerForKey("other", 4), 4);
    EXPECT_FALSE(existsOnDisk(legacyPath()));
}

// A legacy file that cannot be read whole is never read in part: one longer than the most it
// may be (refused by its size, unread) or no regular file (a named pipe nobody writes to) is
// kept aside as it is and told once with why; its settings are not migrated.
TEST_F(UserDefaultLegacy, ALegacyFileThatCannotBeReadWholeIsKeptAsideWithWhy) {
    const off_t longer = off_t(files::kMostLegacySettingsBytes) + 1;
    const struct {
        const char* what;
        bool pipe;
        const char* why;
    } cases[] = {
        {"longer than it may be", false, "it is longer than the 1048576 bytes it may be: not read"},
        {"a named pipe", true, "it is not a regular file"},
    };
    expectReadsCounted();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((legacyPath() + ".bad").c_str());
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(legacyPath().c_str(), 0600), 0);
        } else {
            writeLegacy("<score>10</score>");
            ASSERT_EQ(::truncate(legacyPath().c_str(), longer), 0);
        }
        UserDefault* ud = fresh();
        ::testing::internal::CaptureStderr();
        const uint64_t before = bytesReadSoFar();
        EXPECT_EQ(ud->getIntegerForKey("score", 4), 4);
        const uint64_t asked = bytesReadSoFar() - before;
        EXPECT_EQ(ud->getIntegerForKey("score", 4), 4);
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(told, programHead() + "\"" + legacyPath() + "\" is damaged (can not read xml file: " +
                            c.why + "); kept as \"" + legacyPath() + ".bad\"\n");
        EXPECT_LE(asked, 1024u) << "(the read of /proc/self/io counts too)";
        const struct stat kept = entryAt(legacyPath() + ".bad");
        EXPECT_EQ(S_ISFIFO(kept.st_mode), c.pipe);
        if (!c.pipe) {
            EXPECT_EQ(kept.st_size, longer);
        }
        EXPECT_FALSE(existsOnDisk(legacyPath()));
    }
}

}  // namespace
}  // namespace ge2d::test
