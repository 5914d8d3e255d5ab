// Index: UniformValue; VertexAttribValue; GLProgramState (lookup, apply, setters);
// GLProgramStateCache.

#include "renderer/GLProgramState.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/base/Macros.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"

namespace ge2d {

// --- UniformValue.

void UniformValue::apply() {
    // Keeps values for a program's own uniforms and attributes and sends them to GL before a draw.
    // GLProgramStateCache hands out one shared GLProgramState per program, and init gives it a
    // value object for each user uniform and attribute. The setters only record into those
    // objects; apply then makes the program current, sends the built-ins, sets up the attributes
    // and sends the uniforms, in that order. Each of these steps first checks the program's link
    // count and, after a relink, points the value objects at the program's new entries.
    if (!_uniform || !_glprogram) return;
    switch (_type) {
        case Type::CALLBACK_FN:
            // The callback has to send the value itself; with an empty one, nothing is sent for
            // this uniform.
            if (_callback) _callback(_glprogram, _uniform);
            break;
        case Type::POINTER:
            applyPointer();
            break;
        case Type::VALUE:
            applyValue();
            break;
    }
}

// Reads the caller's array now, not when it was set. The count goes to the setter unscaled,
// whatever the uniform's type.
void UniformValue::applyPointer() {
    const GLint location = _uniform->location;
    const auto count = static_cast<unsigned int>(_pointerCount);
    switch (_uniform->type) {
        case GL_FLOAT:
            _glprogram->setUniformLocationWith1fv(location, _pointer, count);
            break;
        case GL_FLOAT_VEC2:
            _glprogram->setUniformLocationWith2fv(location, _pointer, count);
            break;
        case GL_FLOAT_VEC3:
            _glprogram->setUniformLocationWith3fv(location, _pointer, count);
            break;
        case GL_FLOAT_VEC4:
            _glprogram->setUniformLocationWith4fv(location, _pointer, count);
            break;
        // Matrices, ints and samplers have no pointer form here, so a pointer set on one of them
        // sends nothing.
        default:
            break;
    }
}

// The uniform's GL type, not the setter last called, picks the field to send. After setFloat on a
// vec4 uniform, for example, f[0] is new and f[1] to f[3] keep their earlier values.
void UniformValue::applyValue() {
    const GLint location = _uniform->location;
    const float* f = _floats;
    switch (_uniform->type) {
        case GL_INT:
            _glprogram->setUniformLocationWith1i(location, _intValue);
            break;
        case GL_FLOAT:
            _glprogram->setUniformLocationWith1f(location, f[0]);
            break;
        case GL_FLOAT_VEC2:
            _glprogram->setUniformLocationWith2f(location, f[0], f[1]);
            break;
        case GL_FLOAT_VEC3:
            _glprogram->setUniformLocationWith3f(location, f[0], f[1], f[2]);
            break;
        case GL_FLOAT_VEC4:
            _glprogram->setUniformLocationWith4f(location, f[0], f[1], f[2], f[3]);
            break;
        case GL_FLOAT_MAT4:
            _glprogram->setUniformLocationWithMatrix4fv(location, f, 1);
            break;
        case GL_SAMPLER_2D:
            // A sampler uniform holds a unit number, not a texture name: for texture 7 on unit 1,
            // the uniform gets 1 and texture 7 is bound to unit 1.
            _glprogram->setUniformLocationWith1i(location, static_cast<GLint>(_textureUnit));
            bindGLTexture2DN(_textureUnit, _textureId);
            break;
        case GL_SAMPLER_CUBE:
            _glprogram->setUniformLocationWith1i(location, static_cast<GLint>(_textureUnit));
            bindGLTextureN(_textureUnit, _textureId, GL_TEXTURE_CUBE_MAP);
            break;
        default:
            break;
    }
}

// Like the other value setters, this drops any callback, releasing what it captured, and sends
// nothing until the next apply.
void UniformValue::setInt(int value) {
    _callback = nullptr;
    _intValue = value;
    _type = Type::VALUE;
}

void UniformValue::setFloat(float value) {
    _callback = nullptr;
    _floats[0] = value;
    _type = Type::VALUE;
}

// Keeps the pointer without copying the floats, so the array must outlive every apply that uses
// it; changes made to it in between are picked up.
void UniformValue::setFloatv(ssize_t count, const float* pointer) {
    _callback = nullptr;
    _pointer = pointer;
    _pointerCount = static_cast<GLsizei>(count);
    _type = Type::POINTER;
}

void UniformValue::setVec2(const Vec2& value) {
    _callback = nullptr;
    _floats[0] = value.x;
    _floats[1] = value.y;
    _type = Type::VALUE;
}

void UniformValue::setVec3(const Vec3& value) {
    _callback = nullptr;
    _floats[0] = value.x;
    _floats[1] = value.y;
    _floats[2] = value.z;
    _type = Type::VALUE;
}

void UniformValue::setVec4(const Vec4& value) {
    _callback = nullptr;
    _floats[0] = value.x;
    _floats[1] = value.y;
    _floats[2] = value.z;
    _floats[3] = value.w;
    _type = Type::VALUE;
}

void UniformValue::setMat4(const Mat4& value) {
    _callback = nullptr;
    // Copies all 16 floats, 64 bytes, so the caller's matrix may go away afterwards.
    std::memcpy(_floats, value.m, sizeof _floats);
    _type = Type::VALUE;
}

void UniformValue::setCallback(const std::function<void(GLProgram*, Uniform*)>& callback) {
    _callback = callback;
    _type = Type::CALLBACK_FN;
}

// Only records the pair; the binding happens in applyValue, where the uniform's type decides
// between a 2D and a cube map texture.
void UniformValue::setTexture(GLuint textureId, GLuint textureUnit) {
    _callback = nullptr;
    _textureId = textureId;
    _textureUnit = textureUnit;
    _type = Type::VALUE;
}

// --- VertexAttribValue.

void VertexAttribValue::setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                   GLvoid* pointer) {
    // The data behind the pointer is not copied. Clearing _useCallback makes apply take the
    // pointer path again after an earlier setCallback.
    _callback = nullptr;
    _useCallback = false;
    _size = size;
    _type = type;
    _normalized = normalized;
    _stride = stride;
    _pointer = pointer;
    _enabled = true;
}

