#pragma once
// How a label asks for a run of text to be drawn by the platform's text renderer.

#include <string>

#include "core/math/Color.h"
#include "core/math/Geometry.h"

namespace ge2d {

enum class TextHAlignment { LEFT = 0, CENTER = 1, RIGHT = 2 };
enum class TextVAlignment { TOP = 0, CENTER = 1, BOTTOM = 2 };

struct FontShadow {
    bool _shadowEnabled = false;
    Size _shadowOffset;
    float _shadowBlur = 0.0f;
    float _shadowOpacity = 0.0f;
};

struct FontStroke {
    bool _strokeEnabled = false;
    Color3B _strokeColor = Color3B::BLACK;
    unsigned char _strokeAlpha = 255;
    float _strokeSize = 0.0f;
};

struct FontDefinition {
    std::string _fontName;  // a font file path or a system font name
    int _fontSize = 0;      // points
    TextHAlignment _alignment = TextHAlignment::CENTER;
    TextVAlignment _vertAlignment = TextVAlignment::TOP;
    Size _dimensions;  // points; 0 means unbounded
    Color3B _fontFillColor = Color3B::WHITE;
    unsigned char _fontAlpha = 255;
    FontShadow _shadow;
    FontStroke _stroke;
};

}  // namespace ge2d
