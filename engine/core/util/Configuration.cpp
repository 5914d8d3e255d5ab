/*
 * Collects engine and GPU facts in a dictionary of named values, with the GPU limits and feature
 * flags also kept in members. getInstance fills in the engine entries on first use; the GPU
 * entries appear only once gatherGPUInfo has run, which needs a current GL context. The extension
 * list it fetches feeds every later extension check.
 */
#include "core/util/Configuration.h"

#include <GLES2/gl2.h>
#include <cstring>
#include <new>

#include "core/util/Utils.h"

namespace ge2d {

namespace {

Configuration* s_sharedConfiguration = nullptr;

// The multisample limit of the Apple extension; absent from Mesa's headers.
constexpr GLenum kGlMaxSamplesApple = 0x8D57;
constexpr const char* kAppleMultisample = "GL_APPLE_framebuffer_multisample";

// glGetString returns null on failure, and building a std::string from null is undefined, so null
// becomes empty text.
std::string glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

int glInteger(GLenum name) {
    // Starts at 0 because a failed query leaves the variable untouched.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

Configuration* Configuration::getInstance() {
    if (!s_sharedConfiguration) {
        s_sharedConfiguration = new Configuration();
        s_sharedConfiguration->init();
    }
    return s_sharedConfiguration;
}

// Drops this reference and forgets the pointer, so the next getInstance builds a new object
// without the GPU entries.
void Configuration::destroyInstance() {
    if (s_sharedConfiguration) s_sharedConfiguration->release();
    s_sharedConfiguration = nullptr;
}

bool Configuration::init() {
    _valueDict["ge2d.version"] = Value(engineVersion());
    _valueDict["ge2d.compiled_with_profiler"] = Value(false);
    _valueDict["ge2d.compiled_with_gl_state_cache"] = Value(true);
    _valueDict["ge2d.build_type"] = Value("RELEASE");
    return true;
}

bool Configuration::storeExtensionFlag(const char* extension, const char* key) {
    bool present = checkForGLExtension(extension);
    _valueDict[key] = Value(present);
    return present;
}

void Configuration::gatherGPUInfo() {
    _valueDict["gl.vendor"] = Value(glString(GL_VENDOR));
    _valueDict["gl.renderer"] = Value(glString(GL_RENDERER));
    _valueDict["gl.version"] = Value(glString(GL_VERSION));

    // Must come before the first extension check below, which searches this text. The string
    // belongs to GL and is not freed here.
    _glExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));

    _maxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
    _valueDict["gl.max_texture_size"] = Value(_maxTextureSize);
    _maxTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    _valueDict["gl.max_texture_units"] = Value(_maxTextureUnits);
    // Querying an enum the driver does not know would raise a GL error; ask only when the
    // extension is there.
    _maxSamplesAllowed = checkForGLExtension(kAppleMultisample) ? glInteger(kGlMaxSamplesApple) : 0;
    _valueDict["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

    _supportsETC1 = storeExtensionFlag("GL_OES_compressed_ETC1_RGB8_texture", "gl.supports_ETC1");
    _supportsS3TC = storeExtensionFlag("GL_EXT_texture_compression_s3tc", "gl.supports_S3TC");
    _supportsATITC = storeExtensionFlag("GL_AMD_compressed_ATC_texture", "gl.supports_ATITC");
    _supportsPVRTC = storeExtensionFlag("GL_IMG_texture_compression_pvrtc", "gl.supports_PVRTC");
    // No extension is asked for: OpenGL ES 2.0 itself accepts textures whose sides are not powers
    // of two, with limits on wrapping and mipmaps.
    _supportsNPOT = true;
    _valueDict["gl.supports_NPOT"] = Value(true);
    _supportsBGRA8888 = storeExtensionFlag("GL_IMG_texture_format_BGRA888", "gl.supports_BGRA8888");
    _supportsDiscardFramebuffer =
        storeExtensionFlag("GL_EXT_discard_framebuffer", "gl.supports_discard_framebuffer");
    // The vendor prefix is left out so that the substring search finds the extension under any of
    // them, such as GL_OES_vertex_array_object.
    _supportsVertexArrayObject = storeExtensionFlag("vertex_array_object", "gl.supports_vertex_array_object");
}

// Looks up with find, so asking for an unknown key does not add it to the dictionary.
Value Configuration::getValue(const std::string& key, const Value& defaultValue) const {
    auto it = _valueDict.find(key);
    return it != _valueDict.end() ? it->second : defaultValue;
}

void Configuration::setValue(const std::string& key, const Value& value) {
    _valueDict[key] = value;
}

std::string Configuration::getInfo() const {
    return Value(_valueDict).getDescription();
}

// A plain substring search: a name that is part of a longer extension name also matches. While the
// list is null the answer is false.
bool Configuration::checkForGLExtension(const std::string& name) const {
    return _glExtensions && std::strstr(_glExtensions, name.c_str()) != nullptr;
}

}  // namespace ge2d
