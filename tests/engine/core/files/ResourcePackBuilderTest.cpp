// The pack builder and the packres tool: what they refuse, and packs that read back byte
// for byte through FileUtils.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FilesTestSupport.h"
#include "core/files/FileUtils.h"
#include "core/files/FilesConfig.h"
#include "core/files/ResourcePack.h"
#include "core/files/ResourcePackBuilder.h"
#include "support/LogCapture.h"

extern char** environ;

namespace ge2d::test {
namespace {

Bytes pngBytes() {
    Bytes b(pack::kPngSignature, pack::kPngSignature + 8);
    for (int i = 0; i < 40; ++i) b.push_back(static_cast<unsigned char>(i * 7));
    return b;
}

Bytes allByteValues() {
    Bytes b;
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<unsigned char>(i));
    return b;
}

class ResourcePackBuilderTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        src = scratch + "src/";
    }
    void loadPack() {
        fu->addSearchPath("res/");
        fu->loadResourcePack();
    }
    std::string src;
};

// A symbolic link to a regular file goes in with its target's bytes, as a copy of it would.
TEST_F(ResourcePackBuilderTest, EveryFileReadsBackByteForByte) {
    struct Case {
        std::string path;
        Bytes bytes;
        const char* linkTo = nullptr;  // a symbolic link to this, not a file of its own
    } cases[] = {
        {"cfg.csv", bytesOf("a,b,c\n1,2,3\n")},
        {"bin/all.bin", allByteValues()},
        {"sprites/common.png", pngBytes()},
        {"fonts/deep/arlrdbd.ttf", Bytes(70000, 0xAB)},
        {"twin.ttf", Bytes(70000, 0xAB)},  // the same bytes under another name
        {"empty.txt", {}},
        {"empty2.txt", {}},
        {"linked.csv", bytesOf("a,b,c\n1,2,3\n"), "cfg.csv"},
    };
    for (const auto& c : cases) {
        if (c.linkTo) {
            ASSERT_EQ(::symlink(c.linkTo, (src + c.path).c_str()), 0) << c.path;
        } else {
            writeFile(src + c.path, c.bytes);
        }
    }
    writeFile(src + "101.mp3", "ID3 sound");
    writeFile(src + ".hidden", "x");
    // A hidden folder's files stay out too (a version control's own, an editor's).
    ASSERT_EQ(::mkdir((src + ".kept").c_str(), 0755), 0);
    writeFile(src + ".kept/inside.txt", "not the game's");
    writeFile(src + "game.data", "an old pack in the way");  // excluded: it is the output

    ResourcePackBuilder builder;
    ASSERT_TRUE(builder.addFolder(src, src + "game.data"));
    EXPECT_EQ(builder.fileCount(), std::size(cases));
    ASSERT_TRUE(builder.writeTo(src + "game.data"));
    const Bytes pack = readDisk(src + "game.data");
    writeFile(bundle + "res/game.data", pack);
    // The body (its size is at offset 4) holds the twins' bytes once, a link's with its
    // target's (and a picture without its signature).
    ASSERT_GE(pack.size(), 8u);
    const uint32_t bodySize = pack[4] | pack[5] << 8 | pack[6] << 16 | static_cast<uint32_t>(pack[7]) << 24;
    size_t distinct = 0;
    for (const auto& c : cases) distinct += c.linkTo ? 0 : c.bytes.size();
    distinct -= 70000 + sizeof pack::kPngSignature;
    EXPECT_EQ(bodySize, 4 + pack::kEntrySize * std::size(cases) + distinct);
    loadPack();
    for (const auto& c : cases) {
        const std::string base = pack::baseName(c.path);
        EXPECT_EQ(toBytes(fu->getDataFromFile(base)), c.bytes) << c.path;
        EXPECT_EQ(toBytes(fu->getDataFromFile("some/dir/" + base)), c.bytes) << c.path;
        EXPECT_TRUE(fu->isFileExist(base)) << c.path;
    }
    EXPECT_FALSE(fu->isPackedFile("101.mp3"));
    EXPECT_FALSE(fu->isPackedFile(".hidden"));
    EXPECT_FALSE(fu->isPackedFile("inside.txt"));
    EXPECT_FALSE(fu->isPackedFile("game.data"));
    EXPECT_EQ(LogCapture::count("PACK:"), 0);
}

