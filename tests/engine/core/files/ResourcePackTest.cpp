// The resource pack: its key, its index limits, hostile pack files, and reads through
// FileUtils once a pack is loaded or handed over.

#include <climits>
#include <functional>

#include "FilesTestSupport.h"
#include "core/files/FilesConfig.h"
#include "core/files/ResourcePack.h"

namespace ge2d::test {
namespace {

TEST(ResourcePackKey, Crc32MatchesTheStandardCheckValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    } cases[] = {{"", 0u}, {"123456789", 0xCBF43926u}, {"a", 0xE8B7BE43u}, {"plumless", 0x4DDB0C25u}};
    for (const auto& c : cases) EXPECT_EQ(computeCrc32(std::string(c.text)), c.crc) << c.text;
}

ByteBuffer bufferOf(const Bytes& b) {
    ByteBuffer out;
    out.copy(b.data(), static_cast<int64_t>(b.size()));
    return out;
}

TEST(ResourcePackIndex, EntryCountFollowsTheDistanceField) {
    // Room for two entries and 8 data bytes; each entry points at the data.
    const std::vector<RawEntry> two = {{1, 28, 4}, {2, 32, 4}};
    struct Case {
        int32_t n;
        size_t entries;
    } cases[] = {{0, 1}, {11, 1}, {12, 2}, {-12, 0}};
    for (const auto& c : cases) {
        PackIndex index;
        EXPECT_EQ(pack::parseIndex(bufferOf(rawBody(c.n, two, bytesOf("abcdefgh"))), &index, "t"), c.entries)
            << "N = " << c.n;
    }
}

// A body of nothing but entries was an index of millions, kept all run: three times the body.
// One that lists more files than a pack may hold has none read, and says so once.
TEST(ResourcePackIndex, AnIndexOfMoreFilesThanAPackMayHoldIsRefused) {
    const int64_t most = files::kPackMaxEntries;
    const struct {
        int64_t listed;
        size_t kept;
    } cases[] = {{most, size_t(most)}, {most + 1, 0}};
    for (const auto& c : cases) {
        std::vector<RawEntry> entries;
        for (int64_t i = 0; i < c.listed; ++i) entries.push_back({uint32_t(i), 0, 0});
        LogCapture log;
        PackIndex index;
        EXPECT_EQ(
            pack::parseIndex(bufferOf(rawBody(int32_t(12 * (c.listed - 1)), entries, Bytes())), &index, "t"),
            c.kept)
            << c.listed;
        EXPECT_EQ(
            LogCapture::count("PACK: \"t\" is damaged (" + std::to_string(most + 1) +
                              " files listed, more than the " + std::to_string(most) + " a pack may hold)"),
            c.kept == 0 ? 1 : 0)
            << c.listed;
    }
}

TEST(ResourcePackIndex, EntriesOutsideTheBodyAreSkippedWithOneLine) {
    LogCapture log;
    // Body: N, 6 entries (76 bytes), then 6 data bytes; N claims 3 more entries than exist.
    const std::vector<RawEntry> entries = {
        {1, 76, 6},        // good: ends at the body's last byte
        {2, -1, 2},        // negative offset
        {3, 72, 20},       // runs past the end
        {4, INT_MAX, 10},  // offset + count overflows 32 bits
        {5, 76, -3},       // negative count
        {6, 77, 6},        // one byte past the end
    };
    PackIndex index;
    EXPECT_EQ(pack::parseIndex(bufferOf(rawBody(12 * 8, entries, bytesOf("zzzzzz"))), &index, "t"), 1u);
    EXPECT_EQ(index.count(1), 1u);
    EXPECT_EQ(LogCapture::count("skipped 8 entries"), 1);
}

// An entry is read to the body's last byte and never one past it; a file of no bytes may sit at
// the body's very end (a PNG then reads as its signature alone).
TEST(ResourcePackIndex, AnEntryIsCopiedOnlyWhenItEndsInsideTheBody) {
    const ByteBuffer body = bufferOf(rawBody(-12, {}, bytesOf("abcdef")));  // 10 bytes
    const Bytes signature(pack::kPngSignature, pack::kPngSignature + 8);
    const struct {
        int32_t offset, count;
        bool png;
        Bytes read;
    } cases[] = {
        {4, 6, false, bytesOf("abcdef")},
        {5, 5, false, bytesOf("bcdef")},
        {5, 6, false, {}},
        {10, 0, true, signature},
        {11, 0, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toBytes(pack::readEntry(body, {c.offset, c.count}, c.png)), c.read)
            << c.offset << " + " << c.count;
    }
}

TEST(ResourcePackIndex, FirstEntryOfAKeyWins) {
    PackIndex index;
    pack::parseIndex(bufferOf(rawBody(12, {{9, 28, 1}, {9, 29, 1}}, bytesOf("xy"))), &index, "t");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[9].offset, 28);
}

