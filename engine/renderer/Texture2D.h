#pragma once
// Texture2D: one GL 2D texture made from an Image, from raw pixels or from rendered text.
// Index: pixel formats and their table; initialisation (upload core, image, data, text);
// format conversion; filtering; the drawing program; nine-patch cap insets; accessors.

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/base/Ref.h"
#include "core/math/Geometry.h"

namespace ge2d {

class Image;
class GLProgram;
class SpriteFrame;
struct FontDefinition;

// One mipmap level: its bytes and length. The bytes belong to whoever made the level.
struct MipmapInfo {
    unsigned char* address = nullptr;
    int len = 0;
};

class Texture2D : public Ref {
public:
    enum class PixelFormat : int {
        NONE = -1,
        AUTO = 0,
        BGRA8888 = 1,
        RGBA8888 = 2,
        RGB888 = 3,
        RGB565 = 4,
        A8 = 5,
        I8 = 6,
        AI88 = 7,
        RGBA4444 = 8,
        RGB5A1 = 9,
        PVRTC4 = 10,
        PVRTC4A = 11,
        PVRTC2 = 12,
        PVRTC2A = 13,
        ETC = 14,
        S3TC_DXT1 = 15,
        S3TC_DXT3 = 16,
        S3TC_DXT5 = 17,
        ATC_RGB = 18,
        ATC_EXPLICIT_ALPHA = 19,
        ATC_INTERPOLATED_ALPHA = 20,
        DEFAULT = AUTO,
    };

    struct PixelFormatInfo {
        GLenum internalFormat;
        GLenum format;
        GLenum type;
        int bpp;
        bool compressed;
        bool alpha;
    };
    using PixelFormatInfoMap = std::map<PixelFormat, const PixelFormatInfo>;

    // The 13 formats a texture can hold; ETC, S3TC and ATC have no row.
    static const PixelFormatInfoMap& getPixelFormatInfoMap();
    // The row of a format, or null when it has none.
    static const PixelFormatInfo* findPixelFormatInfo(PixelFormat format);

    Texture2D();
    ~Texture2D() override;
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    virtual std::string getDescription() const;

    // The upload core: every level, largest first, in one format.
    bool initWithMipmaps(MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                         int pixelsHigh);
    // One level; the content size argument is not used (the level's size is the content).
    bool initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide,
                      int pixelsHigh, const Size& contentSize);
    // With the default alpha pixel format.
    bool initWithImage(Image* image);
    // False for a null image, one larger than the GL takes, or a failed upload.
    bool initWithImage(Image* image, PixelFormat format);
    // Text drawn by the platform's system font (core/services). Defined by the text layer
    // (engine/text/Texture2DText.cpp): link ge2d_text to call it.
    bool initWithString(const char* text, const FontDefinition& textDefinition);
    // The last steps of initWithString: an RGBA8888 bitmap of rendered text, converted to
    // the default alpha pixel format unless that is AUTO or RGBA8888, uploaded as one level.
    bool initWithRenderedText(const unsigned char* rgba, int width, int height, bool premultiplied);

    // Replaces a rectangle of level 0 in the texture's own format; false without a GL name.
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);

    void setAntiAliasTexParameters();
    void setAliasTexParameters();

    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();

    // 0 before an upload (NONE and AUTO have no size), else the row's bits per pixel.
    unsigned int getBitsPerPixelForFormat() const;
    static unsigned int getBitsPerPixelForFormat(PixelFormat format);

    // Converts between the plain formats. Returns the format of *outData, which is the
    // input itself (not copied) when no conversion applies; otherwise a new buffer made
    // with new[] that the caller frees with delete[].
    static PixelFormat convertDataToFormat(const unsigned char* data, ssize_t dataLen,
                                           PixelFormat originFormat, PixelFormat format,
                                           unsigned char** outData, ssize_t* outDataLen);

    // The platform alignment byte for text: high nibble vertical (1 top, 3 centre, 2 bottom),
    // low nibble horizontal (1 left, 3 centre, 2 right); -1 for a vertical value outside 0..2.
    static int textAlignmentByte(int hAlignment, int vAlignment);

    void setGLProgram(GLProgram* program);
    // The program set, else the position-texture program, looked up at the first call (most
    // textures are drawn by nodes with programs of their own).
    GLProgram* getGLProgram() const;

    // Nine-patch cap insets: a null frame means the texture's own inset.
    void addSpriteFrameCapInset(SpriteFrame* spriteFrame, const Rect& capInsets);
    bool hasNinePatchInfo() const { return _ninePatchInfo != nullptr; }
    Rect getSpriteFrameCapInset(SpriteFrame* spriteFrame) const;

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    GLuint getName() const { return _name; }
    float getMaxS() const { return _maxS; }
    void setMaxS(float maxS) { _maxS = maxS; }
    float getMaxT() const { return _maxT; }
    void setMaxT(float maxT) { _maxT = maxT; }
    const Size& getContentSizeInPixels() const { return _contentSize; }
    // The content size in points (pixels divided by the director's content scale factor).
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasMipmaps() const { return _hasMipmaps; }
    bool isAntialiased() const { return _antialiasEnabled; }

private:
    struct NinePatchInfo {
        Rect capInsetSize;
        std::unordered_map<SpriteFrame*, Rect> capInsetMap;
    };

    bool uploadLevels(MipmapInfo* mipmaps, int mipmapsNum, const PixelFormatInfo& info, int pixelsWide,
                      int pixelsHigh);
    void applyFilterParameters(bool antialias);

    PixelFormat _pixelFormat = PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    GLuint _name = 0;
    float _maxS = 0.0f;
    float _maxT = 0.0f;
    Size _contentSize;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    mutable GLProgram* _shaderProgram = nullptr;  // retained
    bool _antialiasEnabled = true;
    std::unique_ptr<NinePatchInfo> _ninePatchInfo;

    static PixelFormat s_defaultAlphaPixelFormat;
};

}  // namespace ge2d
