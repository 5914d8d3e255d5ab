#pragma once
// The preference store as the SDK sees it: text values by key. The host's build keeps
// them in the engine's user defaults; tests give each run a store file of its own.
//
// A change is in the store at once (every read after it sees it) and reaches the file with
// its batch: the runtime takes the batch at the end of each drain and hands its one write
// to the worker, so a drain that changes ten keys writes the file once, and never on the
// engine thread. The write is the store's usual one (a temporary, synced, renamed, the
// folder synced); it fails with a log line, and the next batch or flush writes it again.

#include <memory>
#include <optional>
#include <string>

#include "core/files/PreferenceStore.h"

class WQPreferences {
public:
    virtual ~WQPreferences() = default;
    virtual std::optional<std::string> getString(const std::string& key) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
    // The write of the changes made since the last batch, for any thread; empty when there
    // were none.
    virtual ge2d::PreferenceStore::Snapshot takeBatch() = 0;
    // Writes every change the file does not hold yet (batches still on their way too) on the
    // calling thread; true when the file holds them.
    virtual bool flush() = 0;
};

// The engine's user defaults (the host's preference file, which the game writes too: the
// store's writes land in the order their values were taken, whichever thread writes).
class WQUserDefaultPreferences : public WQPreferences {
public:
    std::optional<std::string> getString(const std::string& key) override;
    void setString(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    ge2d::PreferenceStore::Snapshot takeBatch() override;
    bool flush() override;

private:
    bool _changed = false;  // since the last batch
};

// A preference file of its own, read at construction; what no batch wrote yet is written
// when it goes.
class WQFilePreferences : public WQPreferences {
public:
    explicit WQFilePreferences(const std::string& path);
    ~WQFilePreferences() override;
    std::optional<std::string> getString(const std::string& key) override;
    void setString(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    ge2d::PreferenceStore::Snapshot takeBatch() override;
    bool flush() override;

private:
    std::unique_ptr<ge2d::PreferenceStore> _store;
};
