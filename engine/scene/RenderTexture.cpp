// Index: creation and destruction; begin and end (call time); render-time callbacks; clears;
// visit and draw; reading back and saving.

#include "scene/RenderTexture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "core/util/Configuration.h"
#include "core/util/Utils.h"
#include "renderer/GLStateTracker.h"
#include "renderer/MatrixStack.h"
#include "renderer/RenderServices.h"
#include "renderer/Renderer.h"
#include "renderer/image/Image.h"
#include "scene/Camera.h"
#include "scene/SceneServices.h"
#include "scene/Sprite.h"

namespace ge2d {

namespace {

// Some tiled GPUs keep stale tiles unless the attachment is swapped and cleared first.
constexpr const char* kTiledRenderingExtension = "GL_QCOM";

// Asked once, at init, to decide whether _textureCopy is made; bindOwnFrameBuffer later tests only
// that pointer.
bool hasTiledRenderingQuirk() {
    return Configuration::getInstance()->checkForGLExtension(kTiledRenderingExtension);
}

constexpr auto kProjection = MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION;
constexpr auto kModelView = MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW;

MatrixStack& matrices() {
    return renderServices().matrices;
}

// Commands queued outside a visit go to the engine's renderer.
void queue(RenderCommand* command) {
    // With no renderer the command is dropped and its callback never runs.
    if (Renderer* renderer = renderServices().renderer) renderer->addCommand(command);
}

// A bare file name: the writable folder is the only place a render texture writes to.
bool isBareFileName(const std::string& name) {
    // The test for ".." is a plain substring search, so "a..b.png" is refused as well as
    // "../b.png".
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

// --- creation and destruction ----------------------------------------------------------------------------

RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat format) {
    return create(width, height, format, 0);
}

RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat format,
                                     GLuint depthStencilFormat) {
    // The caller gets an autoreleased object and must retain it, or add it to a parent, to keep
    // it. After a failed init the destructor frees whatever had already been made, so init can
    // return early.
    auto* rt = new (std::nothrow) RenderTexture();
    if (rt && rt->initWithWidthAndHeight(width, height, format, depthStencilFormat)) {
        rt->autorelease();
        return rt;
    }
    delete rt;
    return nullptr;
}

RenderTexture::~RenderTexture() {
    // There is no release of _texture here: init gives up its own reference once the sprite holds
    // one. _textureCopy has no other owner in this class, so its reference is dropped directly.
    GE_SAFE_RELEASE(_sprite);
    GE_SAFE_RELEASE(_textureCopy);
    if (_fbo) glDeleteFramebuffers(1, &_fbo);
    if (_depthRenderBuffer) glDeleteRenderbuffers(1, &_depthRenderBuffer);
}

bool RenderTexture::initWithWidthAndHeight(int width, int height, Texture2D::PixelFormat format,
                                           GLuint depthStencilFormat) {
    if (width <= 0 || height <= 0) {
        logMessage("RENDERTEXTURE: cannot make a %d x %d texture", width, height);
        return false;
    }
    // Points become pixels here and fractions are cut off: 101 points at scale 1.5 give 151
    // pixels. The two rects stay in points, while the viewport is in pixels.
    const float scale = renderServices().contentScaleFactor;
    _rtTextureRect = _fullRect = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    const int pixelsWide = static_cast<int>(width * scale), pixelsHigh = static_cast<int>(height * scale);
    _fullViewport = Rect(0, 0, static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));

