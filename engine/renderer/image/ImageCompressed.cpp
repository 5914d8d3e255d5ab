// The readers of Image for the compressed texture files: PVR versions 2 and 3, ETC1 in
// PKM, S3TC in DDS and ATC in KTX. Formats the GL cannot take are decoded in software.
// Every size a header declares is checked against the bytes present before it is used.
//
// Index: header fields and tables; level sizing; PVR v2; PVR v3; PKM; DDS; KTX.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/util/Configuration.h"
#include "renderer/image/Image.h"
#include "renderer/image/TextureDecoders.h"

namespace ge2d {

namespace {

using PF = Texture2D::PixelFormat;

// The readers take fields at fixed offsets from a header, check them, then fill _data, the size
// and the render format. Both PVR versions end in walkPVRLevels, which keeps or decodes a copy of
// the levels. DDS, and KTX without ATC support, end in decodeBlockLevels, which writes RGBA8888
// levels into one buffer; PKM yields a single RGB888 image with no level entries. A failing reader
// leaves its partial buffers for initWithImageData to clear. PVR, DDS and KTX fields are read as
// little-endian, PKM fields as big-endian.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// The low word comes first. In a version 3 pixel format the bytes r, g, b, a, 8, 8, 8, 8 become
// 0x0808080861626772, the RGBA8888 key of pvrV3Formats.
uint64_t le64(const unsigned char* p) {
    return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}
uint16_t be16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

constexpr ssize_t kPVRHeaderSize = 52;
// The bytes 'P', 'V', 'R', 3 as le32 reads them, the same tag detectFormat looks for at offset 0.
constexpr uint32_t kPVRv3Version = 0x03525650;
constexpr ssize_t kPKMHeaderSize = 16;
// The 4-byte "DDS " tag plus the 124-byte header, so field offsets below count from the tag.
constexpr ssize_t kDDSHeaderSize = 128;
// A 12-byte identifier plus thirteen 4-byte words; key/value data follows it.
constexpr ssize_t kKTXHeaderSize = 64;

// Keyed by the low byte of the version 2 flags word. The static table is built once, on first use,
// and C++ makes that initialisation safe between threads.
const std::map<uint32_t, PF>& pvrV2Formats() {
    static const std::map<uint32_t, PF> table = {
        {0x1A, PF::BGRA8888}, {0x12, PF::RGBA8888}, {0x10, PF::RGBA4444}, {0x11, PF::RGB5A1},
        {0x13, PF::RGB565},   {0x15, PF::RGB888},   {0x1B, PF::A8},       {0x16, PF::I8},
        {0x17, PF::AI88},     {0x18, PF::PVRTC2A},  {0x19, PF::PVRTC4A},
    };
    return table;
}

// Two kinds of key share this table. With a zero high word the key is the number of a compressed
// format, and 0 is a valid one. Otherwise the low word holds channel letters and the high word
// their bit widths: 0x0005060500626772 reads r, g, b with 5, 6 and 5 bits.
const std::map<uint64_t, PF>& pvrV3Formats() {
    static const std::map<uint64_t, PF> table = {
        {0x0808080861726762ULL, PF::BGRA8888},
        {0x0808080861626772ULL, PF::RGBA8888},
        {0x0404040461626772ULL, PF::RGBA4444},
        {0x0105050561626772ULL, PF::RGB5A1},
        {0x0005060500626772ULL, PF::RGB565},
        {0x0008080800626772ULL, PF::RGB888},
        {0x0000000800000061ULL, PF::A8},
        {0x000000080000006CULL, PF::I8},
        {0x0000080800006C61ULL, PF::AI88},
        {0, PF::PVRTC2},
        {1, PF::PVRTC2A},
        {2, PF::PVRTC4},
        {3, PF::PVRTC4A},
        {6, PF::ETC},
    };
    return table;
}

// The 64-bit parameter keeps a header's unsigned 32-bit value positive: 0xFFFFFFFF is compared as
// 4294967295, not as -1. Once a side has passed, the readers cast it to int.
bool sideInRange(int64_t side) {
    return side > 0 && side <= image_defaults::kMaxImageSide;
}

// What one level of a PVR file is made of, and how many bytes it takes in the file.
enum class LevelKind { Plain, Pvrtc2, Pvrtc4, Etc1 };

struct PvrLevelPlan {
    LevelKind kind;
    int bitsPerPixel;  // of the stored data
    bool decode;       // decoded in software into a level of its own
};

// Takes the format stored in the file, not the render format, because the stored one decides how
// many bytes a level takes. The variants with and without alpha have the same layout.
LevelKind levelKindFor(PF tableFormat) {
    switch (tableFormat) {
        case PF::PVRTC2:
        case PF::PVRTC2A:
            return LevelKind::Pvrtc2;
        case PF::PVRTC4:
        case PF::PVRTC4A:
            return LevelKind::Pvrtc4;
        case PF::ETC:
            return LevelKind::Etc1;
        default:
            return LevelKind::Plain;
    }
}

// Bytes of a level in the file. PVRTC blocks come in a grid of at least 2 x 2; ETC1 in
// whole 4 x 4 blocks; plain pixels exactly.
size_t storedLevelSize(LevelKind kind, int bitsPerPixel, int width, int height) {
    switch (kind) {
        case LevelKind::Pvrtc2:
            return pvrtcEncodedSize(width, height, true);
        case LevelKind::Pvrtc4:
            return pvrtcEncodedSize(width, height, false);
        case LevelKind::Etc1:
            return blockEncodedSize(width, height, 8);
        default:
            // bitsPerPixel matters only for plain pixels: 5 x 3 at 16 bits gives 30 bytes, with no
            // row padding.
            return static_cast<size_t>(width) * static_cast<size_t>(height) * bitsPerPixel / 8;
    }
}

// Decodes one stored level into a new RGBA8888 (PVRTC) or RGB888 (ETC1) buffer.
unsigned char* decodeLevel(LevelKind kind, const unsigned char* level, int width, int height, int& length) {
    // These pixel sizes must match getSupportedPixelFormat, which replaces ETC with RGB888 and
    // PVRTC with RGBA8888.
    int bytesPerPixel = kind == LevelKind::Etc1 ? 3 : 4;
    size_t size =
        static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel);
    // The caller owns this buffer and passes it to addUnpackedLevel, so it has to be one that free
    // accepts.
    auto* out = static_cast<unsigned char*>(std::calloc(size, 1));
    if (!out) return nullptr;
    if (kind == LevelKind::Etc1) {
        etc1DecodeImage(level, out, static_cast<unsigned>(width), static_cast<unsigned>(height), 3,
                        static_cast<unsigned>(width) * 3);
    } else {
        pvrtcDecompress(level, width, height, out, kind == LevelKind::Pvrtc2);
    }
    length = static_cast<int>(size);
    return out;
}

// Stops at 1, so a side of 5 goes 5, 2, 1, 1 and a narrow image keeps a valid width while its
// height still shrinks.
int halve(int side) {
    return side > 1 ? side >> 1 : 1;
}

// Sums the RGBA8888 bytes of the levels and stops after 1 x 1, so declared levels beyond that are
// ignored. For 8 x 2 with 10 levels declared it adds 64, 16, 8 and 4, returning 92 with used set
// to 4. The 64-bit total lets the caller compare it with the size limit before allocating.
int64_t decodedLevelsSize(int width, int height, int levels, int& used) {
    int64_t total = 0;
    used = 0;
    for (int i = 0; i < levels; ++i) {
        width = std::max(width, 1);
        height = std::max(height, 1);
        total += static_cast<int64_t>(width) * height * 4;
        ++used;
        if (width == 1 && height == 1) break;
        width >>= 1;
        height >>= 1;
    }
    return total;
}

}  // namespace

