// Index: StateBlock setters; restore and bind; RenderState.

#include "renderer/RenderState.h"

#include <new>

#include "core/base/Macros.h"
#include "renderer/GLStateCache.h"
#include "renderer/GLStateTracker.h"

namespace ge2d {

// While this is false, getDefaultState gives null, and restore and bindNoRestore return without
// touching GL.
bool RenderState::StateBlock::s_initialized = false;

// --- StateBlock setters: store, then mark the entry as changed when it is not the default.

RenderState::StateBlock* RenderState::StateBlock::create() {
    // A failed allocation gives null. The block is autoreleased, so a caller that keeps it must
    // retain it, as setStateBlock does.
    auto* block = new (std::nothrow) StateBlock();
    if (block) block->autorelease();
    return block;
}

RenderState::StateBlock* RenderState::StateBlock::getDefaultState() {
    return s_initialized ? &glStateTracker().fixedState() : nullptr;
}

void RenderState::StateBlock::setBlend(bool enabled) {
    _blendEnabled = enabled;
    // Blending is on by default, so the bit marks it being switched off, the reverse of
    // setCullFace.
    setBit(RS_BLEND, !enabled);
}

void RenderState::StateBlock::setBlendFunc(GLenum source, GLenum destination) {
    setBlendSrc(source);
    setBlendDst(destination);
}

void RenderState::StateBlock::setBlendSrc(GLenum source) {
    _blendSrc = source;
    // Both factors share one bit, so each setter tests the pair: with GL_ONE, GL_ONE stored,
    // setting the destination to GL_ZERO clears the bit, while setting the source again leaves it.
    setBit(RS_BLEND_FUNC, !(_blendSrc == GL_ONE && _blendDst == GL_ZERO));
}

void RenderState::StateBlock::setBlendDst(GLenum destination) {
    _blendDst = destination;
    setBit(RS_BLEND_FUNC, !(_blendSrc == GL_ONE && _blendDst == GL_ZERO));
}

void RenderState::StateBlock::setCullFace(bool enabled) {
    _cullFaceEnabled = enabled;
    setBit(RS_CULL_FACE, enabled);
}

void RenderState::StateBlock::setCullFaceSide(GLenum side) {
    _cullFaceSide = side;
    setBit(RS_CULL_FACE_SIDE, side != GL_BACK);
}

void RenderState::StateBlock::setFrontFace(GLenum winding) {
    _frontFace = winding;
    setBit(RS_FRONT_FACE, winding != GL_CCW);
}

void RenderState::StateBlock::setDepthTest(bool enabled) {
    _depthTestEnabled = enabled;
    // The default is on, so only a disabled depth test counts as changed.
    setBit(RS_DEPTH_TEST, !enabled);
}

void RenderState::StateBlock::setDepthWrite(bool enabled) {
    _depthWriteEnabled = enabled;
    setBit(RS_DEPTH_WRITE, enabled);
}

void RenderState::StateBlock::setDepthFunction(GLenum function) {
    _depthFunction = function;
    setBit(RS_DEPTH_FUNC, function != GL_LESS);
}

// --- Restore and bind: through the tracker, which updates the default block.

void RenderState::StateBlock::restore(uint64_t overrideBits) {
    if (!s_initialized) return;
    GLStateTracker& gl = glStateTracker();
    // Copied up front, because the tracker's setters below update the default block and its mask
    // as they run.
    const uint64_t bits = gl.fixedState()._bits;
    if ((bits & ~overrideBits) == 0) return;
    // With bits 0x5 (blend, cull face) and overrideBits 0x4, only blending is put back.
    auto due = [&](uint64_t bit) { return (bits & bit) && !(overrideBits & bit); };
    if (due(RS_BLEND)) gl.setBlend(true);
    if (due(RS_BLEND_FUNC)) gl.setBlendFunc(GL_ONE, GL_ZERO);
    if (due(RS_CULL_FACE)) gl.setCullFace(false);
    if (due(RS_CULL_FACE_SIDE)) gl.setCullFaceSide(GL_BACK);
    if (due(RS_FRONT_FACE)) gl.setFrontFace(GL_CCW);
    if (due(RS_DEPTH_TEST)) gl.setDepthTest(true);
    if (due(RS_DEPTH_WRITE)) gl.setDepthWrite(false);
    if (due(RS_DEPTH_FUNC)) gl.setDepthFunc(GL_LESS);
}

void RenderState::StateBlock::bindNoRestore() {
    GE_ASSERT(s_initialized, "RenderState::initialize must run before a state block is bound");
    if (!s_initialized) return;
    GLStateTracker& gl = glStateTracker();
    // Only marked entries are applied, so a default value cannot undo a parent's: setBlend(true)
    // in a child leaves blending off if its parent turned it off.
    if (_bits & RS_BLEND) gl.setBlend(_blendEnabled);
    if (_bits & RS_BLEND_FUNC) gl.setBlendFunc(_blendSrc, _blendDst);
    if (_bits & RS_CULL_FACE) gl.setCullFace(_cullFaceEnabled);
    if (_bits & RS_CULL_FACE_SIDE) gl.setCullFaceSide(_cullFaceSide);
    if (_bits & RS_FRONT_FACE) gl.setFrontFace(_frontFace);
    if (_bits & RS_DEPTH_TEST) gl.setDepthTest(_depthTestEnabled);
    if (_bits & RS_DEPTH_WRITE) gl.setDepthWrite(_depthWriteEnabled);
    if (_bits & RS_DEPTH_FUNC) gl.setDepthFunc(_depthFunction);
}

void RenderState::StateBlock::bind() {
    // Entries this block is about to set are left out of the restore, which spares GL a needless
    // change to the default and back.
    restore(_bits);
    bindNoRestore();
}

// --- RenderState.

void RenderState::initialize() {
    StateBlock::s_initialized = true;
}

void RenderState::finalize() {
    StateBlock::s_initialized = false;
}

RenderState::~RenderState() {
    GE_SAFE_RELEASE(_state);
}

void RenderState::setStateBlock(StateBlock* block) {
    // Retain comes before release, so passing the block already held cannot destroy it in between.
    GE_SAFE_RETAIN(block);
    GE_SAFE_RELEASE(_state);
    _state = block;
}

void RenderState::bind() {
    // A texture of 0 leaves the current binding alone; the ancestors' textures are not bound.
    if (_texture) bindGLTexture2D(_texture);
    uint64_t overrideBits = 0;
    for (RenderState* rs = this; rs; rs = rs->_parent) {
        // Gathers what the whole chain will set: a block with 0x8 under a parent with 0x1 gives
        // 0x9, so a cull bit (0x4) left by an earlier bind is restored.
        if (rs->_state) overrideBits |= rs->_state->_bits;
    }
    StateBlock::restore(overrideBits);
    bindFromRoot(this);
}

void RenderState::bindFromRoot(RenderState* state) {
    // Outermost first, so a child's entries win over its parents'.
    if (state->_parent) bindFromRoot(state->_parent);
    // Must not restore here, since that would reset entries the ancestors have just applied.
    if (state->_state) state->_state->bindNoRestore();
}

}  // namespace ge2d
