/*
 * Counts failed lookups in one process-wide list behind one mutex. A linear search merges repeats
 * into a single record, and readers work on a copy.
 */
#include "core/base/MissJournal.h"

#include <mutex>

#include "core/base/Log.h"

namespace ge2d {

namespace {

std::mutex& journalMutex() {
    // Built on first use, so code running before main can already record a miss.
    static std::mutex mutex;
    return mutex;
}

std::vector<MissRecord>& records() {
    static std::vector<MissRecord> list;
    return list;
}

}  // namespace

bool recordMiss(const char* module, const std::string& name) {
    std::lock_guard<std::mutex> lock(journalMutex());
    for (MissRecord& r : records()) {
        // Both comparisons are by text, because the record holds strings.
        if (r.module == module && r.name == name) {
            ++r.count;
            return false;
        }
    }
    records().push_back({module, name, 1});
    return true;
}

std::vector<MissRecord> missJournal() {
    std::lock_guard<std::mutex> lock(journalMutex());
    return records();
}

void clearMissJournal() {
    std::lock_guard<std::mutex> lock(journalMutex());
    records().clear();
}

void logMissJournal() {
    // The copy lets the logging run without the lock.
    const std::vector<MissRecord> list = missJournal();
    for (const MissRecord& r : list) {
        logMessage("MISS: %s \"%s\" (%d times)", r.module.c_str(), r.name.c_str(), r.count);
    }
    logMessage("MISSES: %zu", list.size());
}

}  // namespace ge2d