void VertexAttribValue::setCallback(const std::function<void(VertexAttrib*)>& callback) {
    _callback = callback;
    _useCallback = true;
    _enabled = true;
}

void VertexAttribValue::apply() {
    // An attribute nobody has set is skipped, as is one with no entry in the program.
    if (!_enabled || !_vertexAttrib) return;
    if (_useCallback) {
        if (_callback) _callback(_vertexAttrib);
        return;
    }
    // GL reads _pointer as an offset into the buffer bound to GL_ARRAY_BUFFER at this moment, or
    // as a client memory address when none is bound, so the binding must be in place before apply.
    glVertexAttribPointer(_vertexAttrib->index, _size, _type, _normalized, _stride, _pointer);
}

// --- GLProgramState.

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& key) {
    // The lookup may compile a default program, so this needs a current GL context.
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(key);
    return program ? GLProgramStateCache::getInstance()->getGLProgramState(program) : nullptr;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program) {
    return GLProgramStateCache::getInstance()->getGLProgramState(program);
}

GLProgramState::~GLProgramState() {
    GE_SAFE_RELEASE(_glprogram);
}

bool GLProgramState::init(GLProgram* program) {
    GE_ASSERT(program, "a program state needs a program");
    if (!program) return false;
    // Held until the destructor, so the raw program pointers in the uniform values stay valid as
    // long as the state does.
    program->retain();
    _glprogram = program;
    for (auto& attrib : program->getVertexAttribs()) {
        VertexAttrib* stored = program->getVertexAttrib(attrib.first);
        _attributes.emplace(attrib.first, VertexAttribValue(stored));
    }
    for (auto& uniform : program->getUserUniforms()) {
        Uniform* stored = program->getUniform(uniform.first);
        // Values are keyed by location and names map to locations, so a lookup by name takes two
        // steps, as in uniformValueFor.
        _uniforms.emplace(stored->location, UniformValue(stored, program));
        _uniformsByName[uniform.first] = stored->location;
    }
    return true;
}

