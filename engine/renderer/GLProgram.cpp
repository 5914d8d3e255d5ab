// Index: names and the shader header; creation and linking; queries; uniform setters
// (through the value cache); built-in uniforms.

#include "renderer/GLProgram.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/base/Log.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderServices.h"

namespace ge2d {

const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD2 = "a_texCoord2";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD3 = "a_texCoord3";
const char* const GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";
const char* const GLProgram::ATTRIBUTE_NAME_BLEND_WEIGHT = "a_blendWeight";
const char* const GLProgram::ATTRIBUTE_NAME_BLEND_INDEX = "a_blendIndex";

// The order must match the UNIFORM_* enum, because updateUniforms() looks names up by index: entry
// 9 is "GE_Texture0", read through UNIFORM_SAMPLER0. A new built-in needs its entry at the same
// position in both.
const char* const GLProgram::BUILTIN_UNIFORM_NAMES[UNIFORM_MAX] = {
    "GE_AmbientColor", "GE_PMatrix",  "GE_MVMatrix", "GE_MVPMatrix", "GE_NormalMatrix",
    "GE_Time",         "GE_SinTime",  "GE_CosTime",  "GE_Random01",  "GE_Texture0",
    "GE_Texture1",     "GE_Texture2", "GE_Texture3",
};

namespace {

// Both stages declare the built-ins with one precision: a uniform used in both stages
// must have the same precision in each, or the program does not link.
const char* const kUniformHeader =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "#define GE_BUILTIN_PRECISION highp\n"
    "#else\n"
    "#define GE_BUILTIN_PRECISION mediump\n"
    "#endif\n"
    "uniform GE_BUILTIN_PRECISION mat4 GE_PMatrix;\n"
    "uniform GE_BUILTIN_PRECISION mat4 GE_MVMatrix;\n"
    "uniform GE_BUILTIN_PRECISION mat4 GE_MVPMatrix;\n"
    "uniform GE_BUILTIN_PRECISION mat3 GE_NormalMatrix;\n"
    "uniform GE_BUILTIN_PRECISION vec4 GE_Time;\n"
    "uniform GE_BUILTIN_PRECISION vec4 GE_SinTime;\n"
    "uniform GE_BUILTIN_PRECISION vec4 GE_CosTime;\n"
    "uniform GE_BUILTIN_PRECISION vec4 GE_Random01;\n"
    "uniform sampler2D GE_Texture0;\n"
    "uniform sampler2D GE_Texture1;\n"
    "uniform sampler2D GE_Texture2;\n"
    "uniform sampler2D GE_Texture3;\n"
    "//GE INCLUDES END\n\n";

// Default precisions for declarations that give none. GLSL ES has no default float precision in
// fragment shaders, so without the second string a plain "float" there would not compile.
const char* const kVertexPrecision = "precision highp float;\n precision highp int;\n";
const char* const kFragmentPrecision = "precision mediump float;\n precision mediump int;\n";

// Locations given to the linker so that vertex data can be fed to fixed slots whatever the
// program. GL ignores a bound name that the shader does not use, so the whole table is applied to
// each program.
const std::pair<const char*, GLuint> kPredefinedAttribs[] = {
    {"a_position", GLProgram::VERTEX_ATTRIB_POSITION},
    {"a_color", GLProgram::VERTEX_ATTRIB_COLOR},
    {"a_texCoord", GLProgram::VERTEX_ATTRIB_TEX_COORD},
    // The draw node's round-shape program spells it in lower case; its vertices feed slot 2.
    {"a_texcoord", GLProgram::VERTEX_ATTRIB_TEX_COORD},
    {"a_texCoord1", GLProgram::VERTEX_ATTRIB_TEX_COORD1},
    {"a_texCoord2", GLProgram::VERTEX_ATTRIB_TEX_COORD2},
    {"a_texCoord3", GLProgram::VERTEX_ATTRIB_TEX_COORD3},
    {"a_normal", GLProgram::VERTEX_ATTRIB_NORMAL},
};

// The length GL reports includes the terminating zero, so the returned string ends in '\0';
// oneLine() strips it. A shader without a log gives an empty string.
std::string shaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, &log[0]);
    return log;
}

std::string programInfoLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, &log[0]);
    return log;
}

// One log line: the driver's multi-line log joined with " | ".
std::string oneLine(const std::string& text) {
    // Walks the text line by line and drops blank lines, so "ERROR: a\r\n\nERROR: b" becomes
    // "ERROR: a | ERROR: b". Text with nothing left in it comes back as "no log".
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // The '\0' comes from the info log's counted terminator; left in, it would cut the message
        // short once printed through c_str().
        while (!line.empty() && (line.back() == '\0' || line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty()) out += (out.empty() ? "" : " | ") + line;
        start = end + 1;
    }
    return out.empty() ? std::string("no log") : out;
}

}  // namespace

