#pragma once
// The text layer's services to the layers below it: the director's statistics labels.

#include <cstddef>

namespace ge2d {

// The built-in digits image (PNG, 999 x 54, cells of 12 x 32 from '.'), made at build time.
const unsigned char* statsDigitsImage();
size_t statsDigitsImageSize();

namespace text {
// Registers the statistics labels with the director; the platform calls it at start-up.
void registerTextServices();
}  // namespace text

}  // namespace ge2d
