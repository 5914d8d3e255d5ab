#pragma once
// The GL state cache: the engine's calls for programs, textures per unit, the blend pair,
// VAOs and enabled vertex-attribute arrays. They go through the GL state tracker
// (GLStateTracker.h), which skips the ones that change nothing.

#include <GLES2/gl2.h>

#include <cstdint>

namespace ge2d {

// Number of texture units (and vertex-attribute arrays) the cache tracks.
constexpr int kMaxCachedTextureUnits = 16;
constexpr int kMaxVertexAttribs = 16;

void useGLProgram(GLuint program);
void deleteGLProgram(GLuint program);
// (GL_ONE, GL_ZERO) turns blending off instead of calling glBlendFunc.
void setGLBlendFunc(GLenum source, GLenum destination);
void bindGLTexture2D(GLuint texture);
// Units 0 to 15; a unit outside the table binds without caching.
void bindGLTexture2DN(GLuint unit, GLuint texture);
void bindGLTextureN(GLuint unit, GLuint texture, GLenum target);
void deleteGLTexture(GLuint texture);
void bindGLVAO(GLuint vao);
// Enables the arrays whose bit is set, disables the others; unbinds the VAO first.
void enableGLVertexAttribs(uint32_t mask);
// Forgets everything cached and reads the switches back from GL (after a reset of the
// director, a new context, or GL calls made behind the engine's back); resets the matrix
// stacks.
void invalidateGLStateCache();
void setGLProjectionMatrixDirty();

// The blend setter under the name some callers use.
namespace GL {
inline void blendFunc(GLenum source, GLenum destination) {
    setGLBlendFunc(source, destination);
}
inline void bindTexture2D(GLuint texture) {
    bindGLTexture2D(texture);
}
inline void useProgram(GLuint program) {
    useGLProgram(program);
}
inline void enableVertexAttribs(uint32_t mask) {
    enableGLVertexAttribs(mask);
}
}  // namespace GL

}  // namespace ge2d
