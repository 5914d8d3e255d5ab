#pragma once
// Runs a program headless and kills it at one chosen moment of its work on a folder: the
// entry or the exit of the Nth step, a system call of any of its threads that makes, links,
// renames or removes a file whose path lies in that folder, syncs such a file or the folder
// itself, or writes to standard error (where the player is told) or, when asked, to standard
// output (the log, where the ad SDK names the copies it keeps). The call is stopped (ptrace)
// at its entry, before it does anything, or at its exit, once it has done it, so the kill lands
// between two steps exactly as a kill -9 at that moment would; what the program left on the
// disk is then whatever the steps before it made. A run, traced or not, may also have every
// link it makes refused (EPERM) by a seccomp filter, as a file system without hard links (FAT,
// exFAT) refuses them.
//
// The program is the game (bin/kolva, --headless) or start_files (tests/startfiles), which
// does what the game's start does to the files and nothing else.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"

namespace ge2d::test::e2e {

struct StoppedRun {
    bool stopped = false;            // killed (or held) at the step; false: the run ended before reaching it
    int status = -1;                 // the exit status of a run that ended
    std::string output;              // standard output and error, interleaved
    std::string step;                // the moment it was stopped at, e.g. "after link /.../kolva.data"
    std::vector<std::string> steps;  // every step seen, in order: "link /a /b", "fsync /a", "tell ..."
    std::string error;               // why the run could not be traced; empty when it could
};

// The watched folder and the paths in it whose steps count.
struct Watched {
    std::string folder;                 // its syncs count, e.g. "/home/data" (no slash at the end)
    std::vector<std::string> prefixes;  // paths that begin so count
    bool refuseLinks = false;           // every link and linkat fails with EPERM, the call never made
    bool logLines = false;              // each write to standard output is a step, "log ..." (many
                                        // more moments: for a run killed at one chosen line)
    bool opens = false;                 // each open of a watched path that makes nothing is a step,
                                        // "open PATH": the moment a reader has the file it reads
};

namespace detail {

// A NUL-ended string of the traced thread's memory, read page by page (a path may end just
// before an unmapped page).
inline std::string tracedString(pid_t tid, unsigned long long address) {
    std::string out;
    while (out.size() < 4096) {
        char chunk[256];
        const unsigned long long pageLeft = 4096 - (address % 4096);
        const size_t want = static_cast<size_t>(std::min<unsigned long long>(sizeof chunk, pageLeft));
        iovec local{chunk, want};
        iovec remote{reinterpret_cast<void*>(address), want};
        const ssize_t n = ::process_vm_readv(tid, &local, 1, &remote, 1, 0);
        if (n <= 0) break;
        const size_t end = ::strnlen(chunk, static_cast<size_t>(n));
        out.append(chunk, end);
        if (end < static_cast<size_t>(n)) break;
        address += static_cast<unsigned long long>(n);
    }
    return out;
}

// The paths a call that changes a folder's entries names, with the call's name; empty for
// every other call (and for an open that makes nothing).
inline std::vector<std::string> changedPaths(pid_t tid, uint64_t nr, const uint64_t* a, std::string* name) {
    const auto path = [tid](uint64_t address) { return tracedString(tid, address); };
    switch (nr) {
#ifdef SYS_open
        case SYS_open:
            *name = "open";
            return (a[1] & O_CREAT) ? std::vector<std::string>{path(a[0])} : std::vector<std::string>{};
#endif
#ifdef SYS_creat
        case SYS_creat:
            *name = "creat";
            return {path(a[0])};
#endif
        case SYS_openat:
            *name = "openat";
            return (a[2] & O_CREAT) ? std::vector<std::string>{path(a[1])} : std::vector<std::string>{};
#ifdef SYS_link
        case SYS_link:
            *name = "link";
            return {path(a[0]), path(a[1])};
#endif
        case SYS_linkat:
            *name = "linkat";
            return {path(a[1]), path(a[3])};
#ifdef SYS_unlink
        case SYS_unlink:
            *name = "unlink";
            return {path(a[0])};
#endif
        case SYS_unlinkat:
            *name = "unlinkat";
            return {path(a[1])};
#ifdef SYS_rename
        case SYS_rename:
            *name = "rename";
            return {path(a[0]), path(a[1])};
#endif
        case SYS_renameat:
            *name = "renameat";
            return {path(a[1]), path(a[3])};
        case SYS_renameat2:
            *name = "renameat2";
            return {path(a[1]), path(a[3])};
        default:
            return {};
    }
}

// The path an open descriptor of the traced thread names.
inline std::string descriptorPath(pid_t tid, uint64_t fd) {
    char link[PATH_MAX];
    const std::string at = "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, size_t(n)) : std::string();
}

// A sync of a descriptor: the path it names, with the call's name; empty for other calls.
inline std::string syncedPath(pid_t tid, uint64_t nr, const uint64_t* a, std::string* name) {
    switch (nr) {
        case SYS_fsync:
            *name = "fsync";
            return descriptorPath(tid, a[0]);
        case SYS_fdatasync:
            *name = "fdatasync";
            return descriptorPath(tid, a[0]);
        case SYS_syncfs:
            *name = "syncfs";
            return descriptorPath(tid, a[0]);
        case SYS_sync_file_range:
            *name = "sync_file_range";
            return descriptorPath(tid, a[0]);
        default:
            return std::string();
    }
}

// What a thread writes to descriptor `fd` (standard error or output), cut to its first line.
inline std::string writtenLine(pid_t tid, uint64_t nr, const uint64_t* a, uint64_t fd) {
    if (nr != SYS_write || a[0] != fd) return std::string();
    std::string text(static_cast<size_t>(std::min<uint64_t>(a[2], 1024)), '\0');
    iovec local{text.data(), text.size()};
    iovec remote{reinterpret_cast<void*>(a[1]), text.size()};
    const ssize_t n = ::process_vm_readv(tid, &local, 1, &remote, 1, 0);
    text.resize(n > 0 ? size_t(n) : 0);
    return text.substr(0, text.find('\n'));
}

// The step a call at its entry is, or empty when it is none: "link /a /b", "fsync /a", "tell ...".
inline std::string stepOf(pid_t tid, uint64_t nr, const uint64_t* a, const Watched& watched) {
    const auto inWatched = [&watched](const std::string& path) {
        for (const std::string& w : watched.prefixes)
            if (path.rfind(w, 0) == 0) return true;
        return false;
    };
    std::string name;
    if (watched.opens && nr == SYS_openat && (a[2] & O_CREAT) == 0) {
        const std::string opened = tracedString(tid, a[1]);
        if (inWatched(opened)) return "open " + opened;
    }
    const std::vector<std::string> paths = changedPaths(tid, nr, a, &name);
    for (const std::string& path : paths) {
        if (!inWatched(path)) continue;
        std::string step = name;
        for (const std::string& p : paths) step += " " + p;
        return step;
    }
    const std::string synced = syncedPath(tid, nr, a, &name);
    if (!synced.empty() && (synced == watched.folder || inWatched(synced))) return name + " " + synced;
    const std::string told = writtenLine(tid, nr, a, 2);
    if (!told.empty()) return "tell " + told;
    const std::string logged = watched.logLines ? writtenLine(tid, nr, a, 1) : std::string();
    if (!logged.empty()) return "log " + logged;
    return std::string();
}

}  // namespace detail

// A program a run starts, with its arguments as words for the shell.
struct Started {
    std::string program;
    std::string args;
};

// The game, headless.
inline Started theGame(const std::string& args) {
    return {std::string(GE_BINARY_DIR) + "/bin/kolva", "--headless " + args};
}

#ifdef GE_START_FILES
// What the game's start does to the files, and nothing else (tests/startfiles).
inline Started startFiles() {
    return {GE_START_FILES, ""};
}
#endif

namespace detail {

// In a child before it execs: every link and linkat of it and of what it runs answers EPERM
// without being made, as a file system without hard links answers. A tracer still sees each
// call's entry and exit. False where this machine's calls are not known, or the filter is not
// taken.
inline bool refuseLinks() {
#if defined(__x86_64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}

// The exit statuses of a child that could not become the program.
constexpr int kNoOutput = 120, kNoTracer = 121, kNoExec = 122, kNoFilter = 123;

inline std::string childFailure(int status) {
    if (!WIFEXITED(status)) return std::string();
    switch (WEXITSTATUS(status)) {
        case kNoOutput:
            return "the run's output file could not be made";
        case kNoTracer:
            return "the program could not be traced";
        case kNoExec:
            return "the shell could not be started";
        case kNoFilter:
            return "links could not be refused: this machine takes no seccomp filter";
        default:
            return std::string();
    }
}

// What a run's environment holds: the caller's, without a display, the saves in `home`; a
// traced run checks no leaks (the leak checker's own tracing of the threads cannot work beside
// a tracer).
inline std::vector<std::string> runEnvironment(const std::string& home, bool traced) {
    const auto replaced = [](const std::string& entry) {
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "KOLVA_HOME=", "ASAN_OPTIONS="})
            if (entry.rfind(name, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.push_back(*e);
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan ? asan : "";
    if (traced) options += (options.empty() ? "" : ":") + std::string("detect_leaks=0");
    env.push_back("ASAN_OPTIONS=" + options);
    env.push_back("KOLVA_HOME=" + home);
    return env;
}

// Forks the run in a process group of its own (the group's id is the child's), its standard
// output and error to `outputPath`; traced, it stops for its tracer before it execs. Everything
// the child needs is made before the fork: it only opens, filters, traces and execs. The
// child, or -1 with *error set.
inline pid_t startChild(const Started& run, const std::string& home, const std::string& outputPath,
                        bool traced, bool refuseLinks, std::string* error) {
    const std::string command = "exec " + shellQuoted(run.program) + " " + run.args;
    std::vector<std::string> env = runEnvironment(home, traced);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        ::setpgid(0, 0);
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) ::_exit(kNoOutput);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (refuseLinks && !detail::refuseLinks()) ::_exit(kNoFilter);
        if (traced) {
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kNoTracer);
            ::raise(SIGSTOP);
        }
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        ::execve("/bin/sh", const_cast<char* const*>(argv), envp.data());
        ::_exit(kNoExec);
    }
    // Both sides set the group, so neither waits on the other's doing it.
    ::setpgid(child, child);
    return child;
}

}  // namespace detail

