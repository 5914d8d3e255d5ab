#pragma once
// Plain file input and output below FileUtils: whole-file reads straight from disk (no
// search, no pack) and atomic writes (temporary file, flush, sync, rename).

#include <string>
#include <vector>

namespace ge2d::files {

// Reads a whole file from disk. False (and one log line tagged with the module) when it
// cannot be opened or read; a missing file is only logged when logMissing is set.
bool readWholeFile(const std::string& path, std::vector<unsigned char>* out, const char* module,
                   bool logMissing = true);

// Temporary files of writeFileAtomically are named this prefix plus six letters or digits.
constexpr const char* kTemporaryPrefix = ".tmp-";

// True for a name of that pattern.
bool isTemporaryName(const char* name);

// Removes the regular files of that pattern in a folder, left by writes that a crash or a
// kill interrupted; call it at start-up, before this process writes there. Logs one line
// when it removed any; answers how many.
int removeStaleTemporaries(const std::string& folder, const char* module);

// Whether the program can write files in a folder: a temporary file (of the pattern above)
// is made there and removed again. False with the reason (strerror text) in *why.
bool isWritableFolder(const std::string& folder, std::string* why);

// Moves a file that cannot be used (a cache's, not the player's) to the first free name of
// "<path>.bad", "<path>.bad.2", ... (as setAsideDamaged), so that what replaces it does not
// destroy its bytes and the next start does not trip on it again. One log line either way,
// saying `why` when given; nothing on standard error.
bool keepAside(const std::string& path, const char* module, const char* why = nullptr);

// A damaged file of the player's (a save, the preferences) is kept, and the player told once:
// one line on standard error, "<program>: "<path>" <state>; kept as "<aside>"", besides the
// module's log line. <state> is "is damaged (<what>)" unless the caller words it. No copy kept
// before is replaced: <aside> is the first free name of "<path>.bad", "<path>.bad.2",
// "<path>.bad.3", ... (up to kMaxDamagedCopies).
//
// When no copy can be kept (every name taken, or the file system refuses), the file stays as
// it is and the line says so, ending with `whenHeld` ("saves will not be kept"): the caller
// must then write nothing over the file for the rest of the run.

// Moves the damaged file to its free name, for a file whose absence reads as its start values
// (a rename: the path holds the damaged file or nothing). True when it was moved.
bool setAsideDamaged(const std::string& path, const char* module, const std::string& what,
                     const char* whenHeld);
// The same with the state worded by the caller ("was written by a newer version (...)").
bool setAsideUnusable(const std::string& path, const char* module, const std::string& state,
                      const char* whenHeld);

// What became of a damaged file given its mend.
enum class Mend {
    Done,       // the damaged bytes kept under their free name, the mend in their place
    KeptAside,  // kept under their free name; the mend could not be written (logged): the path
                // still holds the damaged bytes, and a later save may replace them
    Held,       // no copy could be kept: the file stays as it is; write nothing over it
};

// Replaces a damaged file by its mend so that, at every moment, the path holds either the
// damaged file or its mend, and a kill between any two steps loses neither:
//   1. the mend goes to a temporary file beside the path (removeStaleTemporaries takes one a
//      kill left behind), flushed and synced;
//   2. the damaged file gets its free name by a hard link, which refuses a name taken (a link
//      an interrupted mend already made is found and used again), and the folder is synced;
//   3. the player is told;
//   4. the temporary is renamed over the path, and the folder synced.
Mend mendDamaged(const std::string& path, const char* module, const std::string& what, const void* mend,
                 size_t size, unsigned mode, const char* whenHeld);

// Writes the bytes to a temporary file beside the path, flushes and syncs it, then renames
// it over the path. True only when every step succeeded; on failure the old file is left
// as it was, the temporary file is removed and one line is logged.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, const char* module,
                         unsigned mode = 0644);

// The same through a temporary file of the caller's choosing (a file format may name it),
// and the folder entry synced after the rename so the new file survives a power cut.
bool writeFileThrough(const std::string& temp, const std::string& path, const void* data, size_t size,
                      const char* module, unsigned mode = 0644);

// Removes a folder tree in-process; the path must end in "/". Children go before their
// folder and symbolic links are removed, never followed. A failed removal logs
// "Fail to remove: <path> " and stops the walk (what was removed stays removed).
bool removeFolderTree(const std::string& path);

inline bool writeFileAtomically(const std::string& path, const std::string& text, const char* module,
                                unsigned mode = 0644) {
    return writeFileAtomically(path, text.data(), text.size(), module, mode);
}

}  // namespace ge2d::files
