#pragma once
// PreferenceStore: the desktop stand-in for the phone's user-defaults store. A typed
// key-value file, one entry per line, written atomically:
//
//   kolva-preferences 1
//   <type> <key> <value>        type: b bool, i int, f float, d double, s string, x bytes
//
// Keys and strings are percent-escaped (%, space, control bytes); numbers are written in
// their shortest exact form, independent of the C locale; bytes as hex.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace ge2d {

class PreferenceStore {
public:
    using Bytes = std::vector<unsigned char>;
    using Item = std::variant<bool, int32_t, float, double, std::string, Bytes>;
    using Items = std::map<std::string, Item>;

    explicit PreferenceStore(std::string path);

    // Reads the file. A missing file gives an empty store; malformed lines are skipped and
    // counted in one log line; a file that cannot be read or is not a preference file is
    // ignored whole and kept aside as "<path>.bad". Unfinished temporary files of earlier
    // writes in the folder are removed first.
    void load();
    // Writes the whole store when it changed since the last load or save. True when the
    // file now holds the store.
    bool save();

    const Item* find(const std::string& key) const;
    void set(const std::string& key, Item item);
    void erase(const std::string& key);
    const std::string& path() const { return _path; }

    static std::string encode(const Items& items);
    // Fills *items from text; returns the number of malformed lines, or -1 when the text
    // is not a preference file at all.
    static int decode(const std::string& text, Items* items);

private:
    std::string _path;
    Items _items;
    bool _dirty = false;
};

}  // namespace ge2d
