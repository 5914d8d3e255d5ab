#pragma once
// AtlasNode: a grid of equal tiles cut from one texture, drawn from a texture atlas with one
// quad command. A derived class fills the quads (updateAtlasValues); the character-map label
// is one.

#include <string>

#include "renderer/QuadCommand.h"
#include "renderer/RenderTypes.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

namespace ge2d {

class Texture2D;
class TextureAtlas;

class AtlasNode : public Node, public TextureProtocol {
public:
    static AtlasNode* create(Texture2D* texture, int itemWidth, int itemHeight, int itemsToRender);
    static AtlasNode* createWithTileFile(const std::string& tileFile, int itemWidth, int itemHeight,
                                         int itemsToRender);

    ~AtlasNode() override;

    bool initWithTileFile(const std::string& tileFile, int itemWidth, int itemHeight, int itemsToRender);
    // False (logged) when the texture is null, a tile size is not positive or the atlas
    // cannot be made.
    bool initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int itemsToRender);

    // Rebuilds the quads; derived classes fill it in.
    virtual void updateAtlasValues() {}

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }

    // With opacity modifying RGB, the node's colour is the set colour times the opacity;
    // getColor gives back the colour as set.
    void setColor(const Color3B& color) override;
    const Color3B& getColor() const override;
    void setOpacity(uint8_t opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    // Tile grid from the texture size in pixels instead of points; set before the init.
    void setIgnoreContentScaleFactor(bool ignore) { _ignoreContentScaleFactor = ignore; }

    int getItemsPerRow() const { return _itemsPerRow; }
    int getItemsPerColumn() const { return _itemsPerColumn; }
    int getItemWidth() const { return _itemWidth; }
    int getItemHeight() const { return _itemHeight; }
    ssize_t getQuadsToDraw() const { return _quadsToDraw; }
    void setQuadsToDraw(ssize_t quadsToDraw) { _quadsToDraw = quadsToDraw; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // Public for the create functions; build atlas nodes with create.
    AtlasNode() = default;

protected:
    // Writes the displayed colour and opacity into every quad in use.
    void updateColor() override;
    void updateBlendFunc();
    void calculateMaxItems();

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified = Color3B::WHITE;
    TextureAtlas* _textureAtlas = nullptr;
    bool _opacityModifyRGB = true;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    ssize_t _quadsToDraw = 0;
    bool _ignoreContentScaleFactor = false;
    QuadCommand _quadCommand;
};

}  // namespace ge2d