// Runs the program to its end, untraced, its saves in `home`, every link refused when
// `refuseLinks` (as the file system a killed run's links were refused on): its exit status
// (-1 when it did not exit, or could not start: the output says why) and its output.
inline RunResult runStarted(const Started& run, const std::string& home, bool refuseLinks) {
    RunResult result;
    const std::string outputPath = home + "/started-run.out";
    std::string error;
    const pid_t child = detail::startChild(run, home, outputPath, false, refuseLinks, &error);
    if (child < 0) {
        result.output = error;
        return result;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string failure = detail::childFailure(status);
    result.status = !failure.empty() || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
    result.output = failure.empty() ? readFile(outputPath) : failure;
    ::unlink(outputPath.c_str());
    return result;
}

// Runs the program (its saves in `home`) and kills it at the first of its moments, the entry
// ("before STEP") and then the exit ("after STEP") of each step in the order they come, for
// which `stopHere` answers true; it is given the moment and its number (from 1). With
// `whileHeld`, the program is not killed there but held: the thread at that moment stays stopped
// while `whileHeld` runs (another run on the same home, say), and then goes on to its end. It
// waits only for its own child's threads, found by the child's process group.
inline StoppedRun runStoppedWhen(const Started& run, const std::string& home, const Watched& watched,
                                 const std::function<bool(const std::string& moment, int n)>& stopHere,
                                 const std::function<void()>& whileHeld = nullptr) {
    StoppedRun result;
    const std::string outputPath = home + "/stopped-run.out";
    const pid_t child = detail::startChild(run, home, outputPath, true, watched.refuseLinks, &result.error);
    if (child < 0) return result;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        result.error = detail::childFailure(status);
        if (result.error.empty()) result.error = "the program did not stop for its tracer";
        return result;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC);
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    int seen = 0;
    bool killed = false;
    std::map<pid_t, std::string> inStep;  // the step each thread is in, between its entry and exit
    const auto reach = [&](const std::string& moment) {
        if (result.stopped || !stopHere(moment, ++seen)) return;
        result.step = moment;
        result.stopped = true;
        if (whileHeld) {
            whileHeld();
            return;
        }
        ::kill(child, SIGKILL);
        killed = true;
    };
    for (;;) {
        const pid_t tid = ::waitpid(-child, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == child) {
                if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
                break;
            }
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        int deliver = 0;
        const int sig = WSTOPSIG(status);
        if (sig == (SIGTRAP | 0x80) && !killed) {
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) <= 0) {
                result.error = std::string("PTRACE_GET_SYSCALL_INFO: ") + std::strerror(errno);
                ::kill(child, SIGKILL);
                killed = true;
            } else if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                const std::string step = detail::stepOf(tid, info.entry.nr, info.entry.args, watched);
                if (!step.empty()) {
                    result.steps.push_back(step);
                    inStep[tid] = step;
                    reach("before " + step);
                }
            } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
                const auto at = inStep.find(tid);
                if (at != inStep.end()) {
                    const std::string step = at->second;
                    inStep.erase(at);
                    reach("after " + step);
                }
            }
        } else if (sig != SIGTRAP && sig != SIGSTOP && (status >> 16) == 0) {
            deliver = sig;  // a signal of the program's own
        }
        if (!killed || tid != child) ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(deliver));
    }
    // Threads of a killed program may still report; reap what is left of this child's.
    while (::waitpid(-child, &status, __WALL | WNOHANG) > 0) {
    }
    result.output = readFile(outputPath);
    ::unlink(outputPath.c_str());
    return result;
}

