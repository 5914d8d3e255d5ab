#include "Jobs.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

extern char** environ;

namespace artgen {

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

bool runJobs(const std::vector<Job>& jobs, int parallel, const std::vector<std::string>& environment,
             std::string* error) {
    std::vector<std::string> env(environment);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp = pointers(env);

    std::map<pid_t, size_t> running;
    std::string failures;
    size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && static_cast<int>(running.size()) < parallel) {
            std::vector<std::string> args = jobs[next].argv;
            std::vector<char*> argv = pointers(args);
            pid_t pid = 0;
            const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
            if (rc != 0) {
                failures += "\n  " + jobs[next].label + ": cannot start " + jobs[next].argv[0] + " (" +
                            std::strerror(rc) + ")";
            } else {
                running[pid] = next;
            }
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
        if (it == running.end()) continue;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failures += "\n  " + jobs[it->second].label + ": " + jobs[it->second].argv[0] + " failed";
        }
        running.erase(it);
    }
    if (failures.empty()) return true;
    *error = "some images were not drawn:" + failures;
    return false;
}

bool pngSize(const std::string& path, int* width, int* height) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[24];
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    auto be32 = [&](int at) {
        return static_cast<int>((uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) |
                                (uint32_t(head[at + 2]) << 8) | uint32_t(head[at + 3]));
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

}  // namespace artgen