bool Image::initWithPVRData(const unsigned char* data, ssize_t dataLen) {
    // Version 2 is tried first. If it fails and the version 3 tag is absent too, the reason
    // recorded by the version 2 reader is the one that gets logged.
    if (initWithPVRv2Data(data, dataLen)) return true;
    if (dataLen < kPVRHeaderSize || le32(data) != kPVRv3Version) return false;
    // Not a (valid) version 2 file: start over as version 3, with its own failure reason.
    clearPixels();
    // fail keeps the first reason, so the version 2 complaint would otherwise hide a version 3
    // one.
    _failure.clear();
    return initWithPVRv3Data(data, dataLen);
}

// tableFormat is what the file stores and renderFormat what the texture will use; for compressed
// formats a difference between them asks for software decoding.
struct Image::PvrWalk {
    PF tableFormat;
    PF renderFormat;
    int width, height;
    size_t dataLength;  // bytes of level data to walk
    int maxLevels;      // levels to read (v3), or 0 to walk the whole data length (v2)
};

// Shared by both PVR versions: copies the level data and walks it level by level, keeping
// levels the GL takes and decoding the others.
bool Image::walkPVRLevels(const unsigned char* levelData, const PvrWalk& walk) {
    const Texture2D::PixelFormatInfo* info = Texture2D::findPixelFormatInfo(walk.renderFormat);
    if (!info) return fail("PVR pixel format has no texture format");
    LevelKind kind = levelKindFor(walk.tableFormat);
    bool decode = kind != LevelKind::Plain && walk.renderFormat != walk.tableFormat;
    // The table's bpp describes the render format, which equals the stored format only for plain
    // pixels and kept levels. Compressed kinds therefore use fixed values, 2 or 4.
    int storedBits = kind == LevelKind::Pvrtc2 ? 2 : (kind == LevelKind::Plain ? info->bpp : 4);

    // malloc(0) may return null, which would look like a lack of memory, so an empty walk asks for
    // one byte and fails later for having no levels.
    _data = static_cast<unsigned char*>(std::malloc(walk.dataLength ? walk.dataLength : 1));
    if (!_data) return fail("out of memory");
    std::memcpy(_data, levelData, walk.dataLength);
    _dataLen = static_cast<ssize_t>(walk.dataLength);
    _width = walk.width;
    _height = walk.height;
    _renderFormat = walk.renderFormat;

    size_t offset = 0;
    int width = walk.width, height = walk.height;
    // Version 3 counts levels; version 2 goes on while bytes remain. For 8 x 8 RGBA8888 with 320
    // bytes, version 2 reads 256 bytes at offset 0 and 64 at offset 256, then stops with two
    // levels.
    for (int level = 0; walk.maxLevels ? level < walk.maxLevels : offset < walk.dataLength; ++level) {
        // Tested before a level is added, because the add methods write to the fixed array without
        // a check.
        if (level >= MIPMAP_MAX) return fail("more mipmap levels than an image holds");
        size_t size = storedLevelSize(kind, storedBits, width, height);
        // A zero size would never advance the version 2 walk. offset never exceeds dataLength
        // here, since each size added has passed this test, so the subtraction cannot wrap.
        if (size == 0 || size > walk.dataLength - offset) return fail("PVR level data cut short");
        if (decode) {
            int length = 0;
            unsigned char* pixels = decodeLevel(kind, _data + offset, width, height, length);
            if (!pixels) return fail("out of memory");
            addUnpackedLevel(pixels, length);
        } else {
            // Points into the image's own copy, not into levelData, which belongs to the caller.
            addPackedLevel(_data + offset, static_cast<int>(size));
        }
        // Advances by the stored size even when the level was decoded to a larger buffer.
        offset += size;
        width = halve(width);
        height = halve(height);
    }
    if (_numberOfMipmaps == 0) return fail("PVR file without level data");
    // Left until after the loop, because each decode reads from the packed copy that this call
    // frees.
    if (_unpack) adoptFirstLevelAsData();
    return true;
}

