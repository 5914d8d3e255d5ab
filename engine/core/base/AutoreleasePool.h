#pragma once
// Autorelease pools: a stack of pools, the top one current; each entry is one release
// that the pool's next clear performs. The main loop clears the current pool per frame.

#include <string>
#include <vector>

namespace ge2d {

class Ref;

class AutoreleasePool {
public:
    explicit AutoreleasePool(const std::string& name);
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object) { _managedObjects.push_back(object); }
    // Releases every entry once, in arrival order; objects autoreleased while clearing
    // wait for the next clear.
    void clear();
    bool contains(Ref* object) const;
    size_t getObjectCount() const { return _managedObjects.size(); }
    const std::string& getName() const { return _name; }

private:
    std::vector<Ref*> _managedObjects;
    std::string _name;
};

class PoolManager {
public:
    static PoolManager* getInstance();
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const { return _releasePoolStack.back(); }
    bool isObjectInPools(Ref* object) const;

private:
    friend class AutoreleasePool;
    PoolManager();
    ~PoolManager();
    void push(AutoreleasePool* pool) { _releasePoolStack.push_back(pool); }
    void pop() { _releasePoolStack.pop_back(); }

    static PoolManager* s_singleInstance;
    std::vector<AutoreleasePool*> _releasePoolStack;
};

}  // namespace ge2d
