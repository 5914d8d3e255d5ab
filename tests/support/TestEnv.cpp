/*
 * Gives tests a scratch folder of their own, plain ways to look at files and folders, and a count
 * of the bytes the process reads. The file helpers report trouble through empty or zero results
 * instead of exceptions, while the read count and the notice of a case not run fail the current
 * test.
 */
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace ge2d::test {

std::string scratchDir() {
    namespace fs = std::filesystem;
    const char* root = std::getenv("GE_TEST_TMP");
    fs::path base = root ? fs::path(root) : fs::path(GE_BINARY_DIR) / "test-tmp";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    // Parameterised tests have '/' in their names, which would otherwise nest folders.
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    fs::path dir = base / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir.string() + "/";
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string headOf(const std::string& path, size_t most) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(most, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(most));
    // A file shorter than `most` leaves the tail unread, so the string is cut to the bytes that
    // arrived.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::string filesUnder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> files;
    // A missing folder gives an empty list, and an error on the way ends the walk with the files
    // found so far.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // is_directory() follows links, so a link to a folder needs the second test to be listed.
        if (!it->is_directory() || it->is_symlink())
            files.push_back(it->path().lexically_relative(dir).string());
    }
    std::sort(files.begin(), files.end());
    std::string list;
    for (const std::string& file : files) list += file + "\n";
    return list;
}

struct stat entryAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) st.st_nlink = 0;
    return st;
}

uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    // Each line is a name and a number, such as "rchar: 4096", so the two are read as a pair.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    ADD_FAILURE() << "/proc/self/io gives no rchar line";
    return 0;
}

void expectReadsCounted() {
    constexpr size_t kBytes = 256 * 1024;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr) << "no temporary file for the read count's control";
    const std::vector<char> block(kBytes, 'r');
    std::vector<char> back(kBytes);
    const bool written = std::fwrite(block.data(), 1, kBytes, file) == kBytes && std::fflush(file) == 0;
    std::rewind(file);
    const uint64_t before = bytesReadSoFar();
    const size_t read = written ? std::fread(back.data(), 1, kBytes, file) : 0;
    const uint64_t counted = bytesReadSoFar() - before;
    std::fclose(file);
    ASSERT_EQ(read, kBytes) << "the read count's control file could not be written and read";
    // At least, not exactly: reading /proc/self/io adds to the count too.
    EXPECT_GE(counted, kBytes) << "the read count does not count this process's reads";
}

void notRunHere(const std::string& why) {
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    // A failed ASSERT returns here, so the line below is not printed for a case that shares its
    // suite.
    ASSERT_TRUE(suite && suite->total_test_count() == 1)
        << "a case not run here must be alone in its suite, or its entry hides the others: " << why;
    std::cout << "[ NOT RUN HERE ] " << why << std::endl;
}

}  // namespace ge2d::test
