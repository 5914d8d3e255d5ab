/*
 * Starts external commands as child processes, keeps a bounded number of them alive, and gathers
 * what they wrote to standard error into one failure text. runJobs fills the free slots, then
 * blocks until some child ends; a map from process id to job index and descriptor ties the two
 * halves together. The child's standard error goes to the descriptor, and firstLineSaid reads it
 * back once the child has ended. pngSize stands apart: it takes an image's dimensions from the
 * start of its file.
 */
#include "Jobs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "Quoted.h"
#include "Said.h"
#include "ToolCommand.h"
#include "core/files/FileRead.h"
#include "core/util/Utils.h"

extern char** environ;

namespace artgen {

namespace {

// The pointers lead into the strings' own buffers, so `strings` must outlive the result and stay
// unchanged while it is in use. The closing null marks the end of an argument or environment list
// for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The first line of what a job said, escaped as a message line quotes outside text, the job's
// step named as its source, cut past kMostSaidLine bytes; empty when it said nothing.
std::string firstLineSaid(int said, const Job& job) {
    const std::string text = toolcommand::readSaid(said);
    const size_t start = text.find_first_not_of("\n");
    if (start == std::string::npos) return "";
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string told;
    size_t from = 0;
    // An empty step would match at every position without moving on, so it skips the loop. For
    // step "a.svg" and the line "a.svg: bad", the loop adds the quoted source and the text after
    // it, ": bad", follows below.
    for (size_t at = job.step.empty() ? std::string::npos : line.find(job.step); at != std::string::npos;
         from = at + job.step.size(), at = line.find(job.step, from))
        told += ge2d::escapeUnprintable(line.substr(from, at - from)) + inQuotes(job.source);
    told += ge2d::escapeUnprintable(line.substr(from));
    // The limit counts bytes after escaping: 600 bytes give the first 512 and "[... 88 bytes cut
    // ...]".
    if (told.size() <= kMostSaidLine) return told;
    return told.substr(0, kMostSaidLine) + "[... " + std::to_string(told.size() - kMostSaidLine) +
           " bytes cut ...]";
}

struct Running {
    size_t job = 0;
    int said = -1;  // its standard error
};

}  // namespace

bool runJobs(const std::vector<Job>& jobs, int parallel, const std::vector<std::string>& environment,
             std::string* error) {
    std::vector<std::string> env(environment);
    // The caller's entries stand before the inherited ones, so a lookup that takes the first match
    // finds the caller's value. The pointers are taken only once the vector is complete, since
    // growth may move its strings.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp = pointers(env);

    std::map<pid_t, Running> running;
    std::string failures;
    size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        // `parallel` must be at least 1: with 0 no job would start and the outer loop would not
        // end.
        while (next < jobs.size() && static_cast<int>(running.size()) < parallel) {
            std::vector<std::string> args = jobs[next].argv;
            std::vector<char*> argv = pointers(args);
            const int said = toolcommand::openSaid();
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            if (said >= 0) posix_spawn_file_actions_adddup2(&actions, said, STDERR_FILENO);
            pid_t pid = 0;
            // posix_spawnp returns its error number instead of setting errno, so both kinds of
            // failure are brought together in rc.
            const int rc =
                said < 0 ? errno : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
            posix_spawn_file_actions_destroy(&actions);
            if (rc != 0) {
                failures += "\n  " + jobs[next].label + ": cannot start " + jobs[next].argv[0] + " (" +
                            std::strerror(rc) + ")";
                if (said >= 0) ::close(said);
            } else {
                running[pid] = {next, said};
            }
            // A job that could not start is passed over too, so it is reported once and not tried
            // again.
            ++next;
        }
        if (running.empty()) continue;
        int status = 0;
        const pid_t done = waitpid(-1, &status, 0);
        if (done < 0) {
            if (errno == EINTR) continue;
            failures += "\n  waiting for the rasteriser failed";
            break;
        }
        auto it = running.find(done);
        // waitpid(-1) reaps whichever child ended, even one that was not started here; such a
        // child has no entry and is skipped.
        if (it == running.end()) continue;
        const Job& job = jobs[it->second.job];
        // Whatever a job said is told here, in the tool's words: a rasteriser that warns (of
        // a face, of the drawing) may have drawn something else than asked.
        const std::string said = firstLineSaid(it->second.said, job);
        ::close(it->second.said);
        // The exit status means something only after a normal exit, so WIFEXITED comes first; a
        // child killed by a signal counts as failed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failures +=
                "\n  " + job.label + ": " + job.argv[0] + " failed" + (said.empty() ? "" : ": " + said);
        } else if (!said.empty()) {
            failures += "\n  " + job.label + ": " + job.argv[0] + " said: " + said;
        }
        running.erase(it);
    }
    if (failures.empty()) return true;
    *error = "some images were not drawn:" + failures;
    return false;
}

bool pngSize(const std::string& path, int* width, int* height) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The header alone, through the bounded reader (a regular file, never waiting): the size
    // is all that is asked of each image drawn.
    std::vector<unsigned char> bytes;
    const ge2d::files::ReadEnd end = ge2d::files::readFileBounded(path, 24, &bytes).end;
    // 24 bytes hold the signature (8), the chunk's length (4) and type (4), the width (4) and the
    // height (4). Longer is an accepted end because a PNG goes on after its header.
    if ((end != ge2d::files::ReadEnd::Whole && end != ge2d::files::ReadEnd::Longer) || bytes.size() < 24)
        return false;
    const unsigned char* head = bytes.data();
    if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    auto be32 = [&](int at) {
        // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would
        // not fit a signed int. Bytes 00 00 02 80 give 640.
        return static_cast<int>((uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) |
                                (uint32_t(head[at + 2]) << 8) | uint32_t(head[at + 3]));
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

}  // namespace artgen