// Bytes deflate can barely shrink (an image's own compressed data) are stored as they are,
// so the reader copies them instead of decoding them; the files beside them are still
// deflated, and the pack reads back whole.
TEST_F(ResourcePackBuilderTest, BytesDeflateCanBarelyShrinkAreStoredAsTheyAre) {
    Bytes dense(200000);  // about 2 % smaller at best: one byte value a little more common
    uint32_t state = 12345;
    for (unsigned char& byte : dense) {
        state = state * 1664525u + 1013904223u;
        byte = (state >> 28) == 0 ? 0 : static_cast<unsigned char>(state >> 20);
    }
    std::string text;
    while (text.size() < 100000) text += "wave,monster,count,interval\n";
    writeFile(src + "a.csv", text);
    std::vector<unsigned char> picture(pack::kPngSignature, pack::kPngSignature + 8);
    picture.insert(picture.end(), dense.begin(), dense.end());
    writeFile(src + "b.png", picture);
    writeFile(src + "c.csv", text);

    ResourcePackBuilder builder;
    ASSERT_TRUE(builder.addFolder(src, ""));
    const Bytes pack = builder.encode();
    EXPECT_GE(pack.size(), dense.size()) << "the dense bytes were coded, not stored";
    EXPECT_LT(pack.size(), dense.size() + text.size() / 4) << "the text beside them was not deflated";
    writeFile(bundle + "res/game.data", pack);
    loadPack();
    EXPECT_EQ(toBytes(fu->getDataFromFile("b.png")), picture);
    EXPECT_EQ(toBytes(fu->getDataFromFile("a.csv")), bytesOf(text));
    EXPECT_EQ(toBytes(fu->getDataFromFile("c.csv")), bytesOf(text));
}

// An entry that reads as no regular file is refused by its name: a loop of links ended the
// walk with an exception, a link to nothing or to a folder was left out unsaid.
TEST_F(ResourcePackBuilderTest, RefusesWhatTheReaderCouldNotServe) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
        std::vector<std::pair<std::string, std::string>> links = {};  // a link's name, what it holds
        const char* said = "PACK: refused";                           // in the one line logged
    } cases[] = {
        {"same base name", {{"a/tile.png", pngBytes()}, {"b/tile.png", pngBytes()}}},
        {"same CRC-32", {{"plumless", bytesOf("1")}, {"buckeroo", bytesOf("2")}}},
        {"profile save name", {{"kolva.data", bytesOf("x")}}},
        {"run save name", {{"sub/kolva4.data", bytesOf("x")}}},
        {"png without signature", {{"fake.png", bytesOf("not a png")}}},
        {"link in a loop", {{"a.csv", bytesOf("1")}}, {{"loop", "loop"}}, "loop\" is not a regular file"},
        {"link to nothing", {{"a.csv", bytesOf("1")}}, {{"gone.csv", "nothing"}}, "gone.csv\" is not there"},
        {"link to a folder",
         {{"sub/a.csv", bytesOf("1")}},
         {{"folder", "sub"}},
         "folder\" is not a regular file"},
    };
    for (const auto& c : cases) {
        const std::string dir = scratch + "case/";
        fu->removeDirectory(dir);
        for (const auto& [path, bytes] : c.files) writeFile(dir + path, bytes);
        for (const auto& [name, target] : c.links) {
            ASSERT_EQ(::symlink(target.c_str(), (dir + name).c_str()), 0) << c.what;
        }
        LogCapture::clear();
        ResourcePackBuilder builder;
        EXPECT_FALSE(builder.addFolder(dir)) << c.what;
        EXPECT_FALSE(builder.ok()) << c.what;
        EXPECT_FALSE(builder.writeTo(scratch + "out.data")) << c.what;
        EXPECT_FALSE(existsOnDisk(scratch + "out.data")) << c.what;
        EXPECT_EQ(LogCapture::count("PACK: "), 1) << c.what;
        EXPECT_EQ(LogCapture::count(c.said), 1) << c.what;
    }
    ResourcePackBuilder direct;
    EXPECT_FALSE(direct.addFile("music/101.MP3", bytesOf("x")));  // sounds are opened by path
    EXPECT_FALSE(direct.addFile("dir/", bytesOf("x")));
    // As many files as a pack may list, then one more: the reader refuses that index.
    ResourcePackBuilder many;
    std::set<uint32_t> keys;
    for (int i = 0; many.fileCount() < size_t(files::kPackMaxEntries); ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        if (keys.insert(computeCrc32(name)).second) {
            ASSERT_TRUE(many.addFile(name, Bytes()));
        }
    }
    EXPECT_FALSE(many.encode().empty());
    for (int i = -1; many.fileCount() == size_t(files::kPackMaxEntries); --i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        if (keys.insert(computeCrc32(name)).second) {
            ASSERT_TRUE(many.addFile(name, Bytes()));
        }
    }
    LogCapture::clear();
    EXPECT_TRUE(many.encode().empty());
    EXPECT_EQ(LogCapture::count("PACK: " + std::to_string(files::kPackMaxEntries + 1) +
                                " files, above the pack limit"),
              1);
}

