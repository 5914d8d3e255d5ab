// Index: construction and buffers; init from file, memory and raw pixels; unwrapping of
// containers; format detection; premultiplication; level bookkeeping; format flags.

#include "renderer/image/Image.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "core/util/ByteBuffer.h"
#include "core/util/Configuration.h"
#include "renderer/image/ImageContainers.h"

namespace ge2d {

namespace {

// Turns the bytes of an image file, or raw RGBA pixels, into a buffer the Image owns. The file and
// memory inits meet in initWithImageData, which empties the object, runs decode and empties it
// again on failure, so a reader may give up halfway without tidying. decode strips a GEZ or gzip
// wrapper, picks a reader by signature and frees the unwrapped copy afterwards. Ownership hangs on
// _unpack: when set, the levels own separate buffers; otherwise they point into _data, which is
// freed once.
std::atomic<bool> g_pvrHavePremultipliedAlpha{false};

const unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The length test runs first, so memcmp stays inside the data: a 4-byte text at offset 44 needs 48
// bytes. The count is passed in because some signatures contain a zero byte, where strlen would
// stop early.
bool startsWith(const unsigned char* data, ssize_t len, ssize_t at, const char* text, size_t n) {
    return len >= at + static_cast<ssize_t>(n) && std::memcmp(data + at, text, n) == 0;
}

uint16_t be16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// "PKM 10", format 0 (ETC1, no mipmaps), each encoded side at least the active side and
// larger by at most 3.
bool isValidPkmHeader(const unsigned char* data, ssize_t len) {
    if (!startsWith(data, len, 0, "PKM 10", 6) || len < 16) return false;
    if (be16(data + 6) != 0) return false;
    unsigned encodedW = be16(data + 8), encodedH = be16(data + 10);
    unsigned w = be16(data + 12), h = be16(data + 14);
    // The two >= tests come first because the sides are unsigned and a negative difference would
    // wrap. An active width of 30 passes with an encoded width of 32 (difference 2) and fails with
    // 36 (difference 6).
    return encodedW >= w && encodedH >= h && encodedW - w <= 3 && encodedH - h <= 3;
}

const char* displayPath(const std::string& path) {
    return path.empty() ? "<memory>" : path.c_str();
}

}  // namespace

Image::Image() = default;

Image::~Image() {
    clearPixels();
}

void Image::clearPixels() {
    if (_unpack) {
        // Decoded levels own their buffers; the packed copy they came from is freed too when
        // a failure stopped the walk before the first level took its place.
        bool dataIsALevel = false;
        // _data may be level 0's own buffer, so it is compared with the levels to avoid freeing it
        // twice.
        for (int i = 0; i < _numberOfMipmaps; ++i) {
            dataIsALevel = dataIsALevel || _mipmaps[i].address == _data;
            std::free(_mipmaps[i].address);
        }
        if (!dataIsALevel) std::free(_data);
    } else {
        std::free(_data);
    }
    _data = nullptr;
    _dataLen = 0;
    _width = _height = 0;
    _unpack = false;
    _renderFormat = Texture2D::PixelFormat::NONE;
    for (MipmapInfo& level : _mipmaps) level = MipmapInfo();
    _numberOfMipmaps = 0;
    _hasPremultipliedAlpha = true;
}

// Keeps the first reason, so a caller that fails afterwards cannot hide the more exact cause.
bool Image::fail(const std::string& reason) {
    if (_failure.empty()) _failure = reason;
    return false;
}

bool Image::initWithImageFile(const std::string& path) {
    _filePath = FileUtils::getInstance()->fullPathForFilename(path);
    return initWithFullPath(_filePath);
}

bool Image::initWithFullPath(const std::string& fullPath) {
    _filePath = fullPath;
    ByteBuffer data = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (data.isNull()) {
        logMessage("IMAGE: cannot read \"%s\"", displayPath(fullPath));
        return false;
    }
    return initWithImageData(data.getBytes(), static_cast<ssize_t>(data.getSize()));
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen) {
    // Without this, fail would keep the reason of an earlier init.
    _failure.clear();
    clearPixels();  // a second init replaces the first instead of leaking it
    bool ok = decode(data, dataLen);
    if (!ok) {
        clearPixels();
        logMessage("IMAGE: cannot decode \"%s\" (%s)", displayPath(_filePath),
                   _failure.empty() ? "unknown reason" : _failure.c_str());
    }
    return ok;
}

bool Image::decode(const unsigned char* data, ssize_t dataLen) {
    if (!data || dataLen < 1) return fail("no data");
    unsigned char* unwrapped = nullptr;
    ssize_t unwrappedLen = 0;
    if (isGEZBuffer(data, dataLen)) {
        unwrappedLen = inflateGEZBuffer(data, dataLen, &unwrapped);
        if (unwrappedLen < 0) return fail("bad GEZ container");
    } else if (isGZipBuffer(data, dataLen)) {
        unwrappedLen = inflateGZipBuffer(data, dataLen, &unwrapped);
        if (unwrappedLen <= 0) return fail("bad gzip stream");
    }
    const unsigned char* bytes = unwrapped ? unwrapped : data;
    ssize_t len = unwrapped ? unwrappedLen : dataLen;

    _fileType = detectFormat(bytes, len);
    bool ok = false;
    switch (_fileType) {
        case Format::PNG:
            ok = initWithPngData(bytes, len);
            break;
        case Format::PVR:
            ok = initWithPVRData(bytes, len);
            break;
        case Format::ETC:
            ok = initWithETCData(bytes, len);
            break;
        case Format::S3TC:
            ok = initWithS3TCData(bytes, len);
            break;
        case Format::ATITC:
            ok = initWithATITCData(bytes, len);
            break;
        case Format::JPG:
            ok = fail("JPEG is not supported");
            break;
        case Format::TIFF:
            ok = fail("TIFF is not supported");
            break;
        case Format::WEBP:
            ok = fail("WebP is not supported");
            break;
        // There is no signature test for Targa, so whatever detectFormat does not recognise is
        // tried as one.
        default:
            ok = initWithTGAData(bytes, len);
            break;
    }
    // Readers must have copied what they need by now, since bytes may point into this buffer. free
    // accepts the null left when there was no wrapper.
    std::free(unwrapped);
    return ok;
}

Image::Format Image::detectFormat(const unsigned char* data, ssize_t len) {
    if (!data || len < 1) return Format::UNKNOWN;
    if (len >= 9 && std::memcmp(data, kPngSignature, 8) == 0) return Format::PNG;
    if (len >= 5 && data[0] == 0xFF && data[1] == 0xD8) return Format::JPG;
    if (len >= 5 && (startsWith(data, len, 0, "II\x2A\x00", 4) || startsWith(data, len, 0, "MM\x00\x2A", 4)))
        return Format::TIFF;
    if (len >= 13 && startsWith(data, len, 0, "RIFF", 4) && startsWith(data, len, 8, "WEBP", 4))
        return Format::WEBP;
    // Version 2 carries its tag at offset 44, version 3 at offset 0; 52 bytes is the header size
    // the PVR readers also require.
    if (len >= 52 && (startsWith(data, len, 44, "PVR!", 4) || startsWith(data, len, 0, "PVR\x03", 4)))
        return Format::PVR;
    if (isValidPkmHeader(data, len)) return Format::ETC;
    if (startsWith(data, len, 0, "DDS", 3)) return Format::S3TC;
    if (startsWith(data, len, 1, "KTX", 3)) return Format::ATITC;
    return Format::UNKNOWN;
}

bool Image::initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height,
                            int bitsPerComponent, bool preMulti) {
    if (width <= 0 || height <= 0 || !data) return false;
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (!pixels) return false;
    clearPixels();
    std::memcpy(pixels, data, bytes);
    _data = pixels;
    _dataLen = static_cast<ssize_t>(bytes);
    _width = width;
    _height = height;
    // Must follow clearPixels, which sets this flag back to true.
    _hasPremultipliedAlpha = preMulti;
    _renderFormat = Texture2D::PixelFormat::RGBA8888;
    return true;
}