bool Image::initWithPVRv2Data(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < kPVRHeaderSize || std::memcmp(data + 44, "PVR!", 4) != 0) return fail("bad PVR header");
    // The version 2 reader takes this from the process-wide setting rather than from the file.
    _hasPremultipliedAlpha = getPVRImagesHavePremultipliedAlpha();
    uint32_t height = le32(data + 4), width = le32(data + 8), flags = le32(data + 16),
             length = le32(data + 20);
    if (!sideInRange(width) || !sideInRange(height)) return fail("bad PVR size");
    Configuration* config = Configuration::getInstance();
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64 and
    // is refused.
    if (!config->supportsNPOT() && ((width & (width - 1)) || (height & (height - 1))))
        return fail("PVR size is not a power of two");
    auto found = pvrV2Formats().find(flags & 0xFF);
    if (found == pvrV2Formats().end()) return fail("unknown PVR pixel type");
    if (found->second == PF::BGRA8888 && !config->supportsBGRA8888())
        return fail("BGRA8888 is not supported");
    // The header test above keeps dataLen - kPVRHeaderSize from being negative, so the cast to
    // unsigned is sound.
    if (length > static_cast<uint64_t>(dataLen - kPVRHeaderSize))
        return fail("PVR data length beyond the file");
    // The final 0 is maxLevels: the walk is bounded by the declared data length instead of a level
    // count.
    PvrWalk walk{found->second,
                 getSupportedPixelFormat(found->second),
                 static_cast<int>(width),
                 static_cast<int>(height),
                 length,
                 0};
    return walkPVRLevels(data + kPVRHeaderSize, walk);
}

