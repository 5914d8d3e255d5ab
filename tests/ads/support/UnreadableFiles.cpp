#include "UnreadableFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

namespace wqtest {

std::vector<UnreadableFile> unreadableFiles(uint64_t sparseBytes) {
    return {
        {"a named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600); }, S_IFIFO,
         "is not a regular file"},
        {"a link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()); },
         S_IFLNK, "is not a regular file"},
        {"a sparse file",
         [sparseBytes](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             if (fd < 0) return -1;
             const int made = ::ftruncate(fd, off_t(sparseBytes));
             ::close(fd);
             return made;
         },
         S_IFREG, "is longer than the"},
    };
}

mode_t kindAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

void releasePipe(const std::string& path) {
    // Without blocking: with no reader waiting it fails at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

bool endsWithoutWaitingOn(const std::string& pipe, const std::function<void()>& body,
                          double hangGuardSeconds) {
    std::future<void> run = std::async(std::launch::async, body);
    if (run.wait_for(std::chrono::duration<double>(hangGuardSeconds)) == std::future_status::ready)
        return true;
    releasePipe(pipe);
    return false;  // the future's end waits for the body, which the writer freed
}

}  // namespace wqtest
