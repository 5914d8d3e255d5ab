#pragma once
// What may stand at the name of a file the SDK reads back, that no read of it may take whole
// or wait on: a named pipe without a writer, a link to an endless device, a sparse file far
// past any bound the SDK reads to. And the means to watch a read of them: the bytes this
// process has read, and a hang guard that frees a read stuck on a pipe, so a regression fails
// instead of hanging the suite.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace wqtest {

struct UnreadableFile {
    const char* name;
    std::function<int(const std::string&)> make;  // 0 when made at the path (folders must exist)
    mode_t kind;                                  // what lstat finds at the path: S_IFIFO, ...
    const char* said;                             // how a line that keeps it aside names it
};

// The named pipe, the link to /dev/zero and a sparse file of `sparseBytes`.
constexpr uint64_t kSparseBytes = uint64_t(300) << 20;
std::vector<UnreadableFile> unreadableFiles(uint64_t sparseBytes = kSparseBytes);

// The kind of what is at the path (the S_IFMT bits of lstat); 0 when nothing is there.
mode_t kindAt(const std::string& path);

// Bytes this process has read so far (rchar of /proc/self/io).
using ge2d::test::bytesReadSoFar;
using ge2d::test::expectReadsCounted;

// A writer opens the named pipe at the path and closes it again, so that a read waiting in
// its open sees the end. Nothing when no reader waits.
void releasePipe(const std::string& path);

// Runs `body` on a thread of its own. True when it ends within the hang guard (far past what a
// loaded machine takes); else the pipe at `pipe` is released so the body can end, and false.
bool endsWithoutWaitingOn(const std::string& pipe, const std::function<void()>& body,
                          double hangGuardSeconds = 120);

}  // namespace wqtest