bool Image::initWithPVRv3Data(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < kPVRHeaderSize || le32(data) != kPVRv3Version) return fail("bad PVR header");
    auto found = pvrV3Formats().find(le64(data + 8));
    if (found == pvrV3Formats().end()) return fail("unknown PVR pixel format");
    Configuration* config = Configuration::getInstance();
    if (found->second == PF::BGRA8888 && !config->supportsBGRA8888())
        return fail("BGRA8888 is not supported");
    uint32_t height = le32(data + 24), width = le32(data + 28), levels = le32(data + 44),
             meta = le32(data + 48);
    if (!sideInRange(width) || !sideInRange(height)) return fail("bad PVR size");
    // Must pass before length is computed below, where metadata longer than the file would give a
    // negative number and then a huge size_t.
    if (meta > static_cast<uint64_t>(dataLen - kPVRHeaderSize)) return fail("PVR metadata beyond the file");
    if (levels > static_cast<uint32_t>(MIPMAP_MAX)) return fail("more mipmap levels than an image holds");
    // Bit 1 of the flags word marks premultiplied colour: flags 2 gives true, flags 0 gives false.
    _hasPremultipliedAlpha = (le32(data + 4) & 2) != 0;
    size_t length = static_cast<size_t>(dataLen - kPVRHeaderSize - static_cast<ssize_t>(meta));
    // A level count of 0 is passed as 1, because 0 would tell walkPVRLevels to read to the end of
    // the data.
    PvrWalk walk{found->second,
                 getSupportedPixelFormat(found->second),
                 static_cast<int>(width),
                 static_cast<int>(height),
                 length,
                 levels > 0 ? static_cast<int>(levels) : 1};
    return walkPVRLevels(data + kPVRHeaderSize + meta, walk);
}

bool Image::initWithETCData(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < kPKMHeaderSize || std::memcmp(data, "PKM 10", 6) != 0 || be16(data + 6) != 0)
        return fail("bad PKM header");
    // These are the active sides at offsets 12 and 14, not the padded ones at 8 and 10, so the
    // output has no padding columns or rows.
    int width = be16(data + 12), height = be16(data + 14);
    if (width == 0 || height == 0) return fail("bad PKM size");
    // ETC1 uses 8 bytes per 4 x 4 block, so an 8 x 8 image needs 4 blocks, or 32 bytes.
    size_t needed = blockEncodedSize(width, height, 8);
    if (needed > static_cast<size_t>(dataLen - kPKMHeaderSize)) return fail("ETC1 data cut short");
    size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (size > static_cast<size_t>(image_defaults::kMaxDecodedSize)) return fail("decoded image too large");
    _data = static_cast<unsigned char*>(std::malloc(size));
    if (!_data) return fail("out of memory");
    _width = width;
    _height = height;
    _dataLen = static_cast<ssize_t>(size);
    // PKM is decoded in software even where the GL takes ETC1, unlike ETC1 inside a PVR file. No
    // level is added, so getNumberOfMipmaps stays 0.
    _renderFormat = PF::RGB888;
    etc1DecodeImage(data + kPKMHeaderSize, _data, static_cast<unsigned>(width), static_cast<unsigned>(height),
                    3, static_cast<unsigned>(width) * 3);
    return true;
}

namespace {

// The level count of a header: below 1 counts as 1.
int levelCountOf(uint32_t declared) {
    // The cap keeps the cast positive: 0xFFFFFFFF becomes 65536 instead of a negative count that
    // would slip past the callers' MIPMAP_MAX test.
    return declared < 1 ? 1 : static_cast<int>(std::min<uint32_t>(declared, 1u << 16));
}

// The code is four bytes without a terminator, hence memcmp. When known comes back false the
// returned mode is only a filler and must not be used.
S3TCDecodeFlag s3tcModeOf(const unsigned char* fourCC, bool& known) {
    known = true;
    if (std::memcmp(fourCC, "DXT1", 4) == 0) return S3TCDecodeFlag::DXT1;
    if (std::memcmp(fourCC, "DXT3", 4) == 0) return S3TCDecodeFlag::DXT3;
    if (std::memcmp(fourCC, "DXT5", 4) == 0) return S3TCDecodeFlag::DXT5;
    known = false;
    return S3TCDecodeFlag::DXT5;
}

}  // namespace