// --- Creation and linking.

GLProgram* GLProgram::createWithByteArrays(const char* vertexSource, const char* fragmentSource) {
    return createWithByteArrays(vertexSource, fragmentSource, std::string());
}

// Returns an autoreleased program, so a caller that keeps it must retain it. The new program is
// also left in use, because updateUniforms() has to set its samplers.
GLProgram* GLProgram::createWithByteArrays(const char* vertexSource, const char* fragmentSource,
                                           const std::string& defines) {
    auto* program = new (std::nothrow) GLProgram();
    if (!program) return nullptr;
    // link() is not tried after a failed build. Deleting the object frees whatever was made up to
    // that point, since the destructor checks each GL name for zero.
    if (!program->initWithByteArrays(vertexSource, fragmentSource, defines) || !program->link()) {
        delete program;
        return nullptr;
    }
    program->updateUniforms();
    program->autorelease();
    return program;
}

GLProgram::GLProgram() {
    for (GLint& location : _builtInUniforms) location = 0;
}

GLProgram::~GLProgram() {
    deleteShaders();
    if (_program) deleteGLProgram(_program);
}

// Every type other than GL_VERTEX_SHADER gets the fragment precisions.
std::string GLProgram::shaderHeader(GLenum shaderType) {
    std::string header = shaderType == GL_VERTEX_SHADER ? kVertexPrecision : kFragmentPrecision;
    return header + kUniformHeader;
}

// "A 1;B" gives "#define A 1\n#define B\n". Entries are copied as written, so a macro's value is
// separated from its name by a space, as in GLSL.
std::string GLProgram::buildDefinesText(const std::string& defines) {
    std::string text;
    size_t start = 0;
    // With <=, the position just past a trailing ';' is still visited and yields an empty entry,
    // which is skipped below; the step to end + 1 then ends the loop. An empty string takes the
    // same path and gives empty text.
    while (start <= defines.size()) {
        size_t end = defines.find(';', start);
        if (end == std::string::npos) end = defines.size();
        const std::string entry = defines.substr(start, end - start);
        // Empty entries (a trailing ';') would compile as a bare "#define".
        if (entry.find_first_not_of(" \t") != std::string::npos) text += "#define " + entry + "\n";
        start = end + 1;
    }
    return text;
}

// Meant for a new object or one that reset() has emptied, because _program is overwritten without
// deleting the old one. On failure the GL names made so far stay in the members, for the
// destructor or reset() to free.
bool GLProgram::initWithByteArrays(const char* vertexSource, const char* fragmentSource,
                                   const std::string& defines) {
    _program = glCreateProgram();
    _vertShader = _fragShader = 0;
    if (!vertexSource || !fragmentSource) {
        logFailure("cannot build", vertexSource ? "no fragment source" : "no vertex source");
        return false;
    }
    const std::string definesText = buildDefinesText(defines);
    // Both stages get the same defines, so a switch that changes a varying changes it on both
    // sides.
    if (!compileShader(&_vertShader, GL_VERTEX_SHADER, vertexSource, definesText)) return false;
    if (!compileShader(&_fragShader, GL_FRAGMENT_SHADER, fragmentSource, definesText)) return false;
    if (_vertShader) glAttachShader(_program, _vertShader);
    if (_fragShader) glAttachShader(_program, _fragShader);
    // Cached values belong to the locations of one GL program and mean nothing for a new one.
    _hashForUniforms.clear();
    return true;
}

bool GLProgram::compileShader(GLuint* shader, GLenum type, const char* source,
                              const std::string& definesText) {
    if (!source) return false;
    const std::string header = shaderHeader(type);
    // GL compiles the three strings as one text. The defines come after the header, so they act on
    // the source only, and the source must not start with #version, which GLSL ES allows only
    // ahead of all other code.
    const GLchar* strings[] = {header.c_str(), definesText.c_str(), source};
    *shader = glCreateShader(type);
    // Null lengths tell GL that each string ends at its zero terminator.
    glShaderSource(*shader, 3, strings, nullptr);
    glCompileShader(*shader);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return true;
    logFailure(type == GL_VERTEX_SHADER ? "cannot compile the vertex shader of"
                                        : "cannot compile the fragment shader of",
               shaderInfoLog(*shader));
    return false;
}

void GLProgram::bindPredefinedVertexAttribs() {
    for (const auto& attrib : kPredefinedAttribs) glBindAttribLocation(_program, attrib.second, attrib.first);
}

