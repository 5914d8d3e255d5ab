#pragma once
// GLStateTracker: what the engine has set in GL, kept in one place. The state cache
// (GLStateCache.h), the render-state blocks and the render queues change GL through it and
// read GL's state back from it, so a frame never asks GL (no glGet, no glIsEnabled) and
// a call that changes nothing is skipped. Code that changes GL behind the engine's back
// (or a new context) calls invalidate: the cached bindings are forgotten, so their next
// use reaches GL, and the switches are read back from GL, once. Code that reads depth or
// stencil behind its back calls it before as well, so that a deferred clear is done.
//
// The switches are held as a render-state block (fixedState): its modified bits are the
// entries that differ from the engine's defaults, which is what StateBlock::restore undoes.

#include <GLES2/gl2.h>

#include <cstdint>

#include "core/math/Color.h"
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
    // The scissor test (clipping layouts switch it around their children).
    void setScissorTest(bool enabled);
    bool scissorTest() const { return _scissorTest; }
    const RenderState::StateBlock& fixedState() const { return _fixed; }
    RenderState::StateBlock& fixedState() { return _fixed; }

    // --- stencil (clipping): each call reaches GL only when it changes the value -------------
    struct Stencil {
        bool test = false;
        GLuint writeMask = ~0u;
        GLenum func = GL_ALWAYS;
        GLint ref = 0;
        GLuint valueMask = ~0u;
        GLenum fail = GL_KEEP;
        GLenum depthFail = GL_KEEP;
        GLenum depthPass = GL_KEEP;
    };
    void setStencilTest(bool enabled);
    void setStencilMask(GLuint mask);
    void setStencilFunc(GLenum func, GLint ref, GLuint valueMask);
    void setStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass);
    // All of it at once, e.g. a saved state put back.
    void setStencil(const Stencil& stencil);
    const Stencil& stencil() const { return _stencil; }

    // --- the bound frame buffer and its stencil bits (0 without a stencil buffer) ------------
    // Render textures bind through here, so clipping knows how deep it can nest. After a new
    // context or an invalidate, the first question reads both from GL, once.
    void bindFramebuffer(GLuint framebuffer, int stencilBits);
    // Records a binding made in GL directly (frame-buffer objects always bind).
    void noteFramebufferBound(GLuint framebuffer, int stencilBits);
    // Whether the bound frame buffer is known without asking GL.
    bool isFramebufferKnown() const { return _framebufferKnown; }
    GLuint framebuffer();
    int framebufferStencilBits();

    // --- clear values: always set in GL (some clears set GL directly), and remembered --------
    void setClearColor(const Color4F& color);
    void setClearDepth(float depth);
    void setClearStencil(GLint stencil);
    const Color4F& clearColor() const { return _clearColor; }
    float clearDepth() const { return _clearDepth; }
    GLint clearStencil() const { return _clearStencil; }

    // --- clears ---------------------------------------------------------------------------
    // Clears `mask` of the bound frame buffer with the clear values set here.
    void clear(GLbitfield mask);
    // The frame's clear of the whole bound frame buffer (no scissor): depth and stencil are
    // left out when they still hold what the last such clear of them left there, with the
    // same clear values, in the same frame buffer, and nothing could have written them since:
    // no depth or stencil test was on, no other clear reached them, nothing forgot them.
    // Otherwise, when no test is on, their clear is deferred: only a draw with a depth or
    // stencil test reads or writes them, so they are cleared when such a test is first
    // switched on in that frame buffer (or it is bound with one on, or cleared in part, or
    // GL is changed behind the tracker). A 2D frame never clears them.
    void clearWhole(GLbitfield mask);
    // Depth or stencil were written, or lost their contents (a discard, a window's swap),
    // where the tracker cannot see it: the next clearWhole clears them. A deferred clear is
    // dropped: the contents it would have replaced are gone anyway.
    void forgetDepthStencil() { _clearedDepthStencil.held = _clearedDepthStencil.deferred = false; }
    // Whether clearWhole would leave depth and stencil out now.
    bool depthStencilHoldClearValues();
    // Whether a clear of depth and stencil is deferred (see clearWhole).
    bool depthStencilClearDeferred() const { return _clearedDepthStencil.deferred; }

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
    void readFramebufferFromGL();
    // Runs a deferred depth and stencil clear when its frame buffer is the bound one.
    void clearDeferredDepthStencil();
    void clearDeferredDepthStencilWhenTested();

    RenderState::StateBlock _fixed;
    GLint _program = -1;
    GLint _activeTexture = -1;
    GLint _textures[kTextureUnits];
    GLuint _vao = 0;
    uint32_t _attribMask = 0;
    Stencil _stencil;
    bool _scissorTest = false;
    bool _framebufferKnown = false;
    GLuint _framebuffer = 0;
    int _framebufferStencilBits = 0;
    Color4F _clearColor = Color4F(0, 0, 0, 0);
    float _clearDepth = 1.0f;
    GLint _clearStencil = 0;
    // What the last clearWhole of depth and stencil left, while nothing can have changed it;
    // deferred: GL has not been asked to clear them yet.
    struct ClearedDepthStencil {
        bool held = false;
        bool deferred = false;
        GLuint framebuffer = 0;
        float depth = 1.0f;
        GLint stencil = 0;
    };
    ClearedDepthStencil _clearedDepthStencil;
};

// The process's tracker (one GL context at a time).
GLStateTracker& glStateTracker();

}  // namespace ge2d
