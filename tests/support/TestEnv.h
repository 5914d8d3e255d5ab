#pragma once
// A fresh scratch folder per test, under the build tree, so no test touches a real profile;
// and a whole file read into a string.

#include <string>

namespace ge2d::test {

// Creates (emptied) and returns <build>/test-tmp/<suite>.<test>/.
std::string scratchDir();

// The bytes of the file at `path`; empty when it cannot be read.
std::string readText(const std::string& path);

}  // namespace ge2d::test