bool Image::initWithS3TCData(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < kDDSHeaderSize) return fail("DDS file shorter than its header");
    _hasPremultipliedAlpha = false;
    uint32_t height = le32(data + 12), width = le32(data + 16);
    int levels = levelCountOf(le32(data + 28));
    if (!sideInRange(width) || !sideInRange(height)) return fail("bad DDS size");
    if (levels > MIPMAP_MAX) return fail("more mipmap levels than an image holds");
    bool known = false;
    S3TCDecodeFlag mode = s3tcModeOf(data + 84, known);
    // An unknown code decodes to zeros, its blocks counted as 16 bytes.
    int blockSize = known && mode == S3TCDecodeFlag::DXT1 ? 8 : 16;
    // The gap is 0 because DDS levels follow one another directly.
    BlockLevels walk{static_cast<size_t>(kDDSHeaderSize), 0, blockSize, levels, "DDS level data cut short"};
    // The lambda captures by reference, which holds because decodeBlockLevels calls it only before
    // returning.
    return decodeBlockLevels(data, dataLen, static_cast<int>(width), static_cast<int>(height), walk,
                             [&](const unsigned char* in, unsigned char* out, int w, int h) {
                                 if (known) s3tcDecode(in, out, w, h, mode);
                             });
}

// Block-compressed levels decoded one by one into RGBA8888, one after another in data.
// Every level must be present in the file before the decoded buffer is allocated.
bool Image::decodeBlockLevels(const unsigned char* data, ssize_t dataLen, int width, int height,
                              const BlockLevels& walk, const BlockLevelDecoder& decodeLevel) {
    int used = 0;
    // used can be smaller than the declared count; both loops below run to used, so they agree
    // with total.
    int64_t total = decodedLevelsSize(width, height, walk.levels, used);
    if (total > image_defaults::kMaxDecodedSize) return fail("decoded image too large");
    std::vector<size_t> offsets;
    size_t encoded = walk.start, length = static_cast<size_t>(dataLen);
    // The first pass only measures. For an 8 x 8 DXT1 file with 2 levels, the sizes are 32 and 8
    // bytes, the offsets 128 and 160, and the file must hold at least 168 bytes.
    for (int i = 0, w = width, h = height; i < used; ++i, w >>= 1, h >>= 1) {
        size_t size = blockEncodedSize(std::max(w, 1), std::max(h, 1), walk.blockSize);
        // encoded is compared first because adding the gap can push it past the end, and length -
        // encoded would then wrap.
        if (encoded > length || size > length - encoded) return fail(walk.cutShort);
        offsets.push_back(encoded);
        encoded += size + walk.gap;
    }
    // The zero fill is needed: for an unknown format the callback writes nothing and the pixels
    // stay as calloc left them.
    _data = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(total), 1));
    if (!_data) return fail("out of memory");
    _dataLen = static_cast<ssize_t>(total);
    _renderFormat = PF::RGBA8888;
    _width = width;
    _height = height;
    size_t decoded = 0;
    for (int i = 0, w = width, h = height; i < used; ++i, w >>= 1, h >>= 1) {
        int lw = std::max(w, 1), lh = std::max(h, 1);
        decodeLevel(data + offsets[static_cast<size_t>(i)], _data + decoded, lw, lh);
        // The levels point into the one buffer and _unpack stays false, so clearPixels frees it
        // once. In the 8 x 8 example they start at 0 and 256 and the total is 320 bytes.
        addPackedLevel(_data + decoded, lw * lh * 4);
        decoded += static_cast<size_t>(lw) * static_cast<size_t>(lh) * 4;
    }
    return true;
}

