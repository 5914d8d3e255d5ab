/*
 * Stores Ref pointers in an unordered_map and keeps their counts balanced: a value is retained
 * when it is inserted or the table is copied, and released when its entry is erased, replaced or
 * cleared. Lookups and iterators hand out the stored pointer without a further reference, so a
 * caller that keeps one beyond the entry's life must retain it. clear and copy assignment detach
 * the old table before releasing its values.
 */
#pragma once
// Map<K,V>: a hash map whose values are Ref pointers; it owns one reference on each
// stored value. Keys are not counted.

#include <unordered_map>
#include <vector>

#include "core/base/Macros.h"

namespace ge2d {

template <class K, class V>
class Map {
public:
    using iterator = typename std::unordered_map<K, V>::iterator;
    using const_iterator = typename std::unordered_map<K, V>::const_iterator;

    Map() = default;
    explicit Map(size_t capacity) { _data.reserve(capacity); }
    ~Map() { clear(); }
    Map(const Map& other) : _data(other._data) { addRefForAll(); }
    // The references travel with the table, so no count changes.
    Map(Map&& other) noexcept : _data(std::move(other._data)) {}
    Map& operator=(const Map& other) {
        if (this != &other) {
            // The old values are released after the new ones are stored and retained, so a
            // destructor run by that release sees the finished new contents.
            std::unordered_map<K, V> old;
            old.swap(_data);
            _data = other._data;
            addRefForAll();
            for (auto& kv : old) kv.second->release();
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    const_iterator begin() const { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator end() const { return _data.end(); }

    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    void reserve(size_t n) { _data.reserve(n); }

    std::vector<K> keys() const {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& kv : _data) result.push_back(kv.first);
        return result;
    }
    // Compares pointers, not contents, and scans the whole table.
    std::vector<K> keys(V object) const {
        std::vector<K> result;
        for (const auto& kv : _data) {
            if (kv.second == object) result.push_back(kv.first);
        }
        return result;
    }
    // The value under key, or null.
    V at(const K& key) const {
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }
    const_iterator find(const K& key) const { return _data.find(key); }
    iterator find(const K& key) { return _data.find(key); }

    // Retains first, so re-inserting the stored value under its own key is safe.
    void insert(const K& key, V object) {
        GE_ASSERT(object != nullptr, "Map::insert of null");
        object->retain();
        // emplace leaves an existing key untouched, so the old entry has to go first or the new
        // value would be retained but not stored.
        erase(key);
        _data.emplace(key, object);
    }
    iterator erase(const_iterator position) {
        // position is dereferenced, so it must not be end().
        position->second->release();
        return _data.erase(position);
    }
    size_t erase(const K& key) {
        auto it = _data.find(key);
        if (it == _data.end()) return 0;
        // The entry is gone before the release, so a destructor that looks the key up again does
        // not find the dying value.
        V value = it->second;
        _data.erase(it);
        value->release();
        return 1;
    }
    void erase(const std::vector<K>& keys) {
        for (const K& key : keys) erase(key);
    }
    void clear() {
        // Destructors triggered below see an empty map and may insert into it without disturbing
        // this loop.
        std::unordered_map<K, V> old;
        old.swap(_data);
        for (auto& kv : old) kv.second->release();
    }

private:
    void addRefForAll() {
        for (auto& kv : _data) kv.second->retain();
    }
    std::unordered_map<K, V> _data;
};

}  // namespace ge2d
