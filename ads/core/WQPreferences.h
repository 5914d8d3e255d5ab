#pragma once
// The preference store as the SDK sees it: text values by key, kept in the game's own store
// (the engine's user defaults, the player's preference file), which the game writes too.
//
// A change is in the store at once (every read after it sees it) and reaches the file with
// its batch: the runtime takes the batch at the end of each drain and hands its one write
// to the worker, so a drain that changes ten keys writes the file once, and never on the
// engine thread. The write is the store's usual one (a temporary, synced, renamed, the
// folder synced); it fails with a log line, and the next batch or flush writes it again.
// Writes land in the order their values were taken, whichever thread writes: a late batch
// never undoes a newer flush of the game's. SDK thread (the engine thread) only.

#include <optional>
#include <string>

#include "core/files/PreferenceStore.h"

class WQPreferences {
public:
    // Absent when the store holds no value for the key (bytes count as none); a number the
    // game stored reads as its text.
    std::optional<std::string> getString(const std::string& key) const;
    void setString(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    // The write of the store when the SDK changed it since the last batch, for any thread; the
    // game's own changes not flushed yet go along (written early, never lost). Empty when the
    // SDK changed nothing.
    ge2d::PreferenceStore::Snapshot takeBatch();
    // Writes every change the file does not hold yet (batches still on their way too) on the
    // calling thread; true when the file holds them.
    bool flush();

private:
    bool _changed = false;  // by the SDK since the last batch
};
