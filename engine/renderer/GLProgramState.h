#pragma once
// GLProgramState: values for the user uniforms and vertex attributes of one GLProgram,
// applied together with the built-in uniforms before a draw. States are shared through
// GLProgramStateCache, one per program, so a value set on a state holds for every node
// that draws with it. A state whose program has user uniforms also makes its quad
// commands skip batching.
//
// Index: UniformValue; VertexAttribValue; GLProgramState; GLProgramStateCache.

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "core/base/Map.h"
#include "core/base/Ref.h"
#include "core/math/Mat4.h"
#include "core/math/Vec2.h"
#include "core/math/Vec3.h"
#include "core/math/Vec4.h"
#include "renderer/GLProgram.h"

namespace ge2d {

class Node;

class UniformValue {
public:
    enum class Type : int32_t { VALUE = 0, POINTER = 1, CALLBACK_FN = 2 };

    UniformValue() = default;
    UniformValue(Uniform* uniform, GLProgram* program) : _uniform(uniform), _glprogram(program) {}

    // Sends the value through the program's cached setters, by the uniform's GL type.
    void apply();

    void setInt(int value);
    void setFloat(float value);
    void setFloatv(ssize_t count, const float* pointer);
    void setVec2(const Vec2& value);
    void setVec3(const Vec3& value);
    void setVec4(const Vec4& value);
    void setMat4(const Mat4& value);
    void setCallback(const std::function<void(GLProgram*, Uniform*)>& callback);
    void setTexture(GLuint textureId, GLuint textureUnit);

    Uniform* getUniform() const { return _uniform; }
    void setUniform(Uniform* uniform) { _uniform = uniform; }
    Type getType() const { return _type; }

private:
    void applyValue();
    void applyPointer();

    Uniform* _uniform = nullptr;
    GLProgram* _glprogram = nullptr;
    Type _type = Type::VALUE;
    int _intValue = 0;
    float _floats[16] = {};
    GLuint _textureId = 0;
    GLuint _textureUnit = 0;
    const float* _pointer = nullptr;
    GLsizei _pointerCount = 0;
    std::function<void(GLProgram*, Uniform*)> _callback;
};

class VertexAttribValue {
public:
    VertexAttribValue() = default;
    explicit VertexAttribValue(VertexAttrib* vertexAttrib) : _vertexAttrib(vertexAttrib) {}

    void setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride, GLvoid* pointer);
    void setCallback(const std::function<void(VertexAttrib*)>& callback);
    void apply();

    VertexAttrib* getVertexAttrib() const { return _vertexAttrib; }
    void setVertexAttrib(VertexAttrib* attrib) { _vertexAttrib = attrib; }
    bool isEnabled() const { return _enabled; }

private:
    VertexAttrib* _vertexAttrib = nullptr;
    bool _useCallback = false;
    bool _enabled = false;
    std::function<void(VertexAttrib*)> _callback;
    GLint _size = 0;
    GLenum _type = 0;
    GLboolean _normalized = GL_FALSE;
    GLsizei _stride = 0;
    GLvoid* _pointer = nullptr;
};

class GLProgramState : public Ref {
public:
    // The shared state of the program stored under `key` in the program cache; null when
    // there is no such program.
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& key);
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);

    GLProgramState() = default;
    ~GLProgramState() override;
    bool init(GLProgram* program);

    // Program, built-ins, attributes (with their enable mask) and user uniforms.
    void apply(const Mat4& modelView);
    void applyGLProgram(const Mat4& modelView);
    void applyAttributes(bool applyAttribFlags = true);
    void applyUniforms();

    GLProgram* getGLProgram() const { return _glprogram; }
    uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    ssize_t getVertexAttribCount() const { return static_cast<ssize_t>(_attributes.size()); }
    ssize_t getUniformCount() const { return static_cast<ssize_t>(_uniforms.size()); }
    // True when the program has uniforms of its own (not the engine's built-ins).
    bool hasUserUniforms() const { return !_uniforms.empty(); }

    // Null for a name that is not a user uniform of the program.
    UniformValue* getUniformValue(const std::string& name);
    VertexAttribValue* getVertexAttribValue(const std::string& name);

    // Each setter does nothing for a name the program does not have.
    void setUniformInt(const std::string& name, int value);
    void setUniformFloat(const std::string& name, float value);
    void setUniformVec2(const std::string& name, const Vec2& value);
    void setUniformVec3(const std::string& name, const Vec3& value);
    void setUniformVec4(const std::string& name, const Vec4& value);
    void setUniformMat4(const std::string& name, const Mat4& value);
    void setUniformFloatv(const std::string& name, ssize_t count, const float* pointer);
    void setUniformCallback(const std::string& name,
                            const std::function<void(GLProgram*, Uniform*)>& callback);
    void setUniformTexture(const std::string& name, GLuint textureId);

    void setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized,
                                GLsizei stride, GLvoid* pointer);
    void setVertexAttribCallback(const std::string& name, const std::function<void(VertexAttrib*)>& callback);

    void setNodeBinding(Node* node);
    Node* getNodeBinding() const { return _nodeBinding; }

protected:
    // Re-resolves the values against the program when it was (re)linked.
    void updateUniformsAndAttributes();
    UniformValue* uniformValueFor(const std::string& name);
    void markAttributeEnabled(const VertexAttribValue& value);

    bool _uniformAttributeValueDirty = true;
    uint32_t _programLinkCount = 0;  // the program's link count the values were resolved for
    std::unordered_map<std::string, GLint> _uniformsByName;
    std::unordered_map<GLint, UniformValue> _uniforms;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    uint32_t _vertexAttribsFlags = 0;
    GLProgram* _glprogram = nullptr;
    Node* _nodeBinding = nullptr;
    std::unordered_map<std::string, std::string> _autoBindings;
    // Texture units handed out by setUniformTexture, by uniform name.
    std::unordered_map<std::string, GLuint> _textureUnits;
};

class GLProgramStateCache {
public:
    static GLProgramStateCache* getInstance();
    static void destroyInstance();

    GLProgramState* getGLProgramState(GLProgram* program);
    size_t getCount() const { return _states.size(); }

private:
    GLProgramStateCache() = default;
    Map<GLProgram*, GLProgramState*> _states;
    static GLProgramStateCache* s_instance;
};

}  // namespace ge2d
