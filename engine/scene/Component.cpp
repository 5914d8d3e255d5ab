/*
 * Holds a node's components in a map by name, with one reference to each from adding until
 * removal. Adding sets the owner before onAdd runs; removal takes the entry out of the map, runs
 * onRemove while the owner is still set, then clears the owner and releases. The update, enter and
 * exit walks go over a retained copy and check each entry against the live map before calling it,
 * so a callback may change the container.
 */
#include "scene/Component.h"

#include <new>
#include <vector>

#include "scene/Node.h"

namespace ge2d {

Component* Component::create() {
    auto* component = new (std::nothrow) Component();
    if (component && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

namespace {
// The walks go over a retained copy: a component's callback may add or remove components.
// Each entry keeps its key, so a component removed during the walk can be recognised.
using Snapshot = std::vector<std::pair<std::string, Component*>>;

Snapshot snapshot(const std::unordered_map<std::string, Component*>& map) {
    Snapshot components(map.begin(), map.end());
    for (auto& entry : components) entry.second->retain();
    return components;
}

void releaseAll(const Snapshot& components) {
    for (const auto& entry : components) entry.second->release();
}
}  // namespace

Component* ComponentContainer::get(const std::string& name) const {
    auto it = _componentMap.find(name);
    return it == _componentMap.end() ? nullptr : it->second;
}

bool ComponentContainer::add(Component* component) {
    if (!component) return false;
    const std::string name = component->getName();
    if (_componentMap.count(name)) return false;
    _componentMap[name] = component;
    component->retain();
    component->setOwner(_owner);
    component->onAdd();
    return true;
}

bool ComponentContainer::removeByName(const std::string& name) {
    auto it = _componentMap.find(name);
    if (it == _componentMap.end()) return false;
    Component* component = it->second;
    // Erased before onRemove runs, so a callback that looks up or removes the same name finds
    // nothing and the reference is not released twice.
    _componentMap.erase(it);
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
    return true;
}

bool ComponentContainer::remove(Component* component) {
    return component && removeByName(component->getName());
}

void ComponentContainer::removeAll() {
    if (_componentMap.empty()) return;
    std::unordered_map<std::string, Component*> removed;
    // The swap leaves the live map empty before the first callback, so callbacks that add or
    // remove components cannot invalidate this loop.
    removed.swap(_componentMap);
    for (auto& entry : removed) {
        entry.second->onRemove();
        entry.second->setOwner(nullptr);
        entry.second->release();
    }
    if (_owner) _owner->unscheduleUpdate();
}

// A component removed by an earlier one's callback in the same walk is skipped: it has no
// owner any more.
bool ComponentContainer::holds(const std::string& key, const Component* component) const {
    auto it = _componentMap.find(key);
    // Comparing the pointer too skips a component whose name was given to another one during the
    // walk.
    return it != _componentMap.end() && it->second == component;
}

void ComponentContainer::visit(float delta) {
    if (_componentMap.empty()) return;
    // The final release may free the node and this container with it, so it goes through a local
    // copy.
    Node* owner = _owner;
    GE_SAFE_RETAIN(owner);
    const Snapshot components = snapshot(_componentMap);
    for (const auto& [key, component] : components) {
        if (holds(key, component)) component->update(delta);
    }
    releaseAll(components);
    GE_SAFE_RELEASE(owner);
}

void ComponentContainer::onEnter() {
    const Snapshot components = snapshot(_componentMap);
    for (const auto& [key, component] : components) {
        if (holds(key, component)) component->onEnter();
    }
    releaseAll(components);
}

void ComponentContainer::onExit() {
    const Snapshot components = snapshot(_componentMap);
    for (const auto& [key, component] : components) {
        if (holds(key, component)) component->onExit();
    }
    releaseAll(components);
}

}  // namespace ge2d