    GLStateTracker& gl = glStateTracker();
    // Noted before the new frame buffer is bound, so that creation leaves the caller's binding as
    // it was. onBegin overwrites both fields later with the binding found at render time.
    _oldFBO = gl.framebuffer();
    _oldStencilBits = gl.framebufferStencilBits();
    // Without support for odd sizes, 200 x 100 pixels are stored in a 256 x 128 texture. The
    // content size given to the texture stays 200 x 100, so the padding is not part of the
    // picture.
    const bool npot = Configuration::getInstance()->supportsNPOT();
    const int textureWide = npot ? pixelsWide : nextPowerOfTwo(pixelsWide);
    const int textureHigh = npot ? pixelsHigh : nextPowerOfTwo(pixelsHigh);
    // Four bytes a pixel, whatever the format. The casts come before the multiplication so that it
    // is done in size_t and not in int.
    const size_t bytes = static_cast<size_t>(textureWide) * static_cast<size_t>(textureHigh) * 4;
    // The trailing () zeroes the block, so both textures start from zeroed data and not from
    // leftover memory.
    std::unique_ptr<unsigned char[]> zeros(new (std::nothrow) unsigned char[bytes]());
    if (!zeros) {
        logMessage("RENDERTEXTURE: no memory for a %d x %d texture", textureWide, textureHigh);
        return false;
    }
    _pixelFormat = format;
    // Hands back a texture holding one reference that the caller must release, or null when the
    // allocation or the upload fails. Both textures are made here so that they match in size and
    // format and can stand in for each other as attachment.
    auto makeTexture = [&]() -> Texture2D* {
        auto* texture = new (std::nothrow) Texture2D();
        if (texture &&
            !texture->initWithData(zeros.get(), static_cast<ssize_t>(bytes), format, textureWide, textureHigh,
                                   Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh)))) {
            texture->release();
            return nullptr;
        }
        return texture;
    };
    _texture = makeTexture();
    if (!_texture) return false;

    if (hasTiledRenderingQuirk()) {
        _textureCopy = makeTexture();
        if (!_textureCopy) {
            GE_SAFE_RELEASE_NULL(_texture);
            return false;
        }
    }

    glGenFramebuffers(1, &_fbo);
    // The tracker is told the stencil depth along with each binding. Only the packed format is
    // recorded as having stencil bits; other depth formats count as 0.
    _stencilBits = depthStencilFormat == GL_DEPTH24_STENCIL8_OES ? 8 : 0;
    gl.bindFramebuffer(_fbo, _stencilBits);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
    if (depthStencilFormat != 0) {
        // Made at creation, not in a frame: the render-buffer binding is read back here.
        GLint oldRenderBuffer = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderBuffer);
        glGenRenderbuffers(1, &_depthRenderBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, _depthRenderBuffer);
        // Sized like the texture with its padding, not like the content, because OpenGL ES 2 wants
        // all attachments of a frame buffer to have the same width and height.
        glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, textureWide, textureHigh);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthRenderBuffer);
        // The packed format holds depth and stencil in one buffer, so the same buffer is attached
        // a second time.
        if (depthStencilFormat == GL_DEPTH24_STENCIL8_OES)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      _depthRenderBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderBuffer));
    }
    _texture->setAliasTexParameters();

    // The sprite keeps the texture alive; GL's rows run bottom-up, so it shows them flipped.
    setSprite(Sprite::createWithTexture(_texture));
    // Gives up the reference from makeTexture. If no sprite was made, nothing here holds the
    // texture any more, which is why the pointer is cleared below.
    _texture->release();
    if (!_sprite) {
        _texture = nullptr;
        gl.bindFramebuffer(_oldFBO, _oldStencilBits);
        return false;
    }
    _sprite->setFlippedY(true);
    // Ordinary alpha blending onto transparent black stores colours already multiplied by alpha:
    // white at alpha 0.5 is stored as 0.5. Multiplying by alpha again when the sprite is drawn
    // would darken it to 0.25.
    _sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);

    gl.bindFramebuffer(_oldFBO, _oldStencilBits);
    _autoDraw = false;
    addChild(_sprite);

    // The callbacks capture this, so the node has to stay alive until the renderer has run every
    // command it queued. They are set once here; later calls only init and queue the commands.
    _beginCommand.func = [this]() { onBegin(); };
    _endCommand.func = [this]() { onEnd(); };
    _beginWithClearCommand.func = [this]() { onClear(); };
    _clearCommand.func = [this]() { onClear(); };
    _clearDepthCommand.func = [this]() { onClearDepth(); };
    return true;
}

void RenderTexture::setSprite(Sprite* sprite) {
    if (sprite == _sprite) return;
    // Retain comes before release, so the new sprite survives even if the old one held the last
    // reference to it. The child list is not touched: visit draws whatever _sprite points at.
    GE_SAFE_RETAIN(sprite);
    GE_SAFE_RELEASE(_sprite);
    _sprite = sprite;
}

// --- begin and end, at call time
// ----------------------------------------------------------------------------

