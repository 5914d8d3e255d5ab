// Index: the pixel-format table; construction; the upload core (alignment, parameters,
// levels); init from data and from an Image; filtering; programs; nine-patch insets;
// description. Format conversion lives in Texture2DConvert.cpp.

#include "renderer/Texture2D.h"

#include <cstdio>

#include "core/base/Log.h"
#include "core/util/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderServices.h"
#include "renderer/image/Image.h"

namespace ge2d {

namespace {

constexpr GLenum kGLBGRA = 0x80E1;
// Fills the format and type columns of compressed rows, since glCompressedTexImage2D takes only an
// internal format.
constexpr GLenum kNoGLFormat = 0xFFFFFFFF;

using PF = Texture2D::PixelFormat;

// Builds the table that drives both the GL arguments and the size checks. In the plain rows the
// internal format equals the format, as ES 2.0 expects of glTexImage2D. The bpp column is in bits:
// a value too small for a new row would make uploadLevels accept a buffer shorter than what the GL
// reads.
Texture2D::PixelFormatInfoMap makePixelFormatInfoMap() {
    Texture2D::PixelFormatInfoMap map;
    auto add = [&map](PF format, GLenum internal, GLenum glFormat, GLenum type, int bpp, bool compressed,
                      bool alpha) {
        map.emplace(format, Texture2D::PixelFormatInfo{internal, glFormat, type, bpp, compressed, alpha});
    };
    add(PF::BGRA8888, kGLBGRA, kGLBGRA, GL_UNSIGNED_BYTE, 32, false, true);
    add(PF::RGBA8888, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true);
    add(PF::RGBA4444, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true);
    add(PF::RGB5A1, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true);
    add(PF::RGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false);
    add(PF::RGB888, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false);
    add(PF::A8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false);
    add(PF::I8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false);
    add(PF::AI88, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true);
    add(PF::PVRTC2, 0x8C01, kNoGLFormat, kNoGLFormat, 2, true, false);
    add(PF::PVRTC2A, 0x8C03, kNoGLFormat, kNoGLFormat, 2, true, true);
    add(PF::PVRTC4, 0x8C00, kNoGLFormat, kNoGLFormat, 4, true, false);
    add(PF::PVRTC4A, 0x8C02, kNoGLFormat, kNoGLFormat, 4, true, true);
    return map;
}

// Rows of a single plain level are aligned as tightly as their length allows.
GLint unpackAlignment(int levels, const Texture2D::PixelFormatInfo& info, int pixelsWide) {
    // Mipmap rows shrink from level to level, so one alignment taken from the widest row may not
    // suit the rest; 1 fits them all.
    if (levels > 1 || info.compressed) return 1;
    // The GL pads each row up to the alignment, so the value must divide the row length for packed
    // pixels to be read correctly. A 10 pixel wide RGB565 row has 10 * 16 / 8 = 20 bytes and gives
    // 4; a 3 pixel wide RGB888 row has 9 bytes and gives 1.
    unsigned rowBytes = static_cast<unsigned>(pixelsWide) * static_cast<unsigned>(info.bpp) / 8;
    if (rowBytes % 8 == 0) return 8;
    if (rowBytes % 4 == 0) return 4;
    if (rowBytes % 2 == 0) return 2;
    return 1;
}

// Answers for the compressed families as a group, not for one format; whether the GL takes a given
// format shows in the error check of uploadLevels.
bool anyCompressedFormatSupported() {
    Configuration* c = Configuration::getInstance();
    return c->supportsPVRTC() || c->supportsETC1() || c->supportsS3TC() || c->supportsATITC();
}

}  // namespace

// AUTO has two readings: initWithImage(image) then keeps the image's own format, and
// initWithRenderedText uses RGBA8888.
PF Texture2D::s_defaultAlphaPixelFormat = PF::AUTO;

const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoMap() {
    // Built at the first call, so it does not depend on the order in which static objects are
    // initialised. The map never changes afterwards, which keeps the row pointers from
    // findPixelFormatInfo valid.
    static const PixelFormatInfoMap map = makePixelFormatInfoMap();
    return map;
}

const Texture2D::PixelFormatInfo* Texture2D::findPixelFormatInfo(PixelFormat format) {
    const PixelFormatInfoMap& map = getPixelFormatInfoMap();
    auto it = map.find(format);
    return it == map.end() ? nullptr : &it->second;
}

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() {
    // Balances the retain made by setGLProgram or by the lookup in getGLProgram.
    if (_shaderProgram) _shaderProgram->release();
    if (_name) deleteGLTexture(_name);
}

bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide,
                             int pixelsHigh, const Size& /*contentSize*/) {
    // MipmapInfo holds its length as an int, so a longer buffer is refused before the cast below
    // could truncate it.
    if (dataLen <= 0 || dataLen > INT32_MAX) return false;
    MipmapInfo level;
    // The const is cast away only to fit MipmapInfo; the upload just reads the bytes.
    level.address = static_cast<unsigned char*>(const_cast<void*>(data));
    level.len = static_cast<int>(dataLen);
    return initWithMipmaps(&level, 1, pixelFormat, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithMipmaps(MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                                int pixelsHigh) {
    const PixelFormatInfo* info = findPixelFormatInfo(pixelFormat);
    // All checks come before the first GL call, so a rejected request leaves an existing texture
    // as it was.
    if (!mipmaps || mipmapsNum < 1 || !info || pixelsWide <= 0 || pixelsHigh <= 0) return false;
    if (info->compressed && !anyCompressedFormatSupported()) return false;

    // This is GL context state rather than a texture parameter, and it governs how the
    // glTexImage2D calls in uploadLevels step through the rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment(mipmapsNum, *info, pixelsWide));
    if (_name) {
        deleteGLTexture(_name);
        _name = 0;
    }
    glGenTextures(1, &_name);
    bindGLTexture2D(_name);
    // The minifying filter may name mipmaps only when there are several levels: with a mipmap
    // filter and a single level larger than 1x1 the texture is incomplete and samples as black.
    // applyFilterParameters makes the same choice from _hasMipmaps.
    GLenum minFilter = mipmapsNum == 1
                           ? (_antialiasEnabled ? GL_LINEAR : GL_NEAREST)
                           : (_antialiasEnabled ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
    // ES 2.0 requires edge clamping for textures whose sides are not powers of two; with a
    // repeating wrap they would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Reading the error also clears it, so a parameter error is logged here and not taken for a
    // failed upload of level 0.
    GLenum err = glGetError();
    if (err != GL_NO_ERROR)
        logMessage("OpenGL error 0x%04X in %s %s %d\n", err, __FILE__, "initWithMipmaps", __LINE__);

    if (!uploadLevels(mipmaps, mipmapsNum, *info, pixelsWide, pixelsHigh)) return false;

    _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _pixelFormat = pixelFormat;
    _maxS = _maxT = 1.0f;
    // Reset on each upload, so a caller that knows the pixels are premultiplied has to set the
    // flag after success, as initWithImage and initWithRenderedText do.
    _hasPremultipliedAlpha = false;
    _hasMipmaps = mipmapsNum > 1;
    return true;
}

// Each level must hold the bytes the GL will read for it; a short level fails the upload
// instead of letting the driver read past the buffer.
bool Texture2D::uploadLevels(MipmapInfo* mipmaps, int mipmapsNum, const PixelFormatInfo& info, int pixelsWide,
                             int pixelsHigh) {
    int width = pixelsWide, height = pixelsHigh;
    for (int i = 0; i < mipmapsNum; ++i) {
        const MipmapInfo& level = mipmaps[i];
        // Computed in 64 bits because width * height * bpp can pass the int range. A 100x50 RGB565
        // level needs 100 * 50 * 16 / 8 = 10000 bytes, with no row padding, which agrees with
        // unpackAlignment. For compressed data only an empty level is refused here; the GL itself
        // checks the length against the size.
        int64_t needed = info.compressed ? 1 : static_cast<int64_t>(width) * height * info.bpp / 8;
        if (!level.address || level.len < needed) {
            logMessage("TEXTURE: level %d of a %dx%d texture holds %d bytes, %lld needed", i, pixelsWide,
                       pixelsHigh, level.len, static_cast<long long>(needed));
            return false;
        }
        if (info.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, info.internalFormat, width, height, 0, level.len,
                                   level.address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(info.internalFormat), width, height, 0,
                         info.format, info.type, level.address);
        }
        GLenum err = glGetError();
        if (err != GL_NO_ERROR) {
            logMessage("TEXTURE: cannot upload level %d of a %dx%d texture (GL error 0x%04X)", i, width,
                       height, err);
            return false;
        }
        // Follows the GL's rule for level sizes, halving with rounding down but not below 1: 10x3
        // is followed by 5x1, 2x1 and 1x1.
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
    }
    return true;
}

bool Texture2D::initWithImage(Image* image) {
    return initWithImage(image, s_defaultAlphaPixelFormat);
}

// Takes one of three routes. An image with several levels, or a compressed one, is uploaded in its
// own render format and the requested format is ignored; only a plain single-level image goes
// through convertDataToFormat.
bool Texture2D::initWithImage(Image* image, PixelFormat format) {
    if (!image) return false;
    int maxSize = Configuration::getInstance()->getMaxTextureSize();
    int width = image->getWidth(), height = image->getHeight();
    // A reported maximum of 0 or less skips the limit check.
    if (maxSize > 0 && (width > maxSize || height > maxSize)) {
        logMessage("TEXTURE: cannot make a %dx%d texture (the GL takes at most %dx%d)", width, height,
                   maxSize, maxSize);
        return false;
    }
    PixelFormat renderFormat = image->getRenderFormat();
    if (format == PF::NONE || format == PF::AUTO) format = renderFormat;

    // Tested before compression, so that a compressed image with mipmaps uploads all its levels
    // and not just the first.
    if (image->getNumberOfMipmaps() > 1)
        return initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), renderFormat, width, height);
    if (image->isCompressed())
        return initWithData(image->getData(), image->getDataLen(), renderFormat, width, height, Size());

    unsigned char* converted = nullptr;
    ssize_t convertedLen = 0;
    PixelFormat uploadFormat = convertDataToFormat(image->getData(), image->getDataLen(), renderFormat,
                                                   format, &converted, &convertedLen);
    bool ok = initWithData(converted, convertedLen, uploadFormat, width, height, Size());
    // The converter may hand back the image's own buffer, which must not be freed here. A new
    // buffer can go now, because the GL has copied the pixels by the time the upload returns.
    if (converted != image->getData()) delete[] converted;
    if (ok) _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
    return ok;
}

