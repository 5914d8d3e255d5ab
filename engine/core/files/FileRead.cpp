// Bounded reads: whole files and their first bytes, never waiting, never more than the bound.

#include "core/files/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/base/Log.h"

namespace ge2d::files {

namespace {

// Room for a bounded read: a vector, or a block from malloc that a ByteBuffer adopts.
struct VectorRoom {
    std::vector<unsigned char>* bytes;
    size_t size() const { return bytes->size(); }
    unsigned char* data() { return bytes->data(); }
    bool resize(size_t n) {
        bytes->resize(n);
        return true;
    }
};

class BlockRoom {
public:
    BlockRoom() = default;
    BlockRoom(const BlockRoom&) = delete;
    BlockRoom& operator=(const BlockRoom&) = delete;
    ~BlockRoom() { std::free(_block); }
    size_t size() const { return _size; }
    unsigned char* data() { return _block; }
    bool resize(size_t n) {
        auto* block = static_cast<unsigned char*>(std::realloc(_block, std::max<size_t>(n, 1)));
        if (!block) return false;
        _block = block;
        _size = n;
        return true;
    }
    void handTo(ByteBuffer* out) {
        out->fastSet(_block, static_cast<int64_t>(_size));
        _block = nullptr;
        _size = 0;
    }

private:
    unsigned char* _block = nullptr;
    size_t _size = 0;
};

// Reads up to `most` bytes of an open regular file into *room, then asks for one more to know
// whether there is more. `size` only says how much room to make first: the bytes read say how
// long the file is. Once the room is full, a chunk on the stack finds out whether more comes
// before the room grows, so a file as long as its size said costs no more than its bytes.
template <typename Room>
FileRead readOpen(int fd, size_t most, off_t size, Room* room) {
    const auto first =
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(std::max<off_t>(size, 0)), most));
    if (!room->resize(first)) return {ReadEnd::Failed, ENOMEM};
    size_t got = 0;
    unsigned char chunk[64 * 1024];
    for (;;) {
        const bool full = got == room->size();
        // One byte past the bound tells a longer file from one that ends there.
        const size_t want = !full ? room->size() - got : got == most ? 1 : std::min(most - got, sizeof chunk);
        const ssize_t n = ::read(fd, full ? chunk : room->data() + got, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {ReadEnd::Failed, errno};
        if (n == 0) {
            room->resize(got);
            return {ReadEnd::Whole, 0};
        }
        if (full && got == most) return {ReadEnd::Longer, 0};
        if (full) {
            const size_t grown = std::min(most, std::max(got + static_cast<size_t>(n), got * 2));
            if (!room->resize(grown)) return {ReadEnd::Failed, ENOMEM};
            std::memcpy(room->data() + got, chunk, static_cast<size_t>(n));
        }
        got += static_cast<size_t>(n);
    }
}

// Notes which file a read met, as it was when opened.
void noteVersion(FileRead* read, const FileVersion& version) {
    read->file = version.file;
    read->seconds = version.seconds;
    read->nanoseconds = version.nanoseconds;
}

// A whole file or nothing: refused by its size first, bounded whatever the size says.
template <typename Room>
FileRead readWhole(int fd, size_t most, Room* room) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {ReadEnd::Failed, errno};
    FileRead read{ReadEnd::Longer, 0, true};
    if (static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)) <= most)
        read = readOpen(fd, most, st.st_size, room);
    noteVersion(&read, fileVersionOf(st));
    return read;
}

}  // namespace

FileId fileIdOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

FileId fileIdAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? fileIdOf(st) : FileId();
}

