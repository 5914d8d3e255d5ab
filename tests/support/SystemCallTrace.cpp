// This program's own fsync, fdatasync, rename, renameat2, linkat, unlink, unlinkat, mkdir,
// fchmod and flock: the file layer calls them by those names, and a definition in the program
// comes before the C library's, so each is seen here, told to the trace that lives (if any),
// and handed on to the C library's.

#include "support/SystemCallTrace.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "core/files/FileWrite.h"

namespace ge2d::test {
namespace {

// Built on first use, so a system call made while other static objects are still being set up
// finds a ready mutex.
std::mutex& traceMutex() {
    static std::mutex m;
    return m;
}

// Read and written under traceMutex(), as the defined calls can come from another thread than the
// one that owns the trace.
SystemCallTrace* current = nullptr;

// The calls of an action run before a step are handed on unseen.
thread_local bool inAction = false;

// The closing slash keeps a folder from matching its neighbours: "/t/a" starts "/t/ab/x", but
// "/t/a/" does not.
std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Only puts the working folder in front: links and ".." stay as written. An empty path stays
// empty, and when getcwd fails the path comes back as given.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? withSlash(cwd) + path : path;
}

}  // namespace

SystemCallTrace::SystemCallTrace(const std::string& folder) {
    _folders.push_back(withSlash(absolute(folder)));
    char real[PATH_MAX];
    // Paths read back from a descriptor have their links resolved, while a caller's own strings do
    // not, so both spellings are kept. If realpath fails, only the given one is watched.
    if (::realpath(folder.c_str(), real)) _folders.push_back(withSlash(real));
    std::lock_guard<std::mutex> lock(traceMutex());
    if (current) {
        std::fprintf(stderr, "a second SystemCallTrace while one lives\n");
        std::abort();
    }
    current = this;
}

SystemCallTrace::~SystemCallTrace() {
    std::lock_guard<std::mutex> lock(traceMutex());
    current = nullptr;
}

std::vector<std::string> SystemCallTrace::steps() const {
    std::lock_guard<std::mutex> lock(traceMutex());
    return _steps;
}

std::vector<std::string> SystemCallTrace::unmet() const {
    std::lock_guard<std::mutex> lock(traceMutex());
    std::vector<std::string> left;
    for (const Action& action : _actions)
        if (!action.done) left.push_back(action.step);
    return left;
}

void SystemCallTrace::saySteps() const {
    // steps() returns a copy, so the lock is not held while printing.
    for (const std::string& step : steps()) std::fprintf(stderr, "step %s\n", step.c_str());
}

std::vector<std::string> SystemCallTrace::linesMarked(const std::string& said, const std::string& mark) {
    std::vector<std::string> lines;
    // With "step a\nstep b" and the mark "step ", the first pass takes 1 character from 5, "a",
    // and resumes at the line end, 6. The second finds the mark at 7 and no line end, so substr
    // takes the rest, "b". A second mark on the same line is not looked for.
    for (size_t at = 0; (at = said.find(mark, at)) != std::string::npos;) {
        const size_t end = said.find('\n', at);
        lines.push_back(said.substr(at + mark.size(), end - at - mark.size()));
        at = end;
    }
    return lines;
}

std::vector<std::string> SystemCallTrace::stepsSaid(const std::string& said) {
    return linesMarked(said, "step ");
}

// For the name "a.txt", "rename .tmp-1 a.txt" matches. The space put before the name rules out
// "rename .tmp-1 ba.txt", and a trailing "unless taken" changes the end, so that fails too. The
// size test keeps the subtraction from wrapping. The source's name is not checked.
bool SystemCallTrace::replacesWhole(const std::string& step, const std::string& name) {
    const std::string end = " " + name;
    return step.rfind("rename ", 0) == 0 && step.size() > end.size() &&
           step.compare(step.size() - end.size(), end.size(), end) == 0;
}

// The step must equal the recorded text in full, any note included. Each action serves one call,
// so the same step given twice acts on its first two occurrences, in the order added.
void SystemCallTrace::at(const std::string& step, std::function<void()> before, int error) {
    std::lock_guard<std::mutex> lock(traceMutex());
    _actions.push_back({step, std::move(before), error});
}

void SystemCallTrace::beforeStep(size_t n, std::function<void()> before) {
    std::lock_guard<std::mutex> lock(traceMutex());
    // Holds one step only: a later call replaces it. The initial 0 matches nothing, as the count
    // is compared after a step has been added.
    _stepAt = n;
    _beforeStep = std::move(before);
}