TEST_F(ResourcePackBuilderTest, OutputIsTheSameWhateverTheOrderOfAdding) {
    ResourcePackBuilder forward, backward;
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt"};
    for (size_t i = 0; i < names.size(); ++i) {
        forward.addFile(names[i], bytesOf(names[i]));
        backward.addFile(names[names.size() - 1 - i], bytesOf(names[names.size() - 1 - i]));
    }
    EXPECT_EQ(forward.encode(), backward.encode());
}

TEST_F(ResourcePackBuilderTest, AnEmptyFolderMakesAPackWithNoEntries) {
    ::mkdir(src.c_str(), 0755);
    ResourcePackBuilder builder;
    ASSERT_TRUE(builder.addFolder(src));
    ::mkdir((bundle + "res").c_str(), 0755);
    ASSERT_TRUE(builder.writeTo(bundle + "res/game.data"));
    loadPack();
    EXPECT_EQ(LogCapture::count("PACK:"), 0);
    EXPECT_TRUE(fu->readPackedFile("anything").isNull());
}

// Runs the packres tool without a shell; returns its exit code (-1 when it cannot run).
int runPackres(const std::vector<std::string>& args) {
    const std::string tool = std::string(GE_BINARY_DIR) + "/bin/packres";
    std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(ResourcePackBuilderTest, PackresToolBuildsFromAFolder) {
    ASSERT_TRUE(existsOnDisk(std::string(GE_BINARY_DIR) + "/bin/packres"))
        << "bin/packres is missing: build the target packres first";
    writeFile(src + "res/cfg.csv", "k,v\n");
    writeFile(src + "res/201.mp3", "sound");
    ASSERT_EQ(runPackres({src + "res", src + "res/game.data"}), 0);
    writeFile(bundle + "res/game.data", readDisk(src + "res/game.data"));
    loadPack();
    EXPECT_EQ(fu->getStringFromFile("cfg.csv"), "k,v\n");
    EXPECT_FALSE(fu->isPackedFile("201.mp3"));

    writeFile(src + "bad/kolva.data", "save");
    EXPECT_EQ(runPackres({src + "bad", scratch + "bad.data"}), 1);
    EXPECT_FALSE(existsOnDisk(scratch + "bad.data"));
    EXPECT_EQ(runPackres({src + "res"}), 2);
}

}  // namespace
}  // namespace ge2d::test
