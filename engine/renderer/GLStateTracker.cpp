/*
 * Compares a requested GL value with a remembered copy, calls GL when they differ and updates the
 * copy; clear values skip the comparison. Whole-buffer clears of depth and stencil go further:
 * clearWhole may only note in a single record what is owed, and clearDeferredDepthStencil carries
 * it out when a depth or stencil test comes on, a frame buffer is bound with one on, a partial
 * clear arrives or invalidate runs. That late clear puts GL back from the copies, so they must
 * match GL by then, which is why invalidate reads the switches back first.
 */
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
    // The trip through GLint keeps all 32 bits: a mask of ~0u is held as -1 and comes back as ~0u.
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
    // 0 is a real binding (no texture), so -1 marks a unit as unknown and a first bind of 0 still
    // reaches GL.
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
    // An owed clear has to land before the first tested draw. Run later, it would wipe the depth
    // that draw wrote; not run, the draw would test against stale contents.
    if (enabled) clearDeferredDepthStencil();
    setSwitch(GL_DEPTH_TEST, enabled);
    _fixed.setDepthTest(enabled);
    // Draws may write depth from now on.
    if (enabled) _clearedDepthStencil.held = false;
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

void GLStateTracker::setScissorTest(bool enabled) {
    if (_scissorTest == enabled) return;
    setSwitch(GL_SCISSOR_TEST, enabled);
    _scissorTest = enabled;
}

// --- stencil

void GLStateTracker::setStencilTest(bool enabled) {
    if (_stencil.test == enabled) return;
    // Same order as in setDepthTest: the owed clear goes first, then the test comes on, then the
    // record stops vouching for the contents.
    if (enabled) clearDeferredDepthStencil();
    setSwitch(GL_STENCIL_TEST, enabled);
    _stencil.test = enabled;
    // Draws may write stencil from now on.
    if (enabled) _clearedDepthStencil.held = false;
}

void GLStateTracker::setStencilMask(GLuint mask) {
    if (_stencil.writeMask == mask) return;
    glStencilMask(mask);
    _stencil.writeMask = mask;
}

void GLStateTracker::setStencilFunc(GLenum func, GLint ref, GLuint valueMask) {
    if (_stencil.func == func && _stencil.ref == ref && _stencil.valueMask == valueMask) return;
    glStencilFunc(func, ref, valueMask);
    _stencil.func = func;
    _stencil.ref = ref;
    _stencil.valueMask = valueMask;
}

void GLStateTracker::setStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass) {
    if (_stencil.fail == fail && _stencil.depthFail == depthFail && _stencil.depthPass == depthPass) return;
    glStencilOp(fail, depthFail, depthPass);
    _stencil.fail = fail;
    _stencil.depthFail = depthFail;
    _stencil.depthPass = depthPass;
}

// The four setters each compare for themselves, so only the groups that differ reach GL. The test
// goes last: when it comes on, a deferred clear may run, and that clear puts back the write mask
// just set here.
void GLStateTracker::setStencil(const Stencil& stencil) {
    setStencilFunc(stencil.func, stencil.ref, stencil.valueMask);
    setStencilOp(stencil.fail, stencil.depthFail, stencil.depthPass);
    setStencilMask(stencil.writeMask);
    setStencilTest(stencil.test);
}

// --- frame buffer

void GLStateTracker::bindFramebuffer(GLuint framebuffer, int stencilBits) {
    // Stored before the early return, so a caller can correct the bit count of a frame buffer that
    // is already bound.
    _framebufferStencilBits = stencilBits;
    if (_framebufferKnown && _framebuffer == framebuffer) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    _framebuffer = framebuffer;
    _framebufferKnown = true;
    // With a test already on, no setDepthTest or setStencilTest call will trigger the owed clear,
    // so binding its frame buffer has to.
    clearDeferredDepthStencilWhenTested();
}

// For a bind that GL has already done: the same bookkeeping as bindFramebuffer without the GL
// call, including the check for an owed clear.
void GLStateTracker::noteFramebufferBound(GLuint framebuffer, int stencilBits) {
    _framebuffer = framebuffer;
    _framebufferStencilBits = stencilBits;
    _framebufferKnown = true;
    clearDeferredDepthStencilWhenTested();
}

GLuint GLStateTracker::framebuffer() {
    if (!_framebufferKnown) readFramebufferFromGL();
    return _framebuffer;
}

int GLStateTracker::framebufferStencilBits() {
    if (!_framebufferKnown) readFramebufferFromGL();
    return _framebufferStencilBits;
}

void GLStateTracker::readFramebufferFromGL() {
    _framebuffer = static_cast<GLuint>(readEnum(GL_FRAMEBUFFER_BINDING, 0));
    _framebufferStencilBits = static_cast<int>(readEnum(GL_STENCIL_BITS, 0));
    _framebufferKnown = true;
}

