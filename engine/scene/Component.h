#pragma once
// Components: named pieces of behaviour attached to a node. The node's container tells them
// when they are added and removed, when the node enters and leaves the running tree, and
// every frame while the node's update is scheduled.

#include <string>
#include <unordered_map>

#include "core/base/Ref.h"

namespace ge2d {

class Node;

class Component : public Ref {
public:
    static Component* create();

    ~Component() override = default;
    virtual bool init() { return true; }

    // Stored for the component's own use; the container does not consult it.
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // The key in the owner's container is the name at the time of adding.
    virtual void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    virtual void setOwner(Node* owner) { _owner = owner; }
    Node* getOwner() const { return _owner; }

    virtual void update(float delta) {}
    virtual bool serialize(void* data) { return true; }
    virtual void onEnter() {}
    virtual void onExit() {}
    virtual void onAdd() {}
    virtual void onRemove() {}

protected:
    Component() = default;

    Node* _owner = nullptr;
    std::string _name;
    bool _enabled = true;
};

// Owned by its node. Iteration order among components is not defined.
class ComponentContainer {
public:
    explicit ComponentContainer(Node* owner) : _owner(owner) {}
    // Frees the map only: the owner removes the components first.
    ~ComponentContainer() = default;
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    Component* get(const std::string& name) const;
    // False (nothing changes) when the name is taken.
    bool add(Component* component);
    bool removeByName(const std::string& name);
    bool remove(Component* component);
    // Also ends the owner's per-frame update.
    void removeAll();
    // Keeps the owner alive while the components update.
    void visit(float delta);
    void onEnter();
    void onExit();
    bool isEmpty() const { return _componentMap.empty(); }

private:
    bool holds(const std::string& key, const Component* component) const;

    std::unordered_map<std::string, Component*> _componentMap;
    Node* _owner;
};

}  // namespace ge2d
