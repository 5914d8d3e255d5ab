// Index: creation and destruction; protected children (adding, finding, removing,
// ordering); lifecycle; visit; colour, opacity and camera mask.

#include "scene/ProtectedNode.h"

#include <algorithm>
#include <new>

#include "renderer/MatrixStack.h"

namespace ge2d {

namespace {

constexpr size_t kInitialProtectedCapacity = 4;

// The product is truncated: 200 under 128 gives 100 (from 100.39). A parent of 255 leaves the
// value unchanged, which the disable functions below rely on.
uint8_t scaleByte(uint8_t value, uint8_t parent) {
    return static_cast<uint8_t>(static_cast<double>(static_cast<int>(value) * static_cast<int>(parent)) /
                                255.0);
}

}  // namespace

// --- creation and destruction -----------------------------------------------------------------

ProtectedNode* ProtectedNode::create() {
    auto* node = new (std::nothrow) ProtectedNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

// Protected children get no onExit or cleanup here, only their parent link cut.
ProtectedNode::~ProtectedNode() {
    // A child retained elsewhere outlives this node and would otherwise keep a dangling parent
    // pointer.
    for (Node* child : _protectedChildren) child->setParent(nullptr);
    _protectedChildren.clear();
}

// --- protected children -----------------------------------------------------------------------

void ProtectedNode::addProtectedChild(Node* child) {
    addProtectedChildWithTag(child, child ? child->getLocalZOrder() : 0,
                             child ? child->getTag() : INVALID_TAG);
}

void ProtectedNode::addProtectedChildWithZOrder(Node* child, int localZOrder) {
    addProtectedChildWithTag(child, localZOrder, child ? child->getTag() : INVALID_TAG);
}

void ProtectedNode::addProtectedChildWithTag(Node* child, int localZOrder, int tag) {
    // A refused child leaves the node untouched; null gets this far because the overloads above
    // read its z and tag only when it exists.
    if (!canAdopt(child)) return;
    if (_protectedChildren.empty()) _protectedChildren.reserve(kInitialProtectedCapacity);
    _reorderProtectedChildDirty = true;
    _protectedChildren.pushBack(child);
    // The child has no parent yet: the setter only stores z (and tells the dispatcher).
    child->setLocalZOrder(localZOrder);
    child->setTag(tag);
    child->setParent(this);
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    // The child is fully linked before its callbacks run, so they can see its parent, tag and
    // order. Added after the transition has ended, it gets that notice at once.
    if (_running) {
        child->onEnter();
        if (_isTransitionFinished) child->onEnterTransitionDidFinish();
    }
    if (_cascadeColorEnabled) updateCascadeColor();
    if (_cascadeOpacityEnabled) updateCascadeOpacity();
}

Node* ProtectedNode::getProtectedChildByTag(int tag) const {
    // Tags need not be unique: the first match in list order wins, and sorting can change which
    // one that is.
    for (Node* child : _protectedChildren) {
        if (child && child->getTag() == tag) return child;
    }
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup) {
    if (_protectedChildren.empty() || !_protectedChildren.contains(child)) return;
    // Kept alive through the callbacks, which may remove it themselves.
    child->retain();
    // The child leaves in a fixed order: exit callbacks, cleanup, parent link, list entry. When
    // the callbacks start it therefore still has its parent and can be found by tag.
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    _protectedChildren.eraseObject(child);
    child->release();
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup) {
    if (Node* child = getProtectedChildByTag(tag)) removeProtectedChild(child, cleanup);
}

void ProtectedNode::removeAllProtectedChildren() {
    removeAllProtectedChildrenWithCleanup(true);
}

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup) {
    // Detach the whole list first: children added by the callbacks below stay.
    Vector<Node*> removed;
    std::swap(removed, _protectedChildren);
    // A callback that removes a sibling finds the member list without it, so removeProtectedChild
    // returns early and the sibling is not exited twice. The local list keeps them all alive until
    // clear.
    for (Node* child : removed) {
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    removed.clear();
}

// With a changed z, the child's setter also calls reorderChild on this node, which hands out
// one more arrival number: the later one stands.
void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder) {
    GE_ASSERT(child != nullptr, "reorderProtectedChild of null");
    if (!child) return;
    _reorderProtectedChildDirty = true;
    // A fresh number makes the child the latest arrival, even when its z stays the same.
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren() {
    if (!_reorderProtectedChildDirty) return;
    sortNodesByOrder(_protectedChildren);
    _reorderProtectedChildDirty = false;
}

// --- lifecycle: the ordinary walk first, then the protected children over a retained copy ---------

void ProtectedNode::onEnter() {
    Node::onEnter();
    // The callbacks may change the member list, so the copy fixes who is called: a child removed
    // on the way still is, one added is not. The other lifecycle methods below work alike.
    const Vector<Node*> children = _protectedChildren;
    for (Node* child : children) child->onEnter();
}

void ProtectedNode::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    const Vector<Node*> children = _protectedChildren;
    for (Node* child : children) child->onEnterTransitionDidFinish();
}

void ProtectedNode::onExitTransitionDidStart() {
    Node::onExitTransitionDidStart();
    const Vector<Node*> children = _protectedChildren;
    for (Node* child : children) child->onExitTransitionDidStart();
}

void ProtectedNode::onExit() {
    Node::onExit();
    const Vector<Node*> children = _protectedChildren;
    for (Node* child : children) child->onExit();
}

void ProtectedNode::cleanup() {
    Node::cleanup();
    const Vector<Node*> children = _protectedChildren;
    for (Node* child : children) child->cleanup();
}

// --- visit ----------------------------------------------------------------------------------------

// Both lists are read by index with their current length, so a draw that changes a list
// cannot run off its end.
void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // An invisible node returns before the push, so the matrix stack stays balanced; its whole
    // subtree is skipped and a pending sort waits.
    if (!_visible) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _matrixStack->pushModelView(_modelViewTransform);

