#pragma once
// A 3D mesh draw: indexed elements from the mesh's own buffers, with either a material
// (its technique's passes) or a program state, texture and state block. Consecutive
// meshes with the same material id are drawn with one buffer setup.

#include <GLES2/gl2.h>
#include <sys/types.h>

#include "renderer/RenderCommand.h"
#include "renderer/RenderState.h"

namespace ge2d {

class GLProgramState;
class Material;
class Renderer;

class MeshCommand : public RenderCommand {
public:
    MeshCommand();
    ~MeshCommand() override;

    void init(float globalOrder, Material* material, GLuint vertexBuffer, GLuint indexBuffer,
              GLenum primitive, GLenum indexFormat, ssize_t indexCount, const Mat4& modelView,
              uint32_t flags);
    void init(float globalOrder, GLuint textureId, GLProgramState* programState,
              RenderState::StateBlock* stateBlock, GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive,
              GLenum indexFormat, ssize_t indexCount, const Mat4& modelView, uint32_t flags);

    // The draws are counted in `renderer`, the one running the command.
    void preBatchDraw();
    void batchDraw(Renderer& renderer);
    void postBatchDraw();
    void execute(Renderer& renderer);

    int32_t getMaterialID() const { return _materialID; }
    void setMaterialID(int32_t id) { _materialID = id; }
    GLuint getVAO() const { return _vao; }

protected:
    void buildVAO();
    void releaseVAO();
    void drawElements(Renderer& renderer);
    void bindWithoutMaterial(bool withAttributes);

    int32_t _materialID = 0;
    GLuint _vao = 0;
    GLuint _vertexBuffer = 0;
    GLuint _indexBuffer = 0;
    GLenum _primitive = GL_TRIANGLES;
    GLenum _indexFormat = GL_UNSIGNED_SHORT;
    ssize_t _indexCount = 0;
    Mat4 _mv;
    Material* _material = nullptr;
    GLProgramState* _glProgramState = nullptr;
    RenderState::StateBlock* _stateBlock = nullptr;
    GLuint _textureID = 0;
};

}  // namespace ge2d
