// Plain file operations of the file layer: a damaged file of the player's set aside.

#include <algorithm>

#include "FilesTestSupport.h"
#include "core/files/FileIO.h"
#include "core/files/FilesConfig.h"

namespace ge2d::test {
namespace {

class FileIOSetAside : public FilesTest {
protected:
    // Sets `path` aside as damaged; answers what was said on standard error.
    std::string setAside(const std::string& path, bool* kept = nullptr) {
        ::testing::internal::CaptureStderr();
        const bool ok = files::setAsideDamaged(path, "TEST", "what was wrong");
        if (kept) *kept = ok;
        return ::testing::internal::GetCapturedStderr();
    }
    static std::string toldKeptAs(const std::string& path, const std::string& aside) {
        return std::string(program_invocation_short_name) + ": \"" + path +
               "\" is damaged (what was wrong); kept as \"" + aside + "\"\n";
    }
};

// Damaged copies of one file, met one after another: each keeps its bytes under a name of
// its own (the first free one, whatever else lies there), and the line names it.
TEST_F(FileIOSetAside, EveryDamagedCopyIsKeptUnderAFreeNameThatTheLineNames) {
    const std::string path = scratch + "save";
    writeFile(path + ".bad.3", "not ours to replace");
    const struct {
        const char* bytes;
        const char* aside;
    } copies[] = {{"first", ".bad"}, {"second", ".bad.2"}, {"third", ".bad.4"}};
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.bytes);
        writeFile(path, copy.bytes);
        bool kept = false;
        EXPECT_EQ(setAside(path, &kept), toldKeptAs(path, path + copy.aside));
        EXPECT_TRUE(kept);
        EXPECT_FALSE(existsOnDisk(path));
        EXPECT_EQ(LogCapture::count("TEST: \"" + path + "\" is damaged (what was wrong); kept as \"" + path +
                                    copy.aside + "\""),
                  1u);
    }
    for (const auto& copy : copies) EXPECT_EQ(readDisk(path + copy.aside), bytesOf(copy.bytes)) << copy.aside;
    EXPECT_EQ(readDisk(path + ".bad.3"), bytesOf("not ours to replace"));

    // A folder in the file's place goes aside the same way.
    ::mkdir(path.c_str(), 0755);
    writeFile(path + "/inside", "x");
    EXPECT_EQ(setAside(path), toldKeptAs(path, path + ".bad.5"));
    EXPECT_TRUE(existsOnDisk(path + ".bad.5/inside"));
}

// With every name taken nothing is replaced: the file stays where it is, and the line says so.
TEST_F(FileIOSetAside, WithEveryNameTakenTheFileStaysAndTheLineSaysSo) {
    const std::string path = scratch + "prefs";
    writeFile(path + ".bad", "1");
    for (int n = 2; n <= files::kMaxDamagedCopies; ++n) writeFile(path + ".bad." + std::to_string(n), "");
    writeFile(path, "damaged");
    bool kept = true;
    const std::string told = setAside(path, &kept);
    EXPECT_FALSE(kept);
    EXPECT_EQ(told, std::string(program_invocation_short_name) + ": \"" + path +
                        "\" is damaged (what was wrong) and cannot be kept aside (File exists)\n");
    EXPECT_EQ(readDisk(path), bytesOf("damaged"));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("1"));
    EXPECT_FALSE(existsOnDisk(path + ".bad." + std::to_string(files::kMaxDamagedCopies + 1)));
}

}  // namespace
}  // namespace ge2d::test
