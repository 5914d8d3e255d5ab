#pragma once
// Frame buffers: a GL frame-buffer object with the values it is cleared with. The default
// frame buffer stands for the one the platform view had bound when the director got its
// GL view; every live frame buffer is cleared once per frame.

#include <GLES2/gl2.h>

#include <cstdint>
#include <set>

#include "core/base/Ref.h"
#include "core/math/Color.h"

namespace ge2d {

class GLView;
class Texture2D;

namespace experimental {

// A colour or depth-stencil attachment.
class RenderTargetBase : public Ref {
public:
    enum class Type : int { RenderBuffer = 0, Texture = 1 };

    Type getType() const { return _type; }
    virtual GLuint getTextureName() const { return 0; }
    virtual GLuint getBuffer() const { return 0; }

protected:
    explicit RenderTargetBase(Type type) : _type(type) {}
    Type _type;
};

// A texture to draw into; the texture is retained.
class RenderTarget : public RenderTargetBase {
public:
    static RenderTarget* create(Texture2D* texture);
    ~RenderTarget() override;
    Texture2D* getTexture() const { return _texture; }
    GLuint getTextureName() const override;

private:
    RenderTarget() : RenderTargetBase(Type::Texture) {}
    Texture2D* _texture = nullptr;
};

// A GL render buffer of a given format and size (RGBA4, RGB565, DEPTH24_STENCIL8 ...).
class RenderTargetRenderBuffer : public RenderTargetBase {
public:
    static RenderTargetRenderBuffer* create(GLenum format, int width, int height);
    ~RenderTargetRenderBuffer() override;
    GLuint getBuffer() const override { return _buffer; }

private:
    RenderTargetRenderBuffer() : RenderTargetBase(Type::RenderBuffer) {}
    GLuint _buffer = 0;
};

class FrameBuffer : public Ref {
public:
    // The default frame buffer, made on the first call with a view from the frame buffer
    // bound at that moment; null while there is no view.
    static FrameBuffer* getOrCreateDefaultFBO(GLView* glView);
    // The default frame buffer, or null; never makes one.
    static FrameBuffer* getDefaultFBO();
    static void applyDefaultFBO();
    // Clears every live frame buffer with its own values.
    static void clearAllFBOs();
    static const std::set<FrameBuffer*, std::less<FrameBuffer*>>& getAllFrameBuffers();

    // A frame buffer of its own (a new GL frame-buffer object).
    static FrameBuffer* create();

    ~FrameBuffer() override;

    void applyFBO();
    void clearFBO();
    // clearFBO that also writes `depth` into the depth buffer (depth writes on for the clear,
    // off after) with the same clear call; GL keeps this frame buffer's own clear depth.
    void clearFBOAndDepth(float depth);

    void attachRenderTarget(RenderTargetBase* target);
    void attachDepthStencilTarget(RenderTargetBase* target);
    RenderTargetBase* getRenderTarget() const { return _rt; }
    RenderTargetBase* getDepthStencilTarget() const { return _rtDepthStencil; }

    void setClearColor(const Color4F& color) { _clearColor = color; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setClearDepth(float depth) { _clearDepth = depth; }
    float getClearDepth() const { return _clearDepth; }
    void setClearStencil(int8_t stencil) { _clearStencil = stencil; }
    int8_t getClearStencil() const { return _clearStencil; }

    GLuint getFBO() const { return _fbo; }
    bool isDefaultFBO() const { return _isDefault; }
    bool isAttachmentsDirty() const { return _fboBindingDirty; }

private:
    FrameBuffer();

    GLuint _fbo = 0;
    bool _fboBindingDirty = true;
    Color4F _clearColor = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    float _clearDepth = 1.0f;
    int8_t _clearStencil = 0;
    RenderTargetBase* _rt = nullptr;
    RenderTargetBase* _rtDepthStencil = nullptr;
    bool _isDefault = false;
    // The default frame buffer's stencil bits, read when it is made (outside any frame).
    int _defaultStencilBits = 0;
};

}  // namespace experimental
}  // namespace ge2d
