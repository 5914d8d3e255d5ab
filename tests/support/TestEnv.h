#pragma once
// A fresh scratch folder per test, under the build tree, so no test touches a real profile;
// a whole file read into a string; and the bytes this process has read.

#include <cstdint>
#include <string>

namespace ge2d::test {

// Creates (emptied) and returns <build>/test-tmp/<suite>.<test>/.
std::string scratchDir();

// The bytes of the file at `path`; empty when it cannot be read.
std::string readText(const std::string& path);

// Bytes this process has read so far, every thread's, as the kernel counts them ("rchar" of
// /proc/self/io; the read of that file counts too: a few hundred bytes). A test of a bounded
// read takes it before and after.
uint64_t bytesReadSoFar();

}  // namespace ge2d::test
