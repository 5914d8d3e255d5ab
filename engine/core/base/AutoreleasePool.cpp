#include "core/base/AutoreleasePool.h"

#include <algorithm>
#include <new>

#include "core/base/Ref.h"

namespace ge2d {

Ref* Ref::autorelease() {
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name) {
    _managedObjects.reserve(150);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool() {
    // No later clear will come: objects that destructors autorelease while this one runs
    // are released here too.
    while (!_managedObjects.empty()) clear();
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::clear() {
    std::vector<Ref*> releasing;
    releasing.swap(_managedObjects);
    for (Ref* obj : releasing) obj->release();
}

bool AutoreleasePool::contains(Ref* object) const {
    return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

PoolManager* PoolManager::s_singleInstance = nullptr;

PoolManager* PoolManager::getInstance() {
    if (!s_singleInstance) {
        s_singleInstance = new PoolManager();
        // Stored before the first pool is made, so the pool's constructor finds it.
        new AutoreleasePool("ge2d autorelease pool");
    }
    return s_singleInstance;
}

void PoolManager::destroyInstance() {
    delete s_singleInstance;
    s_singleInstance = nullptr;
}

PoolManager::PoolManager() {
    _releasePoolStack.reserve(10);
}

PoolManager::~PoolManager() {
    while (!_releasePoolStack.empty()) delete _releasePoolStack.back();
}

bool PoolManager::isObjectInPools(Ref* object) const {
    for (const AutoreleasePool* pool : _releasePoolStack) {
        if (pool->contains(object)) return true;
    }
    return false;
}

}  // namespace ge2d