// Works in place on 4-byte pixels with alpha last. Adding 1 to alpha lets a shift stand in for a
// division by 255: with alpha 255, 200 * 256 >> 8 stays 200; with alpha 127, 200 * 128 >> 8 gives
// 100; alpha 0 gives 0. Call it once per image, as a second pass would darken the colours again.
void Image::premultiplyAlpha() {
    for (ssize_t i = 0; i + 3 < _dataLen; i += 4) {
        unsigned a = _data[i + 3] + 1u;
        for (int c = 0; c < 3; ++c) _data[i + c] = static_cast<unsigned char>(_data[i + c] * a >> 8);
    }
    _hasPremultipliedAlpha = true;
}

// The caller makes sure _numberOfMipmaps is below MIPMAP_MAX. Setting _unpack makes clearPixels
// free the buffer, so it must come from malloc or calloc.
void Image::addUnpackedLevel(unsigned char* buffer, int length) {
    _unpack = true;
    _mipmaps[_numberOfMipmaps].address = buffer;
    _mipmaps[_numberOfMipmaps].len = length;
    ++_numberOfMipmaps;
}

void Image::addPackedLevel(unsigned char* address, int length) {
    _mipmaps[_numberOfMipmaps].address = address;
    _mipmaps[_numberOfMipmaps].len = length;
    ++_numberOfMipmaps;
}

// Needs at least one level, and must run after the last one is decoded, since decoding reads from
// the packed copy freed here.
void Image::adoptFirstLevelAsData() {
    // The packed copy the levels were decoded from is no longer needed.
    if (_data != _mipmaps[0].address) std::free(_data);
    _data = _mipmaps[0].address;
    _dataLen = _mipmaps[0].len;
}

bool Image::hasAlpha() const {
    const Texture2D::PixelFormatInfo* info = Texture2D::findPixelFormatInfo(_renderFormat);
    return info && info->alpha;
}

bool Image::isCompressed() const {
    const Texture2D::PixelFormatInfo* info = Texture2D::findPixelFormatInfo(_renderFormat);
    return info && info->compressed;
}

// The value is read when a version 2 PVR file is decoded, so set it before loading; images already
// decoded keep their flag. Version 3 files state it in their own header.
void Image::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
    g_pvrHavePremultipliedAlpha.store(haveAlphaPremultiplied);
}

bool Image::getPVRImagesHavePremultipliedAlpha() {
    return g_pvrHavePremultipliedAlpha.load();
}

// walkPVRLevels compares the result with the format it came from: for a compressed format, a
// difference means the levels are decoded in software into the format returned here.
Texture2D::PixelFormat Image::getSupportedPixelFormat(Texture2D::PixelFormat format) {
    using PF = Texture2D::PixelFormat;
    Configuration* config = Configuration::getInstance();
    switch (format) {
        case PF::PVRTC4:
        case PF::PVRTC4A:
        case PF::PVRTC2:
        case PF::PVRTC2A:
            return config->supportsPVRTC() ? format : PF::RGBA8888;
        case PF::ETC:
            return config->supportsETC1() ? format : PF::RGB888;
        default:
            return format;
    }
}

}  // namespace ge2d
