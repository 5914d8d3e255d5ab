#pragma once
// What a test puts at the name of a set-aside's record before the program looks there: a file of
// the program's own that it cannot read (empty, a record cut short, a later version's), or what
// is not the program's (a folder, a link, a pipe, a socket, a record with a second name, the
// record of another set of files, another user's record, a file a process that is not the program
// holds locked). Held until the test's end (a socket's descriptor, a lock).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "core/files/AsideRecord.h"
#include "support/ForeignEntries.h"

namespace ge2d::test {

enum class AtRecord {
    Empty,
    CutShort,
    LaterVersion,
    Folder,
    Link,
    Pipe,
    Socket,
    TwoNames,
    OtherSet,
    AnotherUser,  // made only as root
    Locked,
};

class AtRecordName {
public:
    // Makes `kind` at `path`, where nothing may be; a failure to make it fails the test and says
    // why.
    AtRecordName(AtRecord kind, const std::string& path) {
        files::AsideRecord record;
        record.number = 1;
        record.state = "is damaged";
        record.told = true;
        // A suffix no set of the program's has.
        if (kind == AtRecord::OtherSet) record.by = "-other";
        const std::string whole = files::encodeAsideRecord(record);
        bool made = true;
        switch (kind) {
            case AtRecord::Empty:
                std::ofstream(path, std::ios::binary);
                break;
            case AtRecord::CutShort:
                // In its last line: what comes before it would read as a whole record.
                std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() - 2);
                break;
            case AtRecord::LaterVersion:
                std::ofstream(path, std::ios::binary) << "kolva set-aside 3\nnumber 1\nsomething new\n";
                break;
            case AtRecord::Folder:
                made = ::mkdir(path.c_str(), 0700) == 0;
                break;
            case AtRecord::Link:
                made = ::symlink("nowhere", path.c_str()) == 0;
                break;
            case AtRecord::Pipe:
                made = ::mkfifo(path.c_str(), 0600) == 0;
                break;
            case AtRecord::Socket:
                _socket = std::make_unique<BoundSocket>(path);
                made = _socket->bound();
                break;
            case AtRecord::TwoNames:
                std::ofstream(path, std::ios::binary) << whole;
                made = ::link(path.c_str(), (path + " (its other name)").c_str()) == 0;
                break;
            case AtRecord::OtherSet:
                std::ofstream(path, std::ios::binary) << whole;
                break;
            case AtRecord::AnotherUser:
                std::ofstream(path, std::ios::binary) << whole;
                made = ::chown(path.c_str(), 65534, 65534) == 0;
                break;
            case AtRecord::Locked:
                std::ofstream(path, std::ios::binary) << "x\n";
                _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                made = _fd >= 0 && ::flock(_fd, LOCK_EX) == 0;
                break;
        }
        EXPECT_TRUE(made) << "cannot make it at " << path << ": " << std::strerror(errno);
        _ok = made;
        ::lstat(path.c_str(), &_made);
    }
    ~AtRecordName() {
        if (_fd >= 0) ::close(_fd);
    }
    AtRecordName(const AtRecordName&) = delete;
    AtRecordName& operator=(const AtRecordName&) = delete;

    // Whether it could be made.
    bool ok() const { return _ok; }
    // Whether it is still as it was made: the same entry, kind, size, owner and time.
    bool untouched(const std::string& path) const {
        struct stat now {};
        return ::lstat(path.c_str(), &now) == 0 && now.st_ino == _made.st_ino &&
               now.st_mode == _made.st_mode && now.st_size == _made.st_size && now.st_uid == _made.st_uid &&
               now.st_mtim.tv_nsec == _made.st_mtim.tv_nsec;
    }

private:
    std::unique_ptr<BoundSocket> _socket;
    int _fd = -1;
    bool _ok = false;
    struct stat _made {};
};

}  // namespace ge2d::test
