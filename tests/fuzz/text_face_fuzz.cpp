// Fuzz target for font files as the system-font renderer reads them: the input is the
// face; a short text with Latin, a missing character and a stroke is drawn with it. A
// result must be exactly width x height x 4 bytes, premultiplied.

#include <cstdint>

#include "platform/FreeTypeTextRenderer.h"
#include "core/services/FontDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ge2d::FontDefinition def;
    def._fontSize = 14;
    def._dimensions = ge2d::Size(64, 0);
    def._stroke._strokeEnabled = size % 2 == 0;
    def._stroke._strokeSize = 1.5f;
    int width = 0, height = 0;
    bool premultiplied = false;
    const ge2d::ByteBuffer bitmap =
        ge2d::renderTextBitmap("Ag 1\xe4\xb8\xad\nW", def, 0x33, ge2d::TextFaceBytes{data, size},
                               ge2d::TextFaceBytes{}, 512, width, height, premultiplied);
    if (bitmap.isNull()) return 0;
    if (bitmap.getSize() != static_cast<int64_t>(width) * height * 4 || !premultiplied) __builtin_trap();
    const unsigned char* p = bitmap.getBytes();
    for (int64_t i = 0; i < bitmap.getSize(); i += 4)
        if (p[i] > p[i + 3] || p[i + 1] > p[i + 3] || p[i + 2] > p[i + 3]) __builtin_trap();
    return 0;
}
