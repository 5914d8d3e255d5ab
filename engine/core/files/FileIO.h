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

// Renames a file that cannot be used to "<path>.bad" (replacing an older one), so that what
// replaces it does not destroy the player's bytes and the next start does not trip on it
// again. One log line either way, saying `why` when given.
bool keepAside(const std::string& path, const char* module, const char* why = nullptr);

// The same for a damaged file of the player's (a save, the preferences): kept aside, and the
// player told, once, as the file is then gone: one line on standard error, "<program>:
// "<path>" is damaged (<what>); kept as "<aside>"", besides the module's log line. No copy
// kept before is replaced: <aside> is the first free name of "<path>.bad", "<path>.bad.2",
// "<path>.bad.3", ... (up to kMaxDamagedCopies). False, said the same way, when the file
// stays where it is.
bool setAsideDamaged(const std::string& path, const char* module, const std::string& what);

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
