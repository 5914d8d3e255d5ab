#include "core/base/ObjectFactory.h"

#include <new>

namespace ge2d {

namespace {
// Constant-initialised, so static registration records made before main may use it.
ObjectFactory* s_factory = nullptr;
}  // namespace

ObjectFactory::TypeEntry::TypeEntry(const std::string& typeName, Instance createFunc)
    : _class(typeName), _fun(createFunc) {
    if (ObjectFactory* factory = ObjectFactory::getInstance()) factory->registerType(*this);
}

ObjectFactory::TypeEntry::~TypeEntry() {
    _class.clear();
    _fun = nullptr;
}

ObjectFactory::ObjectFactory() {
    _typeMap.max_load_factor(1.0f);
}

ObjectFactory::~ObjectFactory() {
    _typeMap.clear();
}

ObjectFactory* ObjectFactory::getInstance() {
    if (!s_factory) s_factory = new (std::nothrow) ObjectFactory();
    return s_factory;
}

void ObjectFactory::registerType(const TypeEntry& entry) {
    // emplace leaves the map untouched when the name is present: the first one wins.
    _typeMap.emplace(entry._class, entry);
}

Ref* ObjectFactory::createObject(const std::string& typeName) const {
    auto it = _typeMap.find(typeName);
    if (it == _typeMap.end()) return nullptr;
    const TypeEntry& entry = it->second;
    if (entry._fun) return entry._fun();
    if (entry._func) return entry._func();
    return nullptr;
}

bool ObjectFactory::isRegistered(const std::string& typeName) const {
    return _typeMap.count(typeName) != 0;
}

}  // namespace ge2d