FileVersion fileVersionOf(const struct stat& st) {
    return {fileIdOf(st), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

FileVersion fileVersionAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? fileVersionOf(st) : FileVersion();
}

namespace {

// A refusal, with what stood at the name.
FileRead refused(const std::string& path, ReadEnd end, int error) {
    FileRead read{end, error};
    read.file = fileIdAt(path);
    return read;
}

}  // namespace

int openForReading(const std::string& path, FileRead* why) {
    // Looked at before it is opened: opening a device or a pipe may do something of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A loop of links leads to no file at all: what stands at the name is no regular file.
        *why = errno == ELOOP    ? refused(path, ReadEnd::NotRegular, 0)
               : errno == ENOENT ? FileRead{ReadEnd::Missing, errno}
                                 : refused(path, ReadEnd::Failed, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = refused(path, ReadEnd::NotRegular, 0);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *why = error == ENOENT ? FileRead{ReadEnd::Missing, error} : refused(path, ReadEnd::Failed, error);
        return -1;
    }
    // And again once open: the name may have been given to something else meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = S_ISREG(st.st_mode) ? FileRead{ReadEnd::Failed, errno} : FileRead{ReadEnd::NotRegular, 0};
        why->file = fileIdOf(st);
        ::close(fd);
        return -1;
    }
    *why = {ReadEnd::Whole, 0};
    noteVersion(why, fileVersionOf(st));
    return fd;
}

FileRead readFileBounded(const std::string& path, size_t most, std::vector<unsigned char>* out) {
    out->clear();
    FileRead read;
    const int fd = openForReading(path, &read);
    if (fd < 0) return read;
    struct stat st {};
    VectorRoom room{out};
    const FileVersion opened = read.version();
    read = ::fstat(fd, &st) == 0 ? readOpen(fd, most, st.st_size, &room) : FileRead{ReadEnd::Failed, errno};
    noteVersion(&read, opened);
    ::close(fd);
    if (read.end == ReadEnd::Failed) out->clear();
    return read;
}

FileRead readWholeOpen(int fd, size_t most, std::vector<unsigned char>* out) {
    out->clear();
    VectorRoom room{out};
    const FileRead read = readWhole(fd, most, &room);
    if (read.end != ReadEnd::Whole) out->clear();
    return read;
}

FileRead readWholeOpen(int fd, size_t most, ByteBuffer* out) {
    out->clear();
    BlockRoom room;
    const FileRead read = readWhole(fd, most, &room);
    if (read.end == ReadEnd::Whole) room.handTo(out);
    return read;
}

namespace {

template <typename Out>
FileRead readWholeAtPath(const std::string& path, size_t most, Out* out) {
    out->clear();
    FileRead read;
    const int fd = openForReading(path, &read);
    if (fd < 0) return read;
    read = readWholeOpen(fd, most, out);
    ::close(fd);
    return read;
}

}  // namespace

FileRead readWholeBounded(const std::string& path, size_t most, std::vector<unsigned char>* out) {
    return readWholeAtPath(path, most, out);
}

FileRead readWholeBounded(const std::string& path, size_t most, ByteBuffer* out) {
    return readWholeAtPath(path, most, out);
}

ssize_t readAt(int fd, void* buffer, size_t count, off_t offset) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, bytes + got, count - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

std::string describeRead(const FileRead& read, size_t most) {
    switch (read.end) {
        case ReadEnd::Whole:
            return "was read";
        case ReadEnd::Longer:
            return "is longer than the " + std::to_string(most) +
                   (read.bySize ? " bytes it may be: not read" : " bytes read of it");
        case ReadEnd::Missing:
            return "is not there";
        case ReadEnd::NotRegular:
            return "is not a regular file";
        case ReadEnd::Failed:
            break;
    }
    return std::string("cannot be read (") + std::strerror(read.error) + ")";
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>* out, const char* module, size_t most,
                   bool logMissing) {
    const FileRead read = readWholeBounded(path, most, out);
    if (read.end == ReadEnd::Whole) return true;
    if (read.end != ReadEnd::Missing || logMissing)
        logMessage("%s: \"%s\" %s", module, path.c_str(), describeRead(read, most).c_str());
    out->clear();
    return false;
}

}  // namespace ge2d::files
