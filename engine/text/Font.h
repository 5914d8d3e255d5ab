#pragma once
// The base of every font a label can use: it builds the font's atlas and answers kerning.

#include <string>
#include <vector>

#include "core/base/Ref.h"

namespace ge2d {

class FontAtlas;

class Font : public Ref {
public:
    // The atlas that holds this font's glyphs; null when it cannot be built.
    virtual FontAtlas* createFontAtlas() = 0;
    // The kerning applied before each position of the text (element 0 is 0); empty when
    // the font has no kerning or the text is empty.
    virtual std::vector<int> getHorizontalKerningForTextUTF16(const std::u16string& text) const { return {}; }
    virtual int getFontMaxHeight() const { return 0; }
};

}  // namespace ge2d
