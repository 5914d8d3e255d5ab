#pragma once
// Runs the program headless and kills it at one chosen moment of its work on a folder: the
// entry or the exit of the Nth step, a system call of any of its threads that makes, links,
// renames or removes a file whose path lies in that folder, syncs such a file or the folder
// itself, or writes to standard error (where the player is told). The call is stopped (ptrace)
// at its entry, before it does anything, or at its exit, once it has done it, so the kill lands
// between two steps exactly as a kill -9 at that moment would; what the program left on the
// disk is then whatever the steps before it made. A run may also have every link it makes in
// that folder refused (EPERM), as a file system without hard links (FAT, exFAT) refuses them.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"

namespace ge2d::test::e2e {

struct StoppedRun {
    bool stopped = false;            // killed at the step; false: the run ended before reaching it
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
    bool refuseLinks = false;           // each link step fails with EPERM, the call never made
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

// What a thread writes to standard error, cut to its first line.
inline std::string toldLine(pid_t tid, uint64_t nr, const uint64_t* a) {
    if (nr != SYS_write || a[0] != 2) return std::string();
    std::string text(static_cast<size_t>(std::min<uint64_t>(a[2], 512)), '\0');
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
    const std::vector<std::string> paths = changedPaths(tid, nr, a, &name);
    for (const std::string& path : paths) {
        if (!inWatched(path)) continue;
        std::string step = name;
        for (const std::string& p : paths) step += " " + p;
        return step;
    }
    const std::string synced = syncedPath(tid, nr, a, &name);
    if (!synced.empty() && (synced == watched.folder || inWatched(synced))) return name + " " + synced;
    const std::string told = toldLine(tid, nr, a);
    if (!told.empty()) return "tell " + told;
    return std::string();
}

}  // namespace detail

// A link step's call at its entry made no call at all, and at its exit failed with EPERM: what a
// file system without hard links answers. False where this machine's registers are not known.
inline bool refuseCall(pid_t tid, bool atEntry) {
#if defined(__x86_64__)
    user_regs_struct regs{};
    if (::ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) return false;
    if (atEntry)
        regs.orig_rax = static_cast<unsigned long long>(-1);
    else
        regs.rax = static_cast<unsigned long long>(-EPERM);
    return ::ptrace(PTRACE_SETREGS, tid, nullptr, &regs) == 0;
#else
    (void)tid;
    (void)atEntry;
    return false;
#endif
}

// The moments of a run killed at each of them, shared among kMomentShards entries that run
// side by side (one after another, a kill and a start a moment made an entry of minutes), in
// runs of `run` moments in a row (a kill before and after a sync leaves the same files, which
// an entry that knows them starts from once). The `n`th moment (from 0) of entry `shard`,
// from 1.
constexpr int kMomentShards = 4;
inline int shardMoment(int shard, int n, int run) {
    return (n / run * kMomentShards + shard) * run + n % run + 1;
}

// Runs the program (as runProgram does: headless, its saves in `home`) and kills it at its
// `stopAt`-th moment (1 for the first): the entry and then the exit of each step, in the order
// they come. Leaks are not checked in a traced run: the leak checker's own tracing of the
// threads cannot work beside this one.
inline StoppedRun runStoppedAt(const std::string& args, const std::string& home, const Watched& watched,
                               int stopAt) {
    StoppedRun result;
    const std::string outputPath = home + "/stopped-run.out";
    // Everything the child needs is made before the fork: it only opens, traces and execs.
    const std::string program = std::string(GE_BINARY_DIR) + "/bin/kolva";
    const std::string command = "exec " + shellQuoted(program) + " --headless " + args;
    const auto replaced = [](const std::string& entry) {
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "KOLVA_HOME=", "ASAN_OPTIONS="})
            if (entry.rfind(name, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.push_back(*e);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back("ASAN_OPTIONS=" + (asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0");
    env.push_back("KOLVA_HOME=" + home);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        result.error = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (child == 0) {
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) ::_exit(120);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(121);
        ::raise(SIGSTOP);
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        ::execve("/bin/sh", const_cast<char* const*>(argv), envp.data());
        ::_exit(122);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        result.error = "the program did not stop for its tracer";
        return result;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC);
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    int seen = 0;
    bool killed = false;
    std::map<pid_t, std::string> inStep;  // the step each thread is in, between its entry and exit
    const auto reach = [&](const std::string& moment) {
        if (++seen != stopAt) return;
        result.step = moment;
        ::kill(child, SIGKILL);
        killed = result.stopped = true;
    };
    for (;;) {
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0) break;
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
                    if (watched.refuseLinks && step.rfind("link", 0) == 0 && !refuseCall(tid, true))
                        result.error = "this machine's system calls cannot be refused by the tracer";
                    reach("before " + step);
                }
            } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
                const auto at = inStep.find(tid);
                if (at != inStep.end()) {
                    const std::string step = at->second;
                    inStep.erase(at);
                    if (watched.refuseLinks && step.rfind("link", 0) == 0 && !refuseCall(tid, false))
                        result.error = "this machine's system calls cannot be refused by the tracer";
                    reach("after " + step);
                }
            }
        } else if (sig != SIGTRAP && sig != SIGSTOP && (status >> 16) == 0) {
            deliver = sig;  // a signal of the program's own
        }
        if (!killed || tid != child) ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(deliver));
    }
    // Threads of a killed program may still report; reap what is left.
    while (::waitpid(-1, &status, __WALL | WNOHANG) > 0) {
    }
    result.output = readFile(outputPath);
    ::unlink(outputPath.c_str());
    return result;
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