// The window's projection again, times the one that maps the window onto the texture.
void RenderTexture::setTextureProjection() const {
    SceneHost* host = sceneServices().host;
    if (!host) return;
    // Starting from a fresh projection keeps the factor below from piling up when the function
    // runs at call time and again in onBegin.
    host->setProjection(host->getProjection());
    const Size& win = host->getWinSize();
    const float scale = renderServices().contentScaleFactor;
    const Size& pixels = _texture->getContentSizeInPixels();
    if (win.width <= 0 || win.height <= 0) return;
    // With a window 800 pixels wide and a texture 400 wide the ratio is 2. The volume then runs
    // from -0.5 to 0.5, so the matrix doubles x, which makes up for a viewport half as wide and
    // keeps nodes at their size in pixels.
    const float widthRatio = win.width * scale / pixels.width;
    const float heightRatio = win.height * scale / pixels.height;
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(-1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio,
                                      1.0f / heightRatio, -1, 1, &ortho);
    matrices().multiplyMatrix(kProjection, ortho);
}

void RenderTexture::begin() {
    MatrixStack& stack = matrices();
    // Both matrices are copied before setTextureProjection changes the top of the stack. onBegin
    // loads these copies and applies the texture projection itself, so it must not be in them
    // already.
    stack.pushMatrix(kProjection);
    _projectionMatrix = stack.getMatrix(kProjection);
    stack.pushMatrix(kModelView);
    _transformMatrix = stack.getMatrix(kModelView);
    if (!_keepMatrix) setTextureProjection();
    Renderer* renderer = renderServices().renderer;
    // Leaving here is balanced: the two pushes are done, and end pops them with or without a
    // renderer.
    if (!renderer) return;
    _groupCommand.init(_globalZOrder);
    // The group goes into the current queue first; after pushGroup, later commands land in the
    // group's own queue until end. That keeps everything drawn into the texture together, between
    // the begin and end commands.
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());
    _beginCommand.init(_globalZOrder);
    renderer->addCommand(&_beginCommand);
}

void RenderTexture::beginWithClearColor(float r, float g, float b, float a) {
    // The stored depth and stencil values become 0 too, although the flags leave those buffers
    // alone.
    beginWithClearFull(r, g, b, a, 0, 0, GL_COLOR_BUFFER_BIT);
}

