// Fuzz target for the nine-patch marker parser. Layout of an input:
//   [0] width 1..64  [1] height 1..64 (0 reads as 64)
//   [2..5] frame x, y, width, height in pixels (any values: frames may lie partly outside)
//   [6] bit 0: the frame is stored rotated
//   then RGBA pixels, zero-filled when the input is shorter
// The parser must stay inside the image whatever frame a sheet claims.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/math/Geometry.h"
#include "renderer/image/Image.h"
#include "renderer/image/NinePatchImageParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const int width = data[0] % 64 ? data[0] % 64 : 64;
    const int height = data[1] % 64 ? data[1] % 64 : 64;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 0);
    std::memcpy(pixels.data(), data + 7, std::min(pixels.size(), size - 7));
    auto* image = new ge2d::Image();
    if (image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8)) {
        const ge2d::Rect frame(static_cast<int8_t>(data[2]), static_cast<int8_t>(data[3]), data[4], data[5]);
        ge2d::NinePatchImageParser parser(image, frame, data[6] & 1);
        volatile float sink = parser.parseCapInset(1.0f).size.width + parser.parseCapInset(2.0f).origin.y;
        (void)sink;
    }
    image->release();
    return 0;
}
