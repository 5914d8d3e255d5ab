/*
 * Issues indexed mesh draws either on their own or as part of a batch. In a batch, preBatchDraw
 * sets up buffers and attributes once, batchDraw runs for each mesh, and postBatchDraw undoes the
 * setup; execute does its own setup and cleanup. With a material, the passes bind their own
 * attributes, so the batch setup and cleanup return at once. Without one, the command's program
 * state, texture and state block are used.
 */
#include "renderer/MeshCommand.h"

#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"
#include "renderer/Material.h"
#include "renderer/Renderer.h"

namespace ge2d {

namespace {

// Null at any step, whether material, technique or pass, gives null instead of a crash.
Pass* firstPass(Material* material) {
    Technique* technique = material ? material->getTechnique() : nullptr;
    return technique ? technique->getPassByIndex(0) : nullptr;
}

}  // namespace

MeshCommand::MeshCommand() {
    _type = Type::MESH_COMMAND;
}

MeshCommand::~MeshCommand() {
    releaseVAO();
}

void MeshCommand::init(float globalOrder, Material* material, GLuint vertexBuffer, GLuint indexBuffer,
                       GLenum primitive, GLenum indexFormat, ssize_t indexCount, const Mat4& modelView,
                       uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    // The pointer is stored without a retain, so the material must outlive the command's
    // execution.
    _material = material;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _primitive = primitive;
    _indexFormat = indexFormat;
    _indexCount = indexCount;
    _mv = modelView;
}

void MeshCommand::init(float globalOrder, GLuint textureId, GLProgramState* programState,
                       RenderState::StateBlock* stateBlock, GLuint vertexBuffer, GLuint indexBuffer,
                       GLenum primitive, GLenum indexFormat, ssize_t indexCount, const Mat4& modelView,
                       uint32_t flags) {
    // Passing a null material is what sends the other methods down the path that uses the program
    // state, texture and state block.
    init(globalOrder, nullptr, vertexBuffer, indexBuffer, primitive, indexFormat, indexCount, modelView,
         flags);
    _textureID = textureId;
    _glProgramState = programState;
    _stateBlock = stateBlock;
}

void MeshCommand::drawElements(Renderer& renderer) {
    // The null pointer means byte offset 0 in the bound element buffer, so an index buffer, or a
    // VAO holding one, must be bound first. Indices are counted as vertices: 36 indices add 36 for
    // each pass drawn.
    glDrawElements(_primitive, static_cast<GLsizei>(_indexCount), _indexFormat, nullptr);
    renderer.addDrawnBatches(1);
    renderer.addDrawnVertices(_indexCount);
}

void MeshCommand::preBatchDraw() {
    if (_material) return;
    // The VAO is built on first use and kept for later batches; where VAOs are not in use, the
    // buffers and attributes are bound directly.
    if (usesVertexArrayObjects() && !_vao) buildVAO();
    if (_vao) {
        bindGLVAO(_vao);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    if (_glProgramState) _glProgramState->applyAttributes(true);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
}

void MeshCommand::buildVAO() {
    releaseVAO();
    glext::functions().genVertexArrays(1, &_vao);
    bindGLVAO(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    Pass* pass = firstPass(_material);
    GLProgramState* state = pass ? pass->getGLProgramState() : _glProgramState;
    if (state) {
        const uint32_t flags = state->getVertexAttribsFlags();
        // The loop ends once no higher bit is left: flags 5 (binary 101) enable arrays 0 and 2 and
        // stop at i = 3. Enabled arrays are VAO state, so this must happen while the VAO is bound.
        for (GLuint i = 0; flags >> i; ++i) {
            if (flags & (1u << i)) glEnableVertexAttribArray(i);
        }
        state->applyAttributes(false);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    // The VAO is unbound before the buffers because it records the element buffer binding;
    // clearing that binding first would leave the VAO without its indices.
    bindGLVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MeshCommand::releaseVAO() {
    if (!_vao) return;
    glext::functions().deleteVertexArrays(1, &_vao);
    // Zeroing the name makes a second release do nothing and lets preBatchDraw build a new VAO.
    _vao = 0;
    bindGLVAO(0);
}

// A batch passes false because preBatchDraw has already set the attributes; execute passes true
// because nothing has set them yet.
void MeshCommand::bindWithoutMaterial(bool withAttributes) {
    if (_glProgramState) {
        if (withAttributes) {
            _glProgramState->apply(_mv);
        } else {
            _glProgramState->applyGLProgram(_mv);
        }
    }
    bindGLTexture2D(_textureID);
    if (_stateBlock) _stateBlock->bind();
}

void MeshCommand::batchDraw(Renderer& renderer) {
    if (!_material) {
        bindWithoutMaterial(false);
        drawElements(renderer);
        return;
    }
    Technique* technique = _material->getTechnique();
    // A material without a current technique draws nothing.
    if (!technique) return;
    for (Pass* pass : technique->getPasses()) {
        pass->bind(_mv);
        drawElements(renderer);
        pass->unbind();
    }
}

void MeshCommand::postBatchDraw() {
    if (_material) return;
    if (_vao) {
        bindGLVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // Undoes the state blocks bound by the batch's draws, so they do not carry over to what is
    // drawn next.
    RenderState::StateBlock::restore(0);
}

void MeshCommand::execute(Renderer& renderer) {
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    Technique* technique = _material ? _material->getTechnique() : nullptr;
    if (technique) {
        for (Pass* pass : technique->getPasses()) {
            pass->bindWithAttributes(_mv, true);
            drawElements(renderer);
            pass->unbind();
        }
    } else if (!_material) {
        bindWithoutMaterial(true);
        drawElements(renderer);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace ge2d
