// Fuzz target for font files as the system font reads them: the input is a font file, opened
// as a shared face (read whole into memory), and a short text with Latin, a missing
// character and a stroke is drawn with it. A result must be exactly width x height x 4
// bytes, premultiplied. The library is shut down after each input, so each opens its own face.

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/services/FontDefinition.h"
#include "platform/FreeTypeTextRenderer.h"
#include "text/FontFreeType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratchFolder() + "face.ttf";
    fuzz::writeFile(path, data, size);
    ge2d::FontDefinition def;
    def._fontSize = 14;
    def._dimensions = ge2d::Size(64, 0);
    def._stroke._strokeEnabled = size % 2 == 0;
    def._stroke._strokeSize = 1.5f;
    {
        ge2d::SharedFaceSize face(path);
        ge2d::TextFaces faces;
        faces.primary = face.use(def._fontSize * 64);
        int width = 0, height = 0;
        bool premultiplied = false;
        const ge2d::ByteBuffer bitmap = ge2d::renderTextBitmap("Ag 1\xe4\xb8\xad\nW", def, 0x33, faces, 512,
                                                               width, height, premultiplied);
        if (!bitmap.isNull()) {
            if (bitmap.getSize() != static_cast<int64_t>(width) * height * 4 || !premultiplied)
                fuzz::broken("the bitmap is not width x height premultiplied pixels");
            const unsigned char* p = bitmap.getBytes();
            for (int64_t i = 0; i < bitmap.getSize(); i += 4)
                if (p[i] > p[i + 3] || p[i + 1] > p[i + 3] || p[i + 2] > p[i + 3])
                    fuzz::broken("a colour channel above its alpha");
        }
    }
    ge2d::FontFreeType::shutdownFreeType();
    return 0;
}