// --- clear values

void GLStateTracker::setClearColor(const Color4F& color) {
    glClearColor(color.r, color.g, color.b, color.a);
    _clearColor = color;
}

void GLStateTracker::setClearDepth(float depth) {
    glClearDepthf(depth);
    // A deferred clear has its own copy of the depth it owes, so a new value here does not alter
    // it. It does end the skipping: with 1.0 in the record and 0.5 set now,
    // depthStencilHoldClearValues returns false.
    _clearDepth = depth;
}

void GLStateTracker::setClearStencil(GLint stencil) {
    glClearStencil(stencil);
    _clearStencil = stencil;
}

// --- clears

namespace {
constexpr GLbitfield kDepthStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
}

void GLStateTracker::clear(GLbitfield mask) {
    ClearedDepthStencil& record = _clearedDepthStencil;
    // A deferred clear covers both buffers, while this one may name just one. If only depth is
    // cleared here, the owed clear runs first so that stencil still gets its value.
    if ((mask & kDepthStencil) && (record.held || record.deferred) && framebuffer() == record.framebuffer) {
        // This clear may reach only some bits or a scissored part: the rest must hold what
        // the deferred clear puts there.
        clearDeferredDepthStencil();
        record.held = false;
    }
    glClear(mask);
}

bool GLStateTracker::depthStencilHoldClearValues() {
    const ClearedDepthStencil& held = _clearedDepthStencil;
    // The held flag is tested first, so framebuffer(), which may have to ask GL, is not called
    // when there is no record to compare.
    return held.held && held.framebuffer == framebuffer() && held.depth == _clearDepth &&
           held.stencil == _clearStencil;
}

// Depth and stencil are written only by clears and by draws with their test on (GL leaves
// them alone with the test off), so a 2D frame leaves them as the last clear did.
void GLStateTracker::clearWhole(GLbitfield mask) {
    // Taken from the mask as passed in, because the next line may strip both bits from it.
    const bool both = (mask & kDepthStencil) == kDepthStencil;
    if (both && depthStencilHoldClearValues()) mask &= ~kDepthStencil;
    if (mask == 0) return;
    // A clear of colour alone leaves the record as it is, so depth and stencil can be skipped
    // again next frame.
    if (!(mask & kDepthStencil)) {
        glClear(mask);
        return;
    }
    // Held only when both were cleared whole (every depth and stencil bit written) and no
    // test is on to write them again before the next clear.
    const bool whole = both && _fixed.isDepthWrite() && (_stencil.writeMask & 0xFFu) == 0xFFu;
    // With no test on, draws cannot touch either buffer, so the clear can wait. For example, a
    // first clear of colour, depth and stencil sends only colour to GL and marks the rest held and
    // deferred; an identical second one finds them held and again sends only colour.
    const bool held = whole && !_fixed.isDepthTest() && !_stencil.test;
    const GLuint bound = framebuffer();
    ClearedDepthStencil& record = _clearedDepthStencil;
    if (record.deferred && record.framebuffer != bound) {
        // Another frame buffer's clear is still owed: this one is cleared at once and not
        // remembered, so that one keeps its record.
        glClear(mask);
        return;
    }
    // An older clear still owed to this frame buffer can be dropped without running: the new one
    // covers both buffers in full, and its values replace the old ones in the record below.
    if (held) {
        mask &= ~kDepthStencil;
        if (mask) glClear(mask);
    } else {
        // This clear may miss a buffer, or some bits under a write mask, so the older owed clear
        // has to fill those in first.
        clearDeferredDepthStencil();
        glClear(mask);
    }
    // Both flags start out equal. They part when the deferred clear runs, which drops deferred
    // alone: the contents then really are in the buffer, and held can stay true until a test comes
    // on.
    record.held = held;
    record.deferred = held;
    record.framebuffer = bound;
    record.depth = _clearDepth;
    record.stencil = _clearStencil;
}

