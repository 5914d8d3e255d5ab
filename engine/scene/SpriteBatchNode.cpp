// Index: creation and init; texture and blending; children; atlas bookkeeping (append,
// insert, remove, growth); ordering (sort, renumber, swap); visiting and drawing.

#include "scene/SpriteBatchNode.h"

#include <algorithm>
#include <new>

#include "core/base/Log.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/RenderServices.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "scene/SceneServices.h"
#include "scene/Sprite.h"

namespace ge2d {

namespace {

// Runs the caller's init step on a fresh node and hands the node back autoreleased, so a caller
// that wants to keep it must retain it. When init fails the node is deleted directly, because
// nobody else has received it yet.
template <class Init>
SpriteBatchNode* makeBatch(Init init) {
    auto* batch = new (std::nothrow) SpriteBatchNode();
    if (!batch) return nullptr;
    if (!init(batch)) {
        delete batch;
        return nullptr;
    }
    batch->autorelease();
    return batch;
}

// A null texture counts as not premultiplied. updateBlendFunc repeats the same test for the
// opacity setting, so the two have to change together.
BlendFunc blendFor(const Texture2D* texture) {
    return texture && texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                       : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

// Counts the sprites of a subtree; false when a node in it is not a sprite.
bool countSprites(Node* node, ssize_t* count) {
    // The root is counted too. Counting stops at the first node that is not a sprite, so the count
    // means something only when the result is true.
    if (!dynamic_cast<Sprite*>(node)) return false;
    ++*count;
    for (Node* child : node->getChildren()) {
        if (!countSprites(child, count)) return false;
    }
    return true;
}

}  // namespace

// --- creation and init ----------------------------------------------------------------------------

SpriteBatchNode* SpriteBatchNode::create() {
    return makeBatch([](SpriteBatchNode* b) { return b->init(); });
}

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, ssize_t capacity) {
    return makeBatch([=](SpriteBatchNode* b) { return b->initWithTexture(texture, capacity); });
}

SpriteBatchNode* SpriteBatchNode::createWithFile(const std::string& filename, ssize_t capacity) {
    TextureCache* cache = sceneServices().textureCache;
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    return texture ? createWithTexture(texture, capacity) : nullptr;
}

SpriteBatchNode::~SpriteBatchNode() {
    // Sprites that outlive the batch must not keep pointing at it.
    for (Sprite* sprite : _descendants) sprite->setBatchNode(nullptr);
    GE_SAFE_RELEASE(_textureAtlas);
}

bool SpriteBatchNode::init() {
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return false;
    texture->autorelease();
    // Capacity 0 becomes DEFAULT_CAPACITY (29) in initWithTexture, so an empty batch still gets a
    // usable atlas.
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, ssize_t capacity) {
    _blendFunc = blendFor(texture);
    if (capacity == 0) capacity = DEFAULT_CAPACITY;
    // The new atlas is finished before the old one is released, so a failure here leaves the
    // previous atlas in place.
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (!atlas || !atlas->initWithTexture(texture, capacity)) {
        logMessage("SPRITEBATCH: cannot make an atlas of %zd quads", capacity);
        GE_SAFE_RELEASE(atlas);
        return false;
    }
    GE_SAFE_RELEASE(_textureAtlas);
    _textureAtlas = atlas;
    // Must follow the assignment of _textureAtlas, because updateBlendFunc reads the texture
    // through it without a null check.
    updateBlendFunc();
    _children.reserve(static_cast<size_t>(capacity));
    _descendants.reserve(static_cast<size_t>(capacity));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(programkeys::POSITION_TEXTURE_COLOR));
    return true;
}

std::string SpriteBatchNode::getDescription() const {
    return "<SpriteBatchNode | tag = " + std::to_string(_tag) + ">";
}

// --- texture and blending ----------------------------------------------------------------------------

void SpriteBatchNode::updateBlendFunc() {
    const Texture2D* texture = _textureAtlas->getTexture();
    // Replaces whatever setBlendFunc stored, so a custom blend has to be set again after
    // setTexture.
    _blendFunc = blendFor(texture);
    setOpacityModifyRGB(texture && texture->hasPremultipliedAlpha());
}

