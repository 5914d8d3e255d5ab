/*
 * Gives the engine free functions over the one tracker that glStateTracker() returns, so these
 * calls share their remembered state with the tracker's other users. Deleting a program or texture
 * drops its remembered name before GL frees it, and invalidating also resets the matrix stacks
 * held by the render services.
 */
#include "renderer/GLStateCache.h"

#include "renderer/GLStateTracker.h"
#include "renderer/RenderServices.h"

namespace ge2d {

static_assert(kMaxCachedTextureUnits == GLStateTracker::kTextureUnits, "one table of units");
static_assert(kMaxVertexAttribs == GLStateTracker::kVertexAttribs, "one mask of arrays");

void useGLProgram(GLuint program) {
    glStateTracker().useProgram(program);
}

void deleteGLProgram(GLuint program) {
    glStateTracker().forgetProgram(program);
    glDeleteProgram(program);
}

void setGLBlendFunc(GLenum source, GLenum destination) {
    GLStateTracker& state = glStateTracker();
    // One times the source plus zero times the destination is just the source, so turning blending
    // off gives the same pixels. The tracked factor pair stays as it was.
    if (source == GL_ONE && destination == GL_ZERO) {
        state.setBlend(false);
        return;
    }
    state.setBlend(true);
    state.setBlendFunc(source, destination);
}

void bindGLTexture2D(GLuint texture) {
    glStateTracker().bindTexture(0, texture, GL_TEXTURE_2D);
}

void bindGLTexture2DN(GLuint unit, GLuint texture) {
    glStateTracker().bindTexture(unit, texture, GL_TEXTURE_2D);
}

void bindGLTextureN(GLuint unit, GLuint texture, GLenum target) {
    glStateTracker().bindTexture(unit, texture, target);
}

void deleteGLTexture(GLuint texture) {
    glStateTracker().forgetTexture(texture);
    glDeleteTextures(1, &texture);
}

void bindGLVAO(GLuint vao) {
    glStateTracker().bindVertexArray(vao);
}

void enableGLVertexAttribs(uint32_t mask) {
    GLStateTracker& state = glStateTracker();
    // Enabled arrays are part of the bound VAO's state, so the mask has to be applied with none
    // bound or it would alter that VAO.
    state.bindVertexArray(0);
    state.enableVertexAttribs(mask);
}

void invalidateGLStateCache() {
    renderServices().matrices.reset();
    glStateTracker().invalidate();
}

void setGLProjectionMatrixDirty() {}

}  // namespace ge2d
