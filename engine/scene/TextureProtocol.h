#pragma once
// The texture-and-blend interface of nodes that draw one texture (sprites, batch and
// atlas nodes).

#include "renderer/RenderTypes.h"

namespace ge2d {

class Texture2D;

class TextureProtocol {
public:
    virtual ~TextureProtocol() = default;
    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

}  // namespace ge2d
