#pragma once
// GLStateTracker: what the engine has set in GL, kept in one place. The state cache
// (GLStateCache.h), the render-state blocks and the render queues change GL through it and
// read GL's state back from it, so a frame never asks GL (no glGet, no glIsEnabled) and
// a call that changes nothing is skipped. Code that changes GL behind the engine's back
// (or a new context) calls invalidate: the cached bindings are forgotten, so their next
// use reaches GL, and the switches are read back from GL, once.
//
// The switches are held as a render-state block (fixedState): its modified bits are the
// entries that differ from the engine's defaults, which is what StateBlock::restore undoes.

#include <GLES2/gl2.h>

#include <cstdint>

#include "renderer/RenderState.h"

namespace ge2d {

class GLStateTracker {
public:
    // Number of texture units (and vertex-attribute arrays) tracked.
    static constexpr int kTextureUnits = 16;
    static constexpr int kVertexAttribs = 16;

    GLStateTracker();
    GLStateTracker(const GLStateTracker&) = delete;
    GLStateTracker& operator=(const GLStateTracker&) = delete;

    // --- switches: each call reaches GL only when it changes the value ---------------------
    void setBlend(bool enabled);
    void setBlendFunc(GLenum source, GLenum destination);
    void setCullFace(bool enabled);
    void setCullFaceSide(GLenum side);
    void setFrontFace(GLenum winding);
    void setDepthTest(bool enabled);
    void setDepthWrite(bool enabled);
    void setDepthFunc(GLenum function);
    const RenderState::StateBlock& fixedState() const { return _fixed; }
    RenderState::StateBlock& fixedState() { return _fixed; }

    // --- bindings: skipped when GL already has them -----------------------------------------
    void useProgram(GLuint program);
    // Forgets the program when it is the current one (GL drops it too).
    void forgetProgram(GLuint program);
    // Units outside the table bind every time.
    void bindTexture(GLuint unit, GLuint texture, GLenum target);
    // Forgets the texture on every unit (GL unbinds a deleted texture).
    void forgetTexture(GLuint texture);
    void bindVertexArray(GLuint vao);
    // Enables the arrays whose bit is set, disables the others.
    void enableVertexAttribs(uint32_t mask);

    void invalidate();

private:
    void activateUnit(GLuint unit);
    void readSwitchesFromGL();

    RenderState::StateBlock _fixed;
    GLint _program = -1;
    GLint _activeTexture = -1;
    GLint _textures[kTextureUnits];
    GLuint _vao = 0;
    uint32_t _attribMask = 0;
};

// The process's tracker (one GL context at a time).
GLStateTracker& glStateTracker();

}  // namespace ge2d
