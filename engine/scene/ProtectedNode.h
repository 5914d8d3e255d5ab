#pragma once
// ProtectedNode: a node with a second, private list of children. Protected children are
// entered, exited, cleaned up, coloured, camera-masked and drawn with the node, but the
// ordinary child operations (addChild, getChildByTag, removeAllChildren...) never see them.
// Widgets keep their own renderers there, so user code can add, find and remove a widget's
// children without touching its internals.
//
// Draw order of a visit: ordinary children with negative z, protected children with
// negative z, the node itself, protected children with z >= 0, ordinary children with z >= 0.

#include "scene/Node.h"

namespace ge2d {

class ProtectedNode : public Node {
public:
    static ProtectedNode* create();

    ~ProtectedNode() override;

    // The child keeps its own z and tag.
    virtual void addProtectedChild(Node* child);
    virtual void addProtectedChildWithZOrder(Node* child, int localZOrder);
    // Refuses (and logs) what addChild refuses. Unlike addChild, it leaves this node's
    // transform alone.
    virtual void addProtectedChildWithTag(Node* child, int localZOrder, int tag);
    virtual Node* getProtectedChildByTag(int tag) const;
    // Nothing when the child is not a protected child of this node.
    virtual void removeProtectedChild(Node* child, bool cleanup = true);
    virtual void removeProtectedChildByTag(int tag, bool cleanup = true);
    virtual void removeAllProtectedChildren();
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    // Moves the child behind its equal-z siblings, even when z is unchanged.
    virtual void reorderProtectedChild(Node* child, int localZOrder);
    // Sorts the protected list when a reorder is pending.
    virtual void sortAllProtectedChildren();

    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void cleanup() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    // Protected children always get the node's displayed colour and opacity, cascading or not.
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

protected:
    ProtectedNode() = default;

    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
};

}  // namespace ge2d