void SystemCallTrace::watchFolders() {
    std::lock_guard<std::mutex> lock(traceMutex());
    _watchingFolders = true;
}

// The kind is the step's first word, so fsync and fdatasync are both refused by "sync". If a kind
// is given twice, the later error wins.
void SystemCallTrace::refuseEvery(const std::string& call, int error) {
    std::lock_guard<std::mutex> lock(traceMutex());
    _refused.emplace_back(call, error);
}

// Answers "." for the folder, a path relative to it for what is inside, and an empty string for
// what is outside. It may add to _temporaries, so the caller must hold traceMutex().
std::string SystemCallTrace::nameOf(const std::string& path) {
    const std::string full = absolute(path);
    for (const std::string& folder : _folders) {
        if (withSlash(full) == folder) return ".";
        if (full.rfind(folder, 0) != 0) continue;
        const std::string name = full.substr(folder.size());
        if (!files::isTemporaryName(name.c_str())) return name;
        size_t n = 0;
        while (n < _temporaries.size() && _temporaries[n] != name) ++n;
        // n is the name's index, or the list's size when it is new. The first temporary becomes
        // ".tmp-1" and keeps that number whenever it is named again.
        if (n == _temporaries.size()) _temporaries.push_back(name);
        return ".tmp-" + std::to_string(n + 1);
    }
    return std::string();
}

// Works in two stages: under the lock it records the step and picks what to do, then without the
// lock it runs the action and returns the error. The step is therefore listed before the real call
// happens, even if that call is then refused.
int SystemCallTrace::seen(const char* call, const std::string& from, const std::string& to,
                          const char* note) {
    // Tested before the lock is taken. The flag is per thread, so calls other threads make during
    // an action are still recorded.
    if (inAction) return 0;
    std::function<void()> before;
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(traceMutex());
        if (!current) return 0;
        if (std::string(call) == "mkdir" && !current->_watchingFolders) return 0;
        // The source is named before the target, which fixes the numbers when both are new
        // temporaries.
        std::string first = current->nameOf(from);
        std::string second = to.empty() ? std::string() : current->nameOf(to);
        if (first.empty() && second.empty()) return 0;
        // A path outside the folder is shown whole.
        if (first.empty()) first = from;
        if (!to.empty() && second.empty()) second = to;
        std::string text = std::string(call) + " " + first;
        if (!to.empty()) text += " " + second;
        if (note) text += std::string(" ") + note;
        current->_steps.push_back(text);
        // The step is already in the list, so its size is this step's number counting from 1:
        // beforeStep(3, ...) fires on the third.
        if (current->_steps.size() == current->_stepAt) before = current->_beforeStep;
        for (const auto& [refused, refusal] : current->_refused)
            if (refused == call) error = refusal;
        // A matching action comes last and so takes precedence: its function replaces the one from
        // beforeStep(), and its error replaces a refusal. An action with error 0 leaves the
        // refusal standing.
        for (Action& action : current->_actions) {
            if (action.done || action.step != text) continue;
            action.done = true;
            if (action.before) before = action.before;
            if (action.error != 0) error = action.error;
            break;
        }
    }
    // The mutex is not recursive, so an action that called steps() under the lock would hang.
    // `before` is a copy and stays valid if the action list grows meanwhile.
    if (before) {
        inAction = true;
        before();
        inAction = false;
    }
    return error;
}

// Unlike seen(), decides first whether a test asked for this call, and leaves no step when none
// did.
int SystemCallTrace::asked(const char* call, const std::string& path) {
    std::function<void()> before;
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(traceMutex());
        if (!current || inAction) return 0;
        const std::string kind = std::string(call) + " ";
        bool wanted = false;
        for (const auto& [refused, refusal] : current->_refused) wanted = wanted || refused == call;
        // Matches on the kind alone, as the full text needs the path's name, and naming could use
        // up a temporary's number.
        for (const Action& action : current->_actions)
            wanted = wanted || (!action.done && action.step.rfind(kind, 0) == 0);
        // Named only when asked for: the numbers of the temporaries stay those of the steps seen.
        const std::string name = wanted ? current->nameOf(path) : std::string();
        if (name.empty()) return 0;
        const std::string text = kind + name;
        for (const auto& [refused, refusal] : current->_refused)
            if (refused == call) error = refusal;
        bool named = error != 0;
        for (Action& action : current->_actions) {
            if (action.done || action.step != text) continue;
            action.done = named = true;
            before = action.before;
            if (action.error != 0) error = action.error;
            break;
        }
        // An action for this kind may be waiting on another file, in which case the call passes
        // unrecorded.
        if (!named) return 0;
        current->_steps.push_back(text);
    }
    if (before) {
        inAction = true;
        before();
        inAction = false;
    }
    return error;
}

}  // namespace ge2d::test

