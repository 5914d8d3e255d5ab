#pragma once
// A case run in a child process of the test: one that may wait forever when the code is wrong
// (a read of a named pipe) ends at its hang guard instead of holding the suite, and one that
// changes what the process may do (its write limit, its capabilities) changes it for the child
// alone. PermissionsHold makes root read as an ordinary user does.

#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace ge2d::test {

// Runs `body` in a child process, its standard error caught through a pipe (a file would be
// held to a write limit the body sets), and waits for it. Answers the child's exit status, or
// -1 when it did not exit (killed: its hang guard, an alarm after `guardSeconds`, far past a
// loaded machine, among others), and what it said.
inline std::pair<int, std::string> runInChild(const std::function<int()>& body, unsigned guardSeconds = 240) {
    int said[2];
    if (::pipe(said) != 0) return {-1, "no pipe"};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        ::dup2(said[1], 2);
        ::alarm(guardSeconds);
        ::_exit(body());
    }
    ::close(said[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(said[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    ::close(said[0]);
    int status = -1;
    if (child > 0) ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// While it lives, this thread reads no file its permissions refuse, as an ordinary user: as
// root, the two capabilities that read past them leave its effective set (they stay permitted,
// and come back at the end). Nothing changes for an ordinary user.
class PermissionsHold {
public:
    PermissionsHold() {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &_header, _saved) != 0) {
            _why = std::string("capget: ") + std::strerror(errno);
            return;
        }
        __user_cap_data_struct held[2] = {_saved[0], _saved[1]};
        for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            held[cap / 32].effective &= ~(1u << (cap % 32));
        if (::syscall(SYS_capset, &_header, held) != 0) {
            _why = std::string("capset: ") + std::strerror(errno);
            return;
        }
        _changed = true;
    }
    ~PermissionsHold() {
        if (_changed) ::syscall(SYS_capset, &_header, _saved);
    }
    PermissionsHold(const PermissionsHold&) = delete;
    PermissionsHold& operator=(const PermissionsHold&) = delete;
    // Empty when permissions hold for this thread; else why they could not be made to.
    const std::string& why() const { return _why; }

private:
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _saved[2]{};
    bool _changed = false;
    std::string _why;
};

}  // namespace ge2d::test
