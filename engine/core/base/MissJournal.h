#pragma once
// The miss journal: every resource name that the file utilities, the texture cache or the
// sprite-frame cache were asked for and could not find, once per module and name, with how
// often it was asked for. The program prints it when a run ends; end-to-end tests require
// it to be empty, so a misspelt or unbuilt name fails a test instead of drawing nothing.
// Safe from any thread (the texture cache's loader reads files too).

#include <string>
#include <vector>

namespace ge2d {

struct MissRecord {
    std::string module;  // "FILEUTILS", "TEXTURE", "SPRITEFRAMES"
    std::string name;
    int count = 0;
};

// Counts a miss; true the first time this module misses this name (log it then).
bool recordMiss(const char* module, const std::string& name);

// The misses so far, in the order they first happened.
std::vector<MissRecord> missJournal();

void clearMissJournal();

// Logs one "MISS: MODULE "name" (N times)" line a record, then "MISSES: <count of records>".
void logMissJournal();

}  // namespace ge2d