namespace {

constexpr uint32_t kATCRGB = 0x8C92;
constexpr uint32_t kATCExplicitAlpha = 0x8C93;
constexpr uint32_t kATCInterpolatedAlpha = 0x87EE;

// A result of 0 means unknown: keepATITCLevels refuses it, while atcStoredBlockSize turns it into
// 16.
int atcBlockSize(uint32_t internalFormat) {
    if (internalFormat == kATCRGB) return 8;
    if (internalFormat == kATCExplicitAlpha || internalFormat == kATCInterpolatedAlpha) return 16;
    return 0;
}

// As in s3tcModeOf, the mode returned with known set to false is a filler.
ATITCDecodeFlag atcModeOf(uint32_t internalFormat, bool& known) {
    known = true;
    if (internalFormat == kATCRGB) return ATITCDecodeFlag::ATC_RGB;
    if (internalFormat == kATCExplicitAlpha) return ATITCDecodeFlag::ATC_EXPLICIT_ALPHA;
    if (internalFormat == kATCInterpolatedAlpha) return ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA;
    known = false;
    return ATITCDecodeFlag::ATC_RGB;
}

// An unknown format decodes to zeros, but its levels must still be present at the size of
// the 16-byte formats, so a tiny file cannot claim a huge image.
int atcStoredBlockSize(uint32_t internalFormat) {
    int size = atcBlockSize(internalFormat);
    return size ? size : 16;
}

}  // namespace

bool Image::initWithATITCData(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < kKTXHeaderSize) return fail("KTX file shorter than its header");
    uint32_t internalFormat = le32(data + 28), width = le32(data + 36), height = le32(data + 40);
    int levels = levelCountOf(le32(data + 56));
    uint32_t keyValueLength = le32(data + 60);
    if (!sideInRange(width) || !sideInRange(height)) return fail("bad KTX size");
    if (levels > MIPMAP_MAX) return fail("more mipmap levels than an image holds");
    // The 4 is the size word before level 0. The signed 64-bit arithmetic matters for short files:
    // with 64 bytes the right side is -4, so even an empty key/value block is refused.
    if (static_cast<int64_t>(keyValueLength) > static_cast<int64_t>(dataLen) - kKTXHeaderSize - 4)
        return fail("KTX key/value data beyond the file");
    // With 20 bytes of key/value data, level 0 starts at 64 + 20 + 4 = 88.
    size_t start = kKTXHeaderSize + keyValueLength + 4;
    // Set before the branch because keepATITCLevels takes its sides from these members.
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    // The two paths treat an unknown format differently: keepATITCLevels fails, since it has no
    // render format for it, while the software path yields zeroed pixels.
    if (Configuration::getInstance()->supportsATITC())
        return keepATITCLevels(data, dataLen, start, internalFormat, levels);
    bool known = false;
    ATITCDecodeFlag mode = atcModeOf(internalFormat, known);
    // Each level's size word sits between the levels.
    BlockLevels walk{start, 4, atcStoredBlockSize(internalFormat), levels, "KTX level data cut short"};
    return decodeBlockLevels(data, dataLen, static_cast<int>(width), static_cast<int>(height), walk,
                             [&](const unsigned char* in, unsigned char* out, int w, int h) {
                                 if (known) atitcDecode(in, out, w, h, mode);
                             });
}

// With ATC in the GL the levels stay compressed, in a copy of the level data.
bool Image::keepATITCLevels(const unsigned char* data, ssize_t dataLen, size_t start, uint32_t internalFormat,
                            int levels) {
    int blockSize = atcBlockSize(internalFormat);
    if (blockSize == 0) return fail("unknown ATC format");
    _renderFormat =
        internalFormat == kATCRGB
            ? PF::ATC_RGB
            : (internalFormat == kATCExplicitAlpha ? PF::ATC_EXPLICIT_ALPHA : PF::ATC_INTERPOLATED_ALPHA);
    // The caller has checked that start is not beyond dataLen, so this cannot wrap.
    size_t length = static_cast<size_t>(dataLen) - start;
    _data = static_cast<unsigned char*>(std::malloc(length ? length : 1));
    if (!_data) return fail("out of memory");
    std::memcpy(_data, data + start, length);
    _dataLen = static_cast<ssize_t>(length);
    size_t offset = 0;
    int w = _width, h = _height;
    for (int i = 0; i < levels; ++i) {
        size_t size = blockEncodedSize(std::max(w, 1), std::max(h, 1), blockSize);
        // offset can stand 4 bytes past the end after a last complete level, so it is tested
        // before the subtraction.
        if (offset > length || size > length - offset) return fail("KTX level data cut short");
        addPackedLevel(_data + offset, static_cast<int>(size));
        // The extra 4 skips the next level's size word, which is not read; sizes come from the
        // dimensions. The word stays in the copy, but no level entry covers it.
        offset += size + 4;
        w >>= 1;
        h >>= 1;
    }
    return true;
}

}  // namespace ge2d
