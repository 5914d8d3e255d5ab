#pragma once
// A SQLite file system (a VFS) over copies in memory of a few files, each read once from the
// disk as it was found (a regular file only, at most `mostEach` bytes, never waiting) when this
// object is made. SQLite may then recover a database there as it would on the disk (replay
// its write-ahead log, roll back a hot journal), check it and even change it, and nothing on
// the disk is written, made or removed: a damaged database can be checked with its journals
// and still be kept as it was found. A file not among the copies is nothing: SQLite may make
// it, in memory. The copies, SQLite's temporary files among them, hold no more than
// `mostTotal` bytes together, as read and as SQLite grows them: a write or a truncation past
// that is refused (SQLITE_FULL) and noted (outgrew), so a journal naming a page far past its
// database ends the recovery instead of the memory.
//
// It has no shared memory: a connection sets "PRAGMA locking_mode=EXCLUSIVE" before its first
// read, so that a write-ahead log is indexed in the connection's own memory. No lock is taken
// on the disk: the copies are what was read. One connection at a time, closed before this
// object goes.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileRead.h"

class WQSnapshotVfs {
public:
    // mostTotal must hold every path read whole (paths.size() * mostEach at least).
    WQSnapshotVfs(const std::vector<std::string>& paths, size_t mostEach, size_t mostTotal);
    ~WQSnapshotVfs();
    WQSnapshotVfs(const WQSnapshotVfs&) = delete;
    WQSnapshotVfs& operator=(const WQSnapshotVfs&) = delete;

    // The name to give sqlite3_open_v2; registered while this object lives.
    const char* name() const;

    // The first of the paths that is there but could not be copied whole, and how its read
    // ended (longer than `mostEach`, not a regular file, unreadable); empty when all were copied.
    const std::string& refusedPath() const;
    const ge2d::files::FileRead& refusedRead() const;

    // The file found at one of the paths when it was read (or refused); unknown for one that
    // was not there.
    ge2d::files::FileId fileOf(const std::string& path) const;

    // Whether a copy was refused room past mostTotal.
    bool outgrew() const;

    struct State;

private:
    std::unique_ptr<State> _state;
};