// The same, killed at its `stopAt`-th moment (1 for the first).
inline StoppedRun runStoppedAt(const Started& run, const std::string& home, const Watched& watched,
                               int stopAt) {
    return runStoppedWhen(run, home, watched, [stopAt](const std::string&, int n) { return n == stopAt; });
}

// A run to its end, each step seen.
inline StoppedRun runTraced(const Started& run, const std::string& home, const Watched& watched) {
    return runStoppedWhen(run, home, watched, [](const std::string&, int) { return false; });
}

// The steps as two homes' runs compare: the home written "<HOME>", each temporary's name (the
// file layer's prefix and what follows it in a path) by the order it first appeared in.
inline std::vector<std::string> comparableSteps(const std::vector<std::string>& steps,
                                                const std::string& home, const std::string& temporaryPrefix) {
    std::vector<std::string> names;
    std::vector<std::string> out;
    for (std::string step : steps) {
        for (size_t at = step.find(home); at != std::string::npos; at = step.find(home, at))
            step.replace(at, home.size(), "<HOME>");
        for (size_t at = step.find(temporaryPrefix); at != std::string::npos;
             at = step.find(temporaryPrefix, at + 1)) {
            const size_t begin = at + temporaryPrefix.size();
            const size_t end = std::min(step.find_first_of(" \"/", begin), step.size());
            const std::string name = step.substr(begin, end - begin);
            size_t n = 0;
            while (n < names.size() && names[n] != name) ++n;
            if (n == names.size()) names.push_back(name);
            step.replace(begin, end - begin, std::to_string(n + 1));
        }
        out.push_back(step);
    }
    return out;
}

// The files of a folder whose names begin with `prefix`.
inline std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

}  // namespace ge2d::test::e2e
