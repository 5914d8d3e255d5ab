#pragma once
// What the font tests read of the process and of FreeType's faces: the bytes read so far, the
// read calls made on a face's file, and the sizes a shared face carries.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace ge2d::test {

// The bytes the process has read through read calls so far, from /proc/self/io.
inline long long bytesReadByTheProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// The control of the measure above: reading `path` whole must move it by at least `size`, so
// a counter that sees no read cannot pass a bound on what was read.
inline ::testing::AssertionResult readsOfAFileAreCounted(const std::string& path, long long size) {
    const long long before = bytesReadByTheProcess();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long long counted = bytesReadByTheProcess() - before;
    if (static_cast<long long>(bytes.size()) == size && counted >= size) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "reading " << path << " whole (" << bytes.size() << " of " << size
                                         << " bytes) moved the process's read count by " << counted;
}

// The read calls made on some files, by any thread of any process, seen through inotify's
// access events (one for each read call that returned bytes, a run of them perhaps merged
// into one): 0 when no read call was made, at least 1 otherwise. Another thread's reads of
// other files are not seen. Watch only files of the test's own: another process's reads of a
// shared file would be seen.
class FileReads {
public:
    explicit FileReads(const std::vector<std::string>& paths)
        : _fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (_fd < 0) _why = std::string("no inotify: ") + std::strerror(errno);
        for (const std::string& path : paths) {
            if (_fd >= 0 && _why.empty() && ::inotify_add_watch(_fd, path.c_str(), IN_ACCESS) < 0)
                _why = "cannot watch " + path + ": " + std::strerror(errno);
        }
    }
    ~FileReads() {
        if (_fd >= 0) ::close(_fd);
    }
    FileReads(const FileReads&) = delete;
    FileReads& operator=(const FileReads&) = delete;

    // Whether every file is watched, or why not.
    ::testing::AssertionResult watching() const {
        if (_why.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << _why;
    }

    // The access events since the last look (an overflowed queue counts as one); each is
    // queued by the read call itself, so none is still to come for a call returned.
    long long sinceLastLook() {
        long long events = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(_fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & (IN_ACCESS | IN_Q_OVERFLOW)) != 0) ++events;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

private:
    int _fd;
    std::string _why;
};

// The control of FileReads: a read of one byte of `watched` made on another thread is seen,
// so a watch that sees no call cannot pass a bound on the calls made; a read of `other` (a
// file not watched) is not, so another thread's reads elsewhere cannot fail that bound.
inline ::testing::AssertionResult readCallsAreSeen(FileReads& reads, const std::string& watched,
                                                   const std::string& other) {
    const auto readOneByte = [](const std::string& path) {
        bool read = false;
        std::thread([&] {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            char byte = 0;
            read = file && ::pread(::fileno(file), &byte, 1, 0) == 1;
            if (file) std::fclose(file);
        }).join();
        return read;
    };
    if (!reads.watching()) return reads.watching();
    reads.sinceLastLook();
    if (!readOneByte(watched)) return ::testing::AssertionFailure() << "cannot read " << watched;
    const long long seen = reads.sinceLastLook();
    if (!readOneByte(other)) return ::testing::AssertionFailure() << "cannot read " << other;
    const long long seenElsewhere = reads.sinceLastLook();
    if (seen >= 1 && seenElsewhere == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a read of " << watched << " was seen as " << seen
                                         << " read calls, one of " << other << " as " << seenElsewhere;
}

// The sizes a face carries: its own and one for each user that has one on it.
inline size_t sizesOn(FT_Face face) {
    size_t count = 0;
    for (FT_ListNode node = face->sizes_list.head; node; node = node->next) ++count;
    return count;
}

}  // namespace ge2d::test
