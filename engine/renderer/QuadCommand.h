#pragma once
// Batched textured quads: the renderer copies them (transformed to world space) into its
// quad buffer; consecutive commands with the same non-zero material id draw in one call.

#include <GLES2/gl2.h>
#include <sys/types.h>

#include "renderer/RenderCommand.h"
#include "renderer/RenderTypes.h"

namespace ge2d {

class GLProgramState;

class QuadCommand : public RenderCommand {
public:
    QuadCommand();
    ~QuadCommand() override;

    // The material id is recomputed only when the texture, blend pair or program state
    // differ from the stored ones.
    void init(float globalOrder, GLuint textureId, GLProgramState* programState, const BlendFunc& blendType,
              V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, uint32_t flags);

    // Binds the texture and blend pair, makes the program current with its uniforms.
    void useMaterial() const;

    uint32_t getMaterialID() const { return _materialID; }
    GLuint getTextureID() const { return _textureID; }
    V3F_C4B_T2F_Quad* getQuads() const { return _quads; }
    ssize_t getQuadCount() const { return _quadsCount; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    BlendFunc getBlendType() const { return _blendType; }
    const Mat4& getModelView() const { return _mv; }

protected:
    void generateMaterialID();

    uint32_t _materialID = 0;
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    V3F_C4B_T2F_Quad* _quads = nullptr;
    ssize_t _quadsCount = 0;
    Mat4 _mv;
};

// The material id of a program, texture and blend pair: XXH32 (seed 0) of the four
// 32-bit little-endian words in that order.
uint32_t computeMaterialID(GLuint program, GLuint texture, const BlendFunc& blend);
// The material id a command with this state, texture and blend gets; 0 when the state has
// user uniforms, which may differ per draw and so never merge.
uint32_t materialIDFor(GLProgramState* programState, GLuint texture, const BlendFunc& blend);

}  // namespace ge2d
