// Index: StateBlock setters; restore and bind; RenderState.

#include "renderer/RenderState.h"

#include <new>

#include "core/base/Macros.h"
#include "renderer/GLStateCache.h"

namespace ge2d {

RenderState::StateBlock* RenderState::StateBlock::s_defaultState = nullptr;

namespace {

void setSwitch(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

}  // namespace

// --- StateBlock setters: store, then mark the entry as changed when it is not the default.

RenderState::StateBlock* RenderState::StateBlock::create() {
    auto* block = new (std::nothrow) StateBlock();
    if (block) block->autorelease();
    return block;
}

RenderState::StateBlock* RenderState::StateBlock::getDefaultState() {
    return s_defaultState;
}

void RenderState::StateBlock::setBlend(bool enabled) {
    _blendEnabled = enabled;
    setBit(RS_BLEND, !enabled);
}

void RenderState::StateBlock::setBlendFunc(GLenum source, GLenum destination) {
    setBlendSrc(source);
    setBlendDst(destination);
}

void RenderState::StateBlock::setBlendSrc(GLenum source) {
    _blendSrc = source;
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

// --- Restore and bind.

void RenderState::StateBlock::restore(uint64_t overrideBits) {
    StateBlock* d = s_defaultState;
    if (!d || (d->_bits & ~overrideBits) == 0) return;
    auto due = [&](uint64_t bit) { return (d->_bits & bit) && !(overrideBits & bit); };
    if (due(RS_BLEND)) {
        glEnable(GL_BLEND);
        d->_blendEnabled = true;
        d->_bits &= ~RS_BLEND;
    }
    if (due(RS_BLEND_FUNC)) {
        // Through the cache, which records blending off in the default block again.
        setGLBlendFunc(GL_ONE, GL_ZERO);
        d->_blendSrc = GL_ONE;
        d->_blendDst = GL_ZERO;
        d->_bits &= ~RS_BLEND_FUNC;
    }
    if (due(RS_CULL_FACE)) {
        glDisable(GL_CULL_FACE);
        d->_cullFaceEnabled = false;
        d->_bits &= ~RS_CULL_FACE;
    }
    if (due(RS_CULL_FACE_SIDE)) {
        glCullFace(GL_BACK);
        d->_cullFaceSide = GL_BACK;
        d->_bits &= ~RS_CULL_FACE_SIDE;
    }
    if (due(RS_FRONT_FACE)) {
        glFrontFace(GL_CCW);
        d->_frontFace = GL_CCW;
        d->_bits &= ~RS_FRONT_FACE;
    }
    if (due(RS_DEPTH_TEST)) {
        glEnable(GL_DEPTH_TEST);
        d->_depthTestEnabled = true;
        d->_bits &= ~RS_DEPTH_TEST;
    }
    if (due(RS_DEPTH_WRITE)) {
        glDepthMask(GL_FALSE);
        d->_depthWriteEnabled = false;
        d->_bits &= ~RS_DEPTH_WRITE;
    }
    if (due(RS_DEPTH_FUNC)) {
        glDepthFunc(GL_LESS);
        d->_depthFunction = GL_LESS;
        d->_bits &= ~RS_DEPTH_FUNC;
    }
}

void RenderState::StateBlock::bindNoRestore() {
    StateBlock* d = s_defaultState;
    GE_ASSERT(d, "RenderState::initialize must run before a state block is bound");
    if (!d) return;
    if ((_bits & RS_BLEND) && _blendEnabled != d->_blendEnabled) {
        setSwitch(GL_BLEND, _blendEnabled);
        d->_blendEnabled = _blendEnabled;
    }
    if ((_bits & RS_BLEND_FUNC) && (_blendSrc != d->_blendSrc || _blendDst != d->_blendDst)) {
        setGLBlendFunc(_blendSrc, _blendDst);
        d->_blendSrc = _blendSrc;
        d->_blendDst = _blendDst;
    }
    if ((_bits & RS_CULL_FACE) && _cullFaceEnabled != d->_cullFaceEnabled) {
        setSwitch(GL_CULL_FACE, _cullFaceEnabled);
        d->_cullFaceEnabled = _cullFaceEnabled;
    }
    if ((_bits & RS_CULL_FACE_SIDE) && _cullFaceSide != d->_cullFaceSide) {
        glCullFace(_cullFaceSide);
        d->_cullFaceSide = _cullFaceSide;
    }
    if ((_bits & RS_FRONT_FACE) && _frontFace != d->_frontFace) {
        glFrontFace(_frontFace);
        d->_frontFace = _frontFace;
    }
    if ((_bits & RS_DEPTH_TEST) && _depthTestEnabled != d->_depthTestEnabled) {
        setSwitch(GL_DEPTH_TEST, _depthTestEnabled);
        d->_depthTestEnabled = _depthTestEnabled;
    }
    if ((_bits & RS_DEPTH_WRITE) && _depthWriteEnabled != d->_depthWriteEnabled) {
        glDepthMask(_depthWriteEnabled ? GL_TRUE : GL_FALSE);
        d->_depthWriteEnabled = _depthWriteEnabled;
    }
    if ((_bits & RS_DEPTH_FUNC) && _depthFunction != d->_depthFunction) {
        glDepthFunc(_depthFunction);
        d->_depthFunction = _depthFunction;
    }
    d->_bits |= _bits;
}

void RenderState::StateBlock::bind() {
    restore(_bits);
    bindNoRestore();
}

// --- RenderState.

void RenderState::initialize() {
    if (StateBlock::s_defaultState) return;
    StateBlock::s_defaultState = StateBlock::create();
    GE_SAFE_RETAIN(StateBlock::s_defaultState);
}

void RenderState::finalize() {
    GE_SAFE_RELEASE_NULL(StateBlock::s_defaultState);
}

RenderState::~RenderState() {
    GE_SAFE_RELEASE(_state);
}

void RenderState::setStateBlock(StateBlock* block) {
    GE_SAFE_RETAIN(block);
    GE_SAFE_RELEASE(_state);
    _state = block;
}

void RenderState::bind() {
    if (_texture) bindGLTexture2D(_texture);
    uint64_t overrideBits = 0;
    for (RenderState* rs = this; rs; rs = rs->_parent) {
        if (rs->_state) overrideBits |= rs->_state->_bits;
    }
    StateBlock::restore(overrideBits);
    bindFromRoot(this);
}

void RenderState::bindFromRoot(RenderState* state) {
    // Outermost first, so a child's entries win over its parents'.
    if (state->_parent) bindFromRoot(state->_parent);
    if (state->_state) state->_state->bindNoRestore();
}

}  // namespace ge2d
