// FileUtils: search lists, the full-path lookup and its cache, reads, writes, files and
// folders, zip entries.

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "FilesTestSupport.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/ResourcePack.h"

namespace ge2d::test {
namespace {

using Strings = std::vector<std::string>;

// Adds nothing to FilesTest. With no list set up, both search lists start as just the root entry
// "", which the add test below relies on.
class FileUtilsSearchPaths : public FilesTest {};

TEST_F(FileUtilsSearchPaths, SetSearchPathsNormalisesAndKeepsOneRootEntry) {
    // A row is a whole list given at once. A non-empty entry gains a "/" unless it already ends in
    // one, and "" is appended unless it was given. Duplicates stay: {"a/", "a"} becomes {"a/",
    // "a/", ""}.
    struct Case {
        Strings given, expected;
    } cases[] = {
        {{}, {""}},
        {{"a"}, {"a/", ""}},
        {{"", "a"}, {"", "a/"}},
        {{"/abs"}, {"/abs/", ""}},
        {{"a/", "a"}, {"a/", "a/", ""}},
    };
    // The rows share one FileUtils, so a setter that appended instead of replacing would carry
    // "a/" from the second row into the third.
    for (const auto& c : cases) {
        fu->setSearchPaths(c.given);
        EXPECT_EQ(fu->getSearchPaths(), c.expected) << ::testing::PrintToString(c.given);
    }
}

// Resolution folders follow the same rules as search paths: {"hd/", "sd"} becomes {"hd/", "sd/",
// ""}, and a "" given first keeps its place.
TEST_F(FileUtilsSearchPaths, SetResolutionOrderNormalisesAndKeepsOneEmptyEntry) {
    struct Case {
        Strings given, expected;
    } cases[] = {
        {{}, {""}},
        {{"hd"}, {"hd/", ""}},
        {{"", "hd"}, {"", "hd/"}},
        {{"hd/", "sd"}, {"hd/", "sd/", ""}},
    };
    for (const auto& c : cases) {
        fu->setSearchResolutionsOrder(c.given);
        EXPECT_EQ(fu->getSearchResolutionsOrder(), c.expected) << ::testing::PrintToString(c.given);
    }
}

// Adding to the initial {""} brings no second root entry. Without the flag an entry goes behind
// "", so the root is searched before it; with true it goes to the very front.
TEST_F(FileUtilsSearchPaths, AddPutsEntriesAtEitherEnd) {
    fu->addSearchPath("res");
    fu->addSearchPath("first", true);
    EXPECT_EQ(fu->getSearchPaths(), (Strings{"first/", "", "res/"}));
    fu->addSearchResolutionsOrder("hd", true);
    fu->addSearchResolutionsOrder("sd");
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (Strings{"hd/", "", "sd/"}));
}

// Sets up a small tree whose names overlap on purpose, one search path, one resolution folder and
// a pack with a single entry, so that the path returned tells which place answered.
class FileUtilsLookup : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        // b.png lies both in res/ and in res/hd/, c.txt only at the bundle root, and packed.txt on
        // disk as well as in the pack. Removing one of a pair would leave nothing to tell the two
        // places apart.
        for (const char* f :
             {"res/a.png", "res/b.png", "res/hd/b.png", "c.txt", "res/x/hd/y.txt", "res/packed.txt"}) {
            writeFile(bundle + f, "x");
        }
        writeFile(scratch + "abs.txt", "x");
        fu->setSearchPaths({"res"});
        fu->setSearchResolutionsOrder({"hd"});
        // The entry is keyed by the CRC-32 of its name, and its last number is the length of its
        // content, 1 for "p". The pack has to be on disk before loadResourcePack runs.
        Bytes body = rawBody(0, {{computeCrc32(std::string("packed.txt")), 16, 1}}, bytesOf("p"));
        writeFile(bundle + "res/game.data", packFile(body));
        fu->loadResourcePack();
    }
};

