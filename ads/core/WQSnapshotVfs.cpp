#include "ads/core/WQSnapshotVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

using Bytes = std::vector<unsigned char>;

// A file's bytes in memory; `gone` once SQLite removed it.
struct Copy {
    Bytes bytes;
    bool gone = false;
};

}  // namespace

struct WQSnapshotVfs::State {
    sqlite3_vfs vfs{};
    sqlite3_vfs* base = nullptr;  // the system's, for time and randomness
    std::string name;
    size_t mostTotal = 0;
    size_t held = 0;                     // what every copy and temporary file holds from the heap, together
    bool outgrew = false;                // a copy was refused room past mostTotal
    std::map<std::string, Copy> copies;  // by path, as SQLite names them
    std::string refusedPath;
    ge2d::files::FileRead refusedRead{ge2d::files::ReadEnd::Whole, 0};
    std::map<std::string, ge2d::files::FileId> found;  // what each path held when it was read
};

namespace {

using State = WQSnapshotVfs::State;

struct File {
    sqlite3_file base;  // first: SQLite sees this
    Bytes* bytes;       // in State::copies, or owned by a file without a name
    bool owned;
    State* state;  // whose total the bytes count in
};

State& stateOf(sqlite3_vfs* vfs) {
    return *static_cast<State*>(vfs->pAppData);
}

File& fileOf(sqlite3_file* f) {
    return *reinterpret_cast<File*>(f);
}

// Gives a copy its new size when every copy together still fits the total, counted by what
// each holds from the heap (its capacity): a damaged journal may name a page far past anything
// read (a rollback to 2^31 pages), and that room is refused.
bool resizeWithin(State& state, Bytes& bytes, size_t size) {
    const size_t had = bytes.capacity();
    if (size > had) {
        const size_t room = state.mostTotal - (state.held - had);  // the most this copy may hold
        if (size > room) {
            state.outgrew = true;
            return false;
        }
        bytes.reserve(std::min(std::max(size, 2 * had), room));  // doubling, as far as the room goes
    }
    bytes.resize(size);
    if (size < bytes.capacity() / 2) bytes.shrink_to_fit();  // what was given back is free again
    state.held = state.held - had + bytes.capacity();
    return true;
}

int closeFile(sqlite3_file* f) {
    File& file = fileOf(f);
    if (file.owned) {
        resizeWithin(*file.state, *file.bytes, 0);
        delete file.bytes;
    }
    file.bytes = nullptr;
    return SQLITE_OK;
}

int readAt(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    const Bytes& bytes = *fileOf(f).bytes;
    const size_t at = size_t(offset);
    const size_t have = at < bytes.size() ? std::min(bytes.size() - at, size_t(amount)) : 0;
    if (have > 0) std::memcpy(out, bytes.data() + at, have);
    if (have == size_t(amount)) return SQLITE_OK;
    // SQLite expects the rest of a short read zeroed.
    std::memset(static_cast<char*>(out) + have, 0, size_t(amount) - have);
    return SQLITE_IOERR_SHORT_READ;
}

int writeAt(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    File& file = fileOf(f);
    const uint64_t end = uint64_t(offset) + uint64_t(amount);
    if (end > file.state->mostTotal) {
        file.state->outgrew = true;
        return SQLITE_FULL;
    }
    if (file.bytes->size() < end && !resizeWithin(*file.state, *file.bytes, size_t(end))) return SQLITE_FULL;
    std::memcpy(file.bytes->data() + offset, data, size_t(amount));
    return SQLITE_OK;
}

int truncateTo(sqlite3_file* f, sqlite3_int64 size) {
    File& file = fileOf(f);
    if (uint64_t(size) > file.state->mostTotal) {
        file.state->outgrew = true;
        return SQLITE_FULL;
    }
    return resizeWithin(*file.state, *file.bytes, size_t(size)) ? SQLITE_OK : SQLITE_FULL;
}

int syncFile(sqlite3_file*, int) {
    return SQLITE_OK;
}

int sizeOf(sqlite3_file* f, sqlite3_int64* size) {
    *size = sqlite3_int64(fileOf(f).bytes->size());
    return SQLITE_OK;
}

// One connection alone uses the copies: every lock is its own.
int lockFile(sqlite3_file*, int) {
    return SQLITE_OK;
}

int checkReservedLock(sqlite3_file*, int* held) {
    *held = 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file*) {
    return 4096;
}

int deviceCharacteristics(sqlite3_file*) {
    return 0;
}

const sqlite3_io_methods kMethods = {
    1,  // no shared memory: a log is indexed by the connection (exclusive locking mode)
    closeFile, readAt,   writeAt,           truncateTo,  syncFile,   sizeOf,
    lockFile,  lockFile, checkReservedLock, fileControl, sectorSize, deviceCharacteristics,
    nullptr,   nullptr,  nullptr,           nullptr,     nullptr,    nullptr,
};

int openFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    State& state = stateOf(vfs);
    File& file = fileOf(f);
    file.base.pMethods = nullptr;  // nothing to close when the open fails
    file.state = &state;
    if (!name) {
        // A temporary file of SQLite's own (a sort, a statement journal).
        file.bytes = new Bytes;
        file.owned = true;
    } else {
        auto at = state.copies.find(name);
        const bool there = at != state.copies.end() && !at->second.gone;
        if (!there && !(flags & SQLITE_OPEN_CREATE)) return SQLITE_CANTOPEN;
        if (!there) at = state.copies.insert_or_assign(name, Copy{}).first;
        file.bytes = &at->second.bytes;
        file.owned = false;
    }
    file.base.pMethods = &kMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

int deleteFile(sqlite3_vfs* vfs, const char* name, int) {
    State& state = stateOf(vfs);
    Copy& copy = state.copies[name];
    resizeWithin(state, copy.bytes, 0);
    copy.gone = true;
    return SQLITE_OK;
}

int accessFile(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    const State& state = stateOf(vfs);
    const auto at = state.copies.find(name);
    const bool there = at != state.copies.end() && !at->second.gone;
    // As the system's file system answers: an empty file does not exist as a journal.
    *result = there && (flags != SQLITE_ACCESS_EXISTS || !at->second.bytes.empty());
    return SQLITE_OK;
}

int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    if (std::strlen(name) >= size_t(size)) return SQLITE_CANTOPEN;
    std::strcpy(out, name);
    return SQLITE_OK;
}

