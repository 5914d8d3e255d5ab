#pragma once
// Software decoders for the compressed texture formats the GL may not take: S3TC (DXT1,
// DXT3, DXT5) and ATC blocks into RGBA8888, ETC1 blocks into RGB888 or RGB565, PVRTC
// (2 and 4 bits a pixel) into RGBA8888. Output rows run top first; RGBA pixels are the
// bytes R, G, B, A. The caller sizes both buffers (see the *EncodedSize helpers).

#include <cstddef>

namespace ge2d {

enum class S3TCDecodeFlag { DXT1 = 1, DXT3 = 3, DXT5 = 5 };
enum class ATITCDecodeFlag { ATC_RGB = 1, ATC_EXPLICIT_ALPHA = 3, ATC_INTERPOLATED_ALPHA = 5 };

// Bytes of one S3TC or ATC level: ceil(w / 4) x ceil(h / 4) blocks of blockSize bytes.
size_t blockEncodedSize(int width, int height, int blockSize);
// Bytes of one PVRTC level: a block grid of at least 2 x 2, 8 bytes a block.
size_t pvrtcEncodedSize(int width, int height, bool is2bpp);

// Each walks ceil(w / 4) x ceil(h / 4) blocks in row order and writes only the pixels
// that fall inside width x height.
void s3tcDecode(const unsigned char* encodeData, unsigned char* decodeData, int pixelsWidth, int pixelsHeight,
                S3TCDecodeFlag type);
void atitcDecode(const unsigned char* encodeData, unsigned char* decodeData, int pixelsWidth,
                 int pixelsHeight, ATITCDecodeFlag type);
// bytesPerPixel 3 gives R, G, B; 2 gives RGB565 little-endian. stride is the output's
// row length in bytes. 0, or -1 when bytesPerPixel is neither 2 nor 3.
int etc1DecodeImage(const unsigned char* in, unsigned char* out, unsigned int width, unsigned int height,
                    unsigned int bytesPerPixel, unsigned int stride);
// width x height RGBA8888 pixels out.
void pvrtcDecompress(const unsigned char* data, int width, int height, unsigned char* out, bool is2bpp);

// Morton address of block (x, y) in a grid of xSize x ySize blocks (y takes the low bit).
unsigned int pvrtcTwiddleIndex(unsigned int xSize, unsigned int ySize, unsigned int x, unsigned int y);

}  // namespace ge2d