Texture2D* SpriteBatchNode::getTexture() const {
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void SpriteBatchNode::setTexture(Texture2D* texture) {
    if (!_textureAtlas) return;
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
}

// --- children -------------------------------------------------------------------------------------------

bool SpriteBatchNode::hasRoomFor(Sprite* sprite) const {
    // The whole subtree is counted before anything is added: with 10 descendants, a sprite that
    // has 2 children gives count 3, and 13 is compared with the limit. This way a subtree is
    // refused as a unit.
    ssize_t count = 0;
    if (!countSprites(sprite, &count)) {
        logMessage("SPRITEBATCH: addChild refused (every node of a batch must be a sprite)");
        return false;
    }
    if (static_cast<ssize_t>(_descendants.size()) + count > TextureAtlas::kMaxCapacity) {
        logMessage("SPRITEBATCH: addChild refused (%zd more quads would pass the atlas limit of %zd)", count,
                   TextureAtlas::kMaxCapacity);
        return false;
    }
    return true;
}

// Every test runs before the node tree or the atlas changes, so a refused child leaves the batch
// as it was. The add methods also rely on the dynamic_cast here when they later use static_cast.
bool SpriteBatchNode::canTake(Node* child) {
    if (!canAdopt(child)) return false;
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        logMessage("SPRITEBATCH: addChild refused (children must be sprites)");
        return false;
    }
    return hasRoomFor(sprite);
}

void SpriteBatchNode::addChild(Node* child) {
    // Null goes to the base class, because the line below reads the z order and name from the
    // child.
    if (!child) return Node::addChild(child);
    addChildWithName(child, child->getLocalZOrder(), child->getName());
}

void SpriteBatchNode::addChildWithZOrder(Node* child, int localZOrder) {
    if (!child) return Node::addChildWithZOrder(child, localZOrder);
    addChildWithName(child, localZOrder, child->getName());
}

void SpriteBatchNode::addChildWithTag(Node* child, int localZOrder, int tag) {
    if (!canTake(child)) return;
    Node::addChildWithTag(child, localZOrder, tag);
    appendChild(static_cast<Sprite*>(child));
}

void SpriteBatchNode::addChildWithName(Node* child, int localZOrder, const std::string& name) {
    if (!canTake(child)) return;
    // The node is linked into the tree first and then joins the atlas. appendChild only puts it at
    // the end; its place by z order is settled by the next sortAllChildren.
    Node::addChildWithName(child, localZOrder, name);
    appendChild(static_cast<Sprite*>(child));
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    // The atlas is updated before the base class lets go of the child, since that may drop the
    // last reference and _descendants holds plain pointers. A node with another parent leaves this
    // atlas untouched.
    if (child->getParent() == this) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) removeSpriteFromAtlas(sprite);
    }
    Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    // Sprites are detached while they are still held as children; after the base call the pointers
    // in _descendants may no longer be valid.
    for (Sprite* sprite : _descendants) sprite->setBatchNode(nullptr);
    Node::removeAllChildrenWithCleanup(cleanup);
    _descendants.clear();
    _textureAtlas->removeAllQuads();
}

void SpriteBatchNode::reorderChild(Node* child, int localZOrder) {
    if (!child || child->getLocalZOrder() == localZOrder) return;
    Node::reorderChild(child, localZOrder);
}

// --- atlas bookkeeping -------------------------------------------------------------------------------------

bool SpriteBatchNode::growAtlas() {
    const ssize_t capacity = _textureAtlas->getCapacity();
    // Grows by about a third: 29 gives (116 + 4) / 3 = 40, then 54. The added 4 makes even
    // capacity 0 grow, to 1. Only a capacity already at the limit fails the size test below.
    const ssize_t grown = std::min((capacity * 4 + 4) / 3, TextureAtlas::kMaxCapacity);
    if (grown <= capacity || !_textureAtlas->resizeCapacity(grown)) {
        logMessage("SPRITEBATCH: cannot grow the atlas past %zd quads", capacity);
        return false;
    }
    return true;
}

// Adds the sprite first and its children after it, depth first: with 5 sprites present, a sprite
// with two leaf children takes indices 5, 6 and 7. The dirty flag makes the next sort move
// negative-z children ahead of their parent.
void SpriteBatchNode::appendChild(Sprite* sprite) {
    _reorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity() && !growAtlas()) {
        sprite->setBatchNode(nullptr);
        return;
    }
    _descendants.push_back(sprite);
    // The index is the sprite's position in _descendants, which keeps entry i and quad i paired.
    const auto index = static_cast<ssize_t>(_descendants.size()) - 1;
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(sprite->getQuad(), index);
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) appendChild(childSprite);
    }
}

