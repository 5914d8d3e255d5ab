/*
 * Describes a run of textured quads and gives it a material id by which draws can be merged. init
 * stores the quads and refreshes the id when the material changes; useMaterial later sets the
 * matching GL state. This code issues no draw itself.
 */
#include "renderer/QuadCommand.h"

#include <xxhash.h>

#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"

namespace ge2d {

uint32_t computeMaterialID(GLuint program, GLuint texture, const BlendFunc& blend) {
    const uint32_t words[4] = {program, texture, blend.src, blend.dst};
    uint8_t bytes[16];
    for (int w = 0; w < 4; ++w) {
        // Bytes are written low first by shifting, so the hash does not depend on the host's byte
        // order: program 3 starts the input with 3, 0, 0, 0.
        for (int b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    }
    return XXH32(bytes, sizeof bytes, 0);
}

uint32_t materialIDFor(GLProgramState* programState, GLuint texture, const BlendFunc& blend) {
    if (programState && programState->hasUserUniforms()) return 0;
    const GLuint program =
        programState && programState->getGLProgram() ? programState->getGLProgram()->getProgram() : 0;
    return computeMaterialID(program, texture, blend);
}

QuadCommand::QuadCommand() {
    _type = Type::QUAD_COMMAND;
}

QuadCommand::~QuadCommand() = default;

void QuadCommand::init(float globalOrder, GLuint textureId, GLProgramState* programState,
                       const BlendFunc& blendType, V3F_C4B_T2F_Quad* quads, ssize_t quadCount,
                       const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    // The quads are not copied here, so the caller's array must stay valid until they are read.
    _quads = quads;
    _quadsCount = quadCount;
    _mv = modelView;
    if (_textureID == textureId && _blendType == blendType && _glProgramState == programState) return;
    _textureID = textureId;
    _blendType = blendType;
    _glProgramState = programState;
    generateMaterialID();
}

void QuadCommand::generateMaterialID() {
    // User uniforms may differ per draw, so such commands are drawn one by one.
    _skipBatching = _glProgramState && _glProgramState->hasUserUniforms();
    _materialID = materialIDFor(_glProgramState, _textureID, _blendType);
}

// Vertex attributes are left alone; whoever draws the quads must set them up. With no program
// state, the current program stays in use.
void QuadCommand::useMaterial() const {
    bindGLTexture2D(_textureID);
    setGLBlendFunc(_blendType.src, _blendType.dst);
    if (!_glProgramState) return;
    _glProgramState->applyGLProgram(_mv);
    _glProgramState->applyUniforms();
}

}  // namespace ge2d
