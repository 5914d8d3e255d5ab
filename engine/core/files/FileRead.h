#pragma once
// Bounded reads straight from disk (no search, no pack): a whole file, or its first bytes, read
// without waiting and never past what its reader can use.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/ByteBuffer.h"

namespace ge2d::files {

// How a bounded read ended.
enum class ReadEnd {
    Whole,       // every byte of the file: no more than the bound
    Longer,      // a regular file longer than the bound: its first `most` bytes were read
    Missing,     // nothing at the path
    NotRegular,  // a folder, a named pipe, a device, a socket, a loop of links: refused, unread
    Failed,      // it could not be opened or read (`error` says why)
};

// A file by its device and inode: which file a name held, whatever holds the name later.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const FileId& other) const { return !(*this == other); }
};
FileId fileIdOf(const struct stat& st);
// What is at a name itself (a link is not followed); unknown when nothing is.
FileId fileIdAt(const std::string& path);

// A file as it was last written: its identity and its modification time. The inode of a removed
// file is soon given to a new one, so only both together tell that a name still holds the very
// file an owner read or wrote there.
struct FileVersion {
    FileId file;
    int64_t seconds = 0;  // the modification time
    int64_t nanoseconds = 0;
    bool known() const { return file.known(); }
    bool operator==(const FileVersion& other) const {
        return file == other.file && seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
    bool operator!=(const FileVersion& other) const { return !(*this == other); }
};
FileVersion fileVersionOf(const struct stat& st);
// What is at a name itself (a link is not followed); unknown when nothing is.
FileVersion fileVersionAt(const std::string& path);

struct FileRead {
    ReadEnd end = ReadEnd::Failed;
    int error = 0;        // the errno of a failed read
    bool bySize = false;  // Longer by its size alone: refused before a byte of it was read
    // The file the read judged: the one opened, or, for one refused or not opened, what stood
    // at the name (a link not followed). Unknown for Missing. An owner that keeps the file aside
    // hands it on, so that only that file is claimed.
    FileId file = {};
    int64_t seconds = 0;  // the modification time of the file opened
    int64_t nanoseconds = 0;
    FileVersion version() const { return {file, seconds, nanoseconds}; }
};

// Reads at most `most` bytes of a regular file, never waiting: the file is opened without
// blocking (a named pipe without a writer, a device), anything but a regular file is refused
// before and after it is opened, and no more than most + 1 bytes are ever asked of it, so a
// huge, sparse or endless file costs no more than the bound. *out holds what was read (the
// first `most` bytes of a longer file); it is empty for Missing, NotRegular and Failed.
FileRead readFileBounded(const std::string& path, size_t most, std::vector<unsigned char>* out);

// Opens a regular file for reading as readFileBounded does (without blocking, refusing
// anything else); the descriptor, or -1 with *why saying what was found.
int openForReading(const std::string& path, FileRead* why);

// Reads the whole of a file openForReading opened, for a reader that can use nothing of a
// longer one. A file whose size says it is longer than `most` is refused (Longer) before a
// byte of it is read; the size is not believed otherwise (a /proc file says 0, a file may grow
// or shrink meanwhile): the file is read to its end, never asking more than most + 1 bytes of
// it, and one found longer is Longer too (bySize only for the first). A failed fstat is
// Failed. *out holds the bytes when Whole, nothing otherwise; the descriptor stays open.
FileRead readWholeOpen(int fd, size_t most, std::vector<unsigned char>* out);
// The same into a block from malloc, which grows as the bytes come: no copy of them is made to
// hand them on.
FileRead readWholeOpen(int fd, size_t most, ByteBuffer* out);
// openForReading and readWholeOpen in one: the whole file at `path`, or how the read ended.
FileRead readWholeBounded(const std::string& path, size_t most, std::vector<unsigned char>* out);
FileRead readWholeBounded(const std::string& path, size_t most, ByteBuffer* out);

// Reads up to `count` bytes at `offset` of an open file without moving its offset, going on
// after an interrupted or short read: fewer only at the file's end. -1 with errno set.
ssize_t readAt(int fd, void* buffer, size_t count, off_t offset);

// What a read that was not Whole found, as a log line's words: "cannot be read (Permission
// denied)", "is not a regular file", "is longer than the 259 bytes read of it", and for one
// refused by its size "is longer than the 259 bytes it may be: not read", ...
std::string describeRead(const FileRead& read, size_t most);

// Reads a whole file of at most `most` bytes (openForReading, readWholeOpen: a longer one is
// refused by its size before it is read). False (and one log line tagged with the module)
// unless it was read whole; a missing file is only logged when logMissing is set. Each caller
// states the most its reader can use.
bool readWholeFile(const std::string& path, std::vector<unsigned char>* out, const char* module, size_t most,
                   bool logMissing = true);

}  // namespace ge2d::files