void GLStateTracker::clearDeferredDepthStencil() {
    ClearedDepthStencil& record = _clearedDepthStencil;
    // Owed to a frame buffer that is not bound, the clear stays in the record until that one is
    // bound again.
    if (!record.deferred || framebuffer() != record.framebuffer) return;
    record.deferred = false;
    // The whole buffer, every bit, with the values of the clear that was deferred.
    if (_scissorTest) glDisable(GL_SCISSOR_TEST);
    // glClear obeys the scissor and the write masks, so each is opened if it would limit the
    // clear. These calls bypass the setters on purpose: the tracked copies keep the wanted state,
    // and the lines after the clear restore GL from them.
    if (!_fixed.isDepthWrite()) glDepthMask(GL_TRUE);
    if ((_stencil.writeMask & 0xFFu) != 0xFFu) glStencilMask(~0u);
    // The record's values may be older than the current ones. With 1.0 owed and 0.5 current, GL
    // gets 1.0 for this clear and 0.5 again afterwards.
    if (_clearDepth != record.depth) glClearDepthf(record.depth);
    if (_clearStencil != record.stencil) glClearStencil(record.stencil);
    glClear(kDepthStencil);
    if (_clearStencil != record.stencil) glClearStencil(_clearStencil);
    if (_clearDepth != record.depth) glClearDepthf(_clearDepth);
    if ((_stencil.writeMask & 0xFFu) != 0xFFu) glStencilMask(_stencil.writeMask);
    if (!_fixed.isDepthWrite()) glDepthMask(GL_FALSE);
    if (_scissorTest) glEnable(GL_SCISSOR_TEST);
}

void GLStateTracker::clearDeferredDepthStencilWhenTested() {
    if (_clearedDepthStencil.deferred && (_fixed.isDepthTest() || _stencil.test)) clearDeferredDepthStencil();
}

// --- bindings

void GLStateTracker::useProgram(GLuint program) {
    if (_program == static_cast<GLint>(program)) return;
    _program = static_cast<GLint>(program);
    glUseProgram(program);
}

void GLStateTracker::forgetProgram(GLuint program) {
    // GL may give a deleted program's name to a new one. Without this, useProgram would take the
    // new program for the current one and skip it.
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
    // A hit returns before activateUnit, so the active unit changes only when a bind really goes
    // to GL.
    if (_textures[unit] == static_cast<GLint>(texture)) return;
    _textures[unit] = static_cast<GLint>(texture);
    activateUnit(unit);
    glBindTexture(target, texture);
}

void GLStateTracker::forgetTexture(GLuint texture) {
    for (GLint& t : _textures) {
        // One texture can sit on several units, so the whole table is searched. A unit left with
        // the old name would skip the bind of a new texture that GL gave the same name.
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
    // XOR leaves the bits that differ. Going from 0011 to 0110 gives 0101: array 0 is disabled,
    // array 2 enabled, and array 1 is not touched.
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
    _framebufferKnown = false;
    // Has to come before the deferred clear, which decides from these copies what to open and what
    // to put back. The frame buffer is marked unknown above, so that clear also checks its target
    // against GL's real binding.
    readSwitchesFromGL();
    // Code about to reach GL behind the tracker's back may read depth or stencil: a clear
    // deferred in the bound frame buffer is done now.
    if (_clearedDepthStencil.deferred) clearDeferredDepthStencil();
    forgetDepthStencil();
}

// Fills the copies only and sets nothing in GL. The fallbacks are GL's initial values, apart from
// the clear colour and clear depth, which keep their tracked values if the query writes nothing.
void GLStateTracker::readSwitchesFromGL() {
    _fixed.setBlend(glIsEnabled(GL_BLEND) == GL_TRUE);
    _fixed.setBlendFunc(readEnum(GL_BLEND_SRC_RGB, GL_ONE), readEnum(GL_BLEND_DST_RGB, GL_ZERO));
    _fixed.setCullFace(glIsEnabled(GL_CULL_FACE) == GL_TRUE);
    _fixed.setCullFaceSide(readEnum(GL_CULL_FACE_MODE, GL_BACK));
    _fixed.setFrontFace(readEnum(GL_FRONT_FACE, GL_CCW));
    _fixed.setDepthTest(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE);
    _scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    _fixed.setDepthWrite(depthWrite == GL_TRUE);
    _fixed.setDepthFunction(readEnum(GL_DEPTH_FUNC, GL_LESS));
    _stencil.test = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
    _stencil.writeMask = readEnum(GL_STENCIL_WRITEMASK, ~0u);
    _stencil.func = readEnum(GL_STENCIL_FUNC, GL_ALWAYS);
    _stencil.ref = static_cast<GLint>(readEnum(GL_STENCIL_REF, 0));
    _stencil.valueMask = readEnum(GL_STENCIL_VALUE_MASK, ~0u);
    _stencil.fail = readEnum(GL_STENCIL_FAIL, GL_KEEP);
    _stencil.depthFail = readEnum(GL_STENCIL_PASS_DEPTH_FAIL, GL_KEEP);
    _stencil.depthPass = readEnum(GL_STENCIL_PASS_DEPTH_PASS, GL_KEEP);
    GLfloat colour[4] = {_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    _clearColor = Color4F(colour[0], colour[1], colour[2], colour[3]);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &_clearDepth);
    _clearStencil = static_cast<GLint>(readEnum(GL_STENCIL_CLEAR_VALUE, 0));
}

}  // namespace ge2d