// The rectangle is in pixels and has to lie inside the texture, or the GL rejects the update.
// Other mipmap levels keep their old content.
bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height) {
    const PixelFormatInfo* info = findPixelFormatInfo(_pixelFormat);
    if (!_name || !info) return false;
    bindGLTexture2D(_name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, info->format, info->type, data);
    return true;
}

void Texture2D::applyFilterParameters(bool antialias) {
    if (_antialiasEnabled == antialias) return;
    // Stored before the name check, so a filter chosen before any upload is picked up by
    // initWithMipmaps.
    _antialiasEnabled = antialias;
    if (!_name) return;
    bindGLTexture2D(_name);
    GLenum minFilter = _hasMipmaps ? (antialias ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                   : (antialias ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, antialias ? GL_LINEAR : GL_NEAREST);
}

void Texture2D::setAntiAliasTexParameters() {
    applyFilterParameters(true);
}

void Texture2D::setAliasTexParameters() {
    applyFilterParameters(false);
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) {
    s_defaultAlphaPixelFormat = format;
}

PF Texture2D::getDefaultAlphaPixelFormat() {
    return s_defaultAlphaPixelFormat;
}

unsigned int Texture2D::getBitsPerPixelForFormat(PixelFormat format) {
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    return info ? static_cast<unsigned int>(info->bpp) : 0;
}

unsigned int Texture2D::getBitsPerPixelForFormat() const {
    return getBitsPerPixelForFormat(_pixelFormat);
}

void Texture2D::setGLProgram(GLProgram* program) {
    // Retaining first matters when the program passed is the one already held: releasing it first
    // could destroy it. Passing null drops the program, and getGLProgram then looks up the default
    // again.
    if (program) program->retain();
    if (_shaderProgram) _shaderProgram->release();
    _shaderProgram = program;
}

GLProgram* Texture2D::getGLProgram() const {
    // Without a GL texture there is no lookup and the result is null. The found program is cached
    // in a mutable member, hence the const method, and is retained to match the release in the
    // destructor.
    if (!_shaderProgram && _name != 0) {
        _shaderProgram = GLProgramCache::getInstance()->getGLProgram(programkeys::POSITION_TEXTURE);
        if (_shaderProgram) _shaderProgram->retain();
    }
    return _shaderProgram;
}

Size Texture2D::getContentSize() const {
    float scale = renderServices().contentScaleFactor;
    // A 200 pixel wide texture at a scale factor of 2 reports 100 points.
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

void Texture2D::addSpriteFrameCapInset(SpriteFrame* spriteFrame, const Rect& capInsets) {
    // Created on demand, so hasNinePatchInfo stays false until an inset is added. A second call
    // for the same frame replaces its inset.
    if (!_ninePatchInfo) _ninePatchInfo = std::make_unique<NinePatchInfo>();
    if (spriteFrame)
        _ninePatchInfo->capInsetMap[spriteFrame] = capInsets;
    else
        _ninePatchInfo->capInsetSize = capInsets;
}

Rect Texture2D::getSpriteFrameCapInset(SpriteFrame* spriteFrame) const {
    if (!_ninePatchInfo) return Rect::ZERO;
    // A frame without an entry falls back to the texture's own inset.
    if (spriteFrame) {
        auto it = _ninePatchInfo->capInsetMap.find(spriteFrame);
        if (it != _ninePatchInfo->capInsetMap.end()) return it->second;
    }
    return _ninePatchInfo->capInsetSize;
}

bool Texture2D::initWithRenderedText(const unsigned char* rgba, int width, int height, bool premultiplied) {
    if (!rgba || width <= 0 || height <= 0) return false;
    // Four bytes per RGBA8888 pixel, so 10x4 gives 160; the cast comes first to do the product in
    // ssize_t.
    ssize_t length = static_cast<ssize_t>(width) * height * 4;
    PixelFormat target = s_defaultAlphaPixelFormat == PF::AUTO ? PF::RGBA8888 : s_defaultAlphaPixelFormat;
    unsigned char* converted = nullptr;
    ssize_t convertedLen = 0;
    PixelFormat format = convertDataToFormat(rgba, length, PF::RGBA8888, target, &converted, &convertedLen);
    bool ok = initWithData(converted, convertedLen, format, width, height, Size());
    if (converted != rgba) delete[] converted;
    if (ok) _hasPremultipliedAlpha = premultiplied;
    return ok;
}

// Each table maps 0, 1, 2 to its nibble: horizontal 1 with vertical 2 gives 0x20 | 0x3 = 0x23,
// bottom centre. A horizontal value out of range leaves the low nibble 0 instead of failing.
int Texture2D::textAlignmentByte(int hAlignment, int vAlignment) {
    static const int kVertical[3] = {0x10, 0x30, 0x20};
    static const int kHorizontal[3] = {0x1, 0x3, 0x2};
    if (vAlignment < 0 || vAlignment > 2) return -1;
    int horizontal = hAlignment >= 0 && hAlignment <= 2 ? kHorizontal[hAlignment] : 0;
    return kVertical[vAlignment] | horizontal;
}

std::string Texture2D::getDescription() const {
    char text[160];
    // snprintf cuts the text at the buffer size and still terminates it.
    std::snprintf(text, sizeof(text),
                  "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>", _name,
                  static_cast<long>(_pixelsWide), static_cast<long>(_pixelsHigh), _maxS, _maxT);
    return text;
}

}  // namespace ge2d
