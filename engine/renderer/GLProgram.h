#pragma once
// GLProgram: one compiled and linked GLSL ES program. Sources are compiled behind the
// engine's header (precision, built-in uniforms, defines); the engine's attribute names are
// bound to fixed locations before linking; active attributes and user uniforms are
// recorded; uniform values go through a per-program cache that skips unchanged values.
//
// Index: attribute and uniform constants; creation and linking; queries; uniform setters;
// built-ins; members.

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/Ref.h"
#include "core/math/Mat4.h"

namespace ge2d {

struct VertexAttrib {
    GLuint index = 0;
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

struct Uniform {
    GLint location = -1;
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

class GLProgram : public Ref {
public:
    enum {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR = 1,
        VERTEX_ATTRIB_TEX_COORD = 2,
        VERTEX_ATTRIB_TEX_COORD1 = 3,
        VERTEX_ATTRIB_TEX_COORD2 = 4,
        VERTEX_ATTRIB_TEX_COORD3 = 5,
        VERTEX_ATTRIB_NORMAL = 6,
        VERTEX_ATTRIB_BLEND_WEIGHT = 7,
        VERTEX_ATTRIB_BLEND_INDEX = 8,
        VERTEX_ATTRIB_MAX,
    };
    enum {
        UNIFORM_AMBIENT_COLOR = 0,
        UNIFORM_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_NORMAL_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    static const char* const ATTRIBUTE_NAME_POSITION;
    static const char* const ATTRIBUTE_NAME_COLOR;
    static const char* const ATTRIBUTE_NAME_TEX_COORD;
    static const char* const ATTRIBUTE_NAME_TEX_COORD1;
    static const char* const ATTRIBUTE_NAME_TEX_COORD2;
    static const char* const ATTRIBUTE_NAME_TEX_COORD3;
    static const char* const ATTRIBUTE_NAME_NORMAL;
    static const char* const ATTRIBUTE_NAME_BLEND_WEIGHT;
    static const char* const ATTRIBUTE_NAME_BLEND_INDEX;
    // GLSL names of the built-in uniforms, by UNIFORM_* index.
    static const char* const BUILTIN_UNIFORM_NAMES[UNIFORM_MAX];

    // Null when a shader fails to compile or the program fails to link (logged).
    static GLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource);
    static GLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource,
                                           const std::string& defines);

    GLProgram();
    ~GLProgram() override;

    // Creates the GL program and compiles both shaders; false at the first failure.
    bool initWithByteArrays(const char* vertexSource, const char* fragmentSource,
                            const std::string& defines = std::string());
    // Binds the engine's attribute locations and links; false (logged) when linking fails.
    bool link();
    void updateUniforms();
    // Drops the GL objects and the value cache so the same object can be initialised again.
    void reset();

    void use();
    void bindAttribLocation(const std::string& attributeName, GLuint index);
    GLint getAttribLocation(const std::string& attributeName) const;
    GLint getUniformLocation(const std::string& uniformName) const;
    Uniform* getUniform(const std::string& name);
    VertexAttrib* getVertexAttrib(const std::string& name);
    const std::unordered_map<std::string, Uniform>& getUserUniforms() const { return _userUniforms; }
    const std::unordered_map<std::string, VertexAttrib>& getVertexAttribs() const { return _vertexAttribs; }
    GLint getBuiltinUniformLocation(int index) const { return _builtInUniforms[index]; }

    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith1fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrices, unsigned int count);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned int count);

    // The built-ins the program uses, for the director's current model-view matrix.
    void setUniformsForBuiltins();
    void setUniformsForBuiltinsWithMatrix(const Mat4& modelView);

    std::string getDescription() const;
    GLuint getProgram() const { return _program; }
    // Counts successful links; the recorded attribute and uniform tables are rebuilt at
    // each, so holders of pointers into them re-resolve when it changes.
    uint32_t getLinkCount() const { return _linkCount; }

    // The name used in log lines (the program cache's key); empty for programs without one.
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }

    // The text compiled between the header and the source for a defines string "A 1;B".
    static std::string buildDefinesText(const std::string& defines);
    // The engine header for a shader stage: precision lines and built-in uniforms.
    static std::string shaderHeader(GLenum shaderType);

    struct Flags {
        bool usesTime = false;
        bool usesNormal = false;
        bool usesMVP = false;
        bool usesMV = false;
        bool usesP = false;
        bool usesRandom = false;
    };
    const Flags& getFlags() const { return _flags; }

    // Returns true when the bytes differ from the last ones sent for the location.
    bool updateUniformLocation(GLint location, const void* data, size_t bytes);

protected:
    bool compileShader(GLuint* shader, GLenum type, const char* source, const std::string& definesText);
    void bindPredefinedVertexAttribs();
    void parseVertexAttribs();
    void parseUniforms();
    void deleteShaders();
    void logFailure(const char* what, const std::string& infoLog) const;
    void sendTimeUniforms();
    void sendNormalMatrix(const Mat4& modelView);

    GLuint _program = 0;
    GLuint _vertShader = 0;
    GLuint _fragShader = 0;
    GLint _builtInUniforms[UNIFORM_MAX];
    Flags _flags;
    std::unordered_map<std::string, Uniform> _userUniforms;
    std::unordered_map<std::string, VertexAttrib> _vertexAttribs;
    std::unordered_map<GLint, std::vector<uint8_t>> _hashForUniforms;
    std::string _name;
    uint32_t _linkCount = 0;
};

}  // namespace ge2d
