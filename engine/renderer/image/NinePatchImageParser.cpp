/*
 * Finds the stretchable area of a nine-slice image by scanning alpha bytes along one row and one
 * column of a frame. Both margin scans go through scanRun, which answers with a start and an
 * exclusive end, and parseCapInset joins the two pairs into a rectangle and divides it by the
 * scale factor. Nothing is cached, so each parse reads the image and frame last set. The image
 * pointer is kept without taking a reference, so the image must outlive the parsing.
 */
#include "renderer/image/NinePatchImageParser.h"

#include <algorithm>

#include "renderer/RenderServices.h"
#include "renderer/image/Image.h"

namespace ge2d {

NinePatchImageParser::NinePatchImageParser(Image* image, const Rect& frame, bool rotated)
    : _image(image), _imageFrame(frame), _isRotated(rotated) {}

void NinePatchImageParser::setSpriteFrameInfo(Image* image, const Rect& frame, bool rotated) {
    _image = image;
    _imageFrame = frame;
    _isRotated = rotated;
}

bool NinePatchImageParser::isNinePatchImage(const std::string& path) {
    static const std::string kSuffix = ".9.png";
    // A bare ".9.png" is refused, and the size test also keeps the subtraction from wrapping.
    return path.size() > kSuffix.size() &&
           path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// Walks the frame's pixels only (clipped to the image). A run still open at the frame's end
// ends there, as if the next pixel were transparent.
Vec2 NinePatchImageParser::scanRun(int row, int column, int length, bool horizontal) const {
    if (!_image || !_image->getData() || _image->getRenderFormat() != Texture2D::PixelFormat::RGBA8888)
        return Vec2::ZERO;
    int width = _image->getWidth(), height = _image->getHeight();
    if (row < 0 || column < 0 || row >= height || column >= width) return Vec2::ZERO;
    length = std::min(length, horizontal ? width - column : height - row);
    if (length <= 0) return Vec2::ZERO;

    const unsigned char* alpha = _image->getData() + (static_cast<size_t>(row) * width + column) * 4 + 3;
    size_t step = horizontal ? 4 : static_cast<size_t>(width) * 4;
    unsigned char previous = alpha[0];
    int runStart = 0;
    // Alphas 0, 0, 255, 255, 0 set runStart to 2 and return (2, 4). A step between two non-zero
    // alphas also restarts the run.
    for (int i = 0; i < length; ++i) {
        unsigned char current = alpha[static_cast<size_t>(i) * step];
        if (current == previous) continue;
        if (current == 0) return Vec2(static_cast<float>(runStart), static_cast<float>(i));
        runStart = i;
        previous = current;
    }
    if (previous != 0) return Vec2(static_cast<float>(runStart), static_cast<float>(length));
    return Vec2(static_cast<float>(runStart), 0.0f);
}

Vec2 NinePatchImageParser::parseHorizontalMargin() const {
    // A rotated frame is stored with its sides swapped, so its stored row is size.height pixels
    // long.
    float length = _isRotated ? _imageFrame.size.height : _imageFrame.size.width;
    return scanRun(static_cast<int>(_imageFrame.origin.y), static_cast<int>(_imageFrame.origin.x),
                   static_cast<int>(length), true);
}

Vec2 NinePatchImageParser::parseVerticalMargin() const {
    int column = static_cast<int>(_imageFrame.origin.x);
    // When rotated, the column to read is the last one stored, not the first.
    if (_isRotated) column = static_cast<int>(_imageFrame.origin.x + _imageFrame.size.height - 1);
    float length = _isRotated ? _imageFrame.size.width : _imageFrame.size.height;
    return scanRun(static_cast<int>(_imageFrame.origin.y), column, static_cast<int>(length), false);
}

Rect NinePatchImageParser::parseCapInset() const {
    return parseCapInset(renderServices().contentScaleFactor);
}

Rect NinePatchImageParser::parseCapInset(float contentScaleFactor) const {
    Vec2 h = parseHorizontalMargin();
    Vec2 v = parseVerticalMargin();
    Rect insets = _isRotated ? Rect(v.y, _imageFrame.size.height - h.y, v.y - v.x, h.y - h.x)
                             : Rect(h.x, v.x, h.y - h.x, v.y - v.x);
    // Unrotated runs (10, 30) and (8, 20) at scale 2 give origin (5, 4) and size 10 x 6.
    float s = contentScaleFactor;
    return Rect(insets.origin.x / s, insets.origin.y / s, insets.size.width / s, insets.size.height / s);
}

}  // namespace ge2d