// Can be called again on a linked program, for instance after bindAttribLocation(). It does not
// refresh the built-in locations or flags; updateUniforms() must follow it for that.
bool GLProgram::link() {
    if (!_program) return false;
    // Bound locations take effect only at the next link, so this has to come before glLinkProgram.
    bindPredefinedVertexAttribs();
    glLinkProgram(_program);
    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    // The shader objects are released whether or not the link worked. GL keeps an attached shader
    // alive until its program lets go of it, so the program is not harmed.
    deleteShaders();
    if (status != GL_TRUE) {
        logFailure("cannot link", programInfoLog(_program));
        return false;
    }
    // Both tables are rebuilt from what the linker kept; attributes and uniforms it found unused
    // do not appear in them.
    parseVertexAttribs();
    parseUniforms();
    ++_linkCount;
    return true;
}

void GLProgram::deleteShaders() {
    if (_vertShader) glDeleteShader(_vertShader);
    if (_fragShader) glDeleteShader(_fragShader);
    _vertShader = _fragShader = 0;
}

// createWithByteArrays() builds before anyone can call setName(), so failures there are logged as
// "(unnamed)".
void GLProgram::logFailure(const char* what, const std::string& infoLog) const {
    const std::string name = _name.empty() ? std::string("(unnamed)") : "\"" + _name + "\"";
    logMessage("GLPROGRAM: %s %s (%s)", what, name.c_str(), oneLine(infoLog).c_str());
}

void GLProgram::parseVertexAttribs() {
    _vertexAttribs.clear();
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count < 1) return;
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    // One spare byte beyond GL's maximum, which already counts the terminator, so the buffer
    // always holds a terminated string.
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        VertexAttrib attrib;
        GLint size = 0;
        glGetActiveAttrib(_program, static_cast<GLuint>(i), maxLength, nullptr, &size, &attrib.type,
                          name.data());
        attrib.size = size;
        attrib.name = name.data();
        // The index i only numbers the active attributes; the location that vertex pointers need
        // has to be asked for by name.
        attrib.index = static_cast<GLuint>(glGetAttribLocation(_program, name.data()));
        _vertexAttribs[attrib.name] = attrib;
    }
}

void GLProgram::parseUniforms() {
    _userUniforms.clear();
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    if (count < 1) return;
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        Uniform uniform;
        glGetActiveUniform(_program, static_cast<GLuint>(i), maxLength, nullptr, &uniform.size, &uniform.type,
                           name.data());
        // The test is on the prefix alone, so a shader's own uniform must not begin with "GE_" or
        // getUniform() will not find it.
        if (std::strncmp(name.data(), "GE_", 3) == 0) continue;  // built-ins are set by the engine
        std::string uniformName = name.data();
        // Arrays are reported as "u_array[0]"; they are known by their bare name.
        const size_t bracket = uniformName.rfind('[');
        if (bracket != std::string::npos) uniformName.erase(bracket);
        uniform.name = uniformName;
        // The location is asked for with the name as GL reported it, while the map key is the bare
        // one: "u_array[0]" is queried and stored under "u_array", with size holding the element
        // count.
        uniform.location = glGetUniformLocation(_program, name.data());
        _userUniforms[uniformName] = uniform;
    }
}

// Needs a successful link first. A built-in that the shader does not use gets location -1, and the
// flags derived from that spare setUniformsForBuiltinsWithMatrix() from computing values nobody
// reads.
void GLProgram::updateUniforms() {
    for (int i = 0; i < UNIFORM_MAX; ++i)
        _builtInUniforms[i] = glGetUniformLocation(_program, BUILTIN_UNIFORM_NAMES[i]);
    _flags.usesP = _builtInUniforms[UNIFORM_P_MATRIX] != -1;
    _flags.usesMV = _builtInUniforms[UNIFORM_MV_MATRIX] != -1;
    _flags.usesMVP = _builtInUniforms[UNIFORM_MVP_MATRIX] != -1;
    _flags.usesNormal = _builtInUniforms[UNIFORM_NORMAL_MATRIX] != -1;
    _flags.usesTime = _builtInUniforms[UNIFORM_TIME] != -1 || _builtInUniforms[UNIFORM_SIN_TIME] != -1 ||
                      _builtInUniforms[UNIFORM_COS_TIME] != -1;
    _flags.usesRandom = _builtInUniforms[UNIFORM_RANDOM01] != -1;
    // glUniform* writes to the program in use, so this one must be current before the samplers are
    // set.
    use();
    // Each sampler is tied to the texture unit of its own number, so GE_Texture2 reads unit 2.
    // Samplers keep their value in the program, so this is not repeated per draw.
    for (int unit = 0; unit < 4; ++unit) {
        const GLint location = _builtInUniforms[UNIFORM_SAMPLER0 + unit];
        if (location != -1) setUniformLocationWith1i(location, unit);
    }
}

