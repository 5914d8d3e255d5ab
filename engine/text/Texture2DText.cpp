// Texture2D from text drawn by the platform's system font.

#include "core/base/Log.h"
#include "core/services/FontDefinition.h"
#include "core/services/PlatformServices.h"
#include "director/Director.h"
#include "renderer/Texture2D.h"

namespace ge2d {

bool Texture2D::initWithString(const char* text, const FontDefinition& textDefinition) {
    // Null and empty text are refused before the platform is asked for anything.
    if (!text || !*text) return false;
    int align = textAlignmentByte(static_cast<int>(textDefinition._alignment),
                                  static_cast<int>(textDefinition._vertAlignment));
    if (align < 0) return false;

    // The platform works in pixels; the shadow is drawn by the label, not the platform.
    const float scale = Director::getInstance()->getContentScaleFactor();
    // Scaling works on a copy, so the caller's definition keeps its unscaled values and can be
    // used again.
    FontDefinition def = textDefinition;
    // The cast drops the fraction: size 15 at a scale of 1.5 gives 22.5 and so 22.
    def._fontSize = static_cast<int>(def._fontSize * scale);
    def._dimensions = Size(def._dimensions.width * scale, def._dimensions.height * scale);
    def._stroke._strokeSize *= scale;
    def._shadow._shadowEnabled = false;

    int width = 0, height = 0;
    bool premultiplied = false;
    ByteBuffer bitmap;
    if (services::SystemFont* font = services::platform().systemFont)
        bitmap = font->renderText(text, def, static_cast<unsigned char>(align), width, height, premultiplied);
    // One test covers both a platform without a system font service, where the buffer was never
    // filled, and a renderer that returned nothing.
    if (bitmap.isNull()) {
        logMessage("TEXTURE: cannot render text \"%.32s\"", text);
        return false;
    }
    return initWithRenderedText(bitmap.getBytes(), width, height, premultiplied);
}

}  // namespace ge2d
