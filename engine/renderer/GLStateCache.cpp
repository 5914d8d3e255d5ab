#include "renderer/GLStateCache.h"

#include "director/Director.h"
#include "renderer/GLExtensions.h"
#include "renderer/RenderState.h"

namespace ge2d {

namespace {

struct Cache {
    GLint program = -1;
    GLint activeTexture = -1;
    GLint blendSource = -1;
    GLint blendDestination = -1;
    GLuint vao = 0;
    uint32_t attribMask = 0;
    GLint textures[kMaxCachedTextureUnits];
    Cache() { forgetTextures(); }
    void forgetTextures() {
        for (GLint& t : textures) t = -1;
    }
};

Cache s_cache;

void mirrorBlend(GLenum source, GLenum destination) {
    RenderState::StateBlock* block = RenderState::StateBlock::getDefaultState();
    if (!block) return;
    const bool off = source == GL_ONE && destination == GL_ZERO;
    block->setBlend(!off);
    if (!off) block->setBlendFunc(source, destination);
}

void activateUnit(GLuint unit) {
    const GLint unitEnum = static_cast<GLint>(GL_TEXTURE0 + unit);
    if (s_cache.activeTexture == unitEnum) return;
    s_cache.activeTexture = unitEnum;
    glActiveTexture(GL_TEXTURE0 + unit);
}

}  // namespace

void useGLProgram(GLuint program) {
    if (s_cache.program == static_cast<GLint>(program)) return;
    s_cache.program = static_cast<GLint>(program);
    glUseProgram(program);
}

void deleteGLProgram(GLuint program) {
    if (s_cache.program == static_cast<GLint>(program)) s_cache.program = -1;
    glDeleteProgram(program);
}

void setGLBlendFunc(GLenum source, GLenum destination) {
    if (s_cache.blendSource == static_cast<GLint>(source) &&
        s_cache.blendDestination == static_cast<GLint>(destination))
        return;
    s_cache.blendSource = static_cast<GLint>(source);
    s_cache.blendDestination = static_cast<GLint>(destination);
    if (source == GL_ONE && destination == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(source, destination);
    }
    mirrorBlend(source, destination);
}

void bindGLTexture2D(GLuint texture) {
    bindGLTexture2DN(0, texture);
}

void bindGLTexture2DN(GLuint unit, GLuint texture) {
    bindGLTextureN(unit, texture, GL_TEXTURE_2D);
}

void bindGLTextureN(GLuint unit, GLuint texture, GLenum target) {
    if (unit >= kMaxCachedTextureUnits) {
        // Outside the table: bind every time, and forget the active unit we cached.
        s_cache.activeTexture = -1;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(target, texture);
        return;
    }
    if (s_cache.textures[unit] == static_cast<GLint>(texture)) return;
    s_cache.textures[unit] = static_cast<GLint>(texture);
    activateUnit(unit);
    glBindTexture(target, texture);
}

void deleteGLTexture(GLuint texture) {
    for (GLint& t : s_cache.textures) {
        if (t == static_cast<GLint>(texture)) t = -1;
    }
    glDeleteTextures(1, &texture);
}

void bindGLVAO(GLuint vao) {
    // Only code that made VAOs (under usesVertexArrayObjects) binds one, so having the
    // functions is enough; it also lets an unbind through after the support changed.
    if (s_cache.vao == vao || !glext::hasVertexArrayObject()) return;
    s_cache.vao = vao;
    glext::functions().bindVertexArray(vao);
}

void enableGLVertexAttribs(uint32_t mask) {
    bindGLVAO(0);
    const uint32_t changed = mask ^ s_cache.attribMask;
    for (GLuint i = 0; i < kMaxVertexAttribs; ++i) {
        const uint32_t bit = 1u << i;
        if (!(changed & bit)) continue;
        if (mask & bit) {
            glEnableVertexAttribArray(i);
        } else {
            glDisableVertexAttribArray(i);
        }
    }
    s_cache.attribMask = mask;
}

void invalidateGLStateCache() {
    Director::getInstance()->resetMatrixStack();
    s_cache.attribMask = 0;
    s_cache.program = -1;
    s_cache.forgetTextures();
    s_cache.blendSource = -1;
    s_cache.blendDestination = -1;
    s_cache.vao = 0;
}

void setGLProjectionMatrixDirty() {}

}  // namespace ge2d
