#pragma once
// What the font tests read of the process and of FreeType's faces: the bytes read so far, and
// the sizes a shared face carries.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace ge2d::test {

// A count of the process's own from /proc/self/io ("rchar", "syscr").
inline long long processIoCount(const std::string& name) {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == name + ":") return value;
    }
    ADD_FAILURE() << "no " << name << " in /proc/self/io";
    return 0;
}

// What the process has read through read calls so far (a mapped file's pages not counted).
inline long long bytesReadByTheProcess() {
    return processIoCount("rchar");
}

// The read calls the process has made so far; a look at the count itself makes a few.
inline long long readCallsOfTheProcess() {
    return processIoCount("syscr");
}

// The control of the measure above: reading `path` whole must move it by at least `size`, so
// a counter that sees no read cannot pass a bound on what was read.
inline ::testing::AssertionResult readsOfAFileAreCounted(const std::string& path, long long size) {
    const long long before = bytesReadByTheProcess();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long long counted = bytesReadByTheProcess() - before;
    if (static_cast<long long>(bytes.size()) == size && counted >= size) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "reading " << path << " whole (" << bytes.size() << " of " << size
                                         << " bytes) moved the process's read count by " << counted;
}

// The control of the read-call count: `calls` reads of one byte of `path` must move it by at
// least `calls`, so a count that sees no call cannot pass a bound on the calls made.
inline ::testing::AssertionResult readCallsAreCounted(const std::string& path, int calls) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return ::testing::AssertionFailure() << "cannot open " << path;
    const long long before = readCallsOfTheProcess();
    char byte = 0;
    int made = 0;
    for (int i = 0; i < calls; ++i) made += ::pread(::fileno(file), &byte, 1, i) == 1 ? 1 : 0;
    const long long counted = readCallsOfTheProcess() - before;
    std::fclose(file);
    if (made == calls && counted >= calls) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << made << " reads of one byte of " << path
                                         << " moved the process's read-call count by " << counted;
}

// The sizes a face carries: its own and one for each user that has one on it.
inline size_t sizesOn(FT_Face face) {
    size_t count = 0;
    for (FT_ListNode node = face->sizes_list.head; node; node = node->next) ++count;
    return count;
}

}  // namespace ge2d::test
