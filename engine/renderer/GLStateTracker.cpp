#include "renderer/GLStateTracker.h"

#include "renderer/GLExtensions.h"

namespace ge2d {

namespace {

void setSwitch(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

GLenum readEnum(GLenum name, GLenum fallback) {
    GLint value = static_cast<GLint>(fallback);  // left as it is without a context
    glGetIntegerv(name, &value);
    return static_cast<GLenum>(value);
}

}  // namespace

GLStateTracker& glStateTracker() {
    static GLStateTracker tracker;
    return tracker;
}

// What a new context holds.
GLStateTracker::GLStateTracker() {
    _fixed.setBlend(false);
    _fixed.setBlendFunc(GL_ONE, GL_ZERO);
    _fixed.setCullFace(false);
    _fixed.setCullFaceSide(GL_BACK);
    _fixed.setFrontFace(GL_CCW);
    _fixed.setDepthTest(false);
    _fixed.setDepthWrite(true);
    _fixed.setDepthFunction(GL_LESS);
    for (GLint& t : _textures) t = -1;
}

// --- switches

void GLStateTracker::setBlend(bool enabled) {
    if (_fixed.isBlend() == enabled) return;
    setSwitch(GL_BLEND, enabled);
    _fixed.setBlend(enabled);
}

void GLStateTracker::setBlendFunc(GLenum source, GLenum destination) {
    if (_fixed.getBlendSrc() == source && _fixed.getBlendDst() == destination) return;
    glBlendFunc(source, destination);
    _fixed.setBlendFunc(source, destination);
}

void GLStateTracker::setCullFace(bool enabled) {
    if (_fixed.isCullFace() == enabled) return;
    setSwitch(GL_CULL_FACE, enabled);
    _fixed.setCullFace(enabled);
}

void GLStateTracker::setCullFaceSide(GLenum side) {
    if (_fixed.getCullFaceSide() == side) return;
    glCullFace(side);
    _fixed.setCullFaceSide(side);
}

void GLStateTracker::setFrontFace(GLenum winding) {
    if (_fixed.getFrontFace() == winding) return;
    glFrontFace(winding);
    _fixed.setFrontFace(winding);
}

void GLStateTracker::setDepthTest(bool enabled) {
    if (_fixed.isDepthTest() == enabled) return;
    setSwitch(GL_DEPTH_TEST, enabled);
    _fixed.setDepthTest(enabled);
}

void GLStateTracker::setDepthWrite(bool enabled) {
    if (_fixed.isDepthWrite() == enabled) return;
    glDepthMask(enabled ? GL_TRUE : GL_FALSE);
    _fixed.setDepthWrite(enabled);
}

void GLStateTracker::setDepthFunc(GLenum function) {
    if (_fixed.getDepthFunction() == function) return;
    glDepthFunc(function);
    _fixed.setDepthFunction(function);
}

// --- bindings

void GLStateTracker::useProgram(GLuint program) {
    if (_program == static_cast<GLint>(program)) return;
    _program = static_cast<GLint>(program);
    glUseProgram(program);
}

void GLStateTracker::forgetProgram(GLuint program) {
    if (_program == static_cast<GLint>(program)) _program = -1;
}

void GLStateTracker::activateUnit(GLuint unit) {
    const GLint unitEnum = static_cast<GLint>(GL_TEXTURE0 + unit);
    if (_activeTexture == unitEnum) return;
    _activeTexture = unitEnum;
    glActiveTexture(GL_TEXTURE0 + unit);
}

void GLStateTracker::bindTexture(GLuint unit, GLuint texture, GLenum target) {
    if (unit >= kTextureUnits) {
        // Outside the table: bind every time, and forget the active unit we knew.
        _activeTexture = -1;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(target, texture);
        return;
    }
    if (_textures[unit] == static_cast<GLint>(texture)) return;
    _textures[unit] = static_cast<GLint>(texture);
    activateUnit(unit);
    glBindTexture(target, texture);
}

void GLStateTracker::forgetTexture(GLuint texture) {
    for (GLint& t : _textures) {
        if (t == static_cast<GLint>(texture)) t = -1;
    }
}

void GLStateTracker::bindVertexArray(GLuint vao) {
    // Only code that made VAOs (under usesVertexArrayObjects) binds one, so having the
    // functions is enough; it also lets an unbind through after the support changed.
    if (_vao == vao || !glext::hasVertexArrayObject()) return;
    _vao = vao;
    glext::functions().bindVertexArray(vao);
}

void GLStateTracker::enableVertexAttribs(uint32_t mask) {
    const uint32_t changed = mask ^ _attribMask;
    for (GLuint i = 0; i < kVertexAttribs; ++i) {
        const uint32_t bit = 1u << i;
        if (!(changed & bit)) continue;
        if (mask & bit) {
            glEnableVertexAttribArray(i);
        } else {
            glDisableVertexAttribArray(i);
        }
    }
    _attribMask = mask;
}

// --- invalidation

void GLStateTracker::invalidate() {
    _program = -1;
    _activeTexture = -1;
    for (GLint& t : _textures) t = -1;
    _vao = 0;
    _attribMask = 0;
    readSwitchesFromGL();
}

void GLStateTracker::readSwitchesFromGL() {
    _fixed.setBlend(glIsEnabled(GL_BLEND) == GL_TRUE);
    _fixed.setBlendFunc(readEnum(GL_BLEND_SRC_RGB, GL_ONE), readEnum(GL_BLEND_DST_RGB, GL_ZERO));
    _fixed.setCullFace(glIsEnabled(GL_CULL_FACE) == GL_TRUE);
    _fixed.setCullFaceSide(readEnum(GL_CULL_FACE_MODE, GL_BACK));
    _fixed.setFrontFace(readEnum(GL_FRONT_FACE, GL_CCW));
    _fixed.setDepthTest(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE);
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    _fixed.setDepthWrite(depthWrite == GL_TRUE);
    _fixed.setDepthFunction(readEnum(GL_DEPTH_FUNC, GL_LESS));
}

}  // namespace ge2d
