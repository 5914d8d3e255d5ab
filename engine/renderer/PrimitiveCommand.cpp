/*
 * Stores what one primitive draw needs and, when executed, sets texture, blending and program
 * before drawing and adding to the renderer's counts.
 */
#include "renderer/PrimitiveCommand.h"

#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Primitive.h"
#include "renderer/Renderer.h"

namespace ge2d {

PrimitiveCommand::PrimitiveCommand() {
    _type = Type::PRIMITIVE_COMMAND;
}

PrimitiveCommand::~PrimitiveCommand() = default;

// The program state and primitive are stored without a retain, so they must stay alive until
// execute has run.
void PrimitiveCommand::init(float globalOrder, GLuint textureId, GLProgramState* programState,
                            const BlendFunc& blendType, Primitive* primitive, const Mat4& modelView,
                            uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    _textureID = textureId;
    _glProgramState = programState;
    _blendType = blendType;
    _primitive = primitive;
    _mv = modelView;
}

void PrimitiveCommand::execute(Renderer& renderer) const {
    bindGLTexture2D(_textureID);
    setGLBlendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) _glProgramState->apply(_mv);
    // Without a primitive the texture, blend and program are still set, but nothing is drawn or
    // counted.
    if (!_primitive) return;
    _primitive->draw();
    renderer.addDrawnBatches(1);
    renderer.addDrawnVertices(_primitive->getCount());
}

}  // namespace ge2d
