/*
 * Prepares and undoes the GL state for mesh draws. A Material picks a Technique, whose Passes are
 * bound one at a time around a draw: bind sets up attributes, then program and uniforms, then
 * render state, and unbind reverts the render state and detaches the buffers. The create functions
 * return autoreleased objects, so a caller that keeps one must retain it, and they return null
 * when allocation fails.
 */
#include "renderer/Material.h"

#include <new>

#include "core/base/Macros.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"

namespace ge2d {

// --- VertexAttribBinding.

VertexAttribBinding* VertexAttribBinding::create(GLuint vertexBuffer, GLuint indexBuffer,
                                                 GLProgramState* state) {
    auto* binding = new (std::nothrow) VertexAttribBinding();
    if (!binding) return nullptr;
    // A failed init leaves _programState null, so deleting the half-built binding releases nothing
    // it did not retain.
    if (!binding->init(vertexBuffer, indexBuffer, state)) {
        delete binding;
        return nullptr;
    }
    binding->autorelease();
    return binding;
}

bool VertexAttribBinding::init(GLuint vertexBuffer, GLuint indexBuffer, GLProgramState* state) {
    if (!state || !state->getGLProgram()) return false;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _programState = state;
    _programState->retain();
    // One value is kept per attribute of the program, keyed by name; setVertexAttribPointer can
    // fill these entries but does not add new ones.
    for (auto& attrib : state->getGLProgram()->getVertexAttribs()) {
        VertexAttrib* stored = state->getGLProgram()->getVertexAttrib(attrib.first);
        _attributes.emplace(attrib.first, VertexAttribValue(stored));
    }
    return true;
}

VertexAttribBinding::~VertexAttribBinding() {
    if (_handle) {
        glext::functions().deleteVertexArrays(1, &_handle);
        bindGLVAO(0);
    }
    GE_SAFE_RELEASE(_programState);
}

// Names the program lacks are ignored, so a mesh may offer more attributes than the shader reads.
// An attribute at index 3 sets bit 3 (value 8) in the flags that bind later uses to enable arrays.
void VertexAttribBinding::setVertexAttribPointer(const std::string& name, GLint size, GLenum type,
                                                 GLboolean normalized, GLsizei stride, GLvoid* pointer) {
    auto it = _attributes.find(name);
    if (it == _attributes.end() || !it->second.getVertexAttrib()) return;
    it->second.setPointer(size, type, normalized, stride, pointer);
    _vertexAttribsFlags |= 1u << it->second.getVertexAttrib()->index;
}

void VertexAttribBinding::bind() {
    if (_handle) {
        bindGLVAO(_handle);
        return;
    }
    // GL ties an attribute pointer to the array buffer bound when it is set, so the vertex buffer
    // must be bound before the entries are applied.
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    enableGLVertexAttribs(_vertexAttribsFlags);
    for (auto& entry : _attributes) entry.second.apply();
}

void VertexAttribBinding::unbind() {
    if (_handle) {
        bindGLVAO(0);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// --- Pass.

Pass* Pass::createWithGLProgramState(GLProgramState* state) {
    auto* pass = new (std::nothrow) Pass();
    if (!pass) return nullptr;
    GE_SAFE_RETAIN(state);
    pass->_glProgramState = state;
    pass->autorelease();
    return pass;
}

Pass::~Pass() {
    GE_SAFE_RELEASE(_glProgramState);
    GE_SAFE_RELEASE(_vertexAttribBinding);
}

void Pass::setVertexAttribBinding(VertexAttribBinding* binding) {
    // Retaining before releasing keeps the object alive when the binding passed in is the one
    // already held.
    GE_SAFE_RETAIN(binding);
    GE_SAFE_RELEASE(_vertexAttribBinding);
    _vertexAttribBinding = binding;
}

void Pass::bind(const Mat4& modelView) {
    bindWithAttributes(modelView, true);
}

void Pass::bindWithAttributes(const Mat4& modelView, bool bindAttributes) {
    if (bindAttributes && _vertexAttribBinding) _vertexAttribBinding->bind();
    if (_glProgramState) {
        _glProgramState->applyGLProgram(modelView);
        _glProgramState->applyUniforms();
    }
    RenderState::bind();
}

void Pass::unbind() {
    // The render state is restored even for a pass with no attribute binding, so each bind should
    // be paired with an unbind before the next pass.
    RenderState::StateBlock::restore(0);
    if (_vertexAttribBinding) _vertexAttribBinding->unbind();
}

// --- Technique and Material.

Technique* Technique::create() {
    auto* technique = new (std::nothrow) Technique();
    if (technique) technique->autorelease();
    return technique;
}

void Technique::addPass(Pass* pass) {
    if (!pass) return;
    pass->setParent(this);
    _passes.pushBack(pass);
}

Pass* Technique::getPassByIndex(ssize_t index) const {
    // A negative or too large index gives null; with 2 passes, 0 and 1 are accepted and 2 is not.
    return index >= 0 && index < getPassCount() ? _passes.at(static_cast<size_t>(index)) : nullptr;
}

Material* Material::create() {
    auto* material = new (std::nothrow) Material();
    if (material) material->autorelease();
    return material;
}

void Material::addTechnique(Technique* technique) {
    if (!technique) return;
    technique->setParent(this);
    _techniques.pushBack(technique);
    // The first technique added becomes current, as does one added after setTechnique(nullptr)
    // cleared the choice.
    if (!_currentTechnique) _currentTechnique = technique;
}

// A technique not yet in the list is added first, which also sets its parent. Null leaves the
// material with no current technique.
void Material::setTechnique(Technique* technique) {
    if (technique && _techniques.getIndex(technique) < 0) addTechnique(technique);
    _currentTechnique = technique;
}

}  // namespace ge2d
