/*
 * Wraps GL framebuffers and the textures or renderbuffers attached to them. Attaching only stores
 * a retained target and marks the buffer dirty; applyFBO binds the buffer and makes the pending GL
 * attachments. The clears bind through applyFBO and then return to the default buffer, if one
 * exists. Live buffers register themselves in a shared set, which clearAllFBOs walks. The GL
 * calls, destructors' included, need a current context.
 */
#include "renderer/FrameBuffer.h"

#include <new>

#include "core/base/Macros.h"
#include "renderer/GLStateTracker.h"
#include "renderer/Texture2D.h"

namespace ge2d {
namespace experimental {

namespace {

// The set is allocated once and not freed, so buffers destroyed during program exit still find it
// to leave.
std::set<FrameBuffer*, std::less<FrameBuffer*>>& liveFrameBuffers() {
    static auto* frameBuffers = new std::set<FrameBuffer*, std::less<FrameBuffer*>>();
    return *frameBuffers;
}

// Holds no reference: the default buffer is autoreleased, so it lasts only while someone retains
// it, and its destructor resets this pointer.
FrameBuffer* s_defaultFBO = nullptr;

}  // namespace

// --- Render targets.

RenderTarget* RenderTarget::create(Texture2D* texture) {
    if (!texture) return nullptr;
    auto* target = new (std::nothrow) RenderTarget();
    if (!target) return nullptr;
    // The target's own reference, released in its destructor; taken after the allocation, so a
    // failed one leaves the texture's count alone.
    texture->retain();
    target->_texture = texture;
    target->autorelease();
    return target;
}

RenderTarget::~RenderTarget() {
    GE_SAFE_RELEASE(_texture);
}

GLuint RenderTarget::getTextureName() const {
    return _texture ? _texture->getName() : 0;
}

RenderTargetRenderBuffer* RenderTargetRenderBuffer::create(GLenum format, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto* target = new (std::nothrow) RenderTargetRenderBuffer();
    if (!target) return nullptr;
    // The caller's renderbuffer binding is saved and put back, as setting up the storage has to
    // bind the new one.
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glGenRenderbuffers(1, &target->_buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, target->_buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    target->autorelease();
    return target;
}

RenderTargetRenderBuffer::~RenderTargetRenderBuffer() {
    if (_buffer) glDeleteRenderbuffers(1, &_buffer);
}

// --- Frame buffers.

FrameBuffer::FrameBuffer() {
    liveFrameBuffers().insert(this);
}

FrameBuffer::~FrameBuffer() {
    // Every frame buffer leaves the set, the default one too, so clearAllFBOs never
    // reaches a destroyed one.
    liveFrameBuffers().erase(this);
    if (s_defaultFBO == this) s_defaultFBO = nullptr;
    if (_isDefault) return;  // its GL object belongs to the platform view
    GE_SAFE_RELEASE_NULL(_rt);
    GE_SAFE_RELEASE_NULL(_rtDepthStencil);
    if (_fbo) glDeleteFramebuffers(1, &_fbo);
    _fbo = 0;
}

FrameBuffer* FrameBuffer::getOrCreateDefaultFBO(GLView* glView) {
    if (s_defaultFBO) return s_defaultFBO;
    if (!glView) return nullptr;
    auto* fbo = new (std::nothrow) FrameBuffer();
    if (!fbo) return nullptr;
    // Adopts whichever framebuffer is bound at this moment, so the first call must come while the
    // platform view's buffer is bound. The stencil query below describes that same buffer.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    fbo->_fbo = static_cast<GLuint>(bound);
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    fbo->_defaultStencilBits = stencilBits;
    fbo->_isDefault = true;
    fbo->autorelease();
    s_defaultFBO = fbo;
    return fbo;
}

FrameBuffer* FrameBuffer::getDefaultFBO() {
    return s_defaultFBO;
}

FrameBuffer* FrameBuffer::create() {
    auto* fbo = new (std::nothrow) FrameBuffer();
    if (!fbo) return nullptr;
    glGenFramebuffers(1, &fbo->_fbo);
    fbo->autorelease();
    return fbo;
}

// This is the live set, not a copy: creating or destroying a frame buffer while looping over it
// changes it.
const std::set<FrameBuffer*, std::less<FrameBuffer*>>& FrameBuffer::getAllFrameBuffers() {
    return liveFrameBuffers();
}

void FrameBuffer::applyDefaultFBO() {
    if (s_defaultFBO) s_defaultFBO->applyFBO();
}

void FrameBuffer::clearAllFBOs() {
    for (FrameBuffer* fbo : liveFrameBuffers()) fbo->clearFBO();
}

void FrameBuffer::attachRenderTarget(RenderTargetBase* target) {
    if (_isDefault) return;
    // Retain comes before release, so attaching the target already held cannot destroy it when
    // this is its last reference.
    GE_SAFE_RETAIN(target);
    GE_SAFE_RELEASE(_rt);
    _rt = target;
    // GL hears of the change at the next applyFBO, since attaching needs this buffer bound.
    _fboBindingDirty = true;
}

void FrameBuffer::attachDepthStencilTarget(RenderTargetBase* target) {
    if (_isDefault) return;
    GE_SAFE_RETAIN(target);
    GE_SAFE_RELEASE(_rtDepthStencil);
    _rtDepthStencil = target;
    _fboBindingDirty = true;
}

void FrameBuffer::applyFBO() {
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    // Kept in the tracker, so a frame can tell what is bound without asking GL.
    glStateTracker().noteFramebufferBound(_fbo, _isDefault ? _defaultStencilBits : _rtDepthStencil ? 8 : 0);
    // The default buffer's attachments belong to the platform; for the others the GL attachment
    // calls run only after a change.
    if (_fboBindingDirty && !_isDefault) {
        if (_rt && _rt->getType() == RenderTargetBase::Type::Texture) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _rt->getTextureName(),
                                   0);
        } else {
            // This branch also serves a buffer with no colour target: renderbuffer 0 detaches what
            // was there.
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      _rt ? _rt->getBuffer() : 0);
        }
        // One renderbuffer serves both attachment points, so it needs a packed depth and stencil
        // format; 0 detaches both.
        const GLuint depthStencil = _rtDepthStencil ? _rtDepthStencil->getBuffer() : 0;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        _fboBindingDirty = false;
    }
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

void FrameBuffer::clearFBO() {
    applyFBO();
    GLStateTracker& gl = glStateTracker();
    gl.setClearColor(_clearColor);
    gl.setClearDepth(_clearDepth);
    gl.setClearStencil(_clearStencil);
    gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    applyDefaultFBO();
}

// One clear of the packed depth-stencil buffer instead of a depth clear and a stencil clear:
// a depth clear alone must keep the stencil bits beside each depth value.
void FrameBuffer::clearFBOAndDepth(float depth) {
    applyFBO();
    GLStateTracker& gl = glStateTracker();
    gl.setClearColor(_clearColor);
    gl.setClearDepth(depth);
    gl.setClearStencil(_clearStencil);
    // glClear obeys the depth mask: with depth writes off, the depth values would stay as they
    // were.
    gl.setDepthWrite(true);
    // Depth and stencil only when anything could have changed them since this same clear.
    gl.clearWhole(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Depth writes are left off, whatever they were before the call.
    gl.setDepthWrite(false);
    // The depth given applies to this clear alone; the buffer's own clear value goes back into the
    // state. With 0.5 given and 1 stored, 1 is set again.
    if (depth != _clearDepth) gl.setClearDepth(_clearDepth);
    applyDefaultFBO();
}

}  // namespace experimental
}  // namespace ge2d
