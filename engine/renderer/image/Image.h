#pragma once
// Image: the pixels of one image file, decoded in memory, ready to become a texture.
// Index: construction; init from a file, from memory, from raw RGBA; saving; format
// detection; the readers (PNG, PVR v2/v3, ETC1 in PKM, S3TC in DDS, ATC in KTX, Targa);
// accessors. The readers live in Image*.cpp beside this header.
//
// Every failed init logs one line ("IMAGE: cannot decode ...") and leaves the image
// empty; a corrupt header never makes a reader read or allocate past what it checked.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/Ref.h"
#include "renderer/Texture2D.h"
#include "renderer/image/ImageDefaults.h"

namespace ge2d {

class Image : public Ref {
public:
    enum class Format : int {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        S3TC = 6,
        ATITC = 7,
        TGA = 8,
        UNKNOWN = 10,
    };

    Image();
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Looks the name up through FileUtils, reads and decodes the file.
    bool initWithImageFile(const std::string& path);
    // The same for a path used as it is (the texture loader thread calls this).
    bool initWithFullPath(const std::string& fullPath);
    // Decodes from memory; the caller keeps the bytes.
    bool initWithImageData(const unsigned char* data, ssize_t dataLen);
    // width x height RGBA8888 pixels copied from data; dataLen and bitsPerComponent are
    // not consulted (the caller guarantees width x height x 4 bytes).
    bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height,
                         int bitsPerComponent, bool preMulti = false);

    // PNG when the lower-cased path holds ".png", else JPEG; through a unique temporary file
    // and a rename, refused at a link, a folder, a pipe or a device (files::OutputFile).
    // RGBA8888 and RGB888 images only. The real result of the write.
    bool saveToFile(const std::string& filename, bool isToRGB = true);

    bool hasAlpha() const;
    bool isCompressed() const;

    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    static bool getPVRImagesHavePremultipliedAlpha();

    // The kind of an image from its first bytes.
    static Format detectFormat(const unsigned char* data, ssize_t dataLen);
    // A table format as the device can take it: PVRTC becomes RGBA8888 without PVRTC
    // support, ETC becomes RGB888 without ETC1 support.
    static Texture2D::PixelFormat getSupportedPixelFormat(Texture2D::PixelFormat format);

    unsigned char* getData() const { return _data; }
    ssize_t getDataLen() const { return _dataLen; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    Texture2D::PixelFormat getRenderFormat() const { return _renderFormat; }
    MipmapInfo* getMipmaps() { return _mipmaps; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }
    bool isUnpacked() const { return _unpack; }

    static constexpr int MIPMAP_MAX = image_defaults::kMaxMipmaps;

protected:
    bool decode(const unsigned char* data, ssize_t dataLen);
    bool initWithPngData(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRData(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv2Data(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv3Data(const unsigned char* data, ssize_t dataLen);
    bool initWithETCData(const unsigned char* data, ssize_t dataLen);
    bool initWithS3TCData(const unsigned char* data, ssize_t dataLen);
    bool initWithATITCData(const unsigned char* data, ssize_t dataLen);
    bool initWithTGAData(const unsigned char* data, ssize_t dataLen);
    struct PvrWalk;
    bool walkPVRLevels(const unsigned char* levelData, const PvrWalk& walk);
    bool keepATITCLevels(const unsigned char* data, ssize_t dataLen, size_t start, uint32_t internalFormat,
                         int levels);
    void premultiplyAlpha();

    // Records why a reader failed (for the one log line) and returns false.
    bool fail(const std::string& reason);
    // Frees every pixel buffer and returns the decoded fields to their starting values.
    void clearPixels();
    // Takes ownership of a level buffer of its own (the unpacked form).
    void addUnpackedLevel(unsigned char* buffer, int length);
    // Adds a level that points into data.
    void addPackedLevel(unsigned char* address, int length);
    // After unpacked levels: data becomes level 0's buffer.
    void adoptFirstLevelAsData();
    struct BlockLevels {
        size_t start;          // offset of level 0's blocks
        size_t gap;            // bytes skipped between levels
        int blockSize;         // bytes of one 4 x 4 block
        int levels;            // levels the header declares
        const char* cutShort;  // failure reason when a level is missing
    };
    using BlockLevelDecoder = std::function<void(const unsigned char* in, unsigned char* out, int w, int h)>;
    bool decodeBlockLevels(const unsigned char* data, ssize_t dataLen, int width, int height,
                           const BlockLevels& walk, const BlockLevelDecoder& decodeLevel);

    unsigned char* _data = nullptr;
    ssize_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    bool _unpack = false;
    Format _fileType = Format::UNKNOWN;
    Texture2D::PixelFormat _renderFormat = Texture2D::PixelFormat::NONE;
    MipmapInfo _mipmaps[MIPMAP_MAX];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = true;
    std::string _filePath;
    std::string _failure;
};

}  // namespace ge2d