// Afterwards the object needs initWithByteArrays(), link() and updateUniforms(), in that order,
// before it can draw again.
void GLProgram::reset() {
    deleteShaders();
    // The GL program goes too: the object is about to be initialised with a new one.
    if (_program) deleteGLProgram(_program);
    _program = 0;
    for (GLint& location : _builtInUniforms) location = 0;
    // A stale entry could equal the first value set on the new program and suppress the upload,
    // leaving that uniform at its initial zero.
    _hashForUniforms.clear();
}

// --- Queries.

void GLProgram::use() {
    useGLProgram(_program);
}

// Has no effect on an already linked program until link() runs again.
void GLProgram::bindAttribLocation(const std::string& attributeName, GLuint index) {
    glBindAttribLocation(_program, index, attributeName.c_str());
}

GLint GLProgram::getAttribLocation(const std::string& attributeName) const {
    return glGetAttribLocation(_program, attributeName.c_str());
}

// Asks GL each time and gives -1 for a name that is not active. Unlike getUniform(), it also finds
// the built-ins.
GLint GLProgram::getUniformLocation(const std::string& uniformName) const {
    return glGetUniformLocation(_program, uniformName.c_str());
}

// Takes the bare name for arrays and returns null for unknown names and for built-ins. The pointer
// leads into the map, which the next link() clears.
Uniform* GLProgram::getUniform(const std::string& name) {
    auto it = _userUniforms.find(name);
    return it == _userUniforms.end() ? nullptr : &it->second;
}

VertexAttrib* GLProgram::getVertexAttrib(const std::string& name) {
    auto it = _vertexAttribs.find(name);
    return it == _vertexAttribs.end() ? nullptr : &it->second;
}

// After link() both shader numbers print as 0, because the shader objects have been released by
// then.
std::string GLProgram::getDescription() const {
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                  reinterpret_cast<size_t>(this), static_cast<int>(_program), static_cast<int>(_vertShader),
                  static_cast<int>(_fragShader));
    return buf;
}

// --- Uniform setters: each reaches GL only when the value changed.

bool GLProgram::updateUniformLocation(GLint location, const void* data, size_t bytes) {
    // GL silently ignores location -1, so callers may pass the location of an absent uniform;
    // nothing is cached for it.
    if (location < 0) return false;
    auto it = _hashForUniforms.find(location);
    // The first value for a location is always sent, even when it is zero.
    if (it == _hashForUniforms.end()) {
        const auto* p = static_cast<const uint8_t*>(data);
        _hashForUniforms.emplace(location, std::vector<uint8_t>(p, p + bytes));
        return true;
    }
    std::vector<uint8_t>& cached = it->second;
    // Only the first `bytes` bytes are compared. After four vec4s (64 bytes), setting the first
    // two again unchanged compares 32 bytes and sends nothing.
    if (cached.size() >= bytes && std::memcmp(cached.data(), data, bytes) == 0) return false;
    // The entry grows but never shrinks: a shorter array upload leaves the later elements in GL
    // untouched, and the cached tail mirrors them.
    if (cached.size() < bytes) cached.resize(bytes);
    std::memcpy(cached.data(), data, bytes);
    return true;
}

// As with all the setters below, this program must be in use. The cache records the value before
// the GL call, so a value sent while another program is current would be taken as already set here
// and skipped next time.
void GLProgram::setUniformLocationWith1i(GLint location, GLint i1) {
    if (updateUniformLocation(location, &i1, sizeof i1)) glUniform1i(location, i1);
}

void GLProgram::setUniformLocationWith1f(GLint location, GLfloat f1) {
    if (updateUniformLocation(location, &f1, sizeof f1)) glUniform1f(location, f1);
}

void GLProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2) {
    // The components are gathered into one array so that the cache can compare them as a single
    // block of bytes.
    const GLfloat v[] = {f1, f2};
    if (updateUniformLocation(location, v, sizeof v)) glUniform2f(location, f1, f2);
}

void GLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3) {
    const GLfloat v[] = {f1, f2, f3};
    if (updateUniformLocation(location, v, sizeof v)) glUniform3f(location, f1, f2, f3);
}

void GLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4) {
    const GLfloat v[] = {f1, f2, f3, f4};
    if (updateUniformLocation(location, v, sizeof v)) glUniform4f(location, f1, f2, f3, f4);
}