class ResourcePackLoad : public FilesTest {
protected:
    void install(const Bytes& file) {
        writeFile(bundle + "res/game.data", file);
        fu->addSearchPath("res/");
        fu->loadResourcePack();
    }
};

// Each way a pack file's bytes fail is said in words of its own, on one line.
TEST_F(ResourcePackLoad, CorruptPackFilesLeaveNoPackAndSayWhy) {
    const Bytes body = rawBody(0, {{computeCrc32(std::string("a.txt")), 16, 3}}, bytesOf("abc"));  // 19 bytes
    Bytes good = packFile(body);
    Bytes truncated(good.begin(), good.end() - 6);
    Bytes garbage = good;
    for (size_t i = 10; i < garbage.size(); ++i) garbage[i] ^= 0x5A;
    struct Case {
        Bytes file;
        std::string why;
    } cases[] = {
        {Bytes(7, 0), "is cut short (7 bytes)"},
        {packFile(body, 18), "is damaged (inflates past its declared size of 18 bytes)"},
        {packFile(body, 16), "is damaged (inflates past its declared size of 16 bytes)"},
        {packFile(body, 15), "is damaged (declares 15 bytes, too few for its index)"},
        {packFile(body, 4), "is damaged (declares 4 bytes, too few for its index)"},
        {packFile(body, 3), "is damaged (impossible size 3)"},
        {packFile(body, -100), "is damaged (impossible size -100)"},
        {packFile(body, INT_MAX), "is damaged (impossible size 2147483647)"},
        {packFile(body, 1 << 20), "is damaged (impossible size 1048576)"},  // past any deflate ratio
        {packFile(Bytes()), "is damaged (impossible size 0)"},
        {truncated, "is damaged (cut short or corrupt)"},
        {garbage, "is damaged (cut short or corrupt)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FileUtils::destroyInstance();
        fu = FileUtils::getInstance();
        LogCapture::clear();
        install(c.file);
        EXPECT_FALSE(fu->isPackedFile("a.txt"));
        EXPECT_EQ(LogCapture::count("PACK:"), 1);
        EXPECT_EQ(LogCapture::count("PACK: \"" + bundle + "res/game.data\" " + c.why), 1);
    }
}

// A stream of no bytes at all is no body, whatever size it declares.
TEST_F(ResourcePackLoad, AStreamOfNoBytesIsNoBody) {
    Bytes file = packFile(Bytes());
    file[4] = 40;
    install(file);
    EXPECT_EQ(LogCapture::count("PACK: \"" + bundle + "res/game.data\" is damaged (no bytes in its stream)"),
              1);
    EXPECT_EQ(LogCapture::count("PACK:"), 1);
}

TEST_F(ResourcePackLoad, AShortInflateKeepsTheDeclaredSizeWithZerosInItsTail) {
    // The body is 40 bytes but declares 4000: the body keeps 4000 bytes, the 3960 never
    // inflated zeros, so an entry reaching into them reads zeros, never stale memory; one line
    // says so.
    const Bytes body = rawBody(
        12, {{computeCrc32(std::string("a.txt")), 28, 3}, {computeCrc32(std::string("b.txt")), 30, 500}},
        bytesOf("abcdefghijkl"));
    install(packFile(body, 4000));
    EXPECT_EQ(toBytes(fu->getDataFromFile("a.txt")), bytesOf("abc"));
    Bytes b = bytesOf("cdefghijkl");
    b.resize(500, 0);
    EXPECT_EQ(toBytes(fu->readPackedFile("b.txt")), b);
    EXPECT_EQ(LogCapture::count("PACK:"), 1);
    EXPECT_EQ(LogCapture::count(
                  "\" inflates to 40 bytes, short of the 4000 it declares: the rest is read as zeros"),
              1);
}

// The program checks the pack before any window opens and hands over what it inflated: the
// loader called later keeps that pack and inflates nothing again.
TEST_F(ResourcePackLoad, TheLoaderKeepsAnAdoptedPack) {
    const uint32_t key = computeCrc32(std::string("a.txt"));
    ByteBuffer body = bufferOf(rawBody(0, {{key, 16, 3}}, bytesOf("new")));
    PackIndex index;
    ASSERT_EQ(pack::parseIndex(body, &index, "t"), 1u);
    fu->adoptResourcePack(std::move(body), std::move(index));
    install(packFile(rawBody(0, {{key, 16, 3}}, bytesOf("old"))));
    EXPECT_EQ(fu->getStringFromFile("a.txt"), "new");
}

TEST_F(ResourcePackLoad, AMissingPackLeavesReadsOnDisk) {
    fu->addSearchPath("res/");
    writeFile(bundle + "res/a.txt", "disk");
    fu->loadResourcePack();
    EXPECT_EQ(fu->getStringFromFile("a.txt"), "disk");
    EXPECT_EQ(LogCapture::count("PACK:"), 0);
}

// The one rule of every host: res/ under the root searched once, wherever it already stands,
// and its pack loaded; a file loose beside the pack is found through it.
TEST_F(ResourcePackLoad, MountingSearchesTheResourceFolderOnceAndLoadsItsPack) {
    writeFile(bundle + "res/game.data",
              packFile(rawBody(0, {{computeCrc32(std::string("a.txt")), 16, 6}}, bytesOf("packed"))));
    writeFile(bundle + "res/loose.ttc", "loose");
    using Strings = std::vector<std::string>;
    const struct {
        Strings given, searched;
    } cases[] = {
        {{}, {"", "res/"}},
        {{"res", "other"}, {"res/", "other/", ""}},
        {{"other"}, {"other/", "", "res/"}},
    };
    for (const auto& c : cases) {
        FileUtils::destroyInstance();
        fu = FileUtils::getInstance();
        fu->setSearchPaths(c.given);
        fu->mountResources();
        fu->mountResources();
        EXPECT_EQ(fu->getSearchPaths(), c.searched) << ::testing::PrintToString(c.given);
        EXPECT_EQ(fu->getStringFromFile("a.txt"), "packed");
        EXPECT_EQ(fu->getStringFromFile("loose.ttc"), "loose");
    }
}

TEST_F(ResourcePackLoad, AnEmptyOrFolderPackIsLogged) {
    const struct {
        const char* what;
        bool folder;
    } cases[] = {{"is empty (0 bytes)", false}, {"is a folder, not a file", true}};
    for (const auto& c : cases) {
        FileUtils::destroyInstance();
        fu = FileUtils::getInstance();
        std::remove((bundle + "res/game.data/x").c_str());
        std::remove((bundle + "res/game.data").c_str());
        if (c.folder) {
            writeFile(bundle + "res/game.data/x", "x");
        } else {
            writeFile(bundle + "res/game.data", Bytes());
        }
        LogCapture::clear();
        fu->addSearchPath("res/");
        fu->loadResourcePack();
        EXPECT_EQ(LogCapture::count(std::string("PACK: \"") + bundle + "res/game.data\" " + c.what), 1)
            << c.what;
    }
}

// A pack the loader cannot take is refused before its body is read: a named pipe nobody
// writes to (which a blocking open would wait on for ever: each case runs in a child process,
// whose hang guard ends it), a file longer than any pack may be by its size, another
// program's file or an impossible size by the header, as the launch check refuses them (the
// loader read such a file whole).
TEST_F(ResourcePackLoad, APipeOrAnOverlongPackIsRefusedUnread) {
    const std::string path = bundle + "res/game.data";
    const struct {
        const char* what;
        std::function<int()> make;
        std::string why;
    } cases[] = {
        {"a named pipe", [&] { return ::mkfifo(path.c_str(), 0600); }, "is not a regular file"},
        {"longer than a pack may be",
         [&] {
             writeFile(path, packFile(rawBody(0, {}, Bytes())));
             return ::truncate(path.c_str(), off_t(files::kMostPackFileBytes) + 1);
         },
         "is longer than the " + std::to_string(files::kMostPackFileBytes) + " bytes it may be: not read"},
        {"another program's file as long as a pack may be, read as a pack's header",
         [&] {
             writeFile(path, bytesOf("not a pack at all"));
             return ::truncate(path.c_str(), off_t(files::kMostPackFileBytes));
         },
         "is damaged (impossible size 1634738273)"},
        {"a pack's header declaring more than its file can inflate to",
         [&] {
             writeFile(path, packFile(rawBody(0, {}, Bytes()), files::kPackMaxBodyBytes));
             return 0;
         },
         "is damaged (impossible size " + std::to_string(files::kPackMaxBodyBytes) + ")"},
    };
    expectReadsCounted();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        ::mkdir((bundle + "res").c_str(), 0755);
        ASSERT_EQ(c.make(), 0);
        const auto [status, said] = runInChild([&] {
            FileUtils::destroyInstance();
            fu = FileUtils::getInstance();
            LogCapture::clear();
            fu->addSearchPath("res/");
            const uint64_t before = bytesReadSoFar();
            fu->loadResourcePack();
            if (bytesReadSoFar() - before > 1024) return 1;
            if (fu->isPackedFile("a.txt") || LogCapture::size() != 1) return 2;
            return LogCapture::count("PACK: \"" + path + "\" " + c.why) == 1 ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << "1: read; 2: a pack, or another line; 3: not told why; -1: it waited\n"
                             << said;
    }
}

class ResourcePackRead : public ResourcePackLoad {};

TEST_F(ResourcePackRead, ReadsFollowTheBaseNameKey) {
    ASSERT_EQ(computeCrc32(std::string("plumless")), computeCrc32(std::string("buckeroo")));
    const Bytes png = bytesOf("PNGDATA");
    // Data: "hello" at 88, "PNGDATA" at 93, "k0" at 100, "tiny" at 102.
    const std::vector<RawEntry> entries = {
        {computeCrc32(std::string("hello.txt")), 88, 5},
        {computeCrc32(std::string("plumless")), 88, 5},
        {computeCrc32(std::string("pic.png")), 93, 7},
        {computeCrc32(std::string("pic.PNG")), 93, 7},
        {computeCrc32(std::string(".png")), 93, 7},
        {computeCrc32(std::string("png")), 102, 4},
        {0u, 100, 2},
    };
    install(packFile(rawBody(12 * 6, entries, bytesOf("helloPNGDATAk0tiny"))));
    Bytes withSig(pack::kPngSignature, pack::kPngSignature + 8);
    withSig.insert(withSig.end(), png.begin(), png.end());
    struct Case {
        const char* name;
        Bytes expected;
    } cases[] = {
        {"hello.txt", bytesOf("hello")},
        {"deep/dir/hello.txt", bytesOf("hello")},
        {"HELLO.TXT", {}},               // case matters
        {"buckeroo", bytesOf("hello")},  // same CRC-32 as "plumless"
        {"pic.png", withSig},
        {"pic.PNG", png},  // an upper-case suffix gets no signature
        {".png", withSig},
        {"png", bytesOf("tiny")},  // shorter than four bytes
        {"dir/", bytesOf("k0")},   // empty base name, key 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toBytes(fu->readPackedFile(c.name)), c.expected) << c.name;
    }
    EXPECT_EQ(fu->getStringFromFile("hello.txt"), "hello");
}

TEST_F(ResourcePackRead, PackedFilesAreInvisibleToPathOnlyOperations) {
    install(packFile(rawBody(0, {{computeCrc32(std::string("only.txt")), 16, 2}}, bytesOf("pk"))));
    ssize_t size = 99;
    EXPECT_EQ(fu->getFileData("only.txt", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(fu->getFileSize("only.txt"), -1);
    EXPECT_TRUE(fu->isFileExist("only.txt"));
    EXPECT_TRUE(fu->isFileExist("sub/only.txt"));
    EXPECT_EQ(fu->fullPathForFilename("only.txt"), "only.txt");
}

TEST_F(ResourcePackRead, EveryReadIsAFreshCopy) {
    install(packFile(rawBody(0, {{computeCrc32(std::string("a.txt")), 16, 3}}, bytesOf("abc"))));
    ByteBuffer first = fu->getDataFromFile("a.txt");
    first.getBytes()[0] = 'X';
    EXPECT_EQ(fu->getStringFromFile("a.txt"), "abc");
}

}  // namespace
}  // namespace ge2d::test
