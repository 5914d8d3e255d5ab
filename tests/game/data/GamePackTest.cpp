// The launch's read of the resource pack: a file longer than any pack is refused by its size
// and a header no pack can have by its first bytes, before the rest is read; a pack is read
// once, and judged as the engine's loader judges it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/FileUtils.h"
#include "core/files/FileUtilsLinux.h"
#include "core/files/FilesConfig.h"
#include "core/files/ResourcePackBuilder.h"
#include "game/data/GamePack.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void putLE32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A pack file whose body lists `files` entries of no bytes, each its own key.
Bytes packListing(int64_t files) {
    Bytes body(4 + 12 * size_t(files), 0);
    putLE32(body.data(), uint32_t(12 * (files - 1)));
    for (int64_t e = 0; e < files; ++e) putLE32(body.data() + 4 + 12 * e, uint32_t(e));
    uLongf zipped = compressBound(uLong(body.size()));
    Bytes file(8 + zipped);
    compress2(file.data() + 8, &zipped, body.data(), uLong(body.size()), 9);
    file.resize(8 + zipped);
    std::memcpy(file.data(), ge2d::files::kPackMagic, 4);
    putLE32(file.data() + 4, uint32_t(body.size()));
    return file;
}

// The pack file's bytes, then the file made `size` bytes long (a sparse tail), when given.
void writePack(const std::string& path, const Bytes& bytes, off_t size = -1) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (size >= 0) {
        ASSERT_EQ(::ftruncate(fd, size), 0);
    }
    ::close(fd);
}

TEST(GamePackRead, APackIsRefusedByItsSizeOrItsHeaderBeforeItsBodyIsRead) {
    const std::string root = ge2d::test::scratchDir();
    ASSERT_EQ(::mkdir((root + "res").c_str(), 0755), 0);
    const std::string path = root + "res/game.data";
    ge2d::ResourcePackBuilder builder;
    ASSERT_TRUE(builder.addFile("cfg.csv", bytesOf("levels,30\n")));
    const Bytes good = builder.encode();
    ASSERT_GT(good.size(), 8u);
    Bytes impossible = good;
    std::memset(impossible.data() + 4, 0x7f, 4);  // a body larger than any pack's
    const off_t bound = static_cast<off_t>(ge2d::files::kMostPackFileBytes);
    const std::string name = "resource pack \"" + path + "\"";
    const Bytes tooMany = packListing(ge2d::files::kPackMaxEntries + 1);
    const Bytes noFiles = ge2d::ResourcePackBuilder().encode();
    ge2d::ResourcePackBuilder otherData;
    ASSERT_TRUE(otherData.addFile("english.csv", bytesOf("ok,OK\n")));
    const Bytes noData = otherData.encode();
    Bytes inflatesPast = good;
    putLE32(inflatesPast.data() + 4, 16);
    const struct {
        const char* what;
        Bytes bytes;
        off_t size;
        std::string fault;  // "" for a pack that opens
        uint64_t mostRead;  // of the file
    } cases[] = {
        {"a pack", good, -1, "", good.size() + 1},
        // Refused unread: it was said to be longer than the bytes "read of it".
        {"longer than any pack", Bytes(), bound + 1,
         name + " is longer than the " + std::to_string(bound) + " bytes it may be: not read", 0},
        // Its declared size, 0, is one no pack can have.
        {"zeros", Bytes(), bound, name + " is damaged (impossible size 0)", 8},
        {"a body larger than any pack's", impossible, bound,
         name + " is damaged (impossible size 2139062143)", 8},
        // An index of millions was kept all run, three times its body.
        {"more files listed than a pack may hold", tooMany, -1,
         name + " is damaged (" + std::to_string(ge2d::files::kPackMaxEntries + 1) +
             " files listed, more than the " + std::to_string(ge2d::files::kPackMaxEntries) +
             " a pack may hold)",
         tooMany.size() + 1},
        {"a stream longer than its declared size", inflatesPast, -1,
         name + " is damaged (inflates past its declared size of 16 bytes)", inflatesPast.size() + 1},
        // A pack is there and whole, but it is not the game's.
        {"a pack of no files", noFiles, -1, name + " holds no files", noFiles.size() + 1},
        {"a pack without the game's data", noData, -1, name + " lacks the game's data (no cfg.csv)",
         noData.size() + 1},
    };
    ge2d::test::expectReadsCounted();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writePack(path, c.bytes, c.size);
        gamepack::GamePack pack;
        std::string fault;
        const uint64_t before = ge2d::test::bytesReadSoFar();
        const bool opened = pack.open(root, &fault);
        const uint64_t asked = ge2d::test::bytesReadSoFar() - before;
        EXPECT_EQ(opened, c.fault.empty()) << fault;
        EXPECT_EQ(fault, c.fault);
        EXPECT_LE(asked, c.mostRead + 1024u) << "(the read of /proc/self/io counts too)";
        if (opened) {
            EXPECT_EQ(pack.read("cfg.csv"), "levels,30\n");
        }
    }
}

