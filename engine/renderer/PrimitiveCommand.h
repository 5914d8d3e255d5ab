#pragma once
// Draws one Primitive with a program state, texture and blend pair.

#include <GLES2/gl2.h>

#include "renderer/RenderCommand.h"
#include "renderer/RenderTypes.h"

namespace ge2d {

class GLProgramState;
class Primitive;
class Renderer;

class PrimitiveCommand : public RenderCommand {
public:
    PrimitiveCommand();
    ~PrimitiveCommand() override;

    void init(float globalOrder, GLuint textureId, GLProgramState* programState, const BlendFunc& blendType,
              Primitive* primitive, const Mat4& modelView, uint32_t flags);
    // Draws the primitive; the draw is counted in `renderer`.
    void execute(Renderer& renderer) const;

    GLuint getTextureID() const { return _textureID; }
    Primitive* getPrimitive() const { return _primitive; }

protected:
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    Primitive* _primitive = nullptr;
    Mat4 _mv;
};

}  // namespace ge2d