void RenderTexture::beginWithClearDepth(float r, float g, float b, float a, float depth) {
    beginWithClearFull(r, g, b, a, depth, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderTexture::beginWithClearStencil(float r, float g, float b, float a, float depth, int stencil) {
    beginWithClearFull(r, g, b, a, depth, stencil,
                       GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void RenderTexture::beginWithClearFull(float r, float g, float b, float a, float depth, int stencil,
                                       GLbitfield flags) {
    // Kept in members because onClear reads them when the command runs, not when it is queued. A
    // later change before rendering therefore affects a clear that is already queued.
    _clearColor = Color4F(r, g, b, a);
    _clearDepth = depth;
    _clearStencil = stencil;
    _clearFlags = flags;
    begin();
    // Queued after begin, so the clear runs with the texture's frame buffer bound.
    _beginWithClearCommand.init(_globalZOrder);
    queue(&_beginWithClearCommand);
}

void RenderTexture::end() {
    if (Renderer* renderer = renderServices().renderer) {
        // The end command must be added before popGroup, or it would land in the outer queue
        // instead of closing this group.
        _endCommand.init(_globalZOrder);
        renderer->addCommand(&_endCommand);
        renderer->popGroup();
    }
    // Popped in the reverse order of the pushes in begin; each begin needs exactly one end, or the
    // stacks and groups stay out of step.
    matrices().popMatrix(kModelView);
    matrices().popMatrix(kProjection);
}

// --- render-time callbacks
// -----------------------------------------------------------------------------------

void RenderTexture::bindOwnFrameBuffer() const {
    glStateTracker().bindFramebuffer(_fbo, _stencilBits);
    if (!_textureCopy) return;
    // While the copy is attached the clear wipes the copy, so the picture in the real texture
    // survives. newImage depends on this, since it binds the frame buffer in order to read that
    // picture.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textureCopy->getName(), 0);
    glStateTracker().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
}

// Runs long after begin was called, when the stacks hold other matrices, so the ones saved at call
// time are loaded over the top entries. The previous entries are kept for onEnd to put back.
void RenderTexture::onBegin() {
    MatrixStack& stack = matrices();
    _oldProjMatrix = stack.getMatrix(kProjection);
    stack.loadMatrix(kProjection, _projectionMatrix);
    _oldTransMatrix = stack.getMatrix(kModelView);
    stack.loadMatrix(kModelView, _transformMatrix);
    if (!_keepMatrix) setTextureProjection();
    const float vw = _fullViewport.size.width, vh = _fullViewport.size.height;
    // The factors are pixels per point: 200 pixels over 100 points give 2. Init sets both rects
    // alike, so the offsets are then 0 and the viewport starts at the corner.
    glViewport(
        static_cast<GLint>(vw / _fullRect.size.width * (_fullRect.origin.x - _rtTextureRect.origin.x)),
        static_cast<GLint>(vh / _fullRect.size.height * (_fullRect.origin.y - _rtTextureRect.origin.y)),
        static_cast<GLsizei>(vw), static_cast<GLsizei>(vh));
    GLStateTracker& gl = glStateTracker();
    // Read at render time and before the own buffer is bound, so a render texture drawn inside
    // another one returns to the outer buffer, not to the window's.
    _oldFBO = gl.framebuffer();
    _oldStencilBits = gl.framebufferStencilBits();
    bindOwnFrameBuffer();
}

void RenderTexture::onEnd() {
    // Undoes onBegin: frame buffer, then viewport, then matrices. The camera's default viewport is
    // read after the host has set its own and is applied over it.
    glStateTracker().bindFramebuffer(_oldFBO, _oldStencilBits);
    if (SceneHost* host = sceneServices().host) host->setViewport();
    const Viewport& viewport = Camera::getDefaultViewport();
    glViewport(static_cast<GLint>(viewport._left), static_cast<GLint>(viewport._bottom),
               static_cast<GLsizei>(viewport._width), static_cast<GLsizei>(viewport._height));
    matrices().loadMatrix(kProjection, _oldProjMatrix);
    matrices().loadMatrix(kModelView, _oldTransMatrix);
}

// --- clears
// ------------------------------------------------------------------------------------------------------

// Each clear value is put back as it was (from the tracker's record: this runs in the frame).
void RenderTexture::onClear() {
    GLStateTracker& gl = glStateTracker();
    const Color4F oldColor = gl.clearColor();
    const float oldDepth = gl.clearDepth();
    const GLint oldStencil = gl.clearStencil();
    if (_clearFlags & GL_COLOR_BUFFER_BIT) gl.setClearColor(_clearColor);
    if (_clearFlags & GL_DEPTH_BUFFER_BIT) gl.setClearDepth(_clearDepth);
    if (_clearFlags & GL_STENCIL_BUFFER_BIT) gl.setClearStencil(_clearStencil);
    // Values whose bit is missing from the flags are neither set nor restored, as this clear does
    // not use them.
    gl.clear(_clearFlags);
    if (_clearFlags & GL_COLOR_BUFFER_BIT) gl.setClearColor(oldColor);
    if (_clearFlags & GL_DEPTH_BUFFER_BIT) gl.setClearDepth(oldDepth);
    if (_clearFlags & GL_STENCIL_BUFFER_BIT) gl.setClearStencil(oldStencil);
}

void RenderTexture::onClearDepth() {
    GLStateTracker& gl = glStateTracker();
    const float oldDepth = gl.clearDepth();
    gl.setClearDepth(_clearDepth);
    gl.clear(GL_DEPTH_BUFFER_BIT);
    gl.setClearDepth(oldDepth);
}

// A begin and end pair of its own, so the clear reaches the texture's depth buffer without the
// caller opening one. The depth also stays stored for later clears.
void RenderTexture::clearDepth(float depth) {
    _clearDepth = depth;
    begin();
    _clearDepthCommand.init(_globalZOrder);
    queue(&_clearDepthCommand);
    end();
}

void RenderTexture::clearStencil(int stencil) {
    GLStateTracker& gl = glStateTracker();
    const GLint oldStencil = gl.clearStencil();
    // Between begin and end this still hits the buffer bound at call time, because begin has only
    // queued its binding.
    gl.setClearStencil(stencil);
    gl.clear(GL_STENCIL_BUFFER_BIT);
    gl.setClearStencil(oldStencil);
}

// --- visit and draw
// --------------------------------------------------------------------------------------------------

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Node's own visit is not called. Children other than the sprite are therefore reached only
    // through draw, and only with auto draw on; the camera test applies to that part alone.
    if (!_visible) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _matrixStack->pushModelView(_modelViewTransform);
    if (_sprite) _sprite->visit(renderer, _modelViewTransform, flags);
    if (isVisitableByVisitingCamera()) draw(renderer, _modelViewTransform, flags);
    _matrixStack->popModelView();
}

void RenderTexture::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_autoDraw) return;
    begin();
    // Clears with the stored flags, which start at 0, so a caller has to choose the buffers first
    // through setClearFlags or one of the clearing begins.
    _clearCommand.init(_globalZOrder);
    renderer->addCommand(&_clearCommand);
    sortAllChildren();
    for (size_t i = 0; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        // The sprite samples the very texture being drawn into, and OpenGL leaves the result of
        // such a loop undefined, so it is skipped.
        if (child != _sprite) child->visit(renderer, transform, flags);
    }
    end();
}

// --- reading back and saving
// ----------------------------------------------------------------------------------------

Image* RenderTexture::newImage(bool flipImage) {
    // Reads at once, not through the queue, so commands still waiting in this frame are not in the
    // picture.
    if (!_texture) return nullptr;
    const Size& size = _texture->getContentSizeInPixels();
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    // Rows hold only the content width: 100 x 50 pixels make 400 bytes a row and 20000 in all.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t bytes = rowBytes * static_cast<size_t>(height);
    auto* image = new (std::nothrow) Image();
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[bytes]);
    std::unique_ptr<unsigned char[]> flipped(flipImage ? new (std::nothrow) unsigned char[bytes] : nullptr);
    if (!image || !pixels || (flipImage && !flipped)) {
        logMessage("RENDERTEXTURE: no memory to read back %d x %d pixels", width, height);
        GE_SAFE_RELEASE(image);
        return nullptr;
    }

    GLStateTracker& gl = glStateTracker();
    const GLuint oldFBO = gl.framebuffer();
    const int oldStencilBits = gl.framebufferStencilBits();
    bindOwnFrameBuffer();
    // Asks for rows without padding, which is the layout rowBytes assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    gl.bindFramebuffer(oldFBO, oldStencilBits);

    // GL's rows run bottom-up; flipped, the first row is the top one.
    const unsigned char* result = pixels.get();
    if (flipImage) {
        // With three rows, row 0 is copied to 2, row 1 to 1 and row 2 to 0.
        for (int row = 0; row < height; ++row)
            std::memcpy(&flipped[static_cast<size_t>(height - 1 - row) * rowBytes],
                        &pixels[static_cast<size_t>(row) * rowBytes], rowBytes);
        result = flipped.get();
    }
    if (!image->initWithRawData(result, static_cast<ssize_t>(bytes), width, height, 8, false)) {
        logMessage("RENDERTEXTURE: no memory to read back %d x %d pixels", width, height);
        image->release();
        return nullptr;
    }
    return image;
}