// In the array setters, count is the number of elements and not of floats; the byte size for the
// cache is worked out from it.
void GLProgram::setUniformLocationWith1fv(GLint location, const GLfloat* floats, unsigned int count) {
    if (updateUniformLocation(location, floats, sizeof(float) * count))
        glUniform1fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int count) {
    if (updateUniformLocation(location, floats, sizeof(float) * 2 * count))
        glUniform2fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int count) {
    if (updateUniformLocation(location, floats, sizeof(float) * 3 * count))
        glUniform3fv(location, static_cast<GLsizei>(count), floats);
}

// Three vec4s, count 3, make 4 * 4 * 3 = 48 bytes to compare.
void GLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int count) {
    if (updateUniformLocation(location, floats, sizeof(float) * 4 * count))
        glUniform4fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrices, unsigned int count) {
    // Matrices must already be in column-major order, since OpenGL ES 2.0 accepts only GL_FALSE
    // for the transpose argument.
    if (updateUniformLocation(location, matrices, sizeof(float) * 9 * count))
        glUniformMatrix3fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
}

void GLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned int count) {
    if (updateUniformLocation(location, matrices, sizeof(float) * 16 * count))
        glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
}

// --- Built-ins.

void GLProgram::setUniformsForBuiltins() {
    setUniformsForBuiltinsWithMatrix(renderServices().matrices.modelView());
}

// Call it with the program in use and after the projection is set, since the projection is read
// here at call time. Matrices unchanged since the last draw stop at the value cache.
void GLProgram::setUniformsForBuiltinsWithMatrix(const Mat4& modelView) {
    const Mat4& projection = renderServices().matrices.projection();
    if (_flags.usesP) setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_P_MATRIX], projection.m, 1);
    if (_flags.usesMV) setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MV_MATRIX], modelView.m, 1);
    if (_flags.usesMVP) {
        // The model-view matrix is on the right, so it is applied to a vertex before the
        // projection.
        const Mat4 mvp = projection * modelView;
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MVP_MATRIX], mvp.m, 1);
    }
    if (_flags.usesNormal) sendNormalMatrix(modelView);
    if (_flags.usesTime) sendTimeUniforms();
    if (_flags.usesRandom) {
        // The divisor is 2^31, which brings rand() into the 0 to 1 range where RAND_MAX is 2^31 -
        // 1: 1073741824 becomes 0.5. Four new numbers are drawn per call, so two draws in one
        // frame get different values.
        const float scale = 1.0f / 2147483648.0f;
        const float r0 = static_cast<float>(std::rand()) * scale;
        const float r1 = static_cast<float>(std::rand()) * scale;
        const float r2 = static_cast<float>(std::rand()) * scale;
        const float r3 = static_cast<float>(std::rand()) * scale;
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_RANDOM01], r0, r1, r2, r3);
    }
}

// Normals need the inverse transpose of the model-view's 3x3 part to stay perpendicular under
// uneven scaling: a scale of 2 along x turns into 0.5 for the normal's x.
void GLProgram::sendNormalMatrix(const Mat4& modelView) {
    Mat4 mv = modelView;
    mv.m[12] = mv.m[13] = mv.m[14] = 0.0f;
    mv.inverse();  // a singular matrix stays as it is
    mv.transpose();
    // Takes the first three entries of each of the first three columns, skipping m[3], m[7] and
    // m[11], to pack a mat3 out of the 4x4 layout.
    const GLfloat normal[9] = {mv.m[0], mv.m[1], mv.m[2], mv.m[4], mv.m[5],
                               mv.m[6], mv.m[8], mv.m[9], mv.m[10]};
    setUniformLocationWithMatrix3fv(_builtInUniforms[UNIFORM_NORMAL_MATRIX], normal, 1);
}

// The three uniforms share one flag, so a program using just one of them still comes through all
// three calls; the absent ones have location -1 and are dropped by updateUniformLocation().
void GLProgram::sendTimeUniforms() {
    const float t = renderServices().shaderTime;
    // For t = 2 this sends (0.2, 2, 4, 8).
    setUniformLocationWith4f(_builtInUniforms[UNIFORM_TIME], t / 10.0f, t, t * 2.0f, t * 4.0f);
    // Only the last component is a sine, and below it a cosine; the first three are fractions of t
    // itself. For t = 2 they are 0.25, 0.5 and 1.
    setUniformLocationWith4f(_builtInUniforms[UNIFORM_SIN_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::sin(t));
    setUniformLocationWith4f(_builtInUniforms[UNIFORM_COS_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::cos(t));
}

}  // namespace ge2d
