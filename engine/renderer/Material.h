#pragma once
// The material side of 3D meshes: a Material has a current Technique, an ordered list of
// Passes; a Pass is a RenderState with a program state and an optional attribute binding.
// Only what mesh commands read of them is here; no 2D node uses them.

#include <GLES2/gl2.h>

#include <string>
#include <unordered_map>

#include "core/base/Vector.h"
#include "renderer/GLProgramState.h"
#include "renderer/RenderState.h"

namespace ge2d {

// Binds a mesh's buffers and attribute pointers, through a VAO when it has one.
class VertexAttribBinding : public Ref {
public:
    static VertexAttribBinding* create(GLuint vertexBuffer, GLuint indexBuffer, GLProgramState* state);
    ~VertexAttribBinding() override;

    void bind();
    void unbind();
    uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    GLuint getVAO() const { return _handle; }
    // Records a pointer for an attribute the program has, and enables it.
    void setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized,
                                GLsizei stride, GLvoid* pointer);

private:
    VertexAttribBinding() = default;
    bool init(GLuint vertexBuffer, GLuint indexBuffer, GLProgramState* state);

    GLuint _handle = 0;
    GLuint _vertexBuffer = 0;
    GLuint _indexBuffer = 0;
    GLProgramState* _programState = nullptr;  // retained
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    uint32_t _vertexAttribsFlags = 0;
};

class Pass : public RenderState {
public:
    static Pass* createWithGLProgramState(GLProgramState* state);
    ~Pass() override;

    GLProgramState* getGLProgramState() const { return _glProgramState; }
    void setVertexAttribBinding(VertexAttribBinding* binding);
    VertexAttribBinding* getVertexAttributeBinding() const { return _vertexAttribBinding; }

    void bind(const Mat4& modelView);
    void bindWithAttributes(const Mat4& modelView, bool bindAttributes);
    void unbind();

private:
    Pass() = default;

    GLProgramState* _glProgramState = nullptr;            // retained
    VertexAttribBinding* _vertexAttribBinding = nullptr;  // retained
};

class Technique : public RenderState {
public:
    static Technique* create();

    void addPass(Pass* pass);
    const Vector<Pass*>& getPasses() const { return _passes; }
    Pass* getPassByIndex(ssize_t index) const;
    ssize_t getPassCount() const { return static_cast<ssize_t>(_passes.size()); }

private:
    Technique() = default;
    Vector<Pass*> _passes;
};

class Material : public RenderState {
public:
    static Material* create();

    void addTechnique(Technique* technique);
    void setTechnique(Technique* technique);
    Technique* getTechnique() const { return _currentTechnique; }

private:
    Material() = default;
    Vector<Technique*> _techniques;
    Technique* _currentTechnique = nullptr;
};

}  // namespace ge2d