// A pack is judged by what is read of it, never by its first four bytes, and one verdict holds
// for the launch and the engine's loader: a pack of another writer (other bytes there) and one
// whose stream inflates to fewer bytes than it declares load the same files the same way
// through both.
TEST(GamePackRead, TheLaunchAndTheLoaderTakeThePacksTheFormatReads) {
    const std::string root = ge2d::test::scratchDir();
    ASSERT_EQ(::mkdir((root + "res").c_str(), 0755), 0);
    const std::string path = root + "res/game.data";
    const std::vector<std::pair<std::string, Bytes>> files = {{"cfg.csv", bytesOf("levels,30\n")},
                                                              {"map1.csv", bytesOf("1,2,3\n")},
                                                              {"wave1.csv", bytesOf("4,5\n")}};
    ge2d::ResourcePackBuilder builder;
    for (const auto& [name, bytes] : files) ASSERT_TRUE(builder.addFile(name, bytes));
    const Bytes ours = builder.encode();
    ASSERT_EQ(std::memcmp(ours.data(), ge2d::files::kPackMagic, 4), 0);
    const auto withHead = [&ours](const char(&head)[5]) {
        Bytes pack = ours;
        std::memcpy(pack.data(), head, 4);
        return pack;
    };
    Bytes inflatesShort = ours;
    const uint32_t declared = uint32_t(inflatesShort[4]) | uint32_t(inflatesShort[5]) << 8 |
                              uint32_t(inflatesShort[6]) << 16 | uint32_t(inflatesShort[7]) << 24;
    putLE32(inflatesShort.data() + 4, declared + 64);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"our own", ours},
        {"zeros first", withHead("\0\0\0\0")},
        {"PACK first", withHead("PACK")},
        {"other bytes first", withHead("\x93\x1f\xe4\x07")},
        {"a stream that inflates short", inflatesShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writePack(path, c.bytes);
        gamepack::GamePack pack;
        std::string fault;
        ASSERT_TRUE(pack.open(root, &fault)) << fault;
        ge2d::FileUtils::destroyInstance();
        ge2d::FileUtilsLinux::setResourceRoot(root);
        ge2d::FileUtils* loader = ge2d::FileUtils::getInstance();
        loader->addSearchPath("res/");
        loader->loadResourcePack();
        for (const auto& [name, bytes] : files) {
            const ge2d::ByteBuffer loaded = loader->readPackedFile(name);
            const Bytes read(loaded.getBytes(), loaded.getBytes() + loaded.getSize());
            EXPECT_EQ(read, bytes) << name << " through the loader";
            EXPECT_EQ(pack.read(name), std::string(bytes.begin(), bytes.end())) << name << " at the launch";
        }
    }
    ge2d::FileUtils::destroyInstance();
    ge2d::FileUtilsLinux::setResourceRoot("");
}

}  // namespace
