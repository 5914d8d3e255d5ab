#pragma once
// A fresh scratch folder per test, under the build tree, so no test touches a real profile;
// a whole file, or its first bytes, read into a string; the files a folder holds; an entry's
// status; the bytes this process has read; and the word of a case this machine cannot run.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ge2d::test {

// Creates (emptied) and returns <build>/test-tmp/<suite>.<test>/.
std::string scratchDir();

// The bytes of the file at `path`; empty when it cannot be read.
std::string readText(const std::string& path);

// The first `most` bytes of a file (of a huge or endless one too).
std::string headOf(const std::string& path, size_t most);

// The files under a folder, links among them (none followed), relative to it, one a line,
// sorted: what a run left there, folders aside.
std::string filesUnder(const std::string& dir);

// The entry at a path itself (a link is not followed); st_nlink 0 when there is none.
struct stat entryAt(const std::string& path);

// Bytes this process has read so far, every thread's, as the kernel counts them ("rchar" of
// /proc/self/io; the read of that file counts too: a few hundred bytes). A test of a bounded
// read takes it before and after.
uint64_t bytesReadSoFar();
// The control of a bound measured with it: reads a file of a known size and fails the test
// unless the count grew by at least that much (a count that grows by nothing passes any bound).
void expectReadsCounted();

// For a case this machine cannot run (one that needs root to make a file of another user):
// says "[ NOT RUN HERE ] <why>" on standard output, which ctest counts as an entry not run and
// lists at its end. Only a case alone in its suite may say it, so that its entry holds nothing
// else that would go unseen: anywhere else the case fails.
void notRunHere(const std::string& why);

}  // namespace ge2d::test
