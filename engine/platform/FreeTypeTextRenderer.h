#pragma once
// Text drawn with FreeType into a premultiplied RGBA bitmap, first row on top: the system-
// font renderer behind Device::getTextureDataForText. Works on font bytes only, so the
// same faces give the same pixels on every machine.

#include <cstddef>

#include "core/util/ByteBuffer.h"

namespace ge2d {

struct FontDefinition;

struct TextFaceBytes {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    // The bytes live as long as the process: the face made from them is kept open.
    bool permanent = false;
};

// The largest side a text bitmap may have; larger texts give the empty result.
constexpr int kMaxTextBitmapSide = 4096;

// `face` draws the text, `fallback` (may be empty) the characters `face` lacks. The font
// size is in pixels; the alignment byte's high nibble is vertical (1 top, 2 bottom,
// 3 centre), its low nibble horizontal (1 left, 2 right, 3 centre). On failure the result
// is empty and the outputs are untouched.
ByteBuffer renderTextBitmap(const char* text, const FontDefinition& definition, unsigned char align,
                            TextFaceBytes face, TextFaceBytes fallback, int maxSide, int& width, int& height,
                            bool& hasPremultipliedAlpha);

}  // namespace ge2d