void* dlOpen(sqlite3_vfs*, const char*) {
    return nullptr;
}

void dlError(sqlite3_vfs*, int size, char* message) {
    std::snprintf(message, size_t(size), "no extensions load here");
}

void (*dlSym(sqlite3_vfs*, void*, const char*))(void) {
    return nullptr;
}

void dlClose(sqlite3_vfs*, void*) {}

int randomness(sqlite3_vfs* vfs, int size, char* out) {
    sqlite3_vfs* base = stateOf(vfs).base;
    return base->xRandomness(base, size, out);
}

int sleepFor(sqlite3_vfs* vfs, int microseconds) {
    sqlite3_vfs* base = stateOf(vfs).base;
    return base->xSleep(base, microseconds);
}

int currentTime(sqlite3_vfs* vfs, double* now) {
    sqlite3_vfs* base = stateOf(vfs).base;
    return base->xCurrentTime(base, now);
}

int lastError(sqlite3_vfs*, int, char*) {
    return 0;
}

int currentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    sqlite3_vfs* base = stateOf(vfs).base;
    if (base->iVersion >= 2 && base->xCurrentTimeInt64) return base->xCurrentTimeInt64(base, now);
    double days = 0;
    const int rc = base->xCurrentTime(base, &days);
    *now = sqlite3_int64(days * 86400000.0);
    return rc;
}

std::atomic<unsigned> g_made{0};

}  // namespace

WQSnapshotVfs::WQSnapshotVfs(const std::vector<std::string>& paths, size_t mostEach, size_t mostTotal)
    : _state(std::make_unique<State>()) {
    State& s = *_state;
    assert(paths.size() * mostEach <= mostTotal && "the files read whole must fit the total");
    s.mostTotal = mostTotal;
    for (const std::string& path : paths) {
        Bytes bytes;
        // A longer file is refused by its size, unread (a huge sparse one costs nothing).
        const ge2d::files::FileRead read = ge2d::files::readWholeBounded(path, mostEach, &bytes);
        s.found[path] = read.file;
        if (read.end == ge2d::files::ReadEnd::Whole) {
            bytes.shrink_to_fit();
            s.held += bytes.capacity();
            s.copies[path].bytes = std::move(bytes);
        } else if (read.end != ge2d::files::ReadEnd::Missing && s.refusedPath.empty()) {
            s.refusedPath = path;
            s.refusedRead = read;
        }
    }
    s.base = sqlite3_vfs_find(nullptr);
    s.name = "wqsdk-snapshot-" + std::to_string(g_made.fetch_add(1));
    sqlite3_vfs& v = s.vfs;
    v.iVersion = 2;
    v.szOsFile = int(sizeof(File));
    v.mxPathname = 4096;
    v.zName = s.name.c_str();
    v.pAppData = &s;
    v.xOpen = openFile;
    v.xDelete = deleteFile;
    v.xAccess = accessFile;
    v.xFullPathname = fullPathname;
    v.xDlOpen = dlOpen;
    v.xDlError = dlError;
    v.xDlSym = dlSym;
    v.xDlClose = dlClose;
    v.xRandomness = randomness;
    v.xSleep = sleepFor;
    v.xCurrentTime = currentTime;
    v.xGetLastError = lastError;
    v.xCurrentTimeInt64 = currentTimeInt64;
    sqlite3_vfs_register(&v, 0);
}

WQSnapshotVfs::~WQSnapshotVfs() {
    sqlite3_vfs_unregister(&_state->vfs);
}

const char* WQSnapshotVfs::name() const {
    return _state->name.c_str();
}

const std::string& WQSnapshotVfs::refusedPath() const {
    return _state->refusedPath;
}

ge2d::files::FileId WQSnapshotVfs::fileOf(const std::string& path) const {
    const auto found = _state->found.find(path);
    return found == _state->found.end() ? ge2d::files::FileId() : found->second;
}

const ge2d::files::FileRead& WQSnapshotVfs::refusedRead() const {
    return _state->refusedRead;
}

bool WQSnapshotVfs::outgrew() const {
    return _state->outgrew;
}
