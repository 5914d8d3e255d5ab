// Plain file operations of the file layer: a damaged file of the player's set aside.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "FilesTestSupport.h"
#include "core/files/FileIO.h"
#include "core/files/FilesConfig.h"

namespace ge2d::test {
namespace {

constexpr const char* kHeld = "saves will not be kept";

class FileIOSetAside : public FilesTest {
protected:
    // Sets `path` aside as damaged; answers what was said on standard error.
    std::string setAside(const std::string& path, bool* kept = nullptr) {
        ::testing::internal::CaptureStderr();
        const bool ok = files::setAsideDamaged(path, "TEST", "what was wrong", kHeld);
        if (kept) *kept = ok;
        return ::testing::internal::GetCapturedStderr();
    }
    // Mends `path` with `mend`; answers what was said on standard error.
    std::string mendWith(const std::string& path, const std::string& mend, files::Mend* result) {
        ::testing::internal::CaptureStderr();
        *result = files::mendDamaged(path, "TEST", "what was wrong", mend.data(), mend.size(), 0600, kHeld);
        return ::testing::internal::GetCapturedStderr();
    }
    static std::string toldHeld(const std::string& path, const char* error) {
        return std::string(program_invocation_short_name) + ": \"" + path +
               "\" is damaged (what was wrong) and cannot be kept aside (" + error +
               "); it stays as it is: saves will not be kept\n";
    }
    bool temporaryLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(scratch))
            if (files::isTemporaryName(entry.path().filename().c_str())) return true;
        return false;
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
    EXPECT_EQ(told,
              std::string(program_invocation_short_name) + ": \"" + path +
                  "\" is damaged (what was wrong) and cannot be kept aside (File exists); it stays as it "
                  "is: saves will not be kept\n");
    EXPECT_EQ(readDisk(path), bytesOf("damaged"));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("1"));
    EXPECT_FALSE(existsOnDisk(path + ".bad." + std::to_string(files::kMaxDamagedCopies + 1)));
}

// A mend takes the damaged file's place; the damaged bytes stay under the first free name,
// whatever lies under the others, and the line names it.
TEST_F(FileIOSetAside, AMendTakesThePlaceOnceTheDamagedBytesAreKept) {
    const std::string path = scratch + "save";
    writeFile(path + ".bad", "an older copy");
    writeFile(path, "damaged");
    files::Mend result{};
    EXPECT_EQ(mendWith(path, "mended", &result), toldKeptAs(path, path + ".bad.2"));
    EXPECT_EQ(result, files::Mend::Done);
    EXPECT_EQ(readDisk(path), bytesOf("mended"));
    EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("damaged"));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("an older copy"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_FALSE(temporaryLeft());
}

// A mend killed after it linked the damaged file to its kept name leaves that file in place
// under both; the next mend keeps it under the same name instead of a second copy.
TEST_F(FileIOSetAside, AMendAfterAKilledOneUsesTheNameItAlreadyKeptTheBytesUnder) {
    const std::string path = scratch + "prefs";
    writeFile(path + ".bad", "an older copy");
    writeFile(path, "damaged");
    ASSERT_EQ(::link(path.c_str(), (path + ".bad.2").c_str()), 0);
    files::Mend result{};
    EXPECT_EQ(mendWith(path, "mended", &result), toldKeptAs(path, path + ".bad.2"));
    EXPECT_EQ(result, files::Mend::Done);
    EXPECT_EQ(readDisk(path), bytesOf("mended"));
    EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("damaged"));
    EXPECT_FALSE(existsOnDisk(path + ".bad.3"));
}

// With every name taken a mend changes nothing: the damaged file stays, no temporary is left,
// and the line says that saves will not be kept.
TEST_F(FileIOSetAside, AMendWithEveryNameTakenLeavesTheFileAsItIs) {
    const std::string path = scratch + "save";
    writeFile(path + ".bad", "1");
    for (int n = 2; n <= files::kMaxDamagedCopies; ++n) writeFile(path + ".bad." + std::to_string(n), "");
    writeFile(path, "damaged");
    files::Mend result{};
    EXPECT_EQ(mendWith(path, "mended", &result), toldHeld(path, "File exists"));
    EXPECT_EQ(result, files::Mend::Held);
    EXPECT_EQ(readDisk(path), bytesOf("damaged"));
    EXPECT_FALSE(temporaryLeft());
}

// A mend that cannot be written (here: a file size limit of one byte) still keeps the damaged
// bytes and tells it; the damaged file stays in place for a later save to replace.
TEST_F(FileIOSetAside, AMendThatCannotBeWrittenStillKeepsTheDamagedBytes) {
    const std::string path = scratch + "save";
    writeFile(path, "damaged");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit oneByte{1, 1};
        ::setrlimit(RLIMIT_FSIZE, &oneByte);
        const std::string mend = "mended";
        const files::Mend result =
            files::mendDamaged(path, "TEST", "what was wrong", mend.data(), mend.size(), 0600, kHeld);
        ::_exit(result == files::Mend::KeptAside ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not kept aside alone: " << status;
    EXPECT_EQ(readDisk(path), bytesOf("damaged"));
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("damaged"));
    EXPECT_FALSE(temporaryLeft());
}

// An error other than a name taken ends the search at once and is told as it is.
TEST_F(FileIOSetAside, AnErrorOtherThanANameTakenIsToldAsItIs) {
    const std::string gone = scratch + "gone", folder = scratch + "folder";
    ::mkdir(folder.c_str(), 0755);
    files::Mend result{};
    EXPECT_EQ(setAside(gone), toldHeld(gone, "No such file or directory"));
    EXPECT_EQ(mendWith(gone, "mended", &result), toldHeld(gone, "No such file or directory"));
    EXPECT_EQ(result, files::Mend::Held);
    // A folder cannot be linked: its mend keeps nothing and changes nothing.
    EXPECT_EQ(mendWith(folder, "mended", &result), toldHeld(folder, "Operation not permitted"));
    EXPECT_EQ(result, files::Mend::Held);
    EXPECT_FALSE(existsOnDisk(gone + ".bad"));
    EXPECT_FALSE(existsOnDisk(folder + ".bad"));
    EXPECT_FALSE(temporaryLeft());
}

// A cache's file that cannot be used goes aside the same way, without a word on standard
// error: an older copy stays.
TEST_F(FileIOSetAside, ACachesFileKeptAsideNeverReplacesAnOlderCopy) {
    const std::string path = scratch + "config.json";
    for (const char* bytes : {"first", "second"}) {
        writeFile(path, bytes);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(files::keepAside(path, "TEST", "unreadable"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(readDisk(path + ".bad"), bytesOf("first"));
    EXPECT_EQ(readDisk(path + ".bad.2"), bytesOf("second"));
}

}  // namespace
}  // namespace ge2d::test
