#pragma once
// Batched indexed triangles: copied (transformed to world space) into the renderer's
// triangle buffers; consecutive commands with the same non-zero material id share a call.

#include <GLES2/gl2.h>

#include "renderer/RenderCommand.h"
#include "renderer/RenderTypes.h"

namespace ge2d {

class GLProgramState;

class TrianglesCommand : public RenderCommand {
public:
    TrianglesCommand();
    ~TrianglesCommand() override;

    // An index count that is not a multiple of 3 is cut down to one.
    void init(float globalOrder, GLuint textureId, GLProgramState* programState, const BlendFunc& blendType,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags);

    // Binds the texture and blend pair, then applies the whole program state.
    void useMaterial() const;

    uint32_t getMaterialID() const { return _materialID; }
    GLuint getTextureID() const { return _textureID; }
    const Triangles& getTriangles() const { return _triangles; }
    int64_t getVertexCount() const { return _triangles.vertexCount; }
    int64_t getIndexCount() const { return _triangles.indexCount; }
    const V3F_C4B_T2F* getVertices() const { return _triangles.vertices; }
    const unsigned short* getIndices() const { return _triangles.indices; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    BlendFunc getBlendType() const { return _blendType; }
    const Mat4& getModelView() const { return _mv; }

protected:
    void generateMaterialID();

    uint32_t _materialID = 0;
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    Triangles _triangles;
    Mat4 _mv;
};

}  // namespace ge2d