void GLProgramState::updateUniformsAndAttributes() {
    if (!_glprogram) return;
    // A relinked program (lights reloaded) rebuilt the tables the values point into.
    if (_programLinkCount != _glprogram->getLinkCount()) _uniformAttributeValueDirty = true;
    // The flag starts out true, so the first call always resolves, even right after init.
    if (!_uniformAttributeValueDirty) return;
    _programLinkCount = _glprogram->getLinkCount();
    // Resolved by name, because a relink may move locations. The keys of _uniforms stay those from
    // init and serve only as ids; the location sent comes from the refreshed Uniform.
    for (auto& entry : _uniformsByName) {
        auto it = _uniforms.find(entry.second);
        if (it != _uniforms.end()) it->second.setUniform(_glprogram->getUniform(entry.first));
    }
    // Rebuilt from zero, since indexes may have changed too. Each enabled attribute sets the bit
    // of its index: indexes 0 and 2 give 1 + 4 = 5.
    _vertexAttribsFlags = 0;
    for (auto& entry : _attributes) {
        VertexAttrib* attrib = _glprogram->getVertexAttrib(entry.first);
        entry.second.setVertexAttrib(attrib);
        if (entry.second.isEnabled() && attrib) _vertexAttribsFlags |= 1u << attrib->index;
    }
    _uniformAttributeValueDirty = false;
}

void GLProgramState::apply(const Mat4& modelView) {
    applyGLProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

void GLProgramState::applyGLProgram(const Mat4& modelView) {
    updateUniformsAndAttributes();
    // Must come before any uniform is sent, since glUniform calls act on the program in use.
    _glprogram->use();
    _glprogram->setUniformsForBuiltinsWithMatrix(modelView);
}

void GLProgramState::applyAttributes(bool applyAttribFlags) {
    updateUniformsAndAttributes();
    // With no attribute set on this state, the enabled arrays are left as the caller had them.
    if (_vertexAttribsFlags == 0) return;
    if (applyAttribFlags) enableGLVertexAttribs(_vertexAttribsFlags);
    for (auto& entry : _attributes) entry.second.apply();
}

// Does not make the program current, so applyGLProgram has to run first, as it does in apply.
void GLProgramState::applyUniforms() {
    updateUniformsAndAttributes();
    for (auto& entry : _uniforms) entry.second.apply();
}

UniformValue* GLProgramState::getUniformValue(const std::string& name) {
    updateUniformsAndAttributes();
    return uniformValueFor(name);
}

// Skips the relink check: the setters that use it only store values, and the next apply resolves
// them before sending.
UniformValue* GLProgramState::uniformValueFor(const std::string& name) {
    auto byName = _uniformsByName.find(name);
    if (byName == _uniformsByName.end()) return nullptr;
    auto it = _uniforms.find(byName->second);
    return it == _uniforms.end() ? nullptr : &it->second;
}

VertexAttribValue* GLProgramState::getVertexAttribValue(const std::string& name) {
    updateUniformsAndAttributes();
    auto it = _attributes.find(name);
    return it == _attributes.end() ? nullptr : &it->second;
}

void GLProgramState::setUniformInt(const std::string& name, int value) {
    if (UniformValue* v = uniformValueFor(name)) v->setInt(value);
}

void GLProgramState::setUniformFloat(const std::string& name, float value) {
    if (UniformValue* v = uniformValueFor(name)) v->setFloat(value);
}

void GLProgramState::setUniformVec2(const std::string& name, const Vec2& value) {
    if (UniformValue* v = uniformValueFor(name)) v->setVec2(value);
}

void GLProgramState::setUniformVec3(const std::string& name, const Vec3& value) {
    if (UniformValue* v = uniformValueFor(name)) v->setVec3(value);
}

void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value) {
    if (UniformValue* v = uniformValueFor(name)) v->setVec4(value);
}

