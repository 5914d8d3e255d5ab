#pragma once
// Reads the nine-slice cap insets of a ".9.png" image from its marker pixels: an opaque run
// in the top row marks the horizontal stretch range, one in the left column the vertical.
// Works on a whole image or on one frame of a sprite sheet, possibly stored rotated.

#include <string>

#include "core/math/Geometry.h"

namespace ge2d {

class Image;

class NinePatchImageParser {
public:
    NinePatchImageParser() = default;
    NinePatchImageParser(Image* image, const Rect& frame, bool rotated);
    virtual ~NinePatchImageParser() = default;

    void setSpriteFrameInfo(Image* image, const Rect& frame, bool rotated);

    // Longer than 6 characters and ending in ".9.png" (exact case).
    static bool isNinePatchImage(const std::string& path);

    // The cap insets in points (pixels divided by the director's content scale factor).
    // Zero for a missing image or one that is not RGBA8888.
    Rect parseCapInset() const;
    Rect parseCapInset(float contentScaleFactor) const;

private:
    // (run start, run end) of the marker run, frame-relative; (0, 0) without a run.
    Vec2 parseHorizontalMargin() const;
    Vec2 parseVerticalMargin() const;
    Vec2 scanRun(int row, int column, int length, bool horizontal) const;

    Image* _image = nullptr;
    Rect _imageFrame;
    bool _isRotated = false;
};

}  // namespace ge2d
