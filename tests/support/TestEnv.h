#pragma once
// A fresh scratch folder per test, under the build tree, so no test touches a real profile.

#include <string>

namespace ge2d::test {

// Creates (emptied) and returns <build>/test-tmp/<suite>.<test>/.
std::string scratchDir();

}  // namespace ge2d::test
