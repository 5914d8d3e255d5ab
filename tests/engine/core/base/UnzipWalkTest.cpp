/*
 * Checks stepping through a zip archive entry by entry, with the step itself returning the entry's
 * information and name. Each walking test first writes a real archive to scratch space, reopens it
 * for reading, then compares what the steps report with what was written. The archive's own
 * position is queried separately, so a step that returns good data but leaves the position wrong
 * still fails.
 */
#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

#include "core/base/UnzipWalk.h"
#include "support/TestEnv.h"

namespace ge2d {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // name, content

// Entries are stored in the order given, which the tests rely on when they compare by index. The
// file name is fixed, so a second call in the same folder replaces the earlier archive.
std::string writeZip(const Entries& entries) {
    std::string path = test::scratchDir() + "walk.zip";
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zf, nullptr);
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        EXPECT_EQ(zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zf, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(zf);
    }
    // Closing writes the central directory, without which the archive could not be opened for
    // reading.
    zipClose(zf, nullptr);
    return path;
}

std::string currentName(unzFile uf) {
    char name[256] = {};
    unz_file_info64 info;
    unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    return name;
}

TEST(UnzipWalk, WalksEveryEntryWithItsInformation) {
    const Entries entries = {{"a.txt", "alpha"}, {"dir/b.png", std::string(300, 'b')}, {"c", ""}};
    unzFile uf = unzOpen64(writeZip(entries).c_str());
    ASSERT_NE(uf, nullptr);
    Entries seen;
    char name[256];
    unz_file_info64 info;
    int err = unzGoToFirstFileWithInfo(uf, &info, name, sizeof name);
    while (err == UNZ_OK) {
        // Only the length of the content is checked: "alpha" is recorded as five question marks,
        // and the empty entry as an empty string.
        seen.emplace_back(name, std::string(info.uncompressed_size, '?'));
        err = unzGoToNextFileWithInfo(uf, &info, name, sizeof name);
    }
    EXPECT_EQ(err, UNZ_END_OF_LIST_OF_FILE);
    ASSERT_EQ(seen.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(seen[i].first, entries[i].first);
        EXPECT_EQ(seen[i].second.size(), entries[i].second.size());
    }
    // The end of the list leaves the position on the last entry.
    EXPECT_EQ(currentName(uf), "c");
    // Stepping again from the last entry must give the same answer and not move.
    EXPECT_EQ(unzGoToNextFileWithInfo(uf, nullptr, nullptr, 0), UNZ_END_OF_LIST_OF_FILE);
    EXPECT_EQ(currentName(uf), "c");
    unzClose(uf);
}

TEST(UnzipWalk, WorksWithoutInformationOrNameBuffer) {
    unzFile uf = unzOpen64(writeZip({{"one", "1"}, {"two", "22"}}).c_str());
    ASSERT_NE(uf, nullptr);
    EXPECT_EQ(unzGoToFirstFileWithInfo(uf, nullptr, nullptr, 0), UNZ_OK);
    EXPECT_EQ(currentName(uf), "one");
    EXPECT_EQ(unzGoToNextFileWithInfo(uf, nullptr, nullptr, 0), UNZ_OK);
    EXPECT_EQ(currentName(uf), "two");
    // A short name buffer receives only what fits.
    char shortName[3] = {'x', 'x', 'x'};
    // With a size of 2, "one" gives 'o' and 'n' with no terminator, and the third byte keeps its
    // 'x'.
    EXPECT_EQ(unzGoToFirstFileWithInfo(uf, nullptr, shortName, 2), UNZ_OK);
    EXPECT_EQ(std::string(shortName, 3), "onx");
    unzClose(uf);
}

TEST(UnzipWalk, NullArchiveIsAParameterError) {
    unz_file_info64 info;
    char name[8];
    EXPECT_EQ(unzGoToFirstFileWithInfo(nullptr, &info, name, sizeof name), UNZ_PARAMERROR);
    EXPECT_EQ(unzGoToNextFileWithInfo(nullptr, &info, name, sizeof name), UNZ_PARAMERROR);
}

}  // namespace
}  // namespace ge2d