void GLProgramState::setUniformMat4(const std::string& name, const Mat4& value) {
    if (UniformValue* v = uniformValueFor(name)) v->setMat4(value);
}

void GLProgramState::setUniformFloatv(const std::string& name, ssize_t count, const float* pointer) {
    if (UniformValue* v = uniformValueFor(name)) v->setFloatv(count, pointer);
}

void GLProgramState::setUniformCallback(const std::string& name,
                                        const std::function<void(GLProgram*, Uniform*)>& callback) {
    if (UniformValue* v = uniformValueFor(name)) v->setCallback(callback);
}

void GLProgramState::setUniformTexture(const std::string& name, GLuint textureId) {
    UniformValue* v = uniformValueFor(name);
    if (!v) return;
    // Unit 0 belongs to the command's own texture; extra samplers take 1, 2, ...
    auto unit = _textureUnits.find(name);
    // A name keeps the unit it got first. The size is read before the insertion, so the first name
    // gets 0 + 1 = 1 and the second gets 2.
    if (unit == _textureUnits.end())
        unit = _textureUnits.emplace(name, static_cast<GLuint>(_textureUnits.size() + 1)).first;
    v->setTexture(textureId, unit->second);
}

void GLProgramState::setVertexAttribPointer(const std::string& name, GLint size, GLenum type,
                                            GLboolean normalized, GLsizei stride, GLvoid* pointer) {
    auto it = _attributes.find(name);
    if (it == _attributes.end()) return;
    it->second.setPointer(size, type, normalized, stride, pointer);
    // Sets the mask bit at once; without it applyAttributes could still see a zero mask and return
    // early, as nothing here marks the state dirty.
    markAttributeEnabled(it->second);
}

void GLProgramState::setVertexAttribCallback(const std::string& name,
                                             const std::function<void(VertexAttrib*)>& callback) {
    auto it = _attributes.find(name);
    if (it == _attributes.end()) return;
    it->second.setCallback(callback);
    markAttributeEnabled(it->second);
}

void GLProgramState::markAttributeEnabled(const VertexAttribValue& value) {
    if (VertexAttrib* attrib = value.getVertexAttrib()) _vertexAttribsFlags |= 1u << attrib->index;
}

void GLProgramState::setNodeBinding(Node* node) {
    // No auto-binding resolvers exist yet, so the bindings table needs no walk.
    _nodeBinding = node;
}

// --- GLProgramStateCache.

GLProgramStateCache* GLProgramStateCache::s_instance = nullptr;

GLProgramStateCache* GLProgramStateCache::getInstance() {
    if (!s_instance) s_instance = new (std::nothrow) GLProgramStateCache();
    return s_instance;
}

void GLProgramStateCache::destroyInstance() {
    // Deleting null does nothing, so this may be called when no cache was made; a later
    // getInstance starts an empty one.
    delete s_instance;
    s_instance = nullptr;
}

GLProgramState* GLProgramStateCache::getGLProgramState(GLProgram* program) {
    if (!program) return nullptr;
    // A missing key has to come back as null here, unlike with the standard maps, whose at throws.
    if (GLProgramState* cached = _states.at(program)) return cached;
    auto* state = new (std::nothrow) GLProgramState();
    if (!state) return nullptr;
    state->init(program);
    // Inserted before the release below, because dropping the creation reference first would
    // destroy the state. The state retains its program, so a key's address cannot be reused by
    // another program while its entry exists.
    _states.insert(program, state);
    state->release();  // the cache holds the only reference until a node retains it
    return state;
}

}  // namespace ge2d