namespace {

// RTLD_NEXT starts the search after this program, so it finds the C library's function. An
// ordinary lookup would find the definition below, which would then call itself without end.
template <typename Call>
Call cLibrarys(const char* name) {
    void* call = ::dlsym(RTLD_NEXT, name);
    if (!call) {
        std::fprintf(stderr, "the C library has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Call>(call);
}

// readlink writes no closing NUL, so the string is built from the returned length. On failure the
// empty path counts as outside the folder and the call is simply handed on.
std::string descriptorPath(int fd) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(proc, target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

// A path given beside a folder's descriptor, as a path of its own.
std::string atPath(int dir, const char* path) {
    // A path relative to the working folder is left as it is, since absolute() completes it later.
    // With a descriptor open on "/t/a", "b" becomes "/t/a/b".
    if (dir == AT_FDCWD || path[0] == '/') return path;
    return descriptorPath(dir) + "/" + path;
}

int failWith(int error) {
    errno = error;
    return -1;
}

}  // namespace

using ge2d::test::SystemCallTrace;

extern "C" {

// All the definitions below share this shape: look up the C library's function once, ask the
// trace, then either fail with its errno or hand the call on. A refused call never reaches the C
// library, so the files stay unchanged.
int fsync(int fd) {
    static const auto next = cLibrarys<int (*)(int)>("fsync");
    if (const int error = SystemCallTrace::seen("sync", descriptorPath(fd))) return failWith(error);
    return next(fd);
}

int fdatasync(int fd) {
    static const auto next = cLibrarys<int (*)(int)>("fdatasync");
    if (const int error = SystemCallTrace::seen("sync", descriptorPath(fd))) return failWith(error);
    return next(fd);
}

int rename(const char* from, const char* to) noexcept {
    static const auto next = cLibrarys<int (*)(const char*, const char*)>("rename");
    if (const int error = SystemCallTrace::seen("rename", from, to)) return failWith(error);
    return next(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
    static const auto next =
        cLibrarys<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    // With flags 0 the step reads the same as one from rename(). Otherwise the note is part of the
    // text, so a step given to at() must include it.
    const char* note = flags == 0 ? nullptr : flags == RENAME_NOREPLACE ? "unless taken" : "with other flags";
    if (const int error = SystemCallTrace::seen("rename", atPath(fromDir, from), atPath(toDir, to), note))
        return failWith(error);
    return next(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
    static const auto next = cLibrarys<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (const int error = SystemCallTrace::seen("link", atPath(fromDir, from), atPath(toDir, to)))
        return failWith(error);
    return next(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) noexcept {
    static const auto next = cLibrarys<int (*)(const char*)>("unlink");
    if (const int error = SystemCallTrace::seen("unlink", path)) return failWith(error);
    return next(path);
}

int unlinkat(int dir, const char* path, int flags) noexcept {
    static const auto next = cLibrarys<int (*)(int, const char*, int)>("unlinkat");
    // The flags are not part of the step, so removing a folder with AT_REMOVEDIR also reads
    // "unlink <name>".
    if (const int error = SystemCallTrace::seen("unlink", atPath(dir, path))) return failWith(error);
    return next(dir, path, flags);
}

int mkdir(const char* path, mode_t mode) noexcept {
    static const auto next = cLibrarys<int (*)(const char*, mode_t)>("mkdir");
    if (const int error = SystemCallTrace::seen("mkdir", path)) return failWith(error);
    return next(path, mode);
}

// A mode change is seen only where a test asks for it: the writers' steps stay as they are.
int fchmod(int fd, mode_t mode) noexcept {
    static const auto next = cLibrarys<int (*)(int, mode_t)>("fchmod");
    if (const int error = SystemCallTrace::asked("chmod", descriptorPath(fd))) return failWith(error);
    return next(fd, mode);
}

// So is a lock (a file system without locks, a clean-up of another run just before it).
int flock(int fd, int operation) noexcept {
    static const auto next = cLibrarys<int (*)(int, int)>("flock");
    // The operation is not part of the step either: an unlock counts as "lock <name>" just as
    // taking the lock does.
    if (const int error = SystemCallTrace::asked("lock", descriptorPath(fd))) return failWith(error);
    return next(fd, operation);
}

}  // extern "C"
