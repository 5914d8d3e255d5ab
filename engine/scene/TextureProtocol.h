#pragma once
// The blend interface of nodes that blend what they draw (colour layers...), and the
// texture-and-blend interface of nodes that draw one texture (sprites, batch and atlas nodes).

#include "renderer/RenderTypes.h"

namespace ge2d {

class Texture2D;

class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;
    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

class TextureProtocol : public BlendProtocol {
public:
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

}  // namespace ge2d
