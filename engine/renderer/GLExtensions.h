#pragma once
// GL entry points beyond core OpenGL ES 2.0: vertex-array objects and buffer mapping.
// They are looked up with eglGetProcAddress, and only when the context's extension string
// lists the extension; callers test the has* queries before using them.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace ge2d {

struct GLExtensionFunctions {
    PFNGLGENVERTEXARRAYSOESPROC genVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYOESPROC bindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays = nullptr;
    PFNGLMAPBUFFEROESPROC mapBuffer = nullptr;
    PFNGLUNMAPBUFFEROESPROC unmapBuffer = nullptr;
    bool loaded = false;
};

namespace glext {

// Loads the functions that `extensions` lists (the current context's string when null).
// Safe to call again, e.g. after a new context was made current.
void load(const char* extensions = nullptr);
// The loaded table; loads from the current context on first use.
const GLExtensionFunctions& functions();
bool hasVertexArrayObject();
bool hasMapBuffer();
// True when `name` appears as a whole word in the space-separated `extensions`.
bool listsExtension(const char* extensions, const char* name);

}  // namespace glext

// True when the engine draws through VAOs: the configuration reports the extension and
// its functions were found.
bool usesVertexArrayObjects();

}  // namespace ge2d
