#pragma once
// Draws a whole texture atlas with one program and blend pair.

#include <GLES2/gl2.h>

#include "renderer/RenderCommand.h"
#include "renderer/RenderTypes.h"

namespace ge2d {

class GLProgram;
class Renderer;
class TextureAtlas;

class BatchCommand : public RenderCommand {
public:
    BatchCommand();
    ~BatchCommand() override;

    void init(float globalOrder, GLProgram* program, const BlendFunc& blendType, TextureAtlas* textureAtlas,
              const Mat4& modelView, uint32_t flags);
    // Draws the atlas; the draw is counted in `renderer`.
    void execute(Renderer& renderer);

    GLuint getTextureID() const { return _textureID; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }

protected:
    GLuint _textureID = 0;
    GLProgram* _shader = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    TextureAtlas* _textureAtlas = nullptr;
    Mat4 _mv;
};

}  // namespace ge2d
