/*
 * Resolves optional GL entry points into one file-wide table and answers whether each group can be
 * used. load() empties the table, then fills only the groups the extension string lists;
 * functions() calls it until a load succeeds, so the first query normally needs a current context.
 * The has* queries test one pointer per group, which works because each group loads whole or not
 * at all.
 */
#include "renderer/GLExtensions.h"

#include <EGL/egl.h>

#include <cstring>

#include "core/util/Configuration.h"

namespace ge2d {

namespace {

GLExtensionFunctions s_functions;

template <typename Fn>
Fn lookUp(const char* name) {
    return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

void loadVertexArrayObject(GLExtensionFunctions& f) {
    f.genVertexArrays = lookUp<PFNGLGENVERTEXARRAYSOESPROC>("glGenVertexArraysOES");
    f.bindVertexArray = lookUp<PFNGLBINDVERTEXARRAYOESPROC>("glBindVertexArrayOES");
    f.deleteVertexArrays = lookUp<PFNGLDELETEVERTEXARRAYSOESPROC>("glDeleteVertexArraysOES");
    // A partial set is dropped, since hasVertexArrayObject() looks at bindVertexArray alone.
    if (!f.genVertexArrays || !f.bindVertexArray || !f.deleteVertexArrays) {
        f.genVertexArrays = nullptr;
        f.bindVertexArray = nullptr;
        f.deleteVertexArrays = nullptr;
    }
}

void loadMapBuffer(GLExtensionFunctions& f) {
    f.mapBuffer = lookUp<PFNGLMAPBUFFEROESPROC>("glMapBufferOES");
    f.unmapBuffer = lookUp<PFNGLUNMAPBUFFEROESPROC>("glUnmapBufferOES");
    if (!f.mapBuffer || !f.unmapBuffer) {
        f.mapBuffer = nullptr;
        f.unmapBuffer = nullptr;
    }
}

}  // namespace

namespace glext {

bool listsExtension(const char* extensions, const char* name) {
    if (!extensions || !name || !*name) return false;
    const size_t length = std::strlen(name);
    // A hit inside a longer name is passed over and the search goes on: for "GL_OES_mapbuffer" in
    // "GL_OES_mapbuffer_x GL_OES_mapbuffer", the first hit ends at '_', the second at the
    // terminator.
    for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name)) {
        const bool startsWord = p == extensions || p[-1] == ' ';
        const bool endsWord = p[length] == '\0' || p[length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

void load(const char* extensions) {
    if (!extensions) extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Pointers from an earlier context must not outlive a reload.
    s_functions = GLExtensionFunctions();
    // No current context yet: stay unloaded so the first use under a context loads.
    if (!extensions) return;
    if (listsExtension(extensions, "GL_OES_vertex_array_object")) loadVertexArrayObject(s_functions);
    if (listsExtension(extensions, "GL_OES_mapbuffer")) loadMapBuffer(s_functions);
    s_functions.loaded = true;
}

const GLExtensionFunctions& functions() {
    if (!s_functions.loaded) load();
    return s_functions;
}

bool hasVertexArrayObject() {
    return functions().bindVertexArray != nullptr;
}
bool hasMapBuffer() {
    return functions().mapBuffer != nullptr;
}

}  // namespace glext

bool usesVertexArrayObjects() {
    return Configuration::getInstance()->supportsVertexArrayObject() && glext::hasVertexArrayObject();
}

}  // namespace ge2d