    sortAllChildren();
    sortAllProtectedChildren();
    // Stops at the first child with a z of 0 or more and returns its index, which only works on a
    // sorted list; hence the two sorts above.
    auto visitNegative = [&](const Vector<Node*>& list) {
        size_t i = 0;
        for (; i < list.size(); ++i) {
            Node* child = list.at(i);
            if (!child || child->getLocalZOrder() >= 0) break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        return i;
    };
    // The lists are not merged by z. The order is ordinary negatives, protected negatives, the
    // node itself, protected rest, ordinary rest: a protected child with z -5 is visited after an
    // ordinary one with z -1, and one with z 10 before an ordinary one with z 0.
    const size_t i = visitNegative(_children);
    const size_t j = visitNegative(_protectedChildren);
    // The camera test covers only this node's own drawing; the children are visited either way.
    if (isVisitableByVisitingCamera()) draw(renderer, _modelViewTransform, flags);
    for (size_t k = j; k < _protectedChildren.size(); ++k)
        _protectedChildren.at(k)->visit(renderer, _modelViewTransform, flags);
    for (size_t k = i; k < _children.size(); ++k)
        _children.at(k)->visit(renderer, _modelViewTransform, flags);

    _matrixStack->popModelView();
}

// --- colour, opacity, camera mask ----------------------------------------------------------------------

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The result is passed on as the children's parent value, so factors multiply down the tree:
    // 128 under 128 gives 64, and a child of 128 below that 32.
    _displayedOpacity = scaleByte(_realOpacity, parentOpacity);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (size_t i = 0; i < _children.size(); ++i)
            _children.at(i)->updateDisplayedOpacity(_displayedOpacity);
    }
    // The cascade flag governs the ordinary children only; protected ones follow this node
    // regardless.
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        _protectedChildren.at(i)->updateDisplayedOpacity(_displayedOpacity);
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = scaleByte(_realColor.r, parentColor.r);
    _displayedColor.g = scaleByte(_realColor.g, parentColor.g);
    _displayedColor.b = scaleByte(_realColor.b, parentColor.b);
    updateColor();
    if (_cascadeColorEnabled) {
        for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->updateDisplayedColor(_displayedColor);
    }
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        _protectedChildren.at(i)->updateDisplayedColor(_displayedColor);
}

void ProtectedNode::disableCascadeOpacity() {
    _displayedOpacity = _realOpacity;
    // Ordinary and protected children are handed 255, which scales by one and so brings each back
    // to its own opacity.
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->updateDisplayedOpacity(255);
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        _protectedChildren.at(i)->updateDisplayedOpacity(255);
}

// The node's own displayed colour stays as it is, as in Node.
void ProtectedNode::disableCascadeColor() {
    // White works like 255 above, channel by channel.
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->updateDisplayedColor(Color3B::WHITE);
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        _protectedChildren.at(i)->updateDisplayedColor(Color3B::WHITE);
}

void ProtectedNode::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    if (!applyChildren) return;
    // Passing true carries the mask down through each protected child's own subtree; without
    // applyChildren the protected children keep the masks they have.
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        _protectedChildren.at(i)->setCameraMask(mask, true);
}

}  // namespace ge2d
