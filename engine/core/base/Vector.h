#pragma once
// Vector<T>: an ordered container of Ref pointers that owns one reference on each
// element it holds: adding retains, dropping releases.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/base/Macros.h"

namespace ge2d {

template <class T>
class Vector {
public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    Vector() = default;
    explicit Vector(size_t capacity) { _data.reserve(capacity); }
    Vector(std::initializer_list<T> list) {
        for (T obj : list) pushBack(obj);
    }
    ~Vector() { clear(); }
    Vector(const Vector& other) : _data(other._data) { addRefForAll(); }
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) {}
    Vector& operator=(const Vector& other) {
        if (this != &other) {
            // Retain the new elements before dropping the old ones: they may overlap.
            std::vector<T> old;
            old.swap(_data);
            _data = other._data;
            addRefForAll();
            for (T obj : old) obj->release();
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept {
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
    reverse_iterator rbegin() { return _data.rbegin(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rend() const { return _data.rend(); }

    void reserve(size_t n) { _data.reserve(n); }
    size_t capacity() const { return _data.capacity(); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    size_t max_size() const { return _data.max_size(); }

    T at(size_t index) const {
        GE_ASSERT(index < size(), "Vector index out of range");
        return _data[index];
    }
    T front() const { return _data.front(); }
    T back() const { return _data.back(); }
    bool contains(T object) const { return std::find(_data.begin(), _data.end(), object) != _data.end(); }
    // Index of the first occurrence, or -1.
    ptrdiff_t getIndex(T object) const {
        auto it = std::find(_data.begin(), _data.end(), object);
        return it == _data.end() ? -1 : it - _data.begin();
    }
    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }
    const std::vector<T>& data() const { return _data; }

    void pushBack(T object) {
        GE_ASSERT(object != nullptr, "Vector::pushBack of null");
        _data.push_back(object);
        object->retain();
    }
    void pushBack(const Vector<T>& other) {
        for (T obj : other) pushBack(obj);
    }
    void insert(size_t index, T object) {
        GE_ASSERT(index <= size() && object != nullptr, "Vector::insert out of range or null");
        _data.insert(_data.begin() + static_cast<ptrdiff_t>(index), object);
        object->retain();
    }
    void popBack() {
        GE_ASSERT(!_data.empty(), "Vector::popBack on empty vector");
        T last = _data.back();
        _data.pop_back();
        last->release();
    }
    // Removes every occurrence when removeAll, else the first one.
    void eraseObject(T object, bool removeAll = false) {
        if (removeAll) {
            for (auto it = _data.begin(); it != _data.end();) {
                if (*it == object) {
                    it = _data.erase(it);
                    object->release();
                } else {
                    ++it;
                }
            }
        } else {
            auto it = std::find(_data.begin(), _data.end(), object);
            if (it != _data.end()) {
                _data.erase(it);
                object->release();
            }
        }
    }
    // The element leaves the array before its release, so a destructor that looks at
    // this vector does not find it.
    iterator erase(iterator position) {
        T obj = *position;
        iterator next = _data.erase(position);
        ptrdiff_t offset = next - _data.begin();
        obj->release();
        return _data.begin() + std::min<ptrdiff_t>(offset, static_cast<ptrdiff_t>(_data.size()));
    }
    iterator erase(size_t index) {
        GE_ASSERT(index < size(), "Vector::erase index out of range");
        return erase(_data.begin() + static_cast<ptrdiff_t>(index));
    }
    void clear() {
        // Detach first: a release may destroy an object that looks at this vector. The
        // storage comes back afterwards unless a release added elements meanwhile; those
        // stay, holding their references.
        std::vector<T> old;
        old.swap(_data);
        for (T obj : old) obj->release();
        if (_data.empty()) {
            old.clear();
            _data.swap(old);
        }
    }
    // Retains the new element before releasing the old one, so replacing an element with
    // itself at its last reference keeps it alive.
    void replace(size_t index, T object) {
        GE_ASSERT(index < size() && object != nullptr, "Vector::replace out of range or null");
        object->retain();
        T old = _data[index];
        _data[index] = object;
        old->release();
    }
    void swap(T a, T b) {
        ptrdiff_t ia = getIndex(a), ib = getIndex(b);
        GE_ASSERT(ia >= 0 && ib >= 0, "Vector::swap of absent elements");
        std::swap(_data[static_cast<size_t>(ia)], _data[static_cast<size_t>(ib)]);
    }
    void swap(size_t a, size_t b) { std::swap(_data[a], _data[b]); }
    void reverse() { std::reverse(_data.begin(), _data.end()); }
    void shrinkToFit() { _data.shrink_to_fit(); }
    bool equals(const Vector<T>& other) const { return _data == other._data; }

private:
    void addRefForAll() {
        for (T obj : _data) obj->retain();
    }
    std::vector<T> _data;
};

}  // namespace ge2d
