#pragma once
// What a program a tool runs says on standard error is the tool's to tell, in its own lines,
// never passed on raw: it goes to a file of memory of the program's own, read once the program
// has ended (a pipe would fill, and hold the program up, while the tool waits for another).

#include <cstddef>
#include <string>

namespace toolcommand {

// How much of what a program said is read: far more than the line a tool tells of it.
constexpr size_t kMostSaid = 64 << 10;

// A file of memory for a program's standard error, closed on exec: its descriptor, the
// caller's to close, or -1 with errno set.
int openSaid();
// What a program said into `said` (from openSaid), its first kMostSaid bytes; empty for -1.
std::string readSaid(int said);

}  // namespace toolcommand
