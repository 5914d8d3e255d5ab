#pragma once
// Shared fixture of the file-layer tests: a scratch resource root ("bundle/"), a scratch
// profile (KOLVA_HOME), fresh FileUtils and UserDefault instances, and the log captured.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildRun.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "core/files/FileUtilsLinux.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"
#include "core/files/UserDefault.h"

namespace ge2d::test {

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::string dir = path.substr(0, path.rfind('/'));
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0755);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, bytesOf(text));
}

inline Bytes readDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names a folder holds, in order.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The descriptors this process holds open.
inline size_t openDescriptors() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

inline bool existsOnDisk(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The file at `path` (or the first of its companions there) as an owner that has just read it
// hands it on to be kept aside; `name`, the player's name of it.
inline files::KeptFile readNow(const std::string& path, const std::string& name = std::string(),
                               const std::vector<std::string>& companions = {}) {
    files::KeptFile file{path, files::fileIdAt(path), name, companions};
    for (size_t i = 0; !file.read.known() && i < companions.size(); ++i)
        file.read = files::fileIdAt(path + companions[i]);
    return file;
}

inline Bytes toBytes(const ByteBuffer& b) {
    return b.isNull() ? Bytes() : Bytes(b.getBytes(), b.getBytes() + b.getSize());
}

// Runs `body` in a child process whose writes past `limit` bytes of a file fail ("File too
// large", the soft file size limit, which the body may lift again with liftWriteLimit), standard
// error caught; answers the child's exit status and what it said.
inline std::pair<int, std::string> withWritesLimitedTo(rlim_t limit, const std::function<int()>& body) {
    return runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
        return body();
    });
}

inline void liftWriteLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        UserDefault::destroyInstance();
        scratch = scratchDir();
        bundle = scratch + "bundle/";
        home = scratch + "home/";
        ::mkdir(bundle.c_str(), 0755);
        ::setenv("KOLVA_HOME", home.c_str(), 1);
        FileUtilsLinux::setResourceRoot(bundle);
        log = std::make_unique<LogCapture>();
        fu = FileUtils::getInstance();
        ASSERT_NE(fu, nullptr);
    }

    void TearDown() override {
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
        log.reset();
        FileUtilsLinux::setResourceRoot("");
    }

    // The own files of a new run of the program, which live as long as the test.
    files::OwnFiles& newRun() {
        _runs.push_back(std::make_unique<files::OwnFiles>());
        return *_runs.back();
    }
    // The preferences as a new run makes them: the store read again.
    UserDefault* newUserDefault() { return UserDefault::createInstance(newRun()); }

    std::string scratch;  // the test's own folder
    std::string bundle;   // resource root
    std::string home;     // KOLVA_HOME
    FileUtils* fu = nullptr;
    std::unique_ptr<LogCapture> log;

private:
    std::vector<std::unique_ptr<files::OwnFiles>> _runs;
};

}  // namespace ge2d::test

#include <zlib.h>

namespace ge2d::test {

// One raw index entry, exactly as it is stored.
struct RawEntry {
    uint32_t key;
    int32_t offset;
    int32_t count;
};

inline void putI32(Bytes* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A body with the given distance field, entries and stored bytes (appended after them).
inline Bytes rawBody(int32_t n, const std::vector<RawEntry>& entries, const Bytes& data) {
    Bytes body;
    putI32(&body, static_cast<uint32_t>(n));
    for (const auto& e : entries) {
        putI32(&body, e.key);
        putI32(&body, static_cast<uint32_t>(e.offset));
        putI32(&body, static_cast<uint32_t>(e.count));
    }
    body.insert(body.end(), data.begin(), data.end());
    return body;
}

// A pack file around a body; `declared` overrides the size field when not -1.
inline Bytes packFile(const Bytes& body, int64_t declared = -1) {
    uLongf zipped = compressBound(static_cast<uLong>(body.size()));
    Bytes out(8 + zipped);
    std::copy(files::kPackMagic, files::kPackMagic + 4, out.begin());
    compress2(out.data() + 8, &zipped, body.data(), static_cast<uLong>(body.size()), 6);
    out.resize(8 + zipped);
    Bytes size;
    putI32(&size, static_cast<uint32_t>(declared == -1 ? static_cast<int64_t>(body.size()) : declared));
    std::copy(size.begin(), size.end(), out.begin() + 4);
    return out;
}

}  // namespace ge2d::test
