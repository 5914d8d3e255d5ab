#pragma once
// ObjectFactory: a registry from a class's type name to a function that makes an
// instance. Classes register through static TypeEntry records at program start; the
// first registration of a name wins.

#include <functional>
#include <string>
#include <unordered_map>

namespace ge2d {

class Ref;

class ObjectFactory {
public:
    using Instance = Ref* (*)();
    using InstanceFunc = std::function<Ref*()>;

    struct TypeEntry {
        TypeEntry() = default;
        // Stores the name and function and registers a copy of itself at once.
        TypeEntry(const std::string& typeName, Instance createFunc);
        TypeEntry(const TypeEntry&) = default;
        TypeEntry& operator=(const TypeEntry&) = default;
        ~TypeEntry();

        std::string _class;
        Instance _fun = nullptr;
        InstanceFunc _func;
    };

    virtual ~ObjectFactory();
    static ObjectFactory* getInstance();

    // Keeps a copy of the record unless its name is registered already.
    void registerType(const TypeEntry& entry);
    // A new object of the named type (as its create function returns it), or null when
    // the name is unknown.
    Ref* createObject(const std::string& typeName) const;
    bool isRegistered(const std::string& typeName) const;

private:
    ObjectFactory();
    std::unordered_map<std::string, TypeEntry> _typeMap;
};

}  // namespace ge2d
