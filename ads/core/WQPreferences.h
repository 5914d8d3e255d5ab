#pragma once
// The preference store as the SDK sees it: text values by key. The host's build keeps
// them in the engine's user defaults; tests give each run a store file of its own.

#include <memory>
#include <optional>
#include <string>

namespace ge2d {
class PreferenceStore;
}

class WQPreferences {
public:
    virtual ~WQPreferences() = default;
    virtual std::optional<std::string> getString(const std::string& key) = 0;
    // Stores and writes through; false when the store could not be written.
    virtual bool setString(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

// The engine's user defaults (the host's preference file).
class WQUserDefaultPreferences : public WQPreferences {
public:
    std::optional<std::string> getString(const std::string& key) override;
    bool setString(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
};

// A preference file of its own, read at construction.
class WQFilePreferences : public WQPreferences {
public:
    explicit WQFilePreferences(const std::string& path);
    ~WQFilePreferences() override;
    std::optional<std::string> getString(const std::string& key) override;
    bool setString(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

private:
    std::unique_ptr<ge2d::PreferenceStore> _store;
};
