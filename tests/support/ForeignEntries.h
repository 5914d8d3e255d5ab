#pragma once
// What no writer of the program may write through or replace, put at a name for a test: a
// named pipe, a symbolic link to /dev/null, a link to a file of the player's (whose bytes and
// mode must stay as they were), and a device node of the user's (only where mknod is allowed,
// as root: a test that must also pass without it takes its kinds from foreignKinds()). Each
// entry says afterwards whether it, and what a link points at, is still as it was made (and
// whether anything was written into the pipe), and removes itself at its end. And a socket
// bound at a name, which only a bound socket can make.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace ge2d::test {

enum class Foreign { Pipe, LinkToNull, LinkToPlayersFile, Device };

// The kinds this process can make: the device node only where mknod is allowed.
inline std::vector<Foreign> foreignKinds() {
    static const bool devices = [] {
        const char* root = std::getenv("GE_TEST_TMP");
        std::error_code ignored;
        std::filesystem::create_directories(root ? root : "/tmp", ignored);
        const std::string probe =
            std::string(root ? root : "/tmp") + "/.device-probe-" + std::to_string(::getpid());
        const bool made = ::mknod(probe.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
        ::unlink(probe.c_str());
        return made;
    }();
    std::vector<Foreign> kinds = {Foreign::Pipe, Foreign::LinkToNull, Foreign::LinkToPlayersFile};
    if (devices) kinds.push_back(Foreign::Device);
    return kinds;
}

class ForeignEntry {
public:
    // The player's file a link points at: its bytes and its mode.
    static constexpr const char* kPlayersBytes = "the player's own bytes\n";
    static constexpr mode_t kPlayersMode = 0640;

    // Makes `kind` at `path`, where nothing may be; the player's file goes beside it, at
    // path + ".players". A failure to make it fails the test and says why.
    ForeignEntry(Foreign kind, std::string path) : _kind(kind), _path(std::move(path)) {
        bool made = false;
        switch (kind) {
            case Foreign::Pipe:
                // Held open for reading, so a writer that opens it goes on instead of waiting
                // for good, and what it wrote is found.
                made = ::mkfifo(_path.c_str(), 0644) == 0 &&
                       (_reader = ::open(_path.c_str(), O_RDONLY | O_NONBLOCK)) >= 0;
                break;
            case Foreign::LinkToNull:
                made = ::symlink("/dev/null", _path.c_str()) == 0;
                break;
            case Foreign::LinkToPlayersFile:
                std::ofstream(players(), std::ios::binary) << kPlayersBytes;
                made = ::chmod(players().c_str(), kPlayersMode) == 0 &&
                       ::symlink(players().c_str(), _path.c_str()) == 0;
                break;
            case Foreign::Device:
                made = ::mknod(_path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
                break;
        }
        if (!made) ADD_FAILURE() << "cannot make " << what() << " at " << _path;
    }
    ~ForeignEntry() {
        if (_reader >= 0) ::close(_reader);
        ::unlink(_path.c_str());
        if (_kind == Foreign::LinkToPlayersFile) ::unlink(players().c_str());
    }
    ForeignEntry(const ForeignEntry&) = delete;
    ForeignEntry& operator=(const ForeignEntry&) = delete;

    const char* what() const {
        switch (_kind) {
            case Foreign::Pipe:
                return "a named pipe";
            case Foreign::LinkToNull:
                return "a link to /dev/null";
            case Foreign::LinkToPlayersFile:
                return "a link to a file of the player's";
            case Foreign::Device:
                return "a device node";
        }
        return "";
    }
    // What files::mayWriteAt says of it.
    const char* refused() const {
        switch (_kind) {
            case Foreign::Pipe:
                return "it is a named pipe";
            case Foreign::Device:
                return "it is a device";
            default:
                return "it is a symbolic link";
        }
    }
    const std::string& path() const { return _path; }

    // Empty while the entry and what a link points at are as made; else what changed.
    std::string changed() const {
        struct stat st = entryAt(_path);
        if (st.st_nlink == 0) return std::string(what()) + " is gone";
        switch (_kind) {
            case Foreign::Pipe: {
                if (!S_ISFIFO(st.st_mode)) return "the named pipe was replaced";
                char byte = 0;
                return ::read(_reader, &byte, 1) > 0 ? "bytes were written into the named pipe" : "";
            }
            case Foreign::Device:
                return S_ISCHR(st.st_mode) && st.st_rdev == ::makedev(1, 3) ? ""
                                                                            : "the device node was replaced";
            case Foreign::LinkToNull: {
                if (linkTarget() != "/dev/null") return "the link to /dev/null was replaced";
                struct stat null = entryAt("/dev/null");
                return S_ISCHR(null.st_mode) ? "" : "/dev/null is no longer a device";
            }
            case Foreign::LinkToPlayersFile: {
                if (linkTarget() != players()) return "the link to the player's file was replaced";
                struct stat file = entryAt(players());
                if (!S_ISREG(file.st_mode) || (file.st_mode & 07777) != kPlayersMode)
                    return "the player's file changed its kind or its mode";
                return readText(players()) == kPlayersBytes ? "" : "the player's file changed its bytes";
            }
        }
        return "";
    }

private:
    std::string players() const { return _path + ".players"; }
    std::string linkTarget() const {
        char target[4096];
        const ssize_t n = ::readlink(_path.c_str(), target, sizeof target);
        return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
    }

    Foreign _kind;
    std::string _path;
    int _reader = -1;
};

// A socket bound at a path while it lives (the name stays after). Bound through its folder's
// descriptor, as a socket's address holds no more than 107 bytes of a path.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) {
        const size_t slash = path.rfind('/');
        _folder = ::open(path.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string at = "/proc/self/fd/" + std::to_string(_folder) + "/" + path.substr(slash + 1);
        _bound = _folder >= 0 && _fd >= 0 && at.size() < sizeof address.sun_path;
        if (_bound) {
            std::memcpy(address.sun_path, at.c_str(), at.size() + 1);
            _bound = ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
        EXPECT_TRUE(_bound) << "cannot bind a socket at " << path << ": " << std::strerror(errno);
    }
    ~BoundSocket() {
        if (_fd >= 0) ::close(_fd);
        if (_folder >= 0) ::close(_folder);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return _bound; }

private:
    int _folder = -1;
    int _fd = -1;
    bool _bound = false;
};

}  // namespace ge2d::test
