#pragma once
// SpriteBatchNode: draws every Sprite of its subtree from one texture atlas with one batch
// command. `descendants` lists the sprites in atlas order: entry i owns quad i and has atlas
// index i. A sprite's quad follows its negative-z children and precedes the others.
//
// The atlas addresses at most TextureAtlas::kMaxCapacity quads; adding a subtree that would
// not fit is refused (logged).

#include <string>
#include <vector>

#include "renderer/BatchCommand.h"
#include "renderer/RenderTypes.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

namespace ge2d {

class Sprite;
class Texture2D;
class TextureAtlas;

class SpriteBatchNode : public Node, public TextureProtocol {
public:
    static constexpr ssize_t DEFAULT_CAPACITY = 29;

    static SpriteBatchNode* create();
    // A capacity of 0 means DEFAULT_CAPACITY.
    static SpriteBatchNode* createWithTexture(Texture2D* texture, ssize_t capacity = DEFAULT_CAPACITY);
    static SpriteBatchNode* createWithFile(const std::string& filename, ssize_t capacity = DEFAULT_CAPACITY);

    ~SpriteBatchNode() override;
    std::string getDescription() const override;

    bool init() override;
    // False (logged) only when the atlas cannot be made.
    bool initWithTexture(Texture2D* texture, ssize_t capacity);

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Children must be sprites; each joins the atlas with its whole subtree.
    void addChild(Node* child) override;
    void addChildWithZOrder(Node* child, int localZOrder) override;
    void addChildWithTag(Node* child, int localZOrder, int tag) override;
    void addChildWithName(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    // Sorts the children and renumbers the atlas to match.
    void sortAllChildren() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // Appends the sprite and, recursively, its children at the end of the atlas.
    void appendChild(Sprite* sprite);
    // Puts the sprite's quad at an atlas index (growing the atlas to reach it) without
    // touching `descendants` or the children; the caller keeps those in order.
    void insertQuadFromSprite(Sprite* sprite, ssize_t index);
    // Takes the sprite and its subtree out of the atlas; they return to standalone mode.
    void removeSpriteFromAtlas(Sprite* sprite);
    void reorderBatch(bool reorder) { _reorderChildDirty = reorder; }
    // Whether the sprite's subtree is all sprites and fits in the atlas (logs when not).
    bool hasRoomFor(Sprite* sprite) const;

    // Public for the create functions; build batch nodes with create.
    SpriteBatchNode() = default;

protected:
    void updateBlendFunc();
    bool growAtlas();
    void updateAtlasIndex(Sprite* sprite, ssize_t* currentIndex);
    void swapQuads(ssize_t oldIndex, ssize_t newIndex);
    bool canTake(Node* child);

    TextureAtlas* _textureAtlas = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
    std::vector<Sprite*> _descendants;
};

}  // namespace ge2d
