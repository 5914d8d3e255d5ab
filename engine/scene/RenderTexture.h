#pragma once
// RenderTexture: a node that owns an off-screen frame buffer with a texture attached. Nodes
// visited between begin() and end() draw into the texture instead of the screen; a child
// sprite shows the texture; its pixels can be read back into an Image and saved as a PNG or
// JPEG file in the writable folder. Every GL step is a render command, so the calls only
// queue work: a save queued after an end reads what the commands before it drew.
//
// Sizes are in points; the texture has points x the content scale factor pixels.
//
// Index: creation; begin and end (with clears); reading back and saving; settings.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <functional>
#include <list>
#include <string>

#include "core/math/Color.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "renderer/CustomCommand.h"
#include "renderer/GroupCommand.h"
#include "renderer/Texture2D.h"
#include "scene/Node.h"

namespace ge2d {

class Image;
class Sprite;

class RenderTexture : public Node {
public:
    // Called after a queued save with the full path written, or with an empty path when
    // nothing could be written.
    using SaveCallback = std::function<void(RenderTexture*, const std::string&)>;

    static RenderTexture* create(int width, int height,
                                 Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888);
    // With a depth and stencil buffer (e.g. GL_DEPTH24_STENCIL8_OES), for clipping inside.
    static RenderTexture* create(int width, int height, Texture2D::PixelFormat format,
                                 GLuint depthStencilFormat);

    ~RenderTexture() override;
    bool initWithWidthAndHeight(int width, int height, Texture2D::PixelFormat format,
                                GLuint depthStencilFormat);

    // Queue: what is visited until end() draws into the texture.
    virtual void begin();
    virtual void beginWithClearColor(float r, float g, float b, float a);
    virtual void beginWithClearDepth(float r, float g, float b, float a, float depth);
    virtual void beginWithClearStencil(float r, float g, float b, float a, float depth, int stencil);
    virtual void beginWithClearFull(float r, float g, float b, float a, float depth, int stencil,
                                    GLbitfield flags);
    virtual void end();
    virtual void clearDepth(float depth);
    // Clears the stencil of the currently bound frame buffer at once, not queued.
    virtual void clearStencil(int stencil);

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    // With auto draw on: draws the children (not the sprite) into the texture, cleared first.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // The texture's pixels, rows from the top when flipped; owned by the caller. Null without
    // a texture or when the memory cannot be had.
    Image* newImage(bool flipImage = true);
    // Queues a save of the texture under the writable folder: PNG when the lower-cased name
    // holds ".png" (with alpha when asked), else JPEG. Only a bare file name is taken (no
    // "/", no "..", not empty); anything else is refused, logged and false. The callback gets
    // the full path, or an empty path when the write failed.
    bool saveToFile(const std::string& fileName, bool isRGBA = true, const SaveCallback& callback = nullptr);

    Sprite* getSprite() const { return _sprite; }
    // Retains the new sprite, releases the old.
    void setSprite(Sprite* sprite);
    Texture2D* getTexture() const { return _texture; }
    bool isAutoDraw() const { return _autoDraw; }
    void setAutoDraw(bool autoDraw) { _autoDraw = autoDraw; }
    bool isKeepMatrix() const { return _keepMatrix; }
    void setKeepMatrix(bool keepMatrix) { _keepMatrix = keepMatrix; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setClearColor(const Color4F& color) { _clearColor = color; }
    float getClearDepth() const { return _clearDepth; }
    void setClearDepth(float depth) { _clearDepth = depth; }
    int getClearStencil() const { return _clearStencil; }
    void setClearStencil(int stencil) { _clearStencil = stencil; }
    GLbitfield getClearFlags() const { return _clearFlags; }
    void setClearFlags(GLbitfield flags) { _clearFlags = flags; }
    // (0, 0, pixel width, pixel height).
    const Rect& getFullViewport() const { return _fullViewport; }
    GLuint getFrameBuffer() const { return _fbo; }

protected:
    RenderTexture() = default;

    void onBegin();
    void onEnd();
    void onClear();
    void onClearDepth();
    void onSaveToFile(const std::string& fullPath, bool isRGBA, const SaveCallback& callback);
    // The window's projection again, times the one that maps the window onto the texture.
    void setTextureProjection() const;
    // Binds the frame buffer; with the QCOM tiled-rendering quirk, clears through the copy.
    void bindOwnFrameBuffer() const;

    bool _keepMatrix = false;
    Rect _rtTextureRect;
    Rect _fullRect;
    Rect _fullViewport;
    GLuint _fbo = 0;
    GLuint _depthRenderBuffer = 0;
    int _stencilBits = 0;  // of the own frame buffer
    GLuint _oldFBO = 0;
    int _oldStencilBits = 0;
    Texture2D* _texture = nullptr;
    Texture2D* _textureCopy = nullptr;
    Texture2D::PixelFormat _pixelFormat = Texture2D::PixelFormat::RGBA8888;
    GLbitfield _clearFlags = 0;
    Color4F _clearColor = Color4F(0, 0, 0, 0);
    float _clearDepth = 0.0f;
    int _clearStencil = 0;
    bool _autoDraw = false;
    Sprite* _sprite = nullptr;
    GroupCommand _groupCommand;
    CustomCommand _beginWithClearCommand;
    CustomCommand _clearDepthCommand;
    CustomCommand _clearCommand;
    CustomCommand _beginCommand;
    CustomCommand _endCommand;
    // One command per queued save, so two saves in one frame each write their own file.
    struct SaveRequest {
        CustomCommand command;
        bool done = false;
    };
    std::list<SaveRequest> _saveRequests;
    Mat4 _oldTransMatrix;
    Mat4 _oldProjMatrix;
    Mat4 _transformMatrix;
    Mat4 _projectionMatrix;
};

}  // namespace ge2d
