#pragma once
// The syncs, renames, links, removals and folders made of the file layer as a test program sees
// them. A program that uses the trace defines fsync, fdatasync, rename, renameat2, linkat, unlink,
// unlinkat and mkdir itself (SystemCallTrace.cpp), each handing the call on to the C library, so a test
// sees the order of those calls on the paths of one folder, and can make one of them fail or
// have something happen just before it (another writer taking a name meanwhile), or refuse
// every call of a kind (a file system that takes no hard links). Mode changes and locks
// (fchmod, flock) are defined too, but seen only where a test asks for them. Nothing changes
// while no trace lives.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ge2d::test {

class SystemCallTrace {
public:
    // Watches the calls that name a path in `folder` (or sync the folder itself) while it lives;
    // one trace at a time.
    explicit SystemCallTrace(const std::string& folder);
    ~SystemCallTrace();
    SystemCallTrace(const SystemCallTrace&) = delete;
    SystemCallTrace& operator=(const SystemCallTrace&) = delete;

    // The calls seen, in order, the folder's paths by their names: "sync <name>" (fsync or
    // fdatasync; "sync ." for the folder itself), "rename <from> <to>", "rename <from> <to>
    // unless taken" (RENAME_NOREPLACE), "link <from> <to>", "unlink <name>", and once
    // watchFolders() asked for them "mkdir <name>" ("mkdir ." for the folder itself). A temporary file of
    // the file layer is named by the order it first appeared in: ".tmp-1", ".tmp-2", ...
    std::vector<std::string> steps() const;

    // At the first call whose step is `step`: runs `before`, then fails the call with `error`
    // (unless 0) instead of handing it on.
    void at(const std::string& step, std::function<void()> before, int error = 0);
    void failAt(const std::string& step, int error) { at(step, nullptr, error); }
    // Before the nth step seen (counting from 1), whatever it is: runs `before` (a kill there
    // stops the program between two steps), then hands the call on.
    void beforeStep(size_t n, std::function<void()> before);
    // Sees the folders made too (mkdir), which are left out otherwise: the writers' steps stay
    // as they are.
    void watchFolders();
    // Fails every call of a kind ("link", "rename", ...) on these paths with `error`, seen all
    // the same.
    void refuseEvery(const std::string& call, int error);
    // The steps given to at() that no call reached yet: a test checks that its failure or its
    // other writer did come.
    std::vector<std::string> unmet() const;

    // The steps seen written to standard error, "step <step>" a line: a child's steps for the
    // parent that runs it (stepsSaid).
    void saySteps() const;
    // The steps a child said so, in order.
    static std::vector<std::string> stepsSaid(const std::string& said);
    // What follows `mark` up to the end of its line, each time it is said, in order.
    static std::vector<std::string> linesMarked(const std::string& said, const std::string& mark);
    // Whether `step` renames a temporary over `name` (a file replaced whole, as a set-aside's
    // record is once it is marked told), not "unless taken".
    static bool replacesWhole(const std::string& step, const std::string& name);

    // Called by the defined system calls (only while a trace lives): records the step of a call
    // on these paths (a descriptor's path for a sync) and answers the errno it must fail with,
    // or 0 to hand it on.
    static int seen(const char* call, const std::string& from, const std::string& to = std::string(),
                    const char* note = nullptr);

    // Called by a defined call that is seen only when a test asks for its kind (a mode change,
    // "chmod <name>"; a lock, "lock <name>"): where every call of the kind is refused, or at()
    // names this step, records it and answers as seen() does; otherwise 0, nothing recorded.
    static int asked(const char* call, const std::string& path);

private:
    struct Action {
        std::string step;
        std::function<void()> before;
        int error = 0;
        bool done = false;
    };
    std::string nameOf(const std::string& path);
    int step(const std::string& text);

    std::vector<std::string> _folders;  // as given and as the kernel names it, each ending in '/'
    std::vector<std::string> _steps;
    std::vector<std::string> _temporaries;
    std::vector<Action> _actions;
    size_t _stepAt = 0;
    std::function<void()> _beforeStep;
    std::vector<std::pair<std::string, int>> _refused;
    bool _watchingFolders = false;
};

}  // namespace ge2d::test