void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, ssize_t index) {
    if (!sprite || index < 0) return;
    // One growth step may not reach the index: for index 45 a capacity of 29 goes to 40 and then
    // 54. The second condition also demands a free slot for the inserted quad. If growth fails,
    // the sprite has not been touched.
    while (index >= _textureAtlas->getCapacity() ||
           _textureAtlas->getTotalQuads() == _textureAtlas->getCapacity()) {
        if (!growAtlas()) return;
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(sprite->getQuad(), index);
    sprite->setDirty(true);
    sprite->updateTransform();
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite) {
    const ssize_t atlasIndex = sprite->getAtlasIndex();
    if (atlasIndex >= 0 && atlasIndex < _textureAtlas->getTotalQuads())
        _textureAtlas->removeQuadAtIndex(atlasIndex);
    sprite->setBatchNode(nullptr);
    auto it = std::find(_descendants.begin(), _descendants.end(), sprite);
    if (it != _descendants.end()) {
        // Later sprites move down by one to match the closed gap: removing index 1 of 0 to 4 turns
        // 2, 3 and 4 into 1, 2 and 3. This comes before erase, which invalidates the iterator.
        for (auto later = it + 1; later != _descendants.end(); ++later)
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        _descendants.erase(it);
    }
    for (Node* child : sprite->getChildren()) {
        // Each child is removed by its current index, which the renumbering above has already
        // corrected, so parent and children need not be adjacent.
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) removeSpriteFromAtlas(childSprite);
    }
}

// --- ordering ---------------------------------------------------------------------------------------------

void SpriteBatchNode::sortAllChildren() {
    if (!_reorderChildDirty) return;
    sortNodesByOrder(_children);
    if (!_children.empty()) {
        // Every level has to be sorted before the renumbering, because updateAtlasIndex takes the
        // children in list order and expects negative z first. One running index spans all the
        // children, so the numbers have no gaps between subtrees.
        for (Node* child : _children) child->sortAllChildren();
        ssize_t index = 0;
        for (Node* child : _children) updateAtlasIndex(static_cast<Sprite*>(child), &index);
    }
    _reorderChildDirty = false;
}

// Numbers a subtree in drawing order. Starting at index 4, a sprite with leaf children of z -1 and
// z 2 gives the first child 4, itself 5 and the second child 6.
void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, ssize_t* currentIndex) {
    auto assign = [this, currentIndex](Sprite* s) {
        // Works like a selection sort: slots below the current index are final, and the sprite
        // that is pushed out takes the old slot. To turn A, B, C into C, A, B, C swaps with A (C,
        // B, A), A swaps with B (C, A, B), and B is already in place. The old index must be read
        // before it is overwritten.
        const ssize_t old = s->getAtlasIndex();
        s->setAtlasIndex(*currentIndex);
        if (old != *currentIndex) swapQuads(old, *currentIndex);
        ++*currentIndex;
    };
    const auto& children = sprite->getChildren();
    if (children.empty()) {
        assign(sprite);
        return;
    }
    bool assigned = false;
    if (children.front()->getLocalZOrder() >= 0) {
        assign(sprite);
        assigned = true;
    }
    for (Node* child : children) {
        if (!assigned && child->getLocalZOrder() >= 0) {
            assign(sprite);
            assigned = true;
        }
        updateAtlasIndex(static_cast<Sprite*>(child), currentIndex);
    }
    // Reached when every child has a negative z order, so the sprite comes after all of them.
    if (!assigned) assign(sprite);
}

void SpriteBatchNode::swapQuads(ssize_t oldIndex, ssize_t newIndex) {
    const auto count = static_cast<ssize_t>(_descendants.size());
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count) return;
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    // Gives the displaced sprite its new index; the caller has already set the moving sprite's. It
    // must run before the swap below, after which this entry would be the moving sprite.
    _descendants[static_cast<size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<size_t>(oldIndex)], _descendants[static_cast<size_t>(newIndex)]);
}

// --- visiting and drawing
// -----------------------------------------------------------------------------------

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    // Sorting comes before drawing so that the quads are in their final order. A hidden batch
    // returns earlier and keeps its dirty flag until it is visited while visible.
    sortAllChildren();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (!isVisitableByVisitingCamera()) return;
    _matrixStack->pushModelView(_modelViewTransform);
    draw(renderer, _modelViewTransform, flags);
    _matrixStack->popModelView();
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_textureAtlas->getTotalQuads() == 0) return;
    // Children are not visited one by one; they only update their transforms here, before the
    // single command is queued. That command is a member, so the pointer given to the renderer
    // stays valid after draw returns.
    for (Node* child : _children) child->updateTransform();
    _batchCommand.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    renderer->addCommand(&_batchCommand);
}

}  // namespace ge2d