// Three passes over one table: the first fills the cache, the second runs after the disk has
// changed and must repeat the first answers, and the third follows a purge and must see the new
// disk.
TEST_F(FileUtilsLookup, FullPathLookupAndItsCache) {
    // `later` is where the file is found once the disk has changed (found files deleted,
    // missing ones created) and the cache has been purged.
    struct Case {
        // A name that is found nowhere comes back unchanged, so a bare name in `found` or `later`
        // means a miss, or, for packed.txt, a name answered by the pack.
        std::string name, found, later;
    } cases[] = {
        {"", "", ""},
        {"packed.txt", "packed.txt", "packed.txt"},                           // a pack key: no search
        {"sub/packed.txt", "sub/packed.txt", bundle + "res/sub/packed.txt"},  // searched, not found
        {"a.png", bundle + "res/a.png", "a.png"},
        {"b.png", bundle + "res/hd/b.png", bundle + "res/b.png"},  // resolution folder first
        {"c.txt", bundle + "c.txt", bundle + "res/c.txt"},         // the root entry comes last
        {"x/y.txt", bundle + "res/x/hd/y.txt", bundle + "res/x/y.txt"},
        {scratch + "abs.txt", scratch + "abs.txt", scratch + "abs.txt"},
        {"missing.txt", "missing.txt", bundle + "res/missing.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(fu->fullPathForFilename(c.name), c.found) << c.name;
    // Removes the winning file of four rows. With res/hd/b.png gone, b.png falls back to res/b.png
    // after the purge, while a.png has no second copy and becomes a miss.
    for (const char* f : {"res/a.png", "res/hd/b.png", "c.txt", "res/x/hd/y.txt"})
        ::unlink((bundle + f).c_str());
    for (const char* f : {"res/sub/packed.txt", "res/c.txt", "res/x/y.txt", "res/missing.txt"})
        writeFile(bundle + f, "x");
    // Misses are remembered too: missing.txt now exists under res/ and still comes back as the
    // bare name.
    for (const auto& c : cases) EXPECT_EQ(fu->fullPathForFilename(c.name), c.found) << "cached: " << c.name;
    fu->purgeCachedEntries();
    for (const auto& c : cases) EXPECT_EQ(fu->fullPathForFilename(c.name), c.later) << "purged: " << c.name;
}

// One name under several search paths and resolution folders: the earlier entry wins.
TEST_F(FileUtilsLookup, EarlierSearchPathsAndResolutionsWin) {
    for (const char* f : {"one/same.txt", "two/same.txt", "same.txt", "one/sd/both.txt", "one/hd/both.txt"})
        writeFile(bundle + f, "x");
    // Paths and resolutions are the lists given to the setters, which add "" where it is lacking;
    // `found` is relative to the bundle. An empty resolutions list therefore still searches the
    // plain folder.
    struct Case {
        std::vector<std::string> paths, resolutions;
        std::string name, found;
    } cases[] = {
        {{"one", "two"}, {}, "same.txt", "one/same.txt"},
        {{"two", "one"}, {}, "same.txt", "two/same.txt"},
        {{"", "one"}, {}, "same.txt", "same.txt"},  // the root given first is searched first
        {{"one"}, {"hd", "sd"}, "both.txt", "one/hd/both.txt"},
        {{"one"}, {"sd", "hd"}, "both.txt", "one/sd/both.txt"},
    };
    // No purge is needed between rows, because giving new lists drops the cache. Otherwise the
    // second row would get the "one/same.txt" cached by the first.
    for (const Case& c : cases) {
        fu->setSearchPaths(c.paths);
        fu->setSearchResolutionsOrder(c.resolutions);
        EXPECT_EQ(fu->fullPathForFilename(c.name), bundle + c.found) << c.paths[0] << " " << c.name;
    }
    // The list becomes {"two/", ""} and then {"one/", "two/", ""}. Adding a path leaves the cache
    // alone, so no lookup for same.txt may come between the setters and the add.
    fu->setSearchPaths({"two"});
    fu->setSearchResolutionsOrder({});
    fu->addSearchPath("one", true);
    EXPECT_EQ(fu->fullPathForFilename("same.txt"), bundle + "one/same.txt") << "added at the front";
}

TEST_F(FileUtilsLookup, CacheIsClearedBySettersOnly) {
    // This miss is cached on purpose; the file is created right after it, so a later answer shows
    // whether the cache survived.
    EXPECT_EQ(fu->fullPathForFilename("late.txt"), "late.txt");
    writeFile(bundle + "res/late.txt", "x");
    // None of these three calls drops the cache, even though two of them change what a search
    // would cover.
    fu->addSearchPath("other");
    fu->addSearchResolutionsOrder("sd");
    fu->setWritablePath(scratch);
    EXPECT_EQ(fu->fullPathForFilename("late.txt"), "late.txt");
    // Replacing a list does drop the cache, so the next lookup searches the disk again and finds
    // the file in res/.
    fu->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(fu->fullPathForFilename("late.txt"), bundle + "res/late.txt");
}

TEST_F(FileUtilsLookup, LookupDictionaryMapsNamesButTheRequestIsTheKey) {
    ValueMap dict;
    dict["old.png"] = Value("a.png");
    // The dictionary swaps the name before the search: old.png becomes a.png, which is then found
    // under res/.
    fu->setFilenameLookupDictionary(dict);
    EXPECT_EQ(fu->fullPathForFilename("old.png"), bundle + "res/a.png");
    // Takes the folder of the second path and puts the mapped name behind it: "fonts/" + "a.png".
    // Nothing is looked for on disk, as there is no fonts folder here.
    EXPECT_EQ(fu->fullPathFromRelativeFile("old.png", "fonts/f.fnt"), "fonts/a.png");
    // An unmapped name is kept, and a second path without a folder adds nothing in front.
    EXPECT_EQ(fu->fullPathFromRelativeFile("z.png", "f.fnt"), "z.png");
}

TEST_F(FileUtilsLookup, LookupDictionaryFileNeedsVersionOne) {
    // Builds a dictionary file with the given version and one mapping, from alias.png to `target`.
    auto plistWith = [](const char* version, const char* target) {
        return std::string("<plist><dict><key>metadata</key><dict><key>version</key><integer>") + version +
               "</integer></dict><key>filenames</key><dict><key>alias.png</key><string>" + target +
               "</string></dict></dict></plist>";
    };
    // A version other than 1 leaves the mapping unused, so alias.png comes back as a miss.
    writeFile(bundle + "res/v2.plist", plistWith("2", "a.png"));
    fu->loadFilenameLookupDictionaryFromFile("v2.plist");
    EXPECT_EQ(fu->fullPathForFilename("alias.png"), "alias.png");
    // The same mapping under version 1 takes effect at once. The miss just returned for alias.png
    // must not outlive this load.
    writeFile(bundle + "res/v1.plist", plistWith("1", "a.png"));
    fu->loadFilenameLookupDictionaryFromFile("v1.plist");
    EXPECT_EQ(fu->fullPathForFilename("alias.png"), bundle + "res/a.png");
    // Here metadata is a string where a dictionary is expected. The file is refused with one log
    // line, and the mapping loaded from v1.plist stays in force.
    writeFile(bundle + "res/bad.plist", "<plist><dict><key>metadata</key><string>x</string></dict></plist>");
    LogCapture::clear();
    fu->loadFilenameLookupDictionaryFromFile("bad.plist");
    EXPECT_EQ(LogCapture::count("lacks its metadata"), 1);
    EXPECT_EQ(fu->fullPathForFilename("alias.png"), bundle + "res/a.png");
}

TEST_F(FileUtilsLookup, IsFileExistNeedsThePackOrARealFile) {
    // The pack is asked by the last part of the name: dir/packed.txt exists although no such file
    // is on disk. The full-path lookup differs, as it searches the disk for sub/packed.txt.
    struct Case {
        std::string name;
        bool exists;
    } cases[] = {
        {"", false},
        {"a.png", true},
        {"missing.txt", false},
        {"packed.txt", true},
        {"dir/packed.txt", true},
        {scratch + "abs.txt", true},
        {scratch + "nope.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fu->isFileExist(c.name), c.exists) << c.name;
        EXPECT_EQ(fu->isFileExist(c.name), c.exists) << "again: " << c.name;  // answered from the cache
    }
}

TEST_F(FileUtilsLookup, DirectoriesAreFoundThroughTheSearchPaths) {
    ::mkdir((bundle + "res/levels").c_str(), 0755);
    // The relative name is tried under the search paths and matches res/levels, while a full path
    // is checked as it stands. The file a.png is found in res/ but is no folder, so it gives
    // false.
    EXPECT_TRUE(fu->isDirectoryExist("levels"));
    EXPECT_TRUE(fu->isDirectoryExist(bundle + "res"));
    EXPECT_FALSE(fu->isDirectoryExist("a.png"));
    EXPECT_FALSE(fu->isDirectoryExist("nowhere"));
}

// One thread looks up and reads while this one keeps replacing the list and purging the cache. A
// missing lock would show as a crash, a torn path or a race detector's report.
TEST_F(FileUtilsLookup, LookupsFromAnotherThreadWhileSearchListsChange) {
    std::atomic<bool> stop{false};
    std::thread loader([&] {
        while (!stop) {
            std::string p = fu->fullPathForFilename("a.png");
            // Both the full path and the bare name are accepted, since the lookup may meet the
            // list at different moments; a mixture of the two is not.
            EXPECT_TRUE(p == bundle + "res/a.png" || p == "a.png") << p;
            fu->getDataFromFile("b.png");
        }
    });
    // Starting each round with the setter keeps the list at three entries instead of growing it
    // 300 times. Use no ASSERT before the join: its early return would destroy a running
    // std::thread, which ends the process.
    for (int i = 0; i < 300; ++i) {
        fu->setSearchPaths({"res"});
        fu->purgeCachedEntries();
        fu->addSearchPath("more");
    }
    // Must come before the join, as the loader loops until it sees this flag.
    stop = true;
    loader.join();
}

// Runs without the fixture, so it creates the shared instance itself and destroys it at the end to
// leave none behind for later tests.
TEST(FileUtilsNames, ExtensionIsLowerCasedFromTheLastDot) {
    FileUtils* fu = FileUtils::getInstance();
    struct Case {
        const char* path;
        // The last dot is sought in the whole path, not in the file name alone, so "a.b/c" gives
        // ".b/c". Without a dot the result is "".
        const char* ext;
    } cases[] = {{"a/B.PNG", ".png"}, {"noext", ""}, {"a.b/c", ".b/c"}, {"x.tar.GZ", ".gz"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(fu->getFileExtension(c.path), c.ext) << c.path;
    EXPECT_TRUE(fu->isAbsolutePath("/x"));
    EXPECT_FALSE(fu->isAbsolutePath("x/"));
    FileUtils::destroyInstance();
}

class FileUtilsReads : public FilesTest {};

TEST_F(FileUtilsReads, TextStopsAtAZeroByteWhileDataKeepsEverything) {
    writeFile(scratch + "z.bin", Bytes{'a', 'b', 0, 'c', 'd'});
    EXPECT_EQ(fu->getStringFromFile(scratch + "z.bin"), "ab");
    EXPECT_EQ(toBytes(fu->getDataFromFile(scratch + "z.bin")), (Bytes{'a', 'b', 0, 'c', 'd'}));
    ssize_t size = 0;
    // The block belongs to the caller, who releases it with std::free. The size is reported apart
    // from it because the content may hold zero bytes: 5 here, where the text read ends after 2.
    unsigned char* block = fu->getFileData(scratch + "z.bin", "rb", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 5);
    std::free(block);
}

TEST_F(FileUtilsReads, NothingToReadGivesEmptyResults) {
    writeFile(scratch + "empty.txt", "");
    ::mkdir((scratch + "folder").c_str(), 0755);
    // An empty name, an empty file, a missing file and a folder cannot be told apart by these
    // reads.
    for (const std::string& name :
         {std::string(), scratch + "empty.txt", scratch + "missing.txt", scratch + "folder"}) {
        EXPECT_TRUE(fu->getDataFromFile(name).isNull()) << name;
        EXPECT_EQ(fu->getStringFromFile(name), "") << name;
    }
    // The size does tell them apart in part: a missing file gives -1, while an empty name and an
    // empty file both give 0.
    EXPECT_EQ(fu->getFileSize(""), 0);
    EXPECT_EQ(fu->getFileSize(scratch + "missing.txt"), -1);
    EXPECT_EQ(fu->getFileSize(scratch + "empty.txt"), 0);
}

// Each read stops at its reader's bound, in the pack and on disk: a file as long as the bound is
// read whole; a longer one reads as nothing, logged, and costs no read when its size says so (a
// read without a bound of its own has the loose-file bound); a file whose size says 0 (a /proc
// file) is read to its end.
TEST_F(FileUtilsReads, EachReadStopsAtItsReadersBound) {
    writeFile(bundle + "res/game.data",
              packFile(rawBody(0, {{computeCrc32(std::string("packed.txt")), 16, 9}}, bytesOf("123456789"))));
    fu->addSearchPath("res/");
    fu->loadResourcePack();
    // Stops here if the pack was not loaded, since the packed rows would then fail for another
    // reason than their bound.
    ASSERT_TRUE(fu->isPackedFile("packed.txt"));
    writeFile(scratch + "exact.txt", "12345678");
    writeFile(scratch + "longer.txt", "123456789");
    const std::string huge = scratch + "huge.bin";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length to one byte past the loose-file bound, 268435457, without writing that
        // much data.
        ASSERT_EQ(::ftruncate(fd, off_t(files::kMostLooseFileBytes) + 1), 0);
        ::close(fd);
    }
    // A marker for the table, not a bound handed to a reader: rows with it call the overloads that
    // take no bound.
    constexpr size_t kLooseBound = 0;  // the reads without a bound of their own
    // `end` is compared only for rows with a bound of their own, as the other overload reports no
    // FileRead. `begins` is a prefix because the text of /proc/version differs between machines.
    const struct {
        const char* what;
        std::string name;
        size_t most;
        files::ReadEnd end;
        std::string begins;  // of what is read whole
        std::string logged;
    } cases[] = {
        {"as long as its bound", scratch + "exact.txt", 8, files::ReadEnd::Whole, "12345678", ""},
        {"longer than its bound", scratch + "longer.txt", 8, files::ReadEnd::Longer, "",
         "FILEUTILS: \"" + scratch + "longer.txt\" is longer than the 8 bytes it may be: not read"},
        {"packed, as long as its bound", "packed.txt", 9, files::ReadEnd::Whole, "123456789", ""},
        {"packed, longer than its bound", "packed.txt", 8, files::ReadEnd::Longer, "",
         "FILEUTILS: packed \"packed.txt\" is longer than the 8 bytes it may be: not read"},
        {"longer than the loose-file bound", huge, kLooseBound, files::ReadEnd::Longer, "",
         "FILEUTILS: \"" + huge + "\" is longer than the 268435456 bytes it may be: not read"},
        {"a /proc file, whose size says 0", "/proc/version", kLooseBound, files::ReadEnd::Whole,
         "Linux version", ""},
    };
    expectReadsCounted();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture::clear();
        // Starts as Failed, which no row expects, so a read that forgets to fill it in cannot
        // pass.
        files::FileRead read{files::ReadEnd::Failed, 0};
        // The counter is taken around the data read alone; the text read below comes after the
        // difference has been computed.
        const uint64_t before = bytesReadSoFar();
        const ByteBuffer data =
            c.most == kLooseBound ? fu->getDataFromFile(c.name) : fu->getDataFromFile(c.name, c.most, &read);
        const uint64_t asked = bytesReadSoFar() - before;
        const std::string text =
            c.most == kLooseBound ? fu->getStringFromFile(c.name) : fu->getStringFromFile(c.name, c.most);
        if (c.most != kLooseBound) {
            EXPECT_EQ(read.end, c.end);
        }
        const std::string bytes(data.getBytes(), data.getBytes() + data.getSize());
        if (c.end == files::ReadEnd::Whole) {
            EXPECT_EQ(bytes.substr(0, c.begins.size()), c.begins);
            EXPECT_EQ(text, bytes);
            EXPECT_EQ(LogCapture::size(), 0u);
            continue;
        }
        EXPECT_TRUE(data.isNull());
        EXPECT_EQ(text, "");
        // The data read and the text read each log their refusal, hence two lines a row.
        EXPECT_EQ(LogCapture::count(c.logged), 2u) << "one line a read";
        // This matters most for huge.bin, where reading the content would count over 268 million
        // bytes instead of a few hundred.
        EXPECT_LE(asked, 1024u)
            << "a file longer than its bound was read (the read of /proc/self/io counts too)";
    }
}

class FileUtilsWrites : public FilesTest {};

// The writes shrink from 5 bytes to 2 to none, so any leftover of the earlier content would show.
// An empty buffer is a valid write that leaves an empty file, not a failure.
TEST_F(FileUtilsWrites, WritesReplaceTheFileWhole) {
    const std::string path = scratch + "save.data";
    ByteBuffer data;
    const Bytes payload = {1, 2, 3, 0, 5};
    data.copy(payload.data(), 5);
    ASSERT_TRUE(fu->writeDataToFile(data, path));
    EXPECT_EQ(readDisk(path), payload);
    ASSERT_TRUE(fu->writeStringToFile("hi", path));
    EXPECT_EQ(readDisk(path), bytesOf("hi"));
    ASSERT_TRUE(fu->writeDataToFile(ByteBuffer(), path));
    EXPECT_TRUE(existsOnDisk(path));
    EXPECT_TRUE(readDisk(path).empty());
}

TEST_F(FileUtilsWrites, FailedWritesSayFalseAndLeaveTheOldFile) {
    const std::string path = scratch + "keep.txt";
    writeFile(path, "old");
    ::mkdir((scratch + "adir").c_str(), 0755);
    ::chmod(scratch.c_str(), 0555);  // no temporary file can be made beside keep.txt
    // Root may write whatever the mode bits say, so the write that ought to fail is skipped there.
    // The mode is restored before the later steps, which need a writable folder.
    const bool rootIgnoresModes = ::access(scratch.c_str(), W_OK) == 0;
    if (!rootIgnoresModes) {
        EXPECT_FALSE(fu->writeStringToFile("new", path));
    }
    ::chmod(scratch.c_str(), 0755);
    EXPECT_EQ(readDisk(path), bytesOf("old"));
    // Writing does not create missing parent folders, unlike createDirectory.
    EXPECT_FALSE(fu->writeStringToFile("x", scratch + "no/such/dir/f.txt"));
    EXPECT_FALSE(fu->writeStringToFile("x", scratch + "adir"));  // a folder is in the way
    EXPECT_FALSE(fu->writeValueMapToFile(ValueMap(), scratch + "no/dir/m.plist"));
    EXPECT_FALSE(fu->writeValueVectorToFile(ValueVector(), scratch + "adir"));
    int leftovers = 0;  // no temporary file survives a failed write
    // Looks at the top level of the scratch folder only, which is where temporary files beside
    // keep.txt and adir would lie.
    for (const auto& e : std::filesystem::directory_iterator(scratch)) {
        leftovers += files::isTemporaryName(e.path().filename().c_str());
    }
    EXPECT_EQ(leftovers, 0);
}

class FileUtilsFolders : public FilesTest {};

TEST_F(FileUtilsFolders, CreateDirectoryMakesEveryMissingLevel) {
    char cwd[4096];
    // The relative rows need a known working folder. It belongs to the whole process, so it is
    // saved here and put back at the end, or later tests would run inside the scratch folder.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(scratch.c_str()), 0);
    writeFile(scratch + "afile", "x");
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {
        {"solo", true},  // no separator at all
        {scratch + "a/b/c", true},
        {scratch + "p/q/", true},
        {"rel/deeper", true},
        {scratch + "afile/sub", false},
        {scratch + "afile", false},
    };
    for (const auto& c : cases) {
        // The answer is then checked against the disk: true must mean that the last level is a
        // folder. An existing regular file fails both as the target and as a parent.
        EXPECT_EQ(fu->createDirectory(c.path), c.ok) << c.path;
        struct stat st;
        const std::string abs = c.path[0] == '/' ? c.path : scratch + c.path;
        EXPECT_EQ(::stat(abs.c_str(), &st) == 0 && S_ISDIR(st.st_mode), c.ok) << c.path;
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(FileUtilsFolders, RemoveDirectoryNeverFollowsLinksOrRunsAShell) {
    writeFile(scratch + "outside/keep.txt", "x");
    writeFile(scratch + "tree/sub/f.txt", "x");
    // Removing the tree must delete this link itself and leave the folder it points to, with
    // keep.txt, untouched.
    ASSERT_EQ(::symlink((scratch + "outside").c_str(), (scratch + "tree/link").c_str()), 0);
    // Pasted into a shell command, this folder name would close the quotes and run touch. The
    // missing "pwned" in the working folder shows that it was taken as a plain name.
    writeFile(scratch + "quote\"; touch pwned; \"/f.txt", "x");
    // Without the trailing "/" the call returns false and deletes nothing, as the next check
    // confirms.
    EXPECT_FALSE(fu->removeDirectory(scratch + "tree"));  // needs the trailing "/"
    EXPECT_TRUE(existsOnDisk(scratch + "tree/sub/f.txt"));
    EXPECT_TRUE(fu->removeDirectory(scratch + "tree/"));
    EXPECT_FALSE(existsOnDisk(scratch + "tree"));
    EXPECT_TRUE(existsOnDisk(scratch + "outside/keep.txt"));
    EXPECT_TRUE(fu->removeDirectory(scratch + "quote\"; touch pwned; \"/"));
    EXPECT_FALSE(existsOnDisk("pwned"));
    EXPECT_FALSE(fu->removeDirectory(scratch + "never/"));
    EXPECT_FALSE(fu->removeDirectory(""));
}

TEST_F(FileUtilsFolders, RenameAndRemoveFiles) {
    writeFile(scratch + "dira", "x");
    // Folder and names are joined as plain text with no separator added: "dir" + "a" is the file
    // dira, which becomes dirb.
    EXPECT_TRUE(fu->renameFileInDirectory(scratch + "dir", "a", "b"));
    EXPECT_TRUE(existsOnDisk(scratch + "dirb"));
    EXPECT_TRUE(fu->removeFile(scratch + "dirb"));
    // Removing a file that is already gone counts as a failure, and so does renaming one that is
    // missing.
    EXPECT_FALSE(fu->removeFile(scratch + "dirb"));
    EXPECT_FALSE(fu->renameFile(scratch + "gone", scratch + "there"));
}

TEST_F(FileUtilsFolders, WritablePathIsTheDocumentsFolderUnlessSet) {
    const std::string docs = home + "data/";
    EXPECT_EQ(fu->getWritablePath(), docs);
    EXPECT_TRUE(fu->isDirectoryExist(docs));
    fu->setWritablePath(scratch);
    EXPECT_EQ(fu->getWritablePath(), scratch);
    // An empty path does not become the writable path; it brings the documents folder back.
    fu->setWritablePath("");
    EXPECT_EQ(fu->getWritablePath(), docs);
    // A documents folder that cannot be made is still the answer, told once however often
    // it is asked for.
    writeFile(scratch + "afile", "x");
    ::setenv("KOLVA_HOME", (scratch + "afile/home").c_str(), 1);
    LogCapture::clear();
    // The home folder now lies beneath a regular file, so the folder cannot be made. The changed
    // environment is picked up without a new instance, and three calls share one log line.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fu->getWritablePath(), scratch + "afile/home/data/");
    EXPECT_EQ(LogCapture::count("FILEUTILS: cannot create folder \"" + scratch + "afile/home/data/\""), 1u);
    ::setenv("KOLVA_HOME", home.c_str(), 1);
}

class FileUtilsZip : public FilesTest {
protected:
    // A zip with "stored.txt" (no compression, so its bytes can be corrupted in place).
    std::string makeZip(const std::string& content) {
        const std::string path = scratch + "t.zip";
        zipFile z = zipOpen(path.c_str(), 0);
        zipOpenNewFileInZip(z, "stored.txt", nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
        zipWriteInFileInZip(z, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(z);
        zipClose(z, nullptr);
        return path;
    }
};

TEST_F(FileUtilsZip, EntriesReadWholeAndCleanOrNotAtAll) {
    const std::string zip = makeZip("zip-entry-content");
    ssize_t size = 0;
    // On success the caller owns the block and frees it. Entry names match by exact case, and a
    // missing or unnamed archive gives nullptr as well.
    unsigned char* block = fu->getFileDataFromZip(zip, "stored.txt", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), static_cast<size_t>(size)), "zip-entry-content");
    std::free(block);
    EXPECT_EQ(fu->getFileDataFromZip(zip, "STORED.TXT", &size), nullptr);
    EXPECT_EQ(fu->getFileDataFromZip(scratch + "none.zip", "stored.txt", &size), nullptr);
    EXPECT_EQ(fu->getFileDataFromZip("", "stored.txt", &size), nullptr);
    // Flip one byte of the stored content: the CRC check at close must fail the read.
    Bytes raw = readDisk(zip);
    std::string text(raw.begin(), raw.end());
    size_t at = text.find("zip-entry-content");
    // The content is found as plain bytes because the entry is stored uncompressed. The check also
    // guards the write through raw[at] below.
    ASSERT_NE(at, std::string::npos);
    // Changes "z" to "Z" and keeps the length, so sizes and headers still agree and the checksum
    // alone gives the damage away.
    raw[at] = 'Z';
    writeFile(zip, raw);
    LogCapture::clear();
    EXPECT_EQ(fu->getFileDataFromZip(zip, "stored.txt", &size), nullptr);
    // A failed read also resets the size, so a caller never sees a null block with a length.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(LogCapture::count("FILEUTILS: cannot read \"stored.txt\""), 1);
}

}  // namespace
}  // namespace ge2d::test
