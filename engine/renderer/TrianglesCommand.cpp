/*
 * Holds what one batch of triangles needs for drawing, and derives from texture, blending and
 * program state the material ID by which batches can be merged; useMaterial later applies that
 * same state to GL.
 */
#include "renderer/TrianglesCommand.h"

#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/QuadCommand.h"

namespace ge2d {

TrianglesCommand::TrianglesCommand() {
    _type = Type::TRIANGLES_COMMAND;
}

TrianglesCommand::~TrianglesCommand() = default;

void TrianglesCommand::init(float globalOrder, GLuint textureId, GLProgramState* programState,
                            const BlendFunc& blendType, const Triangles& triangles, const Mat4& modelView,
                            uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    _triangles = triangles;
    // Drops an incomplete last triangle: 8 indices become 6.
    if (_triangles.indexCount % 3 != 0) _triangles.indexCount -= _triangles.indexCount % 3;
    _mv = modelView;
    // An unchanged material keeps its ID. The triangles and matrix are stored before this return
    // because they can change while the material does not.
    if (_textureID == textureId && _blendType == blendType && _glProgramState == programState) return;
    _textureID = textureId;
    _blendType = blendType;
    _glProgramState = programState;
    generateMaterialID();
}

void TrianglesCommand::generateMaterialID() {
    // Never merged when the state has uniforms of its own, but still batched.
    _materialID = materialIDFor(_glProgramState, _textureID, _blendType);
}

void TrianglesCommand::useMaterial() const {
    bindGLTexture2D(_textureID);
    setGLBlendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) _glProgramState->apply(_mv);
}

}  // namespace ge2d