bool RenderTexture::saveToFile(const std::string& fileName, bool isRGBA, const SaveCallback& callback) {
    if (!isBareFileName(fileName)) {
        logMessage("RENDERTEXTURE: refused to save \"%s\" (a bare file name is needed)", fileName.c_str());
        return false;
    }
    // The lower-cased copy serves only the extension test; the file keeps the case it was given.
    std::string lower = fileName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find(".png") == std::string::npos) isRGBA = false;
    const std::string fullPath = FileUtils::getInstance()->getWritablePath() + fileName;

    // Finished requests are dropped here, not in their own callback, which would destroy the
    // function while it runs. A list is needed because the queued command and the captured
    // reference point into its elements, and adding to a list moves none of them.
    _saveRequests.remove_if([](const SaveRequest& request) { return request.done; });
    _saveRequests.emplace_back();
    SaveRequest& request = _saveRequests.back();
    request.command.init(_globalZOrder);
    // Marked done only after the callback, which may queue another save.
    request.command.func = [this, &request, fullPath, isRGBA, callback]() {
        onSaveToFile(fullPath, isRGBA, callback);
        request.done = true;
    };
    queue(&request.command);
    // True means only that the save was queued; whether a file was written is told to the
    // callback.
    return true;
}

void RenderTexture::onSaveToFile(const std::string& fullPath, bool isRGBA, const SaveCallback& callback) {
    Image* image = newImage(true);
    // A failed read-back and a failed write end the same way: one log line and an empty path for
    // the callback.
    const bool written = image && image->saveToFile(fullPath, !isRGBA);
    GE_SAFE_RELEASE(image);
    if (!written) logMessage("RENDERTEXTURE: nothing was written to \"%s\"", fullPath.c_str());
    if (callback) callback(this, written ? fullPath : std::string());
}

}  // namespace ge2d
