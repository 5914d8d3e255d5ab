#include "scene/Component.h"

#include <new>
#include <vector>

#include "core/base/Vector.h"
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
Vector<Component*> snapshot(const std::unordered_map<std::string, Component*>& map) {
    Vector<Component*> components(map.size());
    for (const auto& entry : map) components.pushBack(entry.second);
    return components;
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
    removed.swap(_componentMap);
    for (auto& entry : removed) {
        entry.second->onRemove();
        entry.second->setOwner(nullptr);
        entry.second->release();
    }
    if (_owner) _owner->unscheduleUpdate();
}

void ComponentContainer::visit(float delta) {
    if (_componentMap.empty()) return;
    Node* owner = _owner;
    GE_SAFE_RETAIN(owner);
    for (Component* component : snapshot(_componentMap)) component->update(delta);
    GE_SAFE_RELEASE(owner);
}

void ComponentContainer::onEnter() {
    for (Component* component : snapshot(_componentMap)) component->onEnter();
}

void ComponentContainer::onExit() {
    for (Component* component : snapshot(_componentMap)) component->onExit();
}

}  // namespace ge2d
