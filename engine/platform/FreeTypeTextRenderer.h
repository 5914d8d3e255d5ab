#pragma once
// Text drawn with FreeType into a premultiplied RGBA bitmap, first row on top: the system-
// font renderer behind Device::getTextureDataForText. It draws with the faces it is handed
// (the project's own fonts, as the text layer's shared faces), so the same faces give the
// same pixels on every machine.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <functional>

#include "core/util/ByteBuffer.h"

namespace ge2d {

struct FontDefinition;

// The faces of one text, each drawing at the text's size (its size set and active):
// `primary` draws the text; `fallback`, asked at the first character `primary` lacks and
// only then, gives the face that draws such characters (null, or an empty function: none).
struct TextFaces {
    FT_Face primary = nullptr;
    std::function<FT_Face()> fallback;
};

// The largest side a text bitmap may have; larger texts give the empty result.
constexpr int kMaxTextBitmapSide = 4096;

// The font size is in pixels; the alignment byte's high nibble is vertical (1 top, 2 bottom,
// 3 centre), its low nibble horizontal (1 left, 2 right, 3 centre). On failure (no text, a
// size below one pixel, no primary face, a bitmap past `maxSide`) the result is empty, one
// line is logged for a fault of input, and the outputs are untouched.
ByteBuffer renderTextBitmap(const char* text, const FontDefinition& definition, unsigned char align,
                            const TextFaces& faces, int maxSide, int& width, int& height,
                            bool& hasPremultipliedAlpha);

}  // namespace ge2d
